/*
 * Maps SQL type numbers to everything the layer needs to know about them: a standard row, a
 * program type and a buffer layout. An SQL type becomes a row index, the row gives a kind, and the
 * kind selects a binding row, from which getBindSize and getBindCType answer for a column.
 * OdbcColumnInfo::setSqlType feeds this path: it stores the type and a capped length, then
 * attaches a type descriptor carrying the described precision. The tables are constant, so the
 * only shared state changed here is the type registry, when a decimal type is first made.
 */
#include "OdbcTypes.h"

#include "reflect/Type.h"

LARK_IMPLEMENT_CLASS(OdbcColumnInfo, ClassFieldInfo)
LARK_IMPLEMENT_CLASS(OdbcFieldInfo, OdbcColumnInfo)

namespace {

const OdbcStandardType* standardTable() {
    // A row is found by position alone, SQL type + 11, so rows must stay in this order without
    // gaps: INTEGER, type 4, has to be row 15. The rows hold String members, and a function-local
    // static builds them on the first call rather than at program start.
    static const OdbcStandardType s_table[kOdbcStandardTypeCount] = {
        {-11, 34, "GUID", "Guid", 0},
        {-10, 31, "LONG WVARCHAR", "UnicodeString", 0},
        {-9, 31, "WVARCHAR", "UnicodeString", 1},
        {-8, 31, "WCHAR", "UnicodeString", 1},
        {-7, 29, "BIT", "boolean", 0},
        {-6, 4, "TINYINT", "char", 0},
        {-5, 7, "BIGINT", "long", 0},
        {-4, 33, "LONG VARBINARY", "RefInputStream", 0},
        {-3, 33, "VARBINARY", "RefInputStream", 1},
        {-2, 33, "BINARY", "RefInputStream", 1},
        {-1, 32, "LONG VARCHAR", "String", 0},
        {0, 0, "", "", 0},
        {1, 16, "CHAR", "String", 1},
        {2, 14, "NUMERIC", "Numeric", 2},
        {3, 14, "DECIMAL", "Decimal", 2},
        {4, 6, "INTEGER", "int", 0},
        {5, 5, "SMALLINT", "short", 0},
        {6, 12, "FLOAT", "float", 0},
        {7, 12, "REAL", "float", 0},
        {8, 13, "DOUBLE PRECISION", "double", 0},
        {9, 17, "DATE", "Date", 0},
        {10, 18, "TIME", "Time", 1},
        {11, 19, "TIMESTAMP", "Timestamp", 1},
        {12, 16, "VARCHAR", "String", 1},
    };
    return s_table;
}

struct NameKey {
    const char* m_name;
    int m_sqlType;
};

// Keys are compared exactly, so they must be in lower case. Several names may lead to one SQL
// type, as "int" and "dword" both do to 4.
const NameKey kNameIndex[] = {
    {"string", 12}, {"integer", 4}, {"int", 4},     {"dword", 4},  {"short", 5},      {"word", 5},
    {"byte", -6},   {"char", -6},   {"float", 7},   {"double", 8}, {"date", 9},       {"time", 10},
    {"timestamp", 11}, {"boolean", -7},
};

// Indexed by kind, so the position of a row is its meaning. A size of 0 on a bound kind (16 and
// 31) means that getBindSize works it out from the column length. The date, time and timestamp
// sizes are those of the ODBC structures: three 2-byte fields make 6, six 2-byte fields and a
// 4-byte fraction make 16.
const OdbcBindKind kBindKinds[kOdbcBindKindCount] = {
    /* 0 */ {0, true, 0},
    /* 1 */ {SQL_C_TINYINT, true, 1},
    /* 2 */ {0, true, 0},
    /* 3 */ {0, true, 0},
    /* 4 */ {SQL_C_STINYINT, true, 1},
    /* 5 */ {SQL_C_SSHORT, true, 2},
    /* 6 */ {SQL_C_SLONG, true, 4},
    /* 7 */ {SQL_C_SBIGINT, true, 8},
    /* 8 */ {0, true, 0},
    /* 9 */ {0, true, 0},
    /* 10 */ {SQL_C_BIT, true, 1},
    /* 11 */ {0, true, 0},
    /* 12 */ {SQL_C_FLOAT, true, 4},
    /* 13 */ {SQL_C_DOUBLE, true, 8},
    /* 14 */ {SQL_C_CHAR, false, 19},
    /* 15 */ {0, true, 0},
    /* 16 */ {SQL_C_CHAR, false, 0},
    /* 17 */ {SQL_C_DATE, false, 6},
    /* 18 */ {SQL_C_TIME, false, 6},
    /* 19 */ {SQL_C_TIMESTAMP, false, 16},
    /* 20 */ {0, true, 0},
    /* 21 */ {0, true, 0},
    /* 22 */ {0, true, 0},
    /* 23 */ {0, true, 0},
    /* 24 */ {0, true, 0},
    /* 25 */ {0, true, 0},
    /* 26 */ {0, true, 0},
    /* 27 */ {0, true, 0},
    /* 28 */ {0, true, 0},
    /* 29 */ {SQL_C_BIT, true, 1},
    /* 30 */ {0, false, 28},
    /* 31 */ {SQL_C_BINARY, false, 0},
    /* 32 */ {SQL_C_BINARY, false, 4},
    /* 33 */ {SQL_C_BINARY, false, 4},
    /* 34 */ {SQL_C_GUID, false, 16},
};

}  // namespace

