// Data types and declared variables. ParserDataTypeC reads the tokens of a
// type ("const unsigned long *", "java.util.List[]", "Map::Entry &") into a
// working DataTypeC and turns it into the type the model stores: a shared
// core type where one exists, else the interned source type. ParserVariableC
// builds one declared variable from the prefix, name and terminator tokens
// a declaration parser cut out, with its initializer, constructor
// arguments or bit-field width.
#pragma once

#include "codemodel/VariableC.h"
#include "langs/c/ParserC.h"

class ParserDataTypeC : public ParserHelperC {
    LARK_DECLARE_CLASS(ParserDataTypeC)
public:
    ParserDataTypeC();
    explicit ParserDataTypeC(const ParserC& parent);
    ParserDataTypeC(const ParserHelperC& parent, TokenArray* tokens);
    ~ParserDataTypeC() override;

    Token translateToken(const Token& token) override;

    void parseDataType(bool withArrays);
    // The whole of a declaration's type words, arrays included.
    void parsePrefixType();
    void setType(const Token& token);
    void setDataType(DataTypeC* type);
    SmartObject<DataTypeC> createDataType();
    // Bounds read as part of the type's name become its dimensions.
    void separateArrays() { moveTrailingBrackets(); }
    SmartObject<TypeBase> getDataType();
    bool isConstant() const { return m_bConstant; }
    bool hasType() const { return m_type.m_type.isValid(); }

    uint8_t m_bConstant;
    DataTypeC m_type;

private:
    void parseJavaType(bool withArrays);
    bool readTypeArguments(TokenGroup& group);
    void parseCType(bool withArrays);
    void readArrays(const Token& first, bool withArrays);
    bool readQualifiedPointer();
    void moveTrailingBrackets();
    SmartObject<TypeBase> coreType();
    SmartObject<TypeBase> cCoreType();
    SmartObject<TypeBase> javaCoreType();
    SmartObject<TypeBase> javaBasicType(const Token& token);
    String typeText() const;
};

class ParserVariableC : public ParserHelperC {
    LARK_DECLARE_CLASS(ParserVariableC)
public:
    ParserVariableC() : m_lastUnresolved(nullptr) {}
    explicit ParserVariableC(const ParserC& parent) : ParserHelperC(parent), m_lastUnresolved(nullptr) {}
    ~ParserVariableC() override;

    SmartObject<Object> parseVariable(const Token& prefix, const Token& name, const Token& terminator);
    // The variable the last parseVariable built.
    SmartObject<VariableC> lastVariable() const { return m_variable; }

    bool setModifier(VariableC* variable, const Token& token);
    bool isWordOf(const Token& t, const char* word) const;
    void setVariableType(VariableC* variable, const Token& prefix);
    SmartObject<TokenArray> takeTypeAnnotations(TokenArray* tokens);
    void setVariableName(VariableC* variable, const Token& name);
    bool parseInitializer(VariableC* variable, const Token& terminator);
    Token declarationSpecifiers(const Token& prefix);

    ObjectGroup m_arguments;
    SmartObject<ExpressionC> m_initializer;
    SmartObject<ExpressionC> m_width;
    UnresolvedObjectC* m_lastUnresolved;  // not owned
    SmartObject<VariableC> m_variable;
};

// The tokens of a token or group, in order, as an array of their own.
SmartObject<TokenArray> tokensOf(const Token& token);
