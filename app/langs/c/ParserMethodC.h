// Headers of methods and classes. ParserMethodC builds a method from the
// prefix, name and parameter tokens a declaration parser cut out and reads
// its tail ("const", "= 0", exception lists, constructor initializers) up to
// the body, which it leaves in the stream. ParserClassC builds a class,
// template class, interface, structure or union from its keyword and reads
// the header: decorations, name, base class and interfaces, up to the "{"
// of the body or the ";" of a forward declaration.
#pragma once

#include "langs/c/ParserC.h"

class DataTypeC;

class ClassC;
class MethodC;
class VariableC;

class ParserMethodC : public ParserHelperC {
    LARK_DECLARE_CLASS(ParserMethodC)
public:
    ParserMethodC() {}
    explicit ParserMethodC(const ParserC& parent) : ParserHelperC(parent) {}
    ~ParserMethodC() override {}

    SmartObject<MethodC> buildMethod(Token& templ, const Token& prefix, const Token& name, const Token& params);
    bool setModifier(MethodC* method, const Token& token);
    void setReturnType(MethodC* method, const Token& prefix);
    void dropDecorations(TokenArray* type) const;
    void keepConst(DataTypeC* type, TokenArray* words) const;
    void setMethodName(MethodC* method, const Token& name);
    void parseParameters(MethodC* method, const Token& params);
    void addParameter(MethodC* method, VariableC* withDefault, TokenArray* tokens);
    bool parseMethodTail(MethodC* method);
    void parseThrow(MethodC* method);
    void parseThrows(MethodC* method);
    // True when the declaration's ";" ended them.
    bool parseInitializers(MethodC* method, bool members = false);
    bool readBracedInitializer(MethodC* method);
    // True when the element's ";" or the enclosing block's "}" ended it.
    bool parseElementDefault(MethodC* method);
};

class ParserClassC : public ParserHelperC {
    LARK_DECLARE_CLASS(ParserClassC)
public:
    ParserClassC() {}
    explicit ParserClassC(const ParserC& parent) : ParserHelperC(parent) {}
    ~ParserClassC() override {}

    SmartObject<ClassC> buildClass(Token& templ, const Token& prefix, const Token& keyword);
    bool setModifier(ClassC* cls, const Token& token);
    bool setQualifiers(ClassC* cls, const Token& prefix);
    bool parseClassHeader(ClassC* cls);

private:
    void parseInterfaceList(ClassC* cls);
    bool isPermitsWord(const Token& t) const;
    void readPermits(ClassC* cls, const Token& permits);
};

// A template group at the front of a prefix moves into templ; the prefix
// keeps the rest.
Token splitTemplate(Token& templ, const Token& prefix, TokenDictionary* dictionary);
