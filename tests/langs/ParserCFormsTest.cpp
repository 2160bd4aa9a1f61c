// The declaration forms, statements and regions of the C-family file
// parser, each shown as the shape of the tree it gives: the kinds of the
// objects placed, in order, with the names of named ones and the contents
// of blocks and conditional regions in braces.
#include <functional>

#include "ParserTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/Operators.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "reflect/ObjectFields.h"

namespace ParserCFormsTestLocal {

using langtest::str;

namespace {

// Turns a parsed tree into one line of text and compares it with an expected line, so that a row
// of tokenizer, source and shape is a whole check. shape() joins the children of a block and
// shapeOf() renders each of them, calling shape() again for what it contains; this function
// supplies the name, or an empty string for an object of none of the kinds tested. expectShapes()
// parses each row and compares. What the text leaves out, such as a lock expression, a catch
// variable or a for header, is checked on the objects themselves.
std::string nameOf(Object* o) {
    if (auto* named = asKind<ObjectNamedBlock>(o)) return str(named->getName());
    if (auto* variable = asKind<VariableC>(o)) return str(variable->m_name);
    if (auto* enumeration = asKind<EnumC>(o)) return str(enumeration->getName());
    if (auto* typedefed = asKind<TypedefStatementC>(o)) return str(typedefed->m_d->toString(typedefed->m_name));
    if (auto* label = asKind<LabelStatementC>(o)) return str(label->m_d->toString(label->m_label));
    if (auto* jump = asKind<BreakLabelStatementC>(o)) return str(jump->m_d->toString(jump->m_label));
    return "";
}

// Declared ahead because shapeOf() and shape() call each other.
std::string shape(ObjectBlock* block);

// Gives the class name, then ":" and the name if there is one, then the contents in braces. For
// "void g() { int a\n return; }" the parts are "MethodC", ":g" and "{VariableC:a
// ReturnStatementC}".
std::string shapeOf(Object* o) {
    std::string s = o->getClass()->getClassName().c_str();
    std::string name = nameOf(o);
    if (!name.empty()) s += ":" + name;
    if (auto* directive = asKind<BlockPre>(o)) {
        // A directive keeps its region in m_defBlock, not among its own children. The block of a
        // "#define" is left out, so a definition shows as its class name alone. Unlike a block
        // below, a region that is present but empty still prints "{}".
        if (directive->m_defBlock && !asKind<DefinePre>(o)) s += "{" + shape(directive->m_defBlock) + "}";
    } else if (auto* block = asKind<ObjectBlock>(o)) {
        std::string inner = shape(block);
        // A class keeps its data members apart from its other members.
        auto* cls = asKind<ClassC>(o);
        // The condition also tests cls and its field table, so a block that is no class, or a
        // class without a table, adds nothing. Fields come after the other members whatever their
        // place in the source: "static int n; static { n = 1; }" reads "StaticBlockC{...}
        // VariableC:n".
        for (int i = 0; cls && cls->m_fields && i < cls->m_fields->getFieldCount(); i++)
            inner += std::string(inner.empty() ? "" : " ") + "VariableC:" +
                     str(static_cast<VariableC*>(cls->m_fields->getField(i))->m_name);
        // An empty block prints no braces, so a prototype and a function with an empty body both
        // read "MethodC:f" and these texts can't tell them apart.
        if (!inner.empty()) s += "{" + inner + "}";
    }
    return s;
}

std::string shape(ObjectBlock* block) {
    std::string s;
    for (int i = 0; i < block->getChildCount(); i++) {
        Object* child = block->getChild(i);
        // The object pool is a child of the file but no part of the source; without this skip its
        // class name would stand in the expected texts. The separator depends on s, not on the
        // index, so skipping leaves no leading space.
        if (asKind<ObjectPoolC>(child)) continue;
        if (!s.empty()) s += " ";
        s += shapeOf(child);
    }
    return s;
}

struct Case {
    const char* tokenizer;
    const char* text;
    const char* shape;
};

// A wrong shape is reported and the next row still runs. A parse that gives no file ends this
// function through ASSERT_TRUE, dropping the remaining rows, while the calling test goes on with
// its next statement.
void expectShapes(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // All rows fail at the same source line, so the trace is what tells which input was at
        // fault.
        SCOPED_TRACE(c.text);
        langtest::Parsed p = langtest::parseFile(c.tokenizer, c.text);
        ASSERT_TRUE(p.file);
        EXPECT_EQ(shape(p.file), c.shape);
    }
}

// Several rows differ by one detail that changes the reading. "int f(x);" is a variable
// constructed from x, while "int f(int a);" is a prototype. "static void f(x);" is a function,
// since no variable can be void, but with "void *" it is a variable again. An unnamed structure
// takes its name from the declarator: "pt_Struct" for a variable pt, plain "P" for a typedef.
TEST(ParserCForms, Declarations) {
    expectShapes({
        {"LineTokenizerCpp", "int a, b = 2;\n", "VariableC:a VariableInitializerC"},
        {"LineTokenizerCpp", "void g() { Point p(1, 2); }\n", "MethodC:g{VariableConstructorC}"},
        {"LineTokenizerCpp", "int f(int a);\n", "MethodC:f"},
        {"LineTokenizerCpp", "int f(x);\n", "VariableConstructorC"},
        {"LineTokenizerCpp", "static void f(x);\n", "MethodC:f"},
        {"LineTokenizerCpp", "static void *f(x);\n", "VariableConstructorC"},
        {"LineTokenizerCpp", "Foo make();\n", "MethodC:make"},
        {"LineTokenizerC", "struct tm t;\n", "VariableC:t"},
        {"LineTokenizerC", "struct tm { int tm_sec; };\n", "StructC:tm{VariableC:tm_sec}"},
        {"LineTokenizerC", "struct { int x; } pt;\n", "StructC:pt_Struct{VariableC:x} VariableC:pt"},
        {"LineTokenizerC", "struct S { int x; } s, *ps;\n", "StructC:S{VariableC:x} VariableC:s VariableC:ps"},
        {"LineTokenizerCpp", "int (*fp)(int);\n", "VariableC:(*fp)"},
        {"LineTokenizerCpp", "Foo::Foo() : x(0) { }\n", "MethodC:Foo"},
        {"LineTokenizerCpp", "class Foo { Foo(); };\n", "ClassC:Foo{MethodC:Foo}"},
        {"LineTokenizerCpp", "void g() { Foo(); }\n", "MethodC:g{CallExpressionC}"},
        {"LineTokenizerCpp", "DECLARE_SOMETHING(x)\nint y;\n", "MacroC VariableC:y"},
        {"LineTokenizerCpp", "MACRO(x) f(int a);\n", "MethodC:f"},
        {"LineTokenizerCpp", "MACRO(x) v;\n", "VariableC:v"},
        {"LineTokenizerCpp", "void g() { again: x = 5; x++; }\n",
         "MethodC:g{LabelStatementC:again AssignmentExpressionC PostUnaryExpressionC}"},
        {"LineTokenizerCpp", "void g() { int a\n return; }\n", "MethodC:g{VariableC:a ReturnStatementC}"},
        {"LineTokenizerCpp", "namespace x = y;\n", "AssignmentExpressionC"},
        {"LineTokenizerCpp", "namespace x { int a; }\n", "NamespaceC:x{VariableC:a}"},
        {"LineTokenizerCpp", "template <class T> class A;\ntemplate <class T> class B { T t; };\n",
         "TemplateClassC:A TemplateClassC:B{VariableC:t}"},
        {"LineTokenizerCSharp", "public enum Color { Red, Green }\n", "EnumC:Color"},
        {"LineTokenizerC", "typedef struct { int x; } P, *PP;\n",
         "StructC:P{VariableC:x} TypedefStatementC:P TypedefStatementC:PP"},
        {"LineTokenizerCSharp", "class A { int Count { get; set; } }\n", "ClassC:A{BlockC:int Count{ConstantKeywordC ConstantKeywordC}}"},
    });
}

// Blocks that own a body: linkage, Java initialisers, locks, braces and
// unnamed namespaces.
TEST(ParserCForms, Blocks) {
    // Linkage gives an object of its own when it has braces; before a single declaration it leaves
    // just the method. In the same way "synchronized" makes a block around statements, but as a
    // modifier of a method it adds nothing to the shape.
    expectShapes({
        {"LineTokenizerCpp", "extern \"C\" {\nint f(void);\n}\nint g;\n", "ExternCBlockC{MethodC:f} VariableC:g"},
        {"LineTokenizerCpp", "extern \"C\" int f();\n", "MethodC:f"},
        {"LineTokenizerJava", "class A {\n  static int n;\n  static { n = 1; }\n}\n",
         "ClassC:A{StaticBlockC{AssignmentExpressionC} VariableC:n}"},
        {"LineTokenizerJava", "class A {\n  void f() { synchronized (this) { g(); } h(); }\n}\n",
         "ClassC:A{MethodC:f{SynchronizedBlockC{CallExpressionC} CallExpressionC}}"},
        {"LineTokenizerJava", "class A {\n  synchronized void f() { }\n}\n", "ClassC:A{MethodC:f}"},
        {"LineTokenizerCpp", "void g() { { int a; } }\n", "MethodC:g{StatementsBlockC{VariableC:a}}"},
        {"LineTokenizerCpp", "namespace { int a; }\n", "NamespaceC{VariableC:a}"},
    });
    // The shape shows the children of a synchronized block but not the expression it locks on, so
    // that is read from m_exp.
    langtest::Parsed p = langtest::parseFile("LineTokenizerJava", "class A { void f() { synchronized (lock) { } } }\n");
    ASSERT_TRUE(p.file);
    // Child 1 is the class, because the object pool that shape() skips also takes a place among
    // the file's children.
    auto* a = asKind<ClassC>(p.file->getChild(1));
    ASSERT_TRUE(a);
    auto* f = asKind<MethodC>(a->getChild(0));
    ASSERT_TRUE(f);
    auto* block = asKind<SynchronizedBlockC>(f->getChild(0));
    ASSERT_TRUE(block && block->m_exp);
    EXPECT_EQ(str(block->m_exp->toString()), "lock");
}

// A class header decorated with a macro call is still a class.
TEST(ParserCForms, DecoratedClassHeaders) {
    // The class must be named by the word after the macro call, not by the macro, both in a
    // forward declaration and in a definition with a base. Neither the base nor the "= 0" of the
    // method appears in the shape.
    expectShapes({
        {"LineTokenizerCpp", "class DECLSPEC_UUID(\"78a51822-51f4-11d0-8f20-00805f2cd064\") ProcessDebugManager;\n",
         "ClassC:ProcessDebugManager"},
        {"LineTokenizerCpp",
         "struct DECLSPEC_UUID(\"00000000-0000-0000-C000-000000000046\") IUnknownLike : public Base {\n"
         "  virtual long Release() = 0;\n};\n",
         "StructC:IUnknownLike{MethodC:Release}"},
    });
}

// An "else" stands beside its "if", not inside it: in the nested row both are children of the
// outer "if", which shows that the "else" went to the inner one. The label "public:" leaves no
// object in the shape.
TEST(ParserCForms, Statements) {
    expectShapes({
        {"LineTokenizerJava", "class A { void f() { outer: for (;;) { break outer; } break; } }\n",
         "ClassC:A{MethodC:f{LabelStatementC:outer ForLoopC{BreakLabelStatementC:outer} BreakStatementC}}"},
        {"LineTokenizerCpp", "void f() { delete [] p; delete p; }\n",
         "MethodC:f{DeleteArrayStatementC DeleteStatementC}"},
        {"LineTokenizerJava", "package a.b;\nimport java.util.List;\nclass A { }\n",
         "PackageStatementC ImportStatementC ClassC:A"},
        {"LineTokenizerCpp", "class A {\npublic:\n int x;\n};\n", "ClassC:A{VariableC:x}"},
        // A "do" keeps the condition of its "while", which writes it back.
        {"LineTokenizerCpp", "void f() { do x(); while (c); y(); }\n", "MethodC:f{DoLoopC{CallExpressionC} CallExpressionC}"},
        {"LineTokenizerCpp", "void f() { if (a) if (b) x(); else y(); z(); }\n",
         "MethodC:f{IfConditionalC{IfConditionalC{CallExpressionC} ElseConditionalC{CallExpressionC}} CallExpressionC}"},
        {"LineTokenizerJava", "class A { void f() { try { g(); } catch (IOException e) { } finally { h(); } } }\n",
         "ClassC:A{MethodC:f{TryC{CallExpressionC} CatchC FinallyC{CallExpressionC}}}"},
    });
    langtest::Parsed p = langtest::parseFile("LineTokenizerJava", "class A { void f() { try { } catch (IOException e) { } } }\n");
    ASSERT_TRUE(p.file);
    // Searches depth first and returns the first handler. A std::function is needed because the
    // lambda calls itself by name, which is also why it captures by reference.
    std::function<CatchC*(ObjectBlock*)> find = [&](ObjectBlock* block) -> CatchC* {
        for (int i = 0; i < block->getChildCount(); i++) {
            if (auto* handler = asKind<CatchC>(block->getChild(i))) return handler;
            if (auto* inner = asKind<ObjectBlock>(block->getChild(i)))
                if (CatchC* handler = find(inner)) return handler;
        }
        return nullptr;
    };
    CatchC* handler = find(p.file);
    // The shape of a handler shows neither its variable nor its type, so both are checked here;
    // the assertion stops the test before a null pointer is followed.
    ASSERT_TRUE(handler && handler->m_var);
    EXPECT_EQ(str(handler->m_var->m_name), "e");
    EXPECT_NE(str(handler->m_var->toString()).find("IOException"), std::string::npos);
}

// A label holds its first statement; the statements after it stand in the
// switch block up to the next label.
TEST(ParserCForms, SwitchLabels) {
    // In "case 1: case 2: x();" the first label stays empty, because the next label ends it before
    // any statement. When the first statement is a braced block, its statements stand directly in
    // the case with no StatementsBlockC between, and a "break" after the "}" belongs to the
    // switch.
    expectShapes({
        {"LineTokenizerCpp", "void f() { switch (k) { case 1: a(); b(); break; default: c(); } }\n",
         "MethodC:f{SwitchC{SwitchCaseC{CallExpressionC} CallExpressionC BreakStatementC DefaultCaseC{CallExpressionC}}}"},
        {"LineTokenizerCpp", "void f() { switch (k) { case 1: case 2: x(); } }\n",
         "MethodC:f{SwitchC{SwitchCaseC SwitchCaseC{CallExpressionC}}}"},
        {"LineTokenizerCpp", "void f() { switch (k) { case 1: { a(); b(); } break; } }\n",
         "MethodC:f{SwitchC{SwitchCaseC{CallExpressionC CallExpressionC} BreakStatementC}}"},
    });
}

// The declarations of a for header are held in m_initStatement and not among the loop's children,
// so a shape would not show that one was lost.
TEST(ParserCForms, ForHeaderJoinsItsDeclarations) {
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", "void f() { for (int i = 0, j = 1; i < n; i++) g(); }\n");
    ASSERT_TRUE(p.file);
    auto* f = asKind<MethodC>(p.file->getChild(1));
    ASSERT_TRUE(f);
    auto* loop = asKind<ForLoopC>(f->getChild(0));
    ASSERT_TRUE(loop);
    // Both declarators are kept, so that the loop is written back whole.
    ASSERT_TRUE(loop->m_initStatement);
    // Each declarator is searched for by itself, which leaves their order and the text between
    // them free.
    std::string init = str(loop->m_initStatement->toString());
    EXPECT_NE(init.find("j = 1"), std::string::npos) << init;
    EXPECT_NE(init.find("i = 0"), std::string::npos) << init;
}

TEST(ParserCForms, ConditionalRegions) {
    // The declaration "after" shows whether the braces were matched: it must land at file level,
    // so a function opened or closed in both branches counts once. In the second row "g();"
    // follows the "#endif" and is read as a MacroC, not as a call inside f. In the last row the
    // stray "}" leaves no object and b stays at file level.
    expectShapes({
        {"LineTokenizerCpp", "#if X\nint a;\n#else\nlong a;\n#endif\n",
         "BlockIfPre{IfPre{VariableC:a} ElsePre{VariableC:a} EndifPre}"},
        // Each branch opens the function; the shared body follows "#endif".
        {"LineTokenizerCpp", "#if A\nvoid f(int a) {\n#else\nvoid f() {\n#endif\n  g();\n}\nint after;\n",
         "BlockIfPre{IfPre{MethodC:f} ElsePre{MethodC:f} EndifPre MacroC} VariableC:after"},
        // A "}" inside a branch closes the function opened before "#if".
        {"LineTokenizerCpp", "void f() {\n  g();\n#ifdef X\n}\n#else\n}\n#endif\nint after;\n",
         "MethodC:f{CallExpressionC BlockIfPre{IfPre{BlockEndC} ElsePre{BlockEndC} EndifPre}} VariableC:after"},
        // An "#endif" with no "#if" stays where it stands; nothing is lost.
        {"LineTokenizerCpp", "int a;\n#endif\nint b;\n", "VariableC:a EndifPre VariableC:b"},
        {"LineTokenizerCpp", "int a;\n}\nint b;\n", "VariableC:a VariableC:b"},
    });
}

}  // namespace

}  // namespace ParserCFormsTestLocal
