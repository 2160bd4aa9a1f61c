// SQL types and the program's value types: the table of the 24 standard
// SQL types (row = SQL type + 11, the interval types 101..113 counting as
// 0), its index by lower-case program type name, the binding kinds that
// say how a column is bound into a row buffer, and the column descriptions
// of the database layer.
#pragma once

#include <cstdint>

#include "OdbcApi.h"
#include "reflect/ObjectFields.h"

class TypeBase;

struct OdbcStandardType {
    int32_t m_sqlType;
    int32_t m_kind;
    String m_strSqlName;
    String m_strTypeName;
    int32_t m_nParams;  // 0, 1 (length) or 2 (precision and scale)
};

struct OdbcBindKind {
    SQLSMALLINT m_cType;  // 0: not bound
    bool m_bFixed;
    int32_t m_nSize;
};

constexpr int kOdbcStandardTypeCount = 24;
constexpr int kOdbcBindKindCount = 35;
// The longest text a row buffer binds whole (1 MB); a column declared
// longer (an unbounded text) gets a buffer of this length.
constexpr int32_t kOdbcMaxBoundLength = 1 << 20;

// The row index of an SQL type, or -1 when the type has no row.
int standardTypeIndex(int sqlType);
const OdbcStandardType* getStandardType(int sqlType);
// The binding kind of an SQL type; 0 (not bound) for a type without a row.
int getStandardKind(int sqlType);
const OdbcStandardType* findStandardType(const String& lowerCaseName);
const OdbcStandardType* getFieldStandardType(const ClassFieldInfo* field);
SmartObject<TypeBase> getBasicTypeForSql(int sqlType);
// The kind's row; kinds outside 0..34 answer the row of kind 0.
const OdbcBindKind& getBindKindInfo(int kind);

class OdbcColumnInfo;
int32_t getBindSize(const OdbcColumnInfo* column);
SQLSMALLINT getBindCType(const OdbcColumnInfo* column);
int32_t getTypePrecision(const TypeBase* type);
int32_t getTypeScale(const TypeBase* type);

// A column of a result set or of a table.
class OdbcColumnInfo : public ClassFieldInfo {
    LARK_DECLARE_CLASS(OdbcColumnInfo)
public:
    OdbcColumnInfo() : m_nSqlType(0), m_nLength(0) {}

    int16_t getSqlType() const { return m_nSqlType; }
    // The length or precision the column was described with.
    int32_t getLength() const { return m_nLength; }
    void setSqlType(int16_t sqlType, int32_t precision, int16_t scale);
    // The referenced column of an OdbcFieldInfo, empty for other fields.
    static String getReferencedColumn(const ClassFieldInfo* field);

    int16_t m_nSqlType;
    int32_t m_nLength;
};

// A column of a table definition.
class OdbcFieldInfo : public OdbcColumnInfo {
    LARK_DECLARE_CLASS(OdbcFieldInfo)
public:
    String m_strIndexName;
    String m_strDefault;
    String m_strReferencedColumn;
};

void registerOdbcTypeClasses();
