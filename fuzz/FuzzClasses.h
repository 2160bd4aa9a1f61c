// The classes that the archive fuzz target and its seed writer share.
#pragma once

#include "archive/Archive.h"

// A graph node with values of every archived width and two owned links.
class FuzzNode : public ObjectRefCount {
    LARK_DECLARE_CLASS(FuzzNode)
public:
    void serialize(Archive& ar) override;
    String m_strName;
    int m_nValue = 0;
    int64_t m_nLong = 0;
    double m_dValue = 0;
    float m_fValue = 0;
    unsigned short m_nWord = 0;
    SmartObject<Object> m_first;
    SmartObject<Object> m_second;
};

// A class at schema 3 that accepts older schemas and reads them differently.
class FuzzEvolving : public ObjectRefCount {
    LARK_DECLARE_CLASS(FuzzEvolving)
public:
    void serialize(Archive& ar) override;
    uint32_t m_nOld = 0;
    String m_strText;
};

void registerFuzzClasses();
