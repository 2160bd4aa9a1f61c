import java.util.*;
import java.util.function.*;

/** Counts names. */
public abstract class Newer<T extends Comparable<? super T>> implements Iterable<T> {
    /** The names. */
    private final List<String> names = new ArrayList<>();
    static final String[] NONE = {};
    static Supplier<Integer> total = () -> 0;

    @SafeVarargs
    final <U> void add(U first, String... more) {
        for (String name : more) names.add(name);
        Runnable r = () -> System.out.println(first);
        Function<String, Integer> len = String::length;
        int kind = switch (more.length) { case 0 -> 1; default -> { yield 2; } };
        switch (kind) { case 1 -> r.run(); default -> { } }
        if (first instanceof String s && !s.isEmpty()) assert s.length() > 0 : "empty";
        try (Scanner in = new Scanner("x")) { in.next(); } catch (IllegalStateException | NoSuchElementException e) { }
        long mask = 0x1p3 > 1 ? 1L << 3 | 2 & ~1 : -1;
    }

    interface Shape { default int sides() { return 0; } static Shape none() { return null; } }
    enum Kind implements Shape { A, B; }
    Newer() { this(0); }
    Newer(int n) { super(); }
}
