import java.io.StringWriter;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import javax.tools.JavaCompiler;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

// Compiles each source given in java.base's place by itself: the rest of
// the module is the JDK's own. A source at ".../each/<name>/java/lang/X.java"
// patches the module with ".../each/<name>", which holds it alone, so that
// no other source stands in for the JDK's class. One compiler in this
// process serves every source, on as many threads as the first argument
// says; the second is the folder the classes go to. javac's messages are
// printed as javac prints them; the exit status is 1 when any source
// failed.
public class CompileEachAlone {
    public static void main(String[] args) throws Exception {
        int threads = Math.max(1, Integer.parseInt(args[0]));
        String classes = args[1];
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        List<Future<String>> results = new ArrayList<>();
        for (int i = 2; i < args.length; i++) {
            String path = args[i];
            String output = classes + "/" + i;
            results.add(pool.submit(() -> compile(compiler, path, output)));
        }
        int failed = 0;
        for (Future<String> result : results) {
            String messages = result.get();
            if (messages != null) {
                failed++;
                System.out.print(messages);
            }
        }
        pool.shutdown();
        System.out.println((args.length - 2 - failed) + " compiled alone, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }

    // The messages of a source that failed, null for one that compiled.
    static String compile(JavaCompiler compiler, String path, String output) throws Exception {
        int each = path.indexOf("/each/");
        int packages = path.indexOf('/', each + "/each/".length());
        String root = path.substring(0, packages);
        StringWriter messages = new StringWriter();
        try (StandardJavaFileManager files = compiler.getStandardFileManager(null, null, null)) {
            List<String> options = List.of("-nowarn", "-XDsuppressNotes", "-proc:none", "-implicit:none",
                    "--patch-module", "java.base=" + root, "-d", output);
            boolean ok = compiler.getTask(messages, files, null, options, null, files.getJavaFileObjects(path)).call();
            return ok ? null : messages.toString() + path + ": error: the source does not compile alone\n";
        }
    }
}