int standardTypeIndex(int sqlType) {
    // Interval types share the row of type 0: 105 becomes 0 and then index 11. Types just outside
    // the table, such as -12 (index -1) and 13 (index 24), answer -1.
    if (sqlType >= 101 && sqlType <= 113) sqlType = 0;
    int index = sqlType + 11;
    return (index >= 0 && index < kOdbcStandardTypeCount) ? index : -1;
}

const OdbcStandardType* getStandardType(int sqlType) {
    int index = standardTypeIndex(sqlType);
    return index < 0 ? nullptr : &standardTable()[index];
}

int getStandardKind(int sqlType) {
    const OdbcStandardType* row = getStandardType(sqlType);
    return row ? row->m_kind : 0;
}

const OdbcStandardType* findStandardType(const String& lowerCaseName) {
    for (const NameKey& key : kNameIndex)
        if (lowerCaseName.equals(key.m_name)) return getStandardType(key.m_sqlType);
    return nullptr;
}

// A database column answers by its stored SQL type; another field is looked up by the lower-case
// name of its type. Null comes back for a null field, a field without a type and a name missing
// from the index.
const OdbcStandardType* getFieldStandardType(const ClassFieldInfo* field) {
    if (!field) return nullptr;
    if (OdbcColumnInfo::s_class.isKindOf(field))
        return getStandardType(static_cast<const OdbcColumnInfo*>(field)->getSqlType());
    if (!field->m_type) return nullptr;
    return findStandardType(field->m_type->m_name.toLowerCase());
}

SmartObject<TypeBase> getBasicTypeForSql(int sqlType) {
    const OdbcStandardType* row = getStandardType(sqlType);
    // Covers both a type without a row and the row of type 0, which names no program type; callers
    // must expect a null result.
    if (!row || row->m_strTypeName.isEmpty()) return SmartObject<TypeBase>();
    SmartObject<TypeBase> type = TypeBase::getBasicType(row->m_strTypeName);
    if (!type.isNull()) return type;
    // The decimal types are made directly, never by name; shared once made.
    if (row->m_strTypeName.equals(TypeNumeric::s_name))
        type = SmartObject<TypeBase>(makeObject<TypeNumeric>().get());
    else if (row->m_strTypeName.equals(TypeDecimal::s_name))
        type = SmartObject<TypeBase>(makeObject<TypeDecimal>().get());
    if (!type.isNull()) TypeBase::addType(row->m_strTypeName, type);
    return type;
}

// The fallback keeps the reference valid for every argument, so callers index nothing themselves
// and need no check.
const OdbcBindKind& getBindKindInfo(int kind) {
    if (kind < 0 || kind >= kOdbcBindKindCount) kind = 0;
    return kBindKinds[kind];
}

