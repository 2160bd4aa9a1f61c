// Data-object classes for the tests: a base with a transient member, a
// derived class with a field of every kind, and a keyed class.
#pragma once

#include "reflect/ObjectFields.h"
#include "reflect/TypeMethods.h"
#include "util/Date.h"
#include "util/LinkedList.h"
#include "util/Vector.h"

class Widget : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Widget)
public:
    Widget() : m_nSize(0), m_nCache(0) {}
    ~Widget() override;

    String m_strName;
    int32_t m_nSize;
    int32_t m_nCache;  // transient
};

class AllKinds : public Widget {
    LARK_DECLARE_DATA_OBJECT(AllKinds)
public:
    AllKinds();
    ~AllKinds() override;

    uint8_t m_byte;
    int8_t m_tiny;
    char m_ascii;
    uint16_t m_word;
    int16_t m_short;
    char16_t m_char;
    uint32_t m_dword;
    int32_t m_int;
    int64_t m_long;
    float m_float;
    double m_double;
    bool m_bool;
    Date* m_pDate;                 // owned
    String m_str;
    String m_fixed;                // a length-8 text
    String m_decimal;
    String m_numeric;
    SmartObject<Date> m_time;
    SmartObject<Date> m_stamp;
    Object* m_pObject;             // owned
    Widget* m_pWeak;               // not owned
    VectorObject* m_pVector;       // owned, compared by identity
    LinkedListObject* m_pList;     // owned
    ITypeMethods* m_pMethods;      // an interface: transient
    uint8_t m_raw[4];              // bytes without a method set
    int32_t m_nUnsaved;            // neither written nor read

    // Fills every field with a value other than the constructor's.
    void fill();
};

class Keyed : public Widget {
    LARK_DECLARE_DATA_OBJECT(Keyed)
public:
    Keyed() : m_nId(0), m_nOther(0) {}
    int32_t m_nId;  // the primary key
    int32_t m_nOther;
};

// Archives nothing, whatever its table says.
class Scratch : public TransientObject {
    LARK_DECLARE_DATA_OBJECT(Scratch)
public:
    Scratch() : m_nValue(0) {}
    int32_t m_nValue;
};

// Registers the test classes once.
void registerTestDataObjects();

// Writes its fields, then fails: a save interrupted half-way.
class Exploding : public Widget {
    LARK_DECLARE_CLASS(Exploding)
public:
    void serialize(Archive& ar) override;
};
