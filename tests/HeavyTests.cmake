# The heavy tests, by program (see mirovex_heavy_tests). The times are
# what each took on 8 processors with a load average of 35 to 50, in a
# tree whose build/test-peers did not yet hold the peers' verdicts (as a
# fresh clone's): several times what they take on a quiet machine.

# gcc and g++ over every header of /usr/include (5,658 in 259 folders),
# its top-level headers, GCC's bits headers and the C sources packages
# ship, each as it stands and written back: 179 s and 462 s for the
# top-level headers as C and as C++, 340 s for the bits headers, 215 s for
# the shipped sources, and 2,388 s for every header (2,176 of 2,192 pass)
# while other processes judged the same corpus. Each stays whole: it judges a
# rate or a count over its whole corpus (the every-header rate allows 17
# failures in 2,192 headers where 16 fail, so no piece of it could be
# held to the rate on its own).
mirovex_heavy_tests(LangsTests "CHeadersWriteBack.*:CppHeadersWriteBack.*:CSourcesWriteBack.*" 4800 ALONE)
# javac over java.util as it stands and written back (190 s), and over the
# small programs of the write-back (up to 32 s).
mirovex_heavy_tests(LangsTests "JavaWriteBack.*" 1200 ALONE)
# Ten big models parsed and dropped in turn, the heap's counters read
# while it holds over 50 MB (348 s and 363 s).
mirovex_heavy_tests(LangsTests "ModelMemory.*" 1500 ALONE)
# javac over every class decompiled from a jar (151 s for Maven's core).
mirovex_heavy_tests(JavaTests "Jars/JarJavacRejections.*" 900 ALONE)
# Python's expat, html.parser, ElementTree and lxml over the system's XML
# and HTML files and a million siblings (259 s), and lxml over the
# formatted documents (94 s).
mirovex_heavy_tests(TextTests "MarkupPeer.*:XmlFormatterLxmlPeerTest.*" 900 ALONE)
# MinGW DLLs built, listed by objdump and translated, gcc over the C
# (100 s for libquadmath's).
mirovex_heavy_tests(X86TranslateTests "Dlls/MingwDllsTranslateTest.*" 900 ALONE)
# The JDK's sources each compiled alone, then all together, written back,
# and compared in javap: the program runs by itself (RUN_SERIAL).
mirovex_heavy_tests(LangsJavaCorpusTests "JavaCorpusWriteBack.*" 1800)
# A million nested levels of each C-family form parsed on the program's own
# stack: 1-17 s a form, 69 s for a million nested classes, on a machine
# loaded far beyond its processors.
mirovex_heavy_tests(LangsTests "Forms/ParserCDepth.*" 900)
