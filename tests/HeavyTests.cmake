# The heavy tests, by program (see mirovex_heavy_tests). The times are
# what each took on 8 processors with a load average of 35 to 50, in a
# tree whose build/test-peers did not yet hold the peers' verdicts (as a
# fresh clone's): several times what they take on a quiet machine.

# gcc over every header of /usr/include (5,658 in 259 folders), each as it
# stands and the 2,192 it takes written back: 20 minutes for the whole,
# about 14 of them on a processor, at a load average of 32 on 8
# processors. It is judged in 160 pieces of batches of at most 32 headers of
# one folder, each piece two tests: gcc over its headers as they stand,
# then, once every piece is so judged (a written header includes its
# written siblings, so a piece needs every verdict on its folders), over
# its accepted headers written back. A last test sums the pieces' counts
# and judges the stated rate over the whole corpus, as the whole test did:
# ctest runs the pieces before it through their fixtures; it reads what
# they left, and judges any piece itself that has not run (a run of the
# program alone). The time-outs are many times what a piece takes.
mirovex_heavy_tests(LangsTests "EveryHeader/CHeadersAsTheyStand.*" 600 SETUP every_header_as_they_stand)
mirovex_heavy_tests(LangsTests "EveryHeader/CHeadersWrittenBack.*" 600
                    SETUP every_header_written_back REQUIRES every_header_as_they_stand)
mirovex_heavy_tests(LangsTests "CHeadersWriteBack.EveryHeader*" 1200 REQUIRES every_header_written_back)
# gcc and g++ over the top-level headers (171), as they stand and written
# back: 100 s as C++ on a loaded machine as one test. Each header is
# written into a folder of its own, so it is judged the same in any slice:
# twelve slices, each a test, and a last test that the slices' verdicts
# hold over a hundred headers with the required ones.
mirovex_heavy_tests(LangsTests "TopLevel/CHeadersTopLevel.*" 600 SETUP top_level_headers)
mirovex_heavy_tests(LangsTests "CHeadersWriteBack.TopLevel*" 600 REQUIRES top_level_headers)
# g++ over GCC's bits headers and gcc over the C sources packages ship,
# each as it stands and written back: 340 s and 215 s on a loaded machine
# as whole tests. Each is judged in slices, a test each, and a last test
# judges the stated rate or count over the sum of their counts, as above.
mirovex_heavy_tests(LangsTests "Bits/CppHeadersBits.*" 600 SETUP bits_headers)
mirovex_heavy_tests(LangsTests "CppHeadersWriteBack.Bits*" 600 REQUIRES bits_headers)
mirovex_heavy_tests(LangsTests "Shipped/CSourcesShipped.*" 600 SETUP shipped_c_sources)
mirovex_heavy_tests(LangsTests "CSourcesWriteBack.*" 600 REQUIRES shipped_c_sources)
# The same corpora's files that the compiler takes as they stand and
# written back (2,450), each preprocessed both ways and their tokens
# compared, in the same pieces, each after its corpus's verdicts are made:
# a piece preprocesses up to about 40 files twice, at most 43 s at a load
# average of 28 on 8 processors, 20 minutes for the whole on three
# processes. A last test sums them from what the pieces left (5 s).
mirovex_heavy_tests(LangsTokenCorpusTests "EveryHeader/CHeaderTokens.*" 600
                    SETUP token_pieces REQUIRES every_header_written_back)
mirovex_heavy_tests(LangsTokenCorpusTests "TopLevel/CppTopLevelTokens.*" 600 SETUP token_pieces REQUIRES top_level_headers)
mirovex_heavy_tests(LangsTokenCorpusTests "Bits/CppBitsTokens.*" 600 SETUP token_pieces REQUIRES bits_headers)
mirovex_heavy_tests(LangsTokenCorpusTests "Shipped/CShippedTokens.*" 600 SETUP token_pieces REQUIRES shipped_c_sources)
mirovex_heavy_tests(LangsTokenCorpusTests "TokenCorpus.*" 1200 REQUIRES token_pieces)
# javac over java.util as it stands and written back (190 s), and over the
# small programs of the write-back (up to 32 s).
mirovex_heavy_tests(LangsTests "JavaWriteBack.*" 1200 ALONE)
# java.util's sources in twelve pieces, each compiled by itself as it
# stands and written back and its classes compared in javap (17 s a piece
# at a load average of 10 on 8 processors, 20 s of processor time), and a
# last test that sums them.
mirovex_heavy_tests(LangsTests "JavaUtil/JavaUtilClasses.*" 600 SETUP java_util_classes)
mirovex_heavy_tests(LangsTests "JavaUtilClassesWriteBack.*" 600 REQUIRES java_util_classes)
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
