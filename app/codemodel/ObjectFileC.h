// The root of one parsed or decompiled source file and its object pool.
// The pool indexes the file's namespaces, methods, free variables and data
// types, makes each shared identifier, constant and expression once, and
// records references the reader could not resolve yet. Keyword, integer
// and floating constants are shared by all files of the process.
#pragma once

#include <unordered_map>

#include "codemodel/IdentifierC.h"
#include "util/HashTable.h"

class MethodC;
class NamespaceC;
class ReferenceExpressionC;
class TypeBase;
class VariableC;

// A reference a reader met before its declaration.
class UnresolvedObjectC : public DataObject {
    LARK_DECLARE_DATA_OBJECT(UnresolvedObjectC)
public:
    UnresolvedObjectC() : m_exp(nullptr), m_expParent(nullptr), m_block(nullptr), m_holder(nullptr) {}

    // The expression's text; empty without one.
    String toString() const override;
    // A loaded pointer to another kind of node is refused.
    void serialize(Archive& ar) override;

    // Plain pointers: the tree owns what they point to.
    ExpressionC* m_exp;
    ExpressionC* m_expParent;  // the reference expression holding it, if any
    ObjectBlock* m_block;      // where it occurs
    StatementC* m_holder;      // the statement holding it
};

class ObjectPoolC : public ObjectTokenized {
    LARK_DECLARE_DATA_OBJECT(ObjectPoolC)
public:
    ObjectPoolC();
    ~ObjectPoolC() override;

    void setParent(Object* parent, TokenDictionary* dictionary) override;

    // A definition replaces a declaration of the same name; a declaration
    // or a second definition never replaces the first definition.
    void addNamespace(NamespaceC* ns);
    // The registered namespace of the name, made declaration-only when new.
    SmartObject<NamespaceC> getNamespace(const Token& name);
    NamespaceC* findNamespace(const Token& name) const;
    int addMethod(MethodC* method);
    int addField(VariableC* field);
    // Records named types that are not keywords, each also as a scope.
    void addDataType(TypeBase* type);

    SmartObject<IdentifierExpressionC> getIdentifier(const Token& name);
    SmartObject<FieldIdentifierC> getFieldIdentifier(VariableC* variable);
    SmartObject<NamespaceIdentifierC> getNamespaceIdentifier(NamespaceC* ns);
    // The expression already interned under the same text, or this one.
    SmartObject<ExpressionC> internExpression(ExpressionC* expression);

    // A keyword, number or named constant for the token.
    SmartObject<ConstantC> getConstant(const Token& token);
    SmartObject<ConstantIntegerC> getConstantInteger(int32_t value);
    SmartObject<ConstantDoubleC> getConstantDouble(const String& literal);
    SmartObject<ConstantKeywordC> getConstantKeyword(const Token& keyword);
    SmartObject<ConstantExpressionC> getConstantExpression(int32_t value);
    // Shown in hexadecimal: addresses and masks.
    SmartObject<ConstantExpressionC> getConstantExpression(uint32_t value);

    UnresolvedObjectC* addUnresolved(ExpressionC* expression, ObjectBlock* block);
    void replaceUnresolvedBlock(ObjectBlock* oldBlock, ObjectBlock* newBlock);

    int getNamespaceCount() const { return m_namespaces ? m_namespaces->size() : 0; }
    NamespaceC* getNamespaceAt(int index) const;
    int getMethodCount() const { return m_methods ? m_methods->size() : 0; }
    int getFieldCount() const { return m_fields ? m_fields->size() : 0; }
    int getDataTypeCount() const { return m_dataTypes ? m_dataTypes->size() : 0; }

    // False when a list member holds something other than a VectorObject
    // (a damaged file); such a pool is refused when read.
    bool hasOwnLists() const;

    // Empties the process-wide constant caches; the program's exit does it.
    static void releaseSharedConstants();

    // For a pool about to go whose contents are to be freed later, one
    // piece at a time: its lists and tables, and the records of what was
    // left unresolved, join parts (a reference each); the pool is left as
    // a new one.
    void handOverParts(std::vector<Object*>& parts);

