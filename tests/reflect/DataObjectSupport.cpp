/*
 * Builds the field tables and the filled-in sample object that the reflection tests run on. Each
 * getFields chains builder calls that pair a stored name with a member pointer, and a modifier
 * such as setTransient acts on the field added just before it. registerTestDataObjects has to run
 * before a test uses these classes; fill then gives an AllKinds object known values, whose owned
 * references the destructor hands back.
 */
#include "DataObjectSupport.h"

#include "lang/Throwable.h"

LARK_IMPLEMENT_DATA_OBJECT(Widget, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(AllKinds, Widget)
LARK_IMPLEMENT_DATA_OBJECT(Keyed, Widget)
LARK_IMPLEMENT_DATA_OBJECT(Scratch, TransientObject)
LARK_IMPLEMENT_CLASS(Exploding, Widget)

void Exploding::serialize(Archive& ar) {
    // The base fields go out first, so the archive already holds part of the object when the throw
    // comes.
    Widget::serialize(ar);
    // Thrown by pointer: a handler must catch a pointer type, as a catch by reference would not
    // match.
    throw new IOException(String("disk gone"));
}

Widget::~Widget() {}

void Widget::getFields(ObjectFields* table) {
    FieldTable<Widget>(table)
        .addString("m_strName", &Widget::m_strName)
        .addInteger("m_nSize", &Widget::m_nSize)
        .addInteger("m_nCache", &Widget::m_nCache).setTransient();
}

// m_nUnsaved starts at -7, which neither zeroed memory nor fill() (5) gives, so a value that
// loading left alone can be told apart.
AllKinds::AllKinds()
    : m_byte(0), m_tiny(0), m_ascii(0), m_word(0), m_short(0), m_char(0), m_dword(0), m_int(0), m_long(0),
      m_float(0), m_double(0), m_bool(false), m_pDate(nullptr), m_pObject(nullptr), m_pWeak(nullptr),
      m_pVector(nullptr), m_pList(nullptr), m_pMethods(nullptr), m_raw{}, m_nUnsaved(-7) {}

// m_pWeak is left out because it took no reference; m_time and m_stamp release their dates
// themselves.
AllKinds::~AllKinds() {
    if (m_pDate) m_pDate->Release();
    if (m_pObject) m_pObject->Release();
    if (m_pVector) m_pVector->Release();
    if (m_pList) m_pList->Release();
}

void AllKinds::getFields(ObjectFields* table) {
    FieldTable<AllKinds>(table)
        .addByte("m_byte", &AllKinds::m_byte)
        .addTiny("m_tiny", &AllKinds::m_tiny)
        .addAsciiChar("m_ascii", &AllKinds::m_ascii)
        .addWord("m_word", &AllKinds::m_word)
        .addShort("m_short", &AllKinds::m_short)
        .addChar("m_char", &AllKinds::m_char)
        .addDword("m_dword", &AllKinds::m_dword)
        .addInteger("m_int", &AllKinds::m_int)
        .addLong("m_long", &AllKinds::m_long)
        .addFloat("m_float", &AllKinds::m_float)
        .addDouble("m_double", &AllKinds::m_double)
        .addBoolean("m_bool", &AllKinds::m_bool)
        .addDate("m_pDate", &AllKinds::m_pDate)
        .addString("m_str", &AllKinds::m_str)
        .addString("m_fixed", 8, &AllKinds::m_fixed)
        .addDecimal("m_decimal", 12, 2, &AllKinds::m_decimal)
        .addNumeric("m_numeric", 8, 0, &AllKinds::m_numeric)
        .addTime("m_time", 0, &AllKinds::m_time)
        .addTimestamp("m_stamp", 3, &AllKinds::m_stamp)
        .addObject("m_pObject", "Object", &AllKinds::m_pObject)
        .addObject("m_pWeak", "Widget", &AllKinds::m_pWeak).setWeakReference()
        .addVector("m_pVector", "Widget", &AllKinds::m_pVector)
        .addList("m_pList", "Widget", &AllKinds::m_pList)
        .addInterface("m_pMethods", "ITypeMethods", &AllKinds::m_pMethods)
        .addBinary("m_raw", "AllKindsRaw", 4, &AllKinds::m_raw)
        .addInteger("m_nUnsaved", &AllKinds::m_nUnsaved).setSerializable(false);
}

static Date* newDate(int32_t seconds) { return new Date(seconds); }

// Expects an object fresh from the constructor, since the owning pointers are overwritten without
// a Release.
void AllKinds::fill() {
    m_strName = String("widget");
    m_nSize = 12;
    m_nCache = 99;
    m_byte = 200;
    m_tiny = -100;
    m_ascii = 'A';
    m_word = 0xBEEF;
    m_short = -12345;
    m_char = u'\u00e9';
    m_dword = 0xDEADBEEF;
    m_int = -2000000000;
    m_long = -9000000000000LL;
    m_float = 1.5f;
    m_double = -2.25e300;
    m_bool = true;
    m_pDate = newDate(1105785000);
    m_str = String("text with\nlines");
    m_fixed = String("ABCDEFGH");
    m_decimal = String("1234.50");
    m_numeric = String("42");
    // attach takes over the reference that new made, so no Release follows.
    m_time.attach(newDate(3600));
    m_stamp.attach(newDate(-3600));
    Widget* inner = new Widget;
    inner->m_strName = String("inner");
    // The creating reference passes to m_pObject; the vector and the list below add their own,
    // which makes three.
    m_pObject = inner;
    m_pWeak = inner;  // the graph keeps it through m_pObject
    m_pVector = new VectorObject;
    Widget* element = new Widget;
    element->m_nSize = 3;
    m_pVector->add(element);
    m_pVector->add(inner);
    // The vector holds its own reference; without this Release the element would outlive it.
    element->Release();
    m_pList = new LinkedListObject;
    m_pList->addLast(inner);
    m_pMethods = getIntMethods();
    m_raw[0] = 1;
    m_nUnsaved = 5;
}

void Keyed::getFields(ObjectFields* table) {
    FieldTable<Keyed>(table).addInteger("m_nId", &Keyed::m_nId).addPrimaryKey().addInteger("m_nOther", &Keyed::m_nOther);
}

void Scratch::getFields(ObjectFields* table) { FieldTable<Scratch>(table).addInteger("m_nValue", &Scratch::m_nValue); }

// Bases come before the classes derived from them. registerClass is guarded by a lookup, while
// registerDataObject may simply be repeated.
void registerTestDataObjects() {
    if (!globalRuntime()->findClass(String("TransientObject"))) TransientObject::registerClass();
    Widget::registerDataObject();
    AllKinds::registerDataObject();
    Keyed::registerDataObject();
    Scratch::registerDataObject();
    if (!globalRuntime()->findClass(String("Exploding"))) Exploding::registerClass();
}
