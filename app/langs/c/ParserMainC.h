// The file parser of C, C++, Java and C#: one ObjectFileC per tokenized
// file, built from declarations, statements, control flow, directives and
// assembler blocks by the helper parsers of the family. The whole parse
// runs on a thread with a stack for the deepest nesting the parsers allow.
// Each time a class has been added to its container, the names recorded
// while parsing are bound where they now can be.
#pragma once

#include "langs/c/ParserC.h"

class ClassC;
class ConditionalC;
class EnumC;
class MethodC;

class ParserMainC : public ParserHelperC {
    LARK_DECLARE_CLASS(ParserMainC)
public:
    ParserMainC() {}
    explicit ParserMainC(const ParserC& parent) : ParserHelperC(parent) {}
    ParserMainC(const ParserHelperC& parent, TokenArray* tokens) : ParserHelperC(parent, tokens) {}
    ~ParserMainC() override {}

    SmartObject<Object> parse() override;
    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;

    SmartObject<Object> parsePreprocessor(const Token& keyword);
    SmartObject<ClassC> parseClass(Token& templ, const Token& prefix, const Token& keyword);
    // The keyword is "enum" as the dictionary has it (a word in Java and C#).
    SmartObject<EnumC> createEnum(bool typedefForm, const Token& keyword = Token());
    bool parseEnum(EnumC* enumeration, bool typedefForm, const Token& keyword = Token());

private:
    bool isDeclarationContext() const;
    SmartObject<Object> parseStatement(const Token& t);
    SmartObject<Object> parseDeclarationOrExpression(const Token& first);
    SmartObject<Object> parseMethod(Token& templ, const Token& prefix, const Token& name, const Token& params);
    SmartObject<Object> expressionStatementFrom(int start);
    SmartObject<Object> parseControl(const Token& keyword);
    void parseConditionalBody(ConditionalC* conditional);
    SmartObject<Object> parseKeywordExpression(const Token& keyword);
    SmartObject<Object> parseNamespace();
    SmartObject<Object> parseUsing(const Token& keyword);
    SmartObject<Object> tokenArrayOf(const Token& tokens);
    SmartObject<Object> parseAnnotation(const Token& at);
    SmartObject<Object> parseNameStatement(const Token& keyword);
    SmartObject<Object> parseTypedef(const Token& keyword);
    SmartObject<Object> tokensUpToSemicolon(const Token& first, bool blockEnds = false);
    bool parseEnumValues(EnumC* enumeration);
    bool bodyHasMembers();
    bool enumBodyFollows();
    SmartObject<Object> keepBracedDeclaration(int start);
    void skipSemicolon();
    void addClassToContainer(ClassC* cls);
};