    VectorObject* m_namespaces;
    VectorObject* m_methods;
    VectorObject* m_fields;
    VectorObject* m_dataTypes;
    HashTableString* m_identifiers;
    HashTableString* m_nsMap;  // plain values: m_namespaces holds them
    HashTableString* m_constants;
    HashTable* m_fieldIdentifiers;
    HashTable* m_namespaceIdentifiers;
    HashTable* m_constantsInt;
    HashTable* m_constantsDword;
    HashTableString* m_expressions;
    ObjectGroup m_unresolved;
    int32_t m_autoDataType;  // free for the readers

protected:
    bool keepLoadedKinds() override;

private:
    // Where each object of one of the lists stands, so that adding an
    // object looks it up rather than scanning the list: a large header adds
    // tens of thousands of types, and the scan grew with the square of
    // their number. The index follows its list as it grows and starts over
    // when the list is another one, is shorter, or no longer holds an
    // object where the index has it; it holds the list, so that no other
    // list takes its address.
    struct ListIndex {
        SmartObject<VectorObject> list;
        int indexed = 0;
        std::unordered_map<const Object*, int> where;
    };
    // The object's place in the list, which gains it when it is not there.
    static int addUnique(VectorObject*& list, ListIndex& index, Object* object);

    ListIndex m_methodIndex;
    ListIndex m_fieldIndex;
    ListIndex m_dataTypeIndex;

    template <class T>
    T* makeNode(const Token& name);
    template <class T, class Target>
    SmartObject<T> boundIdentifier(HashTable*& table, Target* target, Target* T::*binding);
    SmartObject<ConstantExpressionC> constantExpression(HashTable*& table, uint32_t key, Object* value);
};

class ObjectFileC : public ObjectFileBlock {
    LARK_DECLARE_DATA_OBJECT(ObjectFileC)
public:
    // The pool is made here and is the file's first child.
    ObjectFileC();
    ~ObjectFileC() override;

    void serialize(Archive& ar) override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    ObjectPoolC* getObjectPool() const { return m_objectPool; }

    // For a file about to go whose model is to be freed later, one piece at
    // a time: the pool first, then the children (ObjectBlock::
    // handOverChildren), join parts; the file is left empty.
    void handOverParts(std::vector<Object*>& parts);

    // Declarations whose source says more than the model holds (a C++
    // template, a constexpr or defaulted member) are written back as the
    // source has them: the raw tokens of the file, and per such object the
    // range it was read from, the whole object or its head alone (a
    // namespace's words before its body). Set by the parser while the
    // file is in memory, never archived.
    struct SourceRange {
        int32_t first;
        int32_t end;
        bool headOnly;
    };
    void setSourceTokens(TokenArray* tokens);
    TokenArray* getSourceTokens() const { return m_sourceTokens.get(); }
    void keepSource(const Object* object, const SourceRange& range);
    // An object whose source another kept object writes ("*pv" of "struct
    // { ... } s, *pv;"): an empty range, it writes nothing of its own.
    void keepWrittenWithOther(const Object* object);
    const SourceRange* keptSource(const Object* object) const;
    bool keepsSource() const { return !m_keptSources.empty(); }
    // The furthest end of a whole object's kept range: a token before it
    // that the parser reads again is written already.
    int32_t keptWholeEnd() const { return m_keptWholeEnd; }

    ObjectPoolC* m_objectPool;  // one reference

protected:
    bool keepLoadedKinds() override;

private:
    // Each object is held, so that its address names no other object
    // while the table lives.
    struct KeptSource {
        SmartObject<Object> object;
        SourceRange range;
    };
    SmartObject<TokenArray> m_sourceTokens;
    std::unordered_map<const Object*, KeptSource> m_keptSources;
    int32_t m_keptWholeEnd = -1;
};

// Registers the classes of the source code model in their fixed order.
void registerCodeModelClasses();
