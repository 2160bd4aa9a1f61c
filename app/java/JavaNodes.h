// Small nodes that the class-file reader and the bytecode decompiler put
// into their result trees: an entry of the constant-pool index, an
// expression standing for an object that is none, a conditional that shows
// the JVM instruction it came from, and the block holding a method's
// decoded instructions. Only the reader and the decompiler make them.
#pragma once

#include "codemodel/ControlFlow.h"
#include "codemodel/UnnamedBlockC.h"
#include "props/ObjectCollection.h"

// "7    entry text": the pool index padded to 5 characters, then the text of
// the object decoded from that entry.
class ObjectPropIndex : public ObjectAggregate {
    LARK_DECLARE_CLASS(ObjectPropIndex)
public:
    ObjectPropIndex() : m_index(0), m_entry(nullptr) {}
    ~ObjectPropIndex() override;

    String toString() const override;
    // The entry object, no reference added.
    Object* getAggregate() override { return m_entry; }

    void setEntry(Object* entry) { holdReference(m_entry, entry); }

    int32_t m_index;   // 1 for the first pool entry
    Object* m_entry;   // one reference
};

// Shows the wrapped object's text, "null" without one. Archives keep the
// wrapped object after the fields of the bases; archives of the first
// schema, which had no place for it, still load with none.
class JavaExpressionC : public ExpressionC {
    LARK_DECLARE_CLASS(JavaExpressionC)
public:
    // The schema whose archives hold the wrapped object.
    static constexpr uint32_t kSchemaWithObject = 1;

    JavaExpressionC() : m_object(nullptr) {}
    ~JavaExpressionC() override;

    void serialize(Archive& ar) override;
    String toString() const override;
    void compact() override {}
    String getName() const override { return String(); }

    void setObject(Object* object) { holdReference(m_object, object); }

    Object* m_object;  // one reference

protected:
    // The decompiler wraps only the values its operand stack holds besides
    // expressions: numbers, string literals, instructions and their groups.
    // Anything else loaded there, the node itself included, is damage.
    bool keepLoadedKinds() override;
};

// Its keyword is the text of the instruction it was made from.
class JavaConditionalC : public ConditionalC {
    LARK_DECLARE_CLASS(JavaConditionalC)
public:
    JavaConditionalC() : m_keyword(nullptr) {}
    ~JavaConditionalC() override;

    String getKeyword() const override;

    void setKeyword(Object* keyword) { holdReference(m_keyword, keyword); }

    Object* m_keyword;  // one reference: the JVM instruction
};

// A method's instructions in code order; shows "Java asm".
class JavaAsmBlockC : public AsmBlockC {
    LARK_DECLARE_CLASS(JavaAsmBlockC)
public:
    JavaAsmBlockC() {}

    String toString() const override;
};

// Enters the node classes into the class registry, so that their class
// chains resolve for the handlers and formatters that walk them; a second
// call does nothing.
void registerJavaNodeClasses();
