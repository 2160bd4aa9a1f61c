// Models written by the formatters must be accepted by the real compilers:
// javac for the Java formatter, g++ for the C++ formatter. The models use
// every construct the formatters write as valid source (const method
// definitions are left out: the C++ formatter writes them as the model's
// readers expect, not as compilers do).
#include <gtest/gtest.h>

#include "CompilerRun.h"
#include "FormatterTestSupport.h"
#include "codemodel/ObjectFileC.h"

namespace FormatterCompileTestLocal {

namespace {

// The statements of a method body that exercises every control construct,
// written the same way for both languages.
class BodyBuilder {
public:
    // The builder keeps only a reference to the model, so the model must outlive it. The tests
    // make a temporary builder from their own local model and use it within one statement.
    explicit BodyBuilder(const FormatModel& model) : m(model) {}

    // Gives a whole assignment, not a bare sum: add("total", -1) builds total = total + -1. Java
    // accepts an assignment as a statement but rejects a sum standing alone.
    SmartObject<ExpressionC> add(const char* name, int value) const {
        return m.assign(name, m.binary<ArithmeticExpressionC>(m.id(name), "+", m.number(value)));
    }
    SmartObject<ExpressionC> compare(const char* name, const char* op, ExpressionC* value) const {
        return m.binary<LogicalExpressionC>(m.id(name), op, value);
    }

