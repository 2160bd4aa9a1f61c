// The writing rules both formatters share: control flow, enumerations,
// macros, comments and expressions, compared byte for byte. Each model is
// written by both formatters, which must agree.
#include <gtest/gtest.h>

#include "FormatterTestSupport.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/Namespace.h"

namespace FormattingRulesTestLocal {

namespace {

// Each test gets a fresh model built with the C++ dictionary, and both formatters write that same
// tree. The expected text therefore has to be stated only once.
class FormattingRulesTest : public ::testing::Test {
protected:
    // The C++ formatter's text, after checking the Java formatter writes
    // the same.
    std::string format(Object* object) {
        std::string cpp = formatText("FormaterCpp", object);
        // This expectation does not stop the test, so a disagreement between the formatters is
        // reported and the C++ text still goes on to the caller's own comparison.
        EXPECT_EQ(formatText("FormaterJava", object), cpp);
        return cpp;
    }

    SmartObject<StatementC> statement(ExpressionC* expression) { return SmartObject<StatementC>(expression); }
    SmartObject<ExpressionC> lessThan(const char* a, ExpressionC* b) {
        return m.binary<LogicalExpressionC>(m.id(a), "<", b);
    }

    FormatModel m;
};

TEST_F(FormattingRulesTest, IfWithOneStatementHasNoBraces) {
    SmartObject<IfConditionalC> branch = m.conditional<IfConditionalC>(m.id("x"), {m.assign("y", m.number(1))});
    // The lone statement moves to the next line, one tab deeper. An expression used as a statement
    // gains its ";" there, and lines end in "\r\n".
    EXPECT_EQ(format(branch), "if (x)\r\n\ty = 1;\r\n");
}

TEST_F(FormattingRulesTest, IfWithTwoStatementsHasBracesOnTheirOwnLines) {
    SmartObject<IfConditionalC> branch =
        m.conditional<IfConditionalC>(m.id("x"), {m.assign("y", m.number(1)), m.assign("z", m.number(2))});
    EXPECT_EQ(format(branch), "if (x)\r\n{\r\n\ty = 1;\r\n\tz = 2;\r\n}\r\n");
}

TEST_F(FormattingRulesTest, HeadsOfEveryConstruct) {
    struct Case {
        SmartObject<ConditionalC> construct;
        const char* expected;
    };
    // The step is written as "i ++", with a space before the operator, and the parts of the head
    // are parted by ";" without a space after it.
    SmartObject<ForLoopC> loop = m.conditional<ForLoopC>(lessThan("i", m.id("n")), {m.call("f", {m.id("i")})});
    loop->setInitStatement(m.assign("i", m.number(0)));
    SmartObject<PostUnaryExpressionC> step = m.node<PostUnaryExpressionC>();
    step->setExpression(m.id("i"));
    step->m_operator = m.token("++");
    loop->setEndExpression(step);
    SmartObject<CatchC> handler = m.conditional<CatchC>(nullptr, {m.call("g", {})});
    handler->setVariable(m.parameter("int", "e"));
    // Two statements give this case its own braces one level inside the switch.
    SmartObject<SwitchCaseC> one =
        m.conditional<SwitchCaseC>(m.number(1), {m.call("f", {}), m.node<BreakStatementC>()});
    // With a single statement the default case goes without braces, though its statement is still
    // indented below it.
    SmartObject<DefaultCaseC> other = m.conditional<DefaultCaseC>(nullptr, {m.node<BreakStatementC>()});
    // An empty body is written as "{}" on the head's line. The else, for and else-if bodies drop
    // their braces around one statement, but try, catch and finally keep them, since both
    // languages demand a block there. The spaces at the end of "else " and "try " belong to the
    // expected bytes.
    const Case cases[] = {
        {m.conditional<WhileLoopC>(m.id("x"), {}), "while (x){}\r\n"},
        {m.conditional<ElseConditionalC>(nullptr, {m.assign("x", m.number(1))}), "else \r\n\tx = 1;\r\n"},
        {m.conditional<ElseIfConditionalC>(m.id("y"), {m.assign("x", m.number(2))}), "else if (y)\r\n\tx = 2;\r\n"},
        {m.conditional<TryC>(nullptr, {m.call("f", {})}), "try \r\n{\r\n\tf();\r\n}\r\n"},
        {handler, "catch (int e)\r\n{\r\n\tg();\r\n}\r\n"},
        {m.conditional<FinallyC>(nullptr, {}), "finally {}\r\n"},
        {m.conditional<FinallyC>(nullptr, {m.call("h", {})}), "finally \r\n{\r\n\th();\r\n}\r\n"},
        {loop, "for (i = 0;i < n;i ++)\r\n\tf(i);\r\n"},
        {m.conditional<SwitchC>(m.id("x"), {one, other}),
         "switch (x)\r\n{\r\n\tcase 1:\r\n\t{\r\n\t\tf();\r\n\t\tbreak;\r\n\t}\r\n\tdefault :\r\n\t\tbreak;\r\n}\r\n"},
    };
    // The construct's own text is added to the message, as the loop would otherwise not tell which
    // case failed.
    for (const Case& c : cases) EXPECT_EQ(format(c.construct), c.expected) << text(c.construct);
}

TEST_F(FormattingRulesTest, DoLoopEndsWithItsCondition) {
    SmartObject<DoLoopC> loop = m.conditional<DoLoopC>(
        lessThan("i", m.number(10)), {m.assign("i", m.binary<ArithmeticExpressionC>(m.id("i"), "+", m.number(1)))});
    // The body follows the one-statement rule and has no braces, and the condition closes the loop
    // on a line of its own with a ";".
    EXPECT_EQ(format(loop), "do \r\n\ti = i + 1;\r\nwhile (i < 10);\r\n");
}

TEST_F(FormattingRulesTest, LongConditionsWrapPastTheKeyword) {
    // Each name is 31 characters long with its letter. "if ((" ends at column 5, the first
    // comparison at 70 and ") && (" at 76, so a third name on that line would reach 107 and has to
    // wrap.
    const std::string name(30, 'v');
    SmartObject<ExpressionC> condition = m.binary<LogicalExpressionC>(
        lessThan((name + "a").c_str(), m.id((name + "b").c_str())), "&&",
        lessThan((name + "c").c_str(), m.id((name + "d").c_str())));
    SmartObject<IfConditionalC> branch = m.conditional<IfConditionalC>(condition, {m.call("f", {})});
    // The line breaks before the name that would end past column 90; the
    // continuation starts one tab stop past "if (": two tabs.
    EXPECT_EQ(format(branch), "if ((" + name + "a < " + name + "b) && (\r\n\t\t" + name + "c < " + name + "d))\r\n\tf();\r\n");
}

TEST_F(FormattingRulesTest, EnumerationWritesItsNamesAndEveryValueWithAComma) {
    SmartObject<EnumC> enumeration = m.node<EnumC>();
    enumeration->m_name = m.token("Kind");
    enumeration->addValue(m.token("A"), m.number(1));
    // A null value writes the name alone. The last entry gets a comma like the others, so the
    // expected text has one before the closing brace.
    enumeration->addValue(m.token("B"), nullptr);
    EXPECT_EQ(format(enumeration), "enum Kind\r\n{\r\n\tA = 1,\r\n\tB,\r\n};\r\n");
    // Read from "typedef enum tagKind { ... } Kind;": written back so.
    enumeration->m_tag = m.token("tagKind");
    EXPECT_EQ(format(enumeration), "typedef enum tagKind\r\n{\r\n\tA = 1,\r\n\tB,\r\n} Kind;\r\n");
    // With neither name nor tag the head is the bare keyword, with no space left behind it.
    SmartObject<EnumC> unnamed = m.node<EnumC>();
    unnamed->addValue(m.token("A"), nullptr);
    EXPECT_EQ(format(unnamed), "enum\r\n{\r\n\tA,\r\n};\r\n");
}

TEST_F(FormattingRulesTest, MacroBodies) {
    struct Case {
        std::initializer_list<Object*> body;
        const char* expected;
    };
    // The table below stores plain object pointers. These smart pointers keep the statements alive
    // for the whole loop; temporaries created inside the table would be released before the loop
    // reads them.
    SmartObject<ExpressionC> first = m.assign("a", m.id("v"));
    SmartObject<ExpressionC> second = m.assign("b", m.id("v"));
    SmartObject<ExpressionC> value = m.number(10);
    // With two statements each one gets a line ending in a backslash, the last included, so an
    // empty line must follow to end the macro. A single expression stays on the #define line
    // without a ";", and an empty body leaves just the head.
    const Case cases[] = {
        {{first, second}, "#define TWICE(v) \\\r\n\ta = v; \\\r\n\tb = v; \\\r\n\r\n"},
        {{value}, "#define TWICE(v) 10\r\n"},
        {{}, "#define TWICE(v)\r\n"},
    };
    for (const Case& c : cases) {
        // Each case builds its own macro and block, so no statements carry over from the case
        // before.
        SmartObject<DefinePre> define = m.node<DefinePre>();
        define->m_preKeyword = Token(KeywordId::kPreDefine, tokenPreKeyword);
        define->setName(m.token("TWICE"));
        define->addParam(m.token("v"));
        SmartObject<DefineBlockPre> block = m.node<DefineBlockPre>();
        for (Object* statement : c.body) block->add(statement);
        block->AddRef();
        define->m_defBlock = block;
        // Inside a block the macro still starts at the left margin.
        SmartObject<BlockC> scope = m.named<BlockC>("Scope");
        scope->add(define);
        // The macro's statements have one tab, not two: they are indented from the left margin and
        // not from the block around the macro.
        std::string expected = std::string("Scope\r\n{\r\n") + c.expected + "}\r\n";
        EXPECT_EQ(format(scope), expected);
    }
}

TEST_F(FormattingRulesTest, CommentsWriteOneLinePerToken) {
    // A group of the line-comment kind holds only the words; the formatter puts "//" in front. The
    // space in "// grouped" comes from the text " grouped", which is why the plain token further
    // down is written as "//word".
    SmartObject<TokenArray> words = makeObject<TokenArray>();
    words->add(m.dictionary()->getCommentToken(String(" grouped"), tokenComment));
    Token group = m.dictionary()->addTokenGroup(words, tokenGroupLineComment);
    SmartObject<ObjectComment> lines = m.comment({{"// line", tokenLineComment}});
    lines->m_comments.add(group);
    lines->m_comments.add(m.token("word"));
    SmartObject<ObjectComment> block =
        m.comment({{"/* first", tokenCommentStart}, {" * second", tokenCommentMiddle}, {" */", tokenCommentEnd}});
    // This comment begins with a middle line and has no start token. Its lines are expected at the
    // left margin, while the block comment that does have a start is indented with its scope.
    SmartObject<ObjectComment> continued = m.comment({{" * more", tokenCommentMiddle}, {" */", tokenCommentEnd}});
    SmartObject<BlockC> scope = m.named<BlockC>("Scope");
    scope->add(lines);
    scope->add(block);
    scope->add(continued);
    EXPECT_EQ(format(scope),
              "Scope\r\n{\r\n"
              "\t// line\r\n\t// grouped\r\n\t//word\r\n"
              "\t/* first\r\n\t * second\r\n\t */\r\n"
              " * more\r\n */\r\n"
              "}\r\n");
}

TEST_F(FormattingRulesTest, ExpressionsParenthesizeByOperandKind) {
    struct Case {
        SmartObject<ExpressionC> expression;
        const char* expected;
    };
    // Each call builds a new b + c, so the cases do not share one node.
    auto sum = [&] { return m.binary<ArithmeticExpressionC>(m.id("b"), "+", m.id("c")); };
    SmartObject<QuestionExpressionC> choice = m.node<QuestionExpressionC>();
    choice->setCondition(lessThan("a", m.id("b")));
    choice->setValueTrue(m.id("a"));
    choice->setValueFalse(m.number(2));
    SmartObject<PreUnaryExpressionC> negated = m.node<PreUnaryExpressionC>();
    negated->m_operator = m.token("-");
    negated->setExpression(sum());
    SmartObject<CastExpressionC> cast = m.node<CastExpressionC>();
    cast->m_dataType = m.type("int").detach();
    cast->setExpression(m.id("d"));
    // Parentheses depend on the kind of operand, not on precedence: a binary operand inside
    // another binary expression gets them even in "(a * b) + c", where the language needs none.
    // Names and numbers never do here, nor does the right side of an assignment or an argument of
    // a call. The cast's type is written with a space before it, hence "( int)d".
    const Case cases[] = {
        {m.binary<ArithmeticExpressionC>(m.id("a"), "*", sum()), "a * (b + c);"},
        {m.binary<ArithmeticExpressionC>(m.binary<ArithmeticExpressionC>(m.id("a"), "*", m.id("b")), "+", m.id("c")),
         "(a * b) + c;"},
        {m.assign("x", m.binary<ArithmeticExpressionC>(m.id("a"), "+", m.id("b"))), "x = a + b;"},
        {m.binary<ReferenceExpressionC>(sum(), ".", m.id("q")), "(b + c).q;"},
        {choice, "(a < b) ? a : 2;"},
        {negated, "-(b + c);"},
        {cast, "( int)d;"},
        {m.call("f", {m.id("a"), sum()}), "f(a, b + c);"},
    };
    // The ";" and the line end are added for all cases at once, because an expression formatted by
    // itself is written as a statement.
    for (const Case& c : cases) EXPECT_EQ(format(c.expression), std::string(c.expected) + "\r\n");
}

// The list stays on the statement's line, so that the ";" after it does
// not stand alone; an empty list is "{}".
TEST_F(FormattingRulesTest, InitializerListStaysOnTheStatementsLine) {
    SmartObject<InitStructC> values = m.node<InitStructC>();
    values->m_values.add(m.number(1));
    // The sum is an element of a list, so like a call's argument it gets no parentheses.
    values->m_values.add(m.binary<ArithmeticExpressionC>(m.id("a"), "+", m.id("b")));
    EXPECT_EQ(format(m.assign("x", values)), "x = {1, a + b};\r\n");
    EXPECT_EQ(format(m.assign("y", m.node<InitStructC>())), "y = {};\r\n");
}

TEST_F(FormattingRulesTest, KeywordAndLabelStatements) {
    struct Case {
        SmartObject<StatementC> statement;
        const char* expected;
    };
    SmartObject<LabelStatementC> label = m.node<LabelStatementC>();
    label->m_label = m.token("done");
    SmartObject<GotoStatementC> jump = m.node<GotoStatementC>();
    jump->m_label = m.token("done");
    // A return without a value has no space before its ";". The label is written with a space
    // before the colon and takes no ";" at all.
    const Case cases[] = {
        {m.returns(nullptr), "return;\r\n"},
        {m.returns(m.binary<ArithmeticExpressionC>(m.id("a"), "+", m.id("b"))), "return a + b;\r\n"},
        {label, "done :\r\n"},
        {jump, "goto done;\r\n"},
        {m.node<BreakStatementC>(), "break;\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.statement), c.expected);
}

// Property values write nothing; an aggregate writes the object it
// stands for.
TEST_F(FormattingRulesTest, ValuesAndAggregates) {
    SmartObject<Enum> colors = makeObject<Enum>();
    colors->m_name = String("Colors");
    // This local hides the text() helper for the rest of the test.
    SmartObject<ObjectString> text = makeObject<ObjectString>(String("shown nowhere"));
    SmartObject<ObjectPropInt> prop = makeObject<ObjectPropInt>(String("n"), 3);
    EXPECT_EQ(format(text), "");
    EXPECT_EQ(format(prop), "");
    // Only the name is looked for in this text. The text then serves as the yardstick for the
    // aggregate, which must produce exactly the same.
    std::string plain = format(colors);
    EXPECT_NE(plain.find("Colors"), std::string::npos);
    SmartObject<ObjectAggregateWeak> weak = makeObject<ObjectAggregateWeak>(colors);
    EXPECT_EQ(format(weak), plain);
    // An aggregate that stands for nothing is no error: formatText also expects the format call to
    // report success, so an empty result alone would not pass.
    SmartObject<ObjectAggregateWeak> empty = makeObject<ObjectAggregateWeak>(nullptr);
    EXPECT_EQ(format(empty), "");
}

TEST_F(FormattingRulesTest, FormattersReportSuccessAndTheBaseDoesNot) {
    // The base class is created through the plain object function, since createFormater would cast
    // it to a code formatter.
    SmartObject<Object> base = createFormaterObject("Formater");
    ASSERT_TRUE(base);
    EXPECT_FALSE(static_cast<Formater*>(base.get())->format(m.id("x"), nullptr));
    // The success of both real formatters is checked inside formatText; this line adds the written
    // text.
    EXPECT_EQ(format(m.id("x")), "x;\r\n");
}

}  // namespace

}  // namespace FormattingRulesTestLocal