int32_t getBindSize(const OdbcColumnInfo* column) {
    int kind = getStandardKind(column->getSqlType());
    int32_t length = column->getLength();
    // One byte more than the text for the terminating zero: VARCHAR(64) binds 65 bytes.
    if (kind == 16) return length + 1;
    if (getBindKindInfo(kind).m_nSize != 0) return getBindKindInfo(kind).m_nSize;
    // Two bytes a character plus a two-byte terminator: WVARCHAR(64) binds 130 bytes. With a
    // length capped by setSqlType the sum stays far below the int32_t limit.
    if (kind == 31) return 2 * length + 2;
    if (kind == 14) return length + 3;
    return 0;
}

SQLSMALLINT getBindCType(const OdbcColumnInfo* column) {
    return getBindKindInfo(getStandardKind(column->getSqlType())).m_cType;
}

int32_t getTypePrecision(const TypeBase* type) {
    if (!type) return 0;
    if (isTypeOf(TypeString::s_class, type)) return static_cast<const TypeString*>(type)->m_length;
    if (isTypeOf(TypeNumeric::s_class, type)) return static_cast<const TypeNumeric*>(type)->m_precision;
    if (isTypeOf(TypeTime::s_class, type)) return static_cast<const TypeTime*>(type)->m_precision;
    return 0;
}

int32_t getTypeScale(const TypeBase* type) {
    if (type && isTypeOf(TypeNumeric::s_class, type)) return static_cast<const TypeNumeric*>(type)->m_scale;
    return 0;
}

// The capped length and the descriptor's precision can differ: a VARCHAR described with 2147483647
// gets m_nLength 1048576, while its TypeString keeps 2147483647. A negative precision gives length
// 0.
void OdbcColumnInfo::setSqlType(int16_t sqlType, int32_t precision, int16_t scale) {
    m_nSqlType = sqlType;
    // Bind sizes follow the length; an unbounded one is bound at the cap.
    m_nLength = precision < 0 ? 0 : (precision > kOdbcMaxBoundLength ? kOdbcMaxBoundLength : precision);
    SmartObject<TypeBase> type = getBasicTypeForSql(sqlType);
    TypeBase* basic = type.get();
    bool sized = basic && (isTypeOf(TypeString::s_class, basic) || isTypeOf(TypeTime::s_class, basic) ||
                           isTypeOf(TypeNumeric::s_class, basic));
    // Types without a length or precision use the shared basic object directly; an SQL type
    // without a program type sets a null type here.
    if (!sized) {
        setType(basic);
        return;
    }
    // The basic type is shared, so the precision goes into a clone; writing it to the original
    // would change every other column using that type.
    SmartObject<TypeBase> copy = basic->clone();
    if (isTypeOf(TypeString::s_class, copy.get())) static_cast<TypeString*>(copy.get())->m_length = precision;
    if (isTypeOf(TypeTime::s_class, copy.get())) static_cast<TypeTime*>(copy.get())->m_precision = precision;
    if (isTypeOf(TypeNumeric::s_class, copy.get())) {
        static_cast<TypeNumeric*>(copy.get())->m_precision = precision;
        static_cast<TypeNumeric*>(copy.get())->m_scale = scale;
    }
    // Decimal descriptors have no registered field table to compare by, so
    // they are not interned: each column keeps its own.
    if (isTypeOf(TypeNumeric::s_class, copy.get())) {
        setType(copy.get());
        return;
    }
    SmartObject<Object> unique = copy->getUnique();
    setType(static_cast<TypeBase*>(unique.get()));
}

// The kind test must come before the cast, because only OdbcFieldInfo has the member; a null field
// also gives the empty string.
String OdbcColumnInfo::getReferencedColumn(const ClassFieldInfo* field) {
    if (field && OdbcFieldInfo::s_class.isKindOf(field))
        return static_cast<const OdbcFieldInfo*>(field)->m_strReferencedColumn;
    return String();
}

void registerOdbcTypeClasses() {
    OdbcColumnInfo::s_class.setElementsPerBlock(32);
    OdbcFieldInfo::s_class.setElementsPerBlock(32);
    OdbcColumnInfo::registerClass();
    OdbcFieldInfo::registerClass();
}