    // The caller picks the exception type because the languages differ: Java can only catch
    // throwable classes, while C++ can catch an int. The body calls area() without arguments, so
    // the class that receives this method must offer one returning int.
    SmartObject<MethodC> controlFlow(const char* name, const char* exceptionType) const {
        SmartObject<MethodC> method = m.defineMethod(name, m.type("int"), scopePublic, {});
        method->addParameter(m.parameter("int", "by"));
        // Every later step reads or sets total, so it is declared first and with a value; javac
        // refuses to read a local that may be unassigned.
        SmartObject<VariableInitializerC> total = m.node<VariableInitializerC>();
        total->setVariable(m.parameter("int", "total"));
        total->setExpression(m.number(0));
        method->add(total);
        method->add(m.comment({{"/* counts up", tokenCommentStart}, {" * and down", tokenCommentMiddle},
                               {" */", tokenCommentEnd}}));

        SmartObject<VariableInitializerC> counter = m.node<VariableInitializerC>();
        counter->setVariable(m.parameter("int", "i"));
        counter->setExpression(m.number(0));
        // The counter is declared in the loop's init statement, not in the method body, so i
        // exists only for this loop. With by = 3 the body runs three times and adds 6 to total.
        SmartObject<ForLoopC> loop = m.conditional<ForLoopC>(compare("i", "<", m.id("by")), {add("total", 2)});
        loop->setInitStatement(counter);
        SmartObject<PostUnaryExpressionC> step = m.node<PostUnaryExpressionC>();
        step->setExpression(m.id("i"));
        step->m_operator = m.token("++");
        loop->setEndExpression(step);
        method->add(loop);

        // Two statements make the formatter write braces. They matter here, because an else after
        // two unbraced statements would have no if to belong to.
        method->add(m.conditional<IfConditionalC>(compare("total", ">", m.number(10)),
                                                  {add("total", 1), m.assign("by", m.number(0))}));
        // The else-if and else parts are siblings of the if in the method's list, not children of
        // it. They must be added straight after it, with nothing in between.
        method->add(m.conditional<ElseIfConditionalC>(compare("total", "==", m.number(3)), {add("total", 4)}));
        method->add(m.conditional<ElseConditionalC>(nullptr, {add("total", -1)}));
        method->add(m.conditional<WhileLoopC>(compare("total", "<", m.number(5)), {add("total", 1)}));
        method->add(m.conditional<DoLoopC>(compare("total", ">", m.number(0)), {add("total", -1)}));

        // Case 1 leaves through its break. The default case has none, and being last it simply
        // runs out of the switch.
        SmartObject<SwitchCaseC> one =
            m.conditional<SwitchCaseC>(m.number(1), {m.assign("total", m.number(2)), m.node<BreakStatementC>()});
        SmartObject<DefaultCaseC> other = m.conditional<DefaultCaseC>(nullptr, {m.assign("total", m.number(3))});
        method->add(m.conditional<SwitchC>(m.id("by"), {one, other}));

        // The catch is a sibling as well and must directly follow its try. An unchecked exception
        // type suits Java here, since javac rejects a catch of most checked exceptions that the
        // try body cannot throw.
        method->add(m.conditional<TryC>(nullptr, {m.assign("total", m.call("area", {}))}));
        SmartObject<CatchC> handler = m.conditional<CatchC>(nullptr, {m.assign("total", m.number(0))});
        handler->setVariable(m.parameter(exceptionType, "e"));
        method->add(handler);

        // Builds by > 1 ? by : 1, so by = 0 becomes 1 and by = 5 stays 5.
        SmartObject<QuestionExpressionC> choice = m.node<QuestionExpressionC>();
        choice->setCondition(compare("by", ">", m.number(1)));
        choice->setValueTrue(m.id("by"));
        choice->setValueFalse(m.number(1));
        method->add(m.assign("by", choice));
        // Nests three kinds of expression: a product, a minus before it and a cast around both.
        // For by = 3 the result is -6; the product has to stay grouped under the minus in the
        // written text.
        SmartObject<PreUnaryExpressionC> negated = m.node<PreUnaryExpressionC>();
        negated->m_operator = m.token("-");
        negated->setExpression(m.binary<ArithmeticExpressionC>(m.id("by"), "*", m.number(2)));
        SmartObject<CastExpressionC> cast = m.node<CastExpressionC>();
        // detach() gives up the temporary's reference, so the type is not released at the end of
        // this statement and the cast can go on holding it.
        cast->m_dataType = m.type("int").detach();
        cast->setExpression(negated);
        method->add(m.assign("by", cast));
        method->add(m.comment({{"// done", tokenLineComment}}));
        // The closing return is required in both languages, as the method returns int and no
        // earlier statement returns.
        method->add(m.returns(m.binary<ArithmeticExpressionC>(m.id("total"), "+", m.id("by"))));
        return method;
    }

private:
    const FormatModel& m;
};

TEST(FormatterCompileTest, JavaClassesCompileWithJavac) {
    // The dictionary has to be named, because FormatModel uses the C++ one by default.
    FormatModel m("TokenDictionaryJava");
    SmartObject<InterfaceC> shape = m.named<InterfaceC>("Shape");
    // A named interface starts as a declaration only, which would be written as "interface
    // Shape;". Java has no such forward declaration, so the flag is cleared to get a body.
    shape->m_declarationOnly = 0;
    shape->m_qualifiers = m.keyword(KeywordId::kPublic);
    shape->add(m.method("area", m.type("int")));

    SmartObject<ClassC> square = m.defineClass("Square");
    square->m_qualifiers = m.keyword(KeywordId::kPublic);
    // Interface methods are public in Java, so the area() that Square defines below must be public
    // too or javac reports weaker access.
    square->m_interfaces.add(m.named<ClassInterfaceC>("Shape"));
    square->add(m.field("int", "side", scopePrivate));
    SmartObject<VariableC> count = m.field("int", "count", scopeProtected);
    count->m_static = 1;
    square->add(count);
    // A constructor has no return type and is told apart by its flag. Java has no initializer
    // list, so the field is set in the body.
    SmartObject<MethodC> constructor = m.defineMethod("Square", nullptr, scopePublic, {m.assign("side", m.id("s"))});
    constructor->m_constructor = 1;
    constructor->addParameter(m.parameter("int", "s"));
    square->add(constructor);
    square->add(m.defineMethod("area", m.type("int"), scopePublic,
                               {m.returns(m.binary<ArithmeticExpressionC>(m.id("side"), "*", m.id("side")))}));
    square->add(BodyBuilder(m).controlFlow("grow", "RuntimeException"));
    SmartObject<MethodC> twice = m.defineMethod("twice", m.type("int"), scopePrivate,
                                                {m.returns(m.call("grow", {m.number(2)}))});
    // The name is fully qualified, so the file needs no import. IOException is checked, but
    // nothing calls twice(), so no caller has to catch or declare it.
    twice->m_exceptions = m.token("java.io.IOException");
    square->add(twice);
    // A final parameter and a static method called without an object.
    SmartObject<MethodC> unit = m.defineMethod("unit", m.type("int"), scopePublic, {m.returns(m.id("by"))});
    unit->m_static = 1;
    SmartObject<VariableC> by = m.parameter("int", "by");
    by->m_const = 1;
    unit->addParameter(by);
    square->add(unit);
    SmartObject<MethodC> useUnit = m.defineMethod("useUnit", m.type("int"), scopePublic,
                                                  {m.returns(m.call("unit", {m.number(3)}))});
    // The caller is static as well, so it has no object to call unit() on. If the formatter lost
    // the static word of unit(), this call would no longer compile.
    useUnit->m_static = 1;
    square->add(useUnit);

    TempDir dir;
    // Shape is written to the directory before Square is compiled, because Square names it in its
    // implements list.
    TempDir::write(dir / "Shape.java", formatText("FormaterJava", shape));
    CommandResult built = compileJava(dir, "Square.java", formatText("FormaterJava", square));
    EXPECT_TRUE(built.ok()) << built.output << formatText("FormaterJava", square);
}

TEST(FormatterCompileTest, CppFileCompilesWithGcc) {
    FormatModel m;
    // The children are written in the order they are added, and C++ needs a name declared before
    // its use: Count before the field that has this type, Shape before the class derived from it.
    SmartObject<ObjectFileC> file = m.named<ObjectFileC>("shapes.cpp");
    file->add(m.comment({{"// Generated shapes", tokenLineComment}}));

    SmartObject<DefinePre> define = m.node<DefinePre>();
    define->m_preKeyword = Token(KeywordId::kPreDefine, tokenPreKeyword);
    define->setName(m.token("TWICE"));
    define->addParam(m.token("v"));
    SmartObject<DefineBlockPre> body = m.node<DefineBlockPre>();
    body->add(m.assign("a", m.id("v")));
    body->add(m.assign("b", m.id("v")));
    // The field on the next line gets a plain pointer, so a reference is added for it by hand.
    // Without it the block could be freed with the local smart pointer while the macro still
    // points to it.
    body->AddRef();
    define->m_defBlock = body;
    file->add(define);

    SmartObject<EnumC> kinds = m.node<EnumC>();
    kinds->addValue(m.token("Small"), m.number(1));
    // No value is given, so the compiler continues from Small = 1 and Large becomes 2.
    kinds->addValue(m.token("Large"), nullptr);
    file->add(kinds);
    SmartObject<TypedefStatementC> alias = m.node<TypedefStatementC>();
    alias->setDataType(m.type({"unsigned", "int"}));
    alias->m_name = m.token("Count");
    file->add(alias);

    SmartObject<ClassC> shape = m.defineClass("Shape");
    SmartObject<MethodC> area = m.method("area", m.type("int"));
    area->m_scope = scopePublic;
    area->m_abstract = 1;
    shape->add(area);
    SmartObject<MethodC> destructor = m.defineMethod("Shape", nullptr, scopePublic, {});
    // The name is passed without a tilde; this flag is what marks the method as a destructor.
    destructor->m_destructor = 1;
    destructor->m_virtual = 1;
    shape->add(destructor);
    file->add(shape);

    SmartObject<ClassC> square = m.defineClass("Square");
    square->m_baseClass = m.token("Shape");
    square->add(m.field("int", "side", scopePrivate));
    // The method grow() declares a local of the same name, which hides this member inside its
    // body.
    SmartObject<VariableC> total = m.field("Count", "total", scopeProtected);
    total->m_static = 1;
    square->add(total);
    SmartObject<MethodC> constructor = m.defineMethod("Square", nullptr, scopePublic, {});
    constructor->m_constructor = 1;
    constructor->addParameter(m.parameter("int", "s"));
    // The member is set through the initializer list, given as plain tokens, which leaves the
    // constructor's body empty.
    constructor->m_initializers = m.group({"side", "(", "s", ")"});
    square->add(constructor);
    square->add(m.defineMethod("area", m.type("int"), scopePublic,
                               {m.returns(m.binary<ArithmeticExpressionC>(m.id("side"), "*", m.id("side")))}));
    square->add(BodyBuilder(m).controlFlow("grow", "int"));
    SmartObject<LabelStatementC> label = m.node<LabelStatementC>();
    label->m_label = m.token("again");
    SmartObject<GotoStatementC> jump = m.node<GotoStatementC>();
    jump->m_label = m.token("again");
    // The if after the label also serves the grammar, since a label traditionally needs a
    // statement behind it. The method is only checked by the compiler, never run: with a nonzero
    // side it would loop forever.
    SmartObject<MethodC> spin = m.defineMethod("spin", nullptr, scopePrivate,
                                               {label, m.conditional<IfConditionalC>(m.id("side"), {jump})});
    SmartObject<MethodC> twice = m.defineMethod("twice", m.type("int"), scopePrivate,
                                                {m.returns(m.call("grow", {m.number(2)}))});
    SmartObject<MethodC> make = m.defineMethod("unit", m.type("int"), scopePublic, {m.returns(m.number(1))});
    make->m_static = 1;
    square->add(spin);
    square->add(twice);
    square->add(make);
    file->add(square);

    TempDir dir;
    // The text is kept so that a failure shows exactly the source the compiler was given.
    std::string source = formatText("FormaterCpp", file);
    CommandResult checked = checkCppSyntax(dir, "shapes.cpp", source);
    EXPECT_TRUE(checked.ok()) << checked.output << source;
}

}  // namespace

}  // namespace FormatterCompileTestLocal
