// The declaration containers of the source code model: named blocks,
// namespaces, classes and their kinds, and the entries of a class's list of
// bases and interfaces. Every reader builds classes through ClassC::add,
// which sorts what is added: access labels set the current scope, friends
// go to a list, methods are bound to their class (a later definition is
// merged into its declaration), data members go into the field table.
#pragma once

#include <unordered_map>
#include <utility>

#include "codemodel/ObjectTokenized.h"

class MethodC;
class ClassFieldInfo;
class TemplateArgumentsC;

// Access scope of classes, inheritance entries, methods and variables.
enum AccessScope : uint8_t {
    scopeNone = 0,
    scopePublic = 1,
    scopeProtected = 2,
    scopePrivate = 3,
    scopeInternal = 4,
    scopeLocal = 5,
    scopeParameter = 6,
};

// The scope of an access keyword (public, protected, private, internal);
// 0 for any other token.
int scopeFromKeyword(const Token& keyword);
// The keyword text of scopes 1 to 4; empty otherwise.
String scopeToString(int scope);

// A named block holding members and statements.
class BlockC : public ObjectNamedBlock {
    LARK_DECLARE_DATA_OBJECT(BlockC)
public:
    BlockC() {}

    // The first method child with that name token, or null.
    MethodC* findMethod(const Token& name) const;
    // The first method child with the method's name and signature, or null.
    MethodC* findMethod(const MethodC* method) const;
    // Children these look-ups of this process looked at or indexed so far.
    static uint64_t methodLookupWork();

private:
    struct MethodIndex;
    // A block of many children finds its methods through an index of their
    // positions by name, made on the first look-up and brought up to the
    // children as they are added; one that lost children, or whose indexed
    // child is no longer a method, is indexed anew. A class of a hundred
    // thousand methods so adds each in constant time, not in its length.
    class MethodIndexHolder {
    public:
        MethodIndexHolder() = default;
        ~MethodIndexHolder();
        // A copy of a block indexes its own children.
        MethodIndexHolder(const MethodIndexHolder&) {}
        MethodIndexHolder& operator=(const MethodIndexHolder&);
        MethodIndex* m_pIndex = nullptr;
    };
    // The methods named like the token, in the block's order; false when the
    // block is too small to index or the index was found stale.
    template <class Matches>
    bool findIndexedMethod(const Token& name, Matches matches, MethodC** found) const;
    template <class Matches>
    MethodC* findMethodWhere(const Token& name, Matches matches) const;
    mutable MethodIndexHolder m_methodIndex;
};

class NamespaceC : public BlockC {
    LARK_DECLARE_DATA_OBJECT(NamespaceC)
public:
    // Known only from a declaration or reference until a reader meets the
    // definition with its body.
    NamespaceC() : m_flags(0) { m_declarationOnly = 1; }
    // Members that outlive the namespace no longer name it as theirs.
    ~NamespaceC() override;

    String toString() const override;

protected:
    void unlinkChild(Object* child) override;

public:

    union {
        uint8_t m_flags;
        struct {
            uint8_t m_declarationOnly : 1;
        };
    };
};

class ClassC : public NamespaceC {
    LARK_DECLARE_DATA_OBJECT(ClassC)
public:
    ClassC() : m_fields(nullptr), m_flags(0), m_flagsExtra(0) {}
    ~ClassC() override;

    String toString() const override;
    void serialize(Archive& ar) override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    void compact() override;
    void add(Object* object) override;

    void setScope(const Token& keyword) { m_scope = scopeFromKeyword(keyword) & 7; }
    // Keyword id of union, struct, interface or class.
    int getKindKeyword() const;
    String getBaseClassName() const { return tokenToString(m_baseClass); }
    String getQualifiersString() const { return tokenToString(m_qualifiers); }
    String getOtherString() const { return tokenToString(m_other); }
    String getInterfacesString() const;
    String getModifiersString() const;

    // The data member of that name, or null.
    ClassFieldInfo* findField(const Token& name) const;
    // Only abstract methods, no fields and no interface entries.
    bool isAbstractInterface() const;

    TokenGroup m_qualifiers;
    TokenGroup m_other;
    Token m_baseClass;
    ObjectFields* m_fields;  // one reference, made on the first member
    ObjectGroup m_interfaces;
    ObjectGroup m_friends;
    union {
        uint8_t m_flags;
        struct {
            uint8_t m_scope : 3;
            uint8_t m_final : 1;
            uint8_t m_abstract : 1;
            uint8_t m_static : 1;
            uint8_t m_strict : 1;
        };
    };
    // The class's role in the class system the C++ writer targets.
    union {
        uint8_t m_flagsExtra;
        struct {
            uint8_t m_dataObject : 1;
            uint8_t m_codeObject : 1;
            uint8_t m_comObject : 1;
            uint8_t m_objectFieldsObject : 1;
        };
    };
    // The access label in force while members are added; never archived.
    Token m_currentScope;
    // The access section a member other than a method, field or class
    // (an enum, a typedef, a member kept as its source) was declared in,
    // or -1 when no label stood before it. Never archived.
    int memberSection(Object* member) const;

protected:
    void addChild(Object* object) { ObjectBlock::add(object); }
    void addMethod(MethodC* method);
    // Each held, so that no other object takes its address.
    std::unordered_map<Object*, std::pair<SmartObject<Object>, int>> m_memberSections;
    void addField(ClassFieldInfo* field);
    void appendHead(StringBuffer& text) const;
    void appendBases(StringBuffer& text) const;
};

class InterfaceC : public ClassC {
    LARK_DECLARE_CLASS(InterfaceC)
public:
    InterfaceC() {}

    String toString() const override;
    // Every method added becomes abstract.
    void add(Object* object) override;

    // Takes over a class the parser found to be an interface.
    void copyFromClass(ClassC* source);
};

// A Java enum: the class's first children are its constants, each a call
// of its name with the constructor's own arguments. It names itself a
// class, as a class file's pool does; the Java writer writes "enum".
class EnumClassC : public ClassC {
    LARK_DECLARE_CLASS(EnumClassC)
public:
    EnumClassC() {}
};

class StructC : public ClassC {
    LARK_DECLARE_DATA_OBJECT(StructC)
public:
    StructC() {}

    String toString() const override;
    void serialize(Archive& ar) override;
    // The name, or the tag when there is no name.
    String getName() const override;
    using ObjectNamedBlock::getName;

    Token m_tag;
};

class UnionC : public StructC {
    LARK_DECLARE_CLASS(UnionC)
public:
    UnionC() {}
};

class TemplateClassC : public ClassC {
    LARK_DECLARE_DATA_OBJECT(TemplateClassC)
public:
    TemplateClassC();
    ~TemplateClassC() override;

    String toString() const override;
    void serialize(Archive& ar) override;

    String getTemplateArgumentsString() const;

    TemplateArgumentsC* m_templateArguments;  // one reference, never null
};

// One base class or implemented interface of a class.
class ClassInterfaceC : public ObjectNamedBlock {
    LARK_DECLARE_DATA_OBJECT(ClassInterfaceC)
public:
    static constexpr uint8_t kScopeMask = 0x07;
    static constexpr uint8_t kVirtualBase = 0x08;

    ClassInterfaceC() : m_flags(scopePublic) {}

    void setScope(int scope) { m_flags = static_cast<uint8_t>((m_flags & ~kScopeMask) | (scope & kScopeMask)); }
    void setScope(const Token& keyword, bool isVirtual);
    int getScope() const { return m_flags & kScopeMask; }
    bool isVirtual() const { return (m_flags & kVirtualBase) != 0; }

    uint8_t m_flags;
};
