#include "java/JavaNodes.h"

#include "archive/Archive.h"
#include "codemodel/ModelHelpers.h"
#include "java/Instruction.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "props/ObjectValue.h"

namespace {

constexpr int kTextCapacity = 128;
constexpr int kIndexWidth = 5;
const char kBlanks[] = "     ";

}  // namespace

LARK_IMPLEMENT_CLASS(ObjectPropIndex, ObjectAggregate)

ObjectPropIndex::~ObjectPropIndex() {
    if (m_entry) m_entry->Release();
}

// An index without an entry object shows the index alone.
String ObjectPropIndex::toString() const {
    StringBuffer text(kTextCapacity);
    String index = String::valueOf(m_index);
    text.append(index);
    if (index.length() < kIndexWidth) text.append(kBlanks, 0, kIndexWidth - index.length());
    if (m_entry) text.append(m_entry->toString());
    return text.toString();
}

LARK_IMPLEMENT_CLASS(JavaExpressionC, ExpressionC)

JavaExpressionC::~JavaExpressionC() {
    if (m_object) m_object->Release();
}

String JavaExpressionC::toString() const { return m_object ? m_object->toString() : String("null"); }

void JavaExpressionC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    // The object is written when the schema the class record announces
    // holds it, and read when the schema stored with the record does.
    const uint32_t schema = ar.IsStoring() ? (s_class.getSchema() & ~kSchemaAcceptOlder) : ar.getObjectSchema();
    const bool withObject = schema != Archive::kNoSchema && schema >= kSchemaWithObject;
    DataObject::serialize(ar, getClass());
    if (withObject) {
        if (ar.IsStoring()) {
            ar.writeObject(m_object);
        } else {
            setObject(nullptr);
            m_object = ar.readObject();
        }
    }
    refuseStrayMembers(ar);
    pass.finish();
}

bool JavaExpressionC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_object, {&Number::s_class, &ObjectStringLiteral::s_class, &Instruction::s_class,
                                            &ObjectVector::s_class});
    return kept;
}

LARK_IMPLEMENT_CLASS(JavaConditionalC, ConditionalC)

// The keyword goes before the conditional's own members.
JavaConditionalC::~JavaConditionalC() {
    if (m_keyword) m_keyword->Release();
    m_keyword = nullptr;
}

String JavaConditionalC::getKeyword() const { return m_keyword ? m_keyword->toString() : String("null"); }

LARK_IMPLEMENT_CLASS(JavaAsmBlockC, AsmBlockC)

String JavaAsmBlockC::toString() const { return String("Java asm"); }

void registerJavaNodeClasses() {
    static bool s_bRegistered = false;
    if (s_bRegistered) return;
    s_bRegistered = true;
    ObjectPropIndex::registerClass();
    JavaExpressionC::registerClass();
    JavaExpressionC::s_class.setSchema(JavaExpressionC::kSchemaWithObject | kSchemaAcceptOlder);
    JavaConditionalC::registerClass();
    JavaAsmBlockC::registerClass();
}
