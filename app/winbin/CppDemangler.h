// Decorated C++ names of the other compiler family's ABI ("?h@A@@QAEXH@Z")
// turned into declarations of the source code model: a MethodC with its
// name, scope, access, flags, calling convention, return or data type and
// parameters. It reads a part of the grammar and rejects the rest; a
// rejected name is used as it is.
//
//   symbol     := ["__imp_"] "?" ["?" special] name-part... signature
//   special    := "0" ctor | "1" dtor | operator code | "_" code
//   name-part  := fragment "@"          innermost first, "@" ends the list
//   signature  := digit data-symbol | "A".."X" member function | "Y".. global
//   function   := [this-qualifier] convention ("@" | type) parameter... end
//   end        := ("X" | "@" | "Z" variadic) exception-spec
//   type       := ("P" | "Q" | "A" | "?") qualifier (type | "6" function
//                 | "8" class-name member-function)
//               | ("V" | "U") class-name | "W4" class-name | basic letter
//   class-name := (digit | "?$" name "@" argument... "@" | fragment "@")... "@"
//
// Back-references: a digit inside a class name stands for one of the first
// ten name fragments seen; a digit in place of a parameter for one of the
// first ten parameter types longer than one letter. A template's arguments
// keep lists of their own. A class name of several parts is one name,
// "Outer::Inner". Nesting is bounded, so no input can exhaust the
// stack, and every call starts from a clean state.
#pragma once

#include <vector>

#include "io/ByteReader.h"
#include "lang/StringBuffer.h"
#include "token/TokenDictionary.h"

class DataTypeC;
class MethodC;
class TypeBase;

class CppDemangler {
public:
    // Types, templates and symbols nested deeper than this are rejected.
    static constexpr int kMaxNesting = 32;
    // Calling-convention values of MethodC::m_callType.
    enum CallType { callStdcall = 0, callCdecl = 1, callFastcall = 2, callThiscall = 3, callOther = 4, callData = 5 };

    CppDemangler();
    ~CppDemangler();
    CppDemangler(const CppDemangler&) = delete;
    CppDemangler& operator=(const CppDemangler&) = delete;

    // Fills the method in its own dictionary. A rejected name leaves the
    // method without namespace, named by the whole decorated name, and
    // otherwise as it was.
    bool demangleInto(MethodC* method, const String& decorated);
    // A new method in the dictionary, or none when the name is rejected.
    SmartObject<MethodC> createMethod(const String& decorated, TokenDictionary* dictionary);
    // The declaration's text, with its scope in front; the decorated name
    // unchanged when it is rejected.
    String toString(const String& decorated, TokenDictionary* dictionary);
    // The same in a C++ dictionary of its own.
    String toString(const String& decorated);

    // The class and enclosing namespaces of the last name read, innermost
    // first; empty for a global name or after a rejected one.
    const TokenGroup& getScope() const { return m_scope; }
    // The scope's names outermost first, joined by "::".
    String getScopeText() const;

private:
    struct ParameterType {
        SmartObject<TypeBase> type;
        bool isConst = false;
    };
    // What back-references may refer to.
    struct BackReferences {
        std::vector<Token> names;
        std::vector<ParameterType> parameters;
    };
    enum FunctionKind { functionPlain = 0, functionStatic = 1, functionVirtual = 2, functionGlobal = 4 };
    class Nesting;

    SmartObject<MethodC> parseMethod(const String& decorated, TokenDictionary* dictionary);
    static void takeDeclaration(MethodC* method, const MethodC* parsed);
    void reset();

    // Reading characters.
    int next();
    int peek() const;
    bool consume(char c);
    void skipOne();
    // The text up to the next "@", which is consumed; false without one.
    bool readFragment(String* fragment);

    // The symbol.
    bool readSymbol(MethodC* method);
    bool readSpecialName(MethodC* method);
    bool readUnderscoreName(MethodC* method, int code);
    bool readSymbolName(MethodC* method);
    bool readSignature(MethodC* method);
    void nameAfterClass(MethodC* method);

    // Functions and data.
    bool readFunction(MethodC* method, FunctionKind kind);
    bool readCallingConvention(MethodC* method);
    bool readParameters(MethodC* method);
    bool readParameterType(ParameterType* parameter);
    void addParameter(MethodC* method, int number, TypeBase* type, bool isConst);
    bool readData(MethodC* method, int kind);

    // Types.
    bool readStoredType(ParameterType* result);
    bool readType(DataTypeC* type);
    bool readIndirection(DataTypeC* type, int kind);
    bool readFunctionType(int kind);
    bool readBasicType(DataTypeC* type, int letter);
    bool readClassName(Token* name);
    Token qualifiedName(const std::vector<Token>& parts) const;
    bool readTemplateName(Token* name);
    bool readTemplateArguments(TokenArray* group);
    bool readTemplateArgument(Token* argument);
    Token argumentToken(const DataTypeC* type) const;

    // From a type as read to the stored type.
    SmartObject<TypeBase> storedType(DataTypeC* type);
    SmartObject<TypeBase> templateType(const TokenArray* group);
    SmartObject<TypeBase> argumentType(const Token& argument);
    SmartObject<TypeBase> basicType(const String& name);

    SmartObject<MethodC> newMethod() const;
    SmartObject<DataTypeC> newDataType() const;
    void memorizeName(const Token& name);
    String text(const Token& token) const;

    SmartObject<TokenDictionary> m_dictionary;  // of the last name read
    TokenGroup m_scope;
    String m_strName;
    ByteReader m_reader;  // over m_strName; its offset is the next character
    BackReferences m_refs;
    StringBuffer m_text;  // parameter names
    bool m_bConst;        // the qualifier of the last pointer or reference read was const
    int m_nDepth;
};
