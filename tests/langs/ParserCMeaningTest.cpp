// Written back, a C or C++ text must mean what it meant: the compiler
// takes it, and its preprocessed tokens are the source's (TokenStream.h).
// Compiling alone is not enough: a renamed enumerator, a dropped default
// argument or a member made public still compile. Each form below is one
// a write-back has got wrong.
#include <algorithm>

#include "TokenStream.h"
#include "WriteBackSupport.h"

namespace ParserCMeaningTestLocal {

namespace {

struct Form {
    const char* name;  // its extension picks the language
    const char* source;
    // The written text's preprocessed tokens are the source's. A form the
    // writer may write otherwise ("int a, b;" as "int a; int b;") pins its
    // meaning with assertions the compiler checks instead.
    bool sameTokens = true;
};

const Form kForms[] = {
    // A macro that pastes its argument into an enumerator's name.
    {"paste.c", "#define M(x) V_##x\nenum e { M(A) };\nint use = V_A;\n"},
    {"attribute.c", "#define API __attribute__((visibility(\"default\")))\nAPI void f(void);\nAPI int g(int);\n"},
    {"zerolength.c", "union u { int i; char c[0]; };\nstruct t { int n; char d[0]; };\n"},
    {"keywordname.c", "struct s { int class; int new; };\nint f(struct s *p) { return p->class + p->new; }\n"},
    {"prefixes.c", "#include <uchar.h>\n#include <wchar.h>\nconst wchar_t *a = L\"x\";\nconst char *b = u8\"x\";\n"
                   "const char16_t *c = u\"x\";\nconst char32_t *d = U\"x\";\nwchar_t e = L'x';\n"},
    {"conditional.c", "int f(int c, int a, int b) { return c ? a = 1, b = 2, 3 : 4; }\n"},
    {"designator.c", "int a[4] = { [2] = 5 };\nstruct p { int x, y; } q = { .y = 1, .x = 2 };\n"
                     "_Static_assert(sizeof a == 4 * sizeof(int), \"a\");\nstruct p r = { .y = 3 };\n", false},
    {"compound.c", "struct pq { int a, b; };\nint f(void) { struct pq p = (struct pq){2, 3}; return p.a + (struct pq){4, 5}.b; }\n"},
    {"generic.c", "int g(int x) { return _Generic(x, int: 1, default: 2); }\n"},
    {"unnamedfield.c", "struct bf { unsigned a : 3; unsigned :0; unsigned b : 2, : 0; };\n"},
    {"macrotype.c", "#define CARD16 unsigned short\nCARD16 a, b;\nstruct s { CARD16 c, d; };\n"
                    "_Static_assert(__builtin_types_compatible_p(__typeof__(b), unsigned short), \"b\");\n"
                    "_Static_assert(sizeof(struct s) == 2 * sizeof(unsigned short), \"s\");\n"},
    // A string continued on the next line holds no blank or indentation
    // the source does not.
    {"continuedstring.c", "extern int f(void)\n  __attribute__((__deprecated__(\"\\\nold, use g\")));\n"
                          "extern int g(void) __attribute__((__deprecated__(\"a\\\nb\")));\n"},
    {"extension.c", "__extension__ typedef struct { long long q; } ll_t;\n__extension__ extern long long f(long long);\n"},
    // assert prints its argument's text.
    {"assertmessage.c", "#include <assert.h>\nint f(int *s, int n) {\n  assert(s != 0 && n > 0);\n  if (n) assert(n > 1);\n"
                        "  return n * (n + 1);\n}\n"},
    {"packedenum.c", "enum mode {\n  AUTO = 0,\n  CYCLE\n} __attribute__ ((packed));\nenum e2 { A2, B2 } __attribute__((packed)) v2;\n"
                     "_Static_assert(sizeof(enum mode) == 1 && sizeof v2 == 1, \"packed\");\n"},
    // Two macro lines with no ";" in a region: not a function the first
    // declares, and the second keeps its first argument.
    {"macroexports.c", "#define EXPORT(n, t, f, a) t f a; enum { f##_ordinal = n };\n#if 1\n"
                       "EXPORT(1, void, f, (int x,\n  double y))\nEXPORT(2, void, g, (int x,\n  int y))\n#endif\n"},
    // A macro's word before the declaration after a macro line stays its.
    {"macroattribute.c", "#define OLD __attribute__((deprecated))\n#define DUP(attr, t) attr t *t##_dup(const t *a);\n"
                         "typedef struct { int x; } D;\nDUP(OLD, D)\nOLD D *make(int n);\n"},
    {"tagtypedef.c", "struct st { int a; };\ntypedef struct st st;\nstruct st v;\nst w;\n"},
    {"directivehead.c", "int f(int a\n#ifdef X\n  , int b\n#endif\n  );\n"
                        "int h(\n#ifdef X\n  long a\n#else\n  int a\n#endif\n  ) { return a; }\n"
                        "int g(void) { return f(1\n#ifdef X\n  , 2\n#endif\n  ) + h(2); }\n"},
    {"macrocomment.c", "#define FIELDS int a; /* the first,\n  over two lines */ int b;\nstruct s { FIELDS int c; };\n"
                       "#define MORE \\\n  int d; /* one \\\n  more */ \\\n  int e;\nstruct t { MORE };\n"
                       "_Static_assert(sizeof(struct s) == 3 * sizeof(int), \"s\");\n"},
    {"knrhead.c", "#ifdef __STDC__\nint f(int a, char *b)\n#else\nint f(a, b)\nint a;\nchar *b;\n#endif\n{\n  return a + (b != 0);\n}\n"
                  "#if defined(__STDC__)\nstatic long g(long x)\n#else\nstatic long g(x) long x;\n#endif\n{ return x; }\n"},
    {"anonstruct.c", "struct { int x; } q;\nstatic struct { int a, b; } r[2] = {{1, 2}, {3, 4}};\n"
                     "struct { struct { int i; } in; int j; } nest = {{1}, 2};\n"
                     "int f(void) { struct { int k; } l = {5}; return l.k + q.x + r[1].b + nest.in.i; }\n"},
    {"defaultargument.cpp", "void g(int a = 1);\nint use() { g(); return 0; }\n"},
    {"access.cpp", "#include <type_traits>\nclass B {};\nclass D : private B {\n  int x;\npublic:\n  int y;\n};\n"
                   "static_assert(!std::is_convertible<D *, B *>::value, \"private base\");\n"},
    {"deleted.cpp", "struct X {\n  template <typename T>\n  X(const T &,\n    int) = delete;\n  X() {}\n};\n"
                    "template <typename T>\nvoid f(T a,\n       T b) = delete;\n"},
    {"bracereturn.cpp", "struct R {\n  int v;\n  R make() { return {}; }\n};\n"},
    {"initializers.cpp", "struct C {\n  int a;\n  int i;\n  C(int x, int y) : a(x), i(y) {}\n};\n"},
    {"continuedstring.cpp", "namespace n {\nextern int f()\n  __attribute__((__deprecated__(\"\\\nold\")));\n"
                            "  extern int g() __attribute__((__deprecated__(\"a\\\n  b\")));\n}\n"},
    {"declarators.cpp", "int a = 1, *b, c[2];\nnamespace n { long x = 2, y; }\nextern int d, e;\n"},
    // A macro with no ";" after it, and a ";" alone after a "}".
    {"macrosemicolon.cpp", "#define M(x) int x##_v;\nnamespace n {\nM(a)\nM(b)\nM(c)\nnamespace m { struct t; };\n}\n"
                           "extern \"C\" {\nint f();\n};\n"},
    {"macroexports.cpp", "#define EXPORT(n, t, f, a) t f a; enum { f##_ordinal = n };\n#ifdef __cplusplus\n"
                         "EXPORT(1, void, f, (int x,\n  double y))\nEXPORT(2, void, g, (int x,\n  int y))\n#endif\n"},
    {"macrolines.cpp", "#define BEGIN_NS namespace n {\n#define END_NS }\nBEGIN_NS\nint v;\n#if 1\nint w;\n#endif\nEND_NS\n"},
    // A line comment's words are no code: a "#if" in one opens no region, one
    // between a head and its body hides no body, and the code before a
    // comment ends where its "//" starts.
    {"knrcomment.c", "#ifdef PROTOTYPES\n"
                 "int f(int a, char *b) // not #if-guarded\n"
                 "#else\n"
                 "int f(a, b)\n"
                 "int a;\n"
                 "char *b;\n"
                 "#endif\n"
                 "{\n"
                 "  return a + (b != 0);\n"
                 "}\n"
                 "#if defined(PROTOTYPES)\n"
                 "static long g(long x)\n"
                 "#else\n"
                 "static long g(x) long x;\n"
                 "#endif\n"
                 "// the body\n"
                 "{ return x; }\n"
                 "long use(void) { return f(1, 0) + g(2); }\n"},
    {"commentsemicolon.cpp", "namespace m {\n"
                 "int v;\n"
                 "} // end of m\n"
                 ";\n"
                 "#define M(x) int x##_v;\n"
                 "namespace n {\n"
                 "M(a) // the first\n"
                 "M(b) // the second\n"
                 "}\n"},
    // A string continued over lines in a macro's argument.
    {"continuedargument.c", "#define STRVAR(name,str) static const char name[] = str\n"
                 "STRVAR(foo_doc,\n"
                 "\"foo(i,j)\\n\\\n"
                 "\\n\\\n"
                 "Return  the sum.\");\n"
                 "const char *use = foo_doc;\n"},
    // A ";" alone after another.
    {"emptydeclaration.c", "struct m { const char *name; int v; };\n"
                 "static struct m methods[] = {\n"
                 "    {\"a\", 1},\n"
                 "    {0, 0},\n"
                 "};\n"
                 "\n"
                 "/* ---- */;\n"
                 "\n"
                 "int after;;\n"},
    // "__extension__" before an operand in a function a macro names.
    {"extensionoperand.c", "#define ext_inline extern inline __attribute__ ((__gnu_inline__))\n"
                 "#define nth(fct) fct\n"
                 "__extension__ typedef _Complex float cf;\n"
                 "ext_inline cf\n"
                 "nth (conjf_ (cf z))\n"
                 "{\n"
                 "  return __extension__ ~z;\n"
                 "}\n"},
    // A string continued over lines keeps its blanks.
    {"continuedblanks.c", "extern int f(void) __attribute__((__deprecated__(\"use  g,  \\\n"
                 " then   h\")));\n"
                 "const char *s = \"a  b\\\n"
                 "  c\";\n"},
    // A directive among an initializer's words or a class's bases.
    {"initializerregion.c", "enum policy { SINGLE, MUTEX, ATOMIC };\n"
                 "static const enum policy default_policy =\n"
                 "#ifndef THREADS\n"
                 "  SINGLE;\n"
                 "#elif defined ATOMICS\n"
                 "  ATOMIC;\n"
                 "#else\n"
                 "  MUTEX;\n"
                 "#endif\n"
                 "int after;\n"},
    {"initializerregion.cpp", "enum policy { SINGLE, MUTEX, ATOMIC };\n"
                 "static const enum policy default_policy =\n"
                 "#ifndef THREADS\n"
                 "  SINGLE;\n"
                 "#elif defined ATOMICS\n"
                 "  ATOMIC;\n"
                 "#else\n"
                 "  MUTEX;\n"
                 "#endif\n"
                 "namespace n {\n"
                 "static const policy p =\n"
                 "#ifdef THREADS\n"
                 "  MUTEX;\n"
                 "#else\n"
                 "  SINGLE;\n"
                 "#endif\n"
                 "}\n"
                 "int after;\n"},
    {"basedirective.cpp", "struct B1 { int a; };\n"
                 "struct B2 { int b; };\n"
                 "template<class T>\n"
                 "  struct R\n"
                 "  : public B1\n"
                 "# ifndef GC\n"
                 "\t, B2\n"
                 "# endif\n"
                 "  {\n"
                 "#ifndef GC\n"
                 "    void f();\n"
                 "#   else /* GC */\n"
                 "    void f() { }\n"
                 "#   endif\n"
                 "    int x;\n"
                 "  };\n"
                 "struct S\n"
                 ": public B1\n"
                 "#ifndef GC\n"
                 ", B2\n"
                 "#endif\n"
                 "{\n"
                 "  int n;\n"
                 "};\n"
                 "static_assert(sizeof(S) == 3 * sizeof(int), \"S\");\n"},
    // "__extension__" before a template kept as read.
    {"extensiontemplate.cpp", "template<typename... T> struct one_of { };\n"
                 "__extension__\n"
                 "template<typename _Tp>\n"
                 "  using is_signed_integer = one_of<_Tp, signed char\n"
                 "#ifdef __SIZEOF_INT128__\n"
                 "  , __int128\n"
                 "#endif\n"
                 "  >;\n"
                 "int after;\n"},
    // A parameter list that starts with "volatile", of an overload.
    {"volatileparam.cpp", "struct flag { bool set(int) volatile noexcept { return true; } bool set(int) noexcept { return false; } };\n"
                 "inline bool\n"
                 "set_explicit(flag* __a,\n"
                 "             int __m) noexcept\n"
                 "{ return __a->set(__m); }\n"
                 "\n"
                 "inline bool\n"
                 "set_explicit(volatile flag* __a,\n"
                 "             int __m) noexcept\n"
                 "{ return __a->set(__m); }\n"},
    // A declaration's type before a region that holds its name.
    {"splithead.c", "\n"
                 "  int\n"
                 "#ifdef CALLABI\n"
                 "  atexit_(void (CALLABI *)(void*), void*, void*);\n"
                 "#else\n"
                 "  atexit_(void (*)(void*), void*, void*);\n"
                 "#endif\n"
                 "  void finalize_(void*);\n"
                 "\n"},
    {"splithead.cpp", "extern \"C\" {\n"
                 "  int\n"
                 "#ifdef CALLABI\n"
                 "  atexit_(void (CALLABI *)(void*), void*, void*) noexcept;\n"
                 "#else\n"
                 "  atexit_(void (*)(void*), void*, void*) noexcept;\n"
                 "#endif\n"
                 "  void finalize_(void*);\n"
                 "}\n"},
    // An unnamed parameter of a class type before "noexcept".
    {"unnamedparameter.cpp", "class ExactBool { bool b; public: constexpr ExactBool(bool v) : b(v) {} constexpr operator bool() const { return b; } };\n"
                 "#define ALWAYS_INLINE inline __attribute__((__always_inline__))\n"
                 "#define SIMD_CONSTEXPR constexpr\n"
                 "ALWAYS_INLINE SIMD_CONSTEXPR bool\n"
                 "none_of(ExactBool x) noexcept\n"
                 "{ return !x; }\n"
                 "ALWAYS_INLINE SIMD_CONSTEXPR bool\n"
                 "some_of(ExactBool) noexcept\n"
                 "{ return false; }\n"},
    // A "<" that compares inside a template's arguments.
    {"comparearguments.cpp", "template<typename T, T v> struct integral_constant { static constexpr T value = v; };\n"
                 "template<long N> struct R { static constexpr long num = N; };\n"
                 "template<typename _R1, typename _R2, bool, bool>\n"
                 "  struct less_impl;\n"
                 "template<typename _R1, typename _R2>\n"
                 "  struct less_impl<_R1, _R2, true, false>\n"
                 "  : integral_constant<bool, _R1::num < _R2::num>\n"
                 "  { };\n"
                 "int after;\n"},
};

bool isCpp(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".cpp"; }

std::vector<std::string> syntaxCheck(const std::string& compiler, const std::vector<std::string>& paths) {
    std::vector<std::string> command{compiler, "-fsyntax-only"};
    if (compiler == "g++") command.push_back("-std=c++17");
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

writeback::Verdict judge(const std::string& title, const std::string& compiler, const std::vector<writeback::SourceFile>& files) {
    std::vector<std::string> names;
    for (const writeback::SourceFile& file : files) names.push_back(file.path);
    return writeback::compileBatch(title, compiler, files, names,
                                   [&](const std::string&, const std::vector<std::string>& paths) { return syntaxCheck(compiler, paths); });
}

TEST(ParserCMeaning, FormsAreAcceptedAndKeepTheirTokensWrittenBack) {
    for (bool cpp : {false, true}) {
        std::string compiler = cpp ? "g++" : "gcc";
        std::vector<writeback::SourceFile> originals, written;
        std::vector<bool> sameTokens;
        for (const Form& form : kForms) {
            if (isCpp(form.name) != cpp) continue;
            sameTokens.push_back(form.sameTokens);
            originals.push_back({form.name, form.source});
            written.push_back({form.name, writeback::writtenBack(cpp ? "LineTokenizerCpp" : "LineTokenizerC", form.source, form.name)});
        }
        writeback::Verdict before = judge("meaning forms as they stand", compiler, originals);
        ASSERT_EQ(before.status, 0) << before.output;
        writeback::Verdict after = judge("meaning forms written back", compiler, written);
        // A line number is layout: one number for every line ("assert"
        // expands to its line's), and __FILE__ the same file's name.
        std::vector<std::string> arguments{"-D__LINE__=1"};
        if (cpp) arguments.push_back("-std=c++17");
        for (size_t i = 0; i < written.size(); ++i) {
            const std::string& name = written[i].path;
            EXPECT_EQ(std::count(after.failed.begin(), after.failed.end(), name), 0)
                << name << " written back:\n" << written[i].text << writeback::messagesAbout(after, name);
            auto inFolder = [&](const std::string& folder) {
                std::vector<std::string> all = arguments;
                all.push_back("-fmacro-prefix-map=" + folder + "=");
                return all;
            };
            tokenstream::Preprocessed source = tokenstream::preprocess(compiler, inFolder(before.folder), before.folder + "/src/" + name);
            tokenstream::Preprocessed copy = tokenstream::preprocess(compiler, inFolder(after.folder), after.folder + "/src/" + name);
            ASSERT_TRUE(source.ok) << name;
            if (!sameTokens[i]) continue;
            EXPECT_EQ(tokenstream::firstDifference(source.tokens, copy.tokens), "")
                << name << " written back:\n" << written[i].text;
        }
    }
}

// A member function defined in its class is inline: written back, the
// header still goes into two files of one program.
TEST(ParserCMeaning, MemberBodiesInAHeaderLinkFromTwoFiles) {
    const char* header = "#pragma once\nstruct I {\n  int g() { return 1; }\n  int h() { return g() + 1; }\n};\n";
    std::string written = writeback::writtenBack("LineTokenizerCpp", header, "i.h");
    TempDir dir;
    TempDir::write(dir / "i.h", written);
    TempDir::write(dir / "a.cpp", "#include \"i.h\"\nint other();\nint main() { I i; return i.h() + other() == 5 ? 0 : 1; }\n");
    TempDir::write(dir / "b.cpp", "#include \"i.h\"\nint other() { I i; return i.g() + i.h(); }\n");
    CommandResult built = runCommand({"g++", "-o", dir / "program", dir / "a.cpp", dir / "b.cpp"});
    ASSERT_EQ(built.status, 0) << written << built.output;
    EXPECT_EQ(runCommand({dir / "program"}).status, 0);
}

}  // namespace

}  // namespace ParserCMeaningTestLocal
