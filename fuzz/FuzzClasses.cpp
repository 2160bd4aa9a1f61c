/*
 * Saves and loads two archive classes, whose serialize methods must read fields in the order they
 * write them, and registers both.
 */
#include "FuzzClasses.h"

LARK_IMPLEMENT_CLASS(FuzzNode, ObjectRefCount)
LARK_IMPLEMENT_CLASS(FuzzEvolving, ObjectRefCount)

static void serializeLink(Archive& ar, SmartObject<Object>& link) {
    // readObject returns a reference its caller must release, so attach takes that one over.
    if (ar.IsStoring())
        ar << link.get();
    else
        link.attach(ar.readObject());
}

void FuzzNode::serialize(Archive& ar) {
    if (ar.IsStoring())
        ar << m_strName << m_nValue << m_nLong << m_dValue << m_fValue << m_nWord;
    else
        ar >> m_strName >> m_nValue >> m_nLong >> m_dValue >> m_fValue >> m_nWord;
    serializeLink(ar, m_first);
    serializeLink(ar, m_second);
}

void FuzzEvolving::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << m_strText;
        ar.writeCount(m_nOld);
        return;
    }
    // Schema 1 held only the count.
    if (ar.getObjectSchema() >= 2) ar >> m_strText;
    m_nOld = ar.readCount();
}

void registerFuzzClasses() {
    FuzzNode::registerClass();
    FuzzEvolving::registerClass();
    // The flag lets older records load; without it the schema test in serialize would have no
    // schema 1 to handle.
    FuzzEvolving::s_class.setSchema(kSchemaAcceptOlder | 3);
}
