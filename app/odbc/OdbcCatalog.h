// What a data source says about its types and tables: the native type list
// read with SQLGetTypeInfo and the column list of one table read from the
// catalog calls.
//
// Catalog result sets are read by column number, never by name: drivers
// still answer with the ODBC 2 names (PRECISION, LENGTH, SCALE,
// AUTO_INCREMENT) where ODBC 3 has COLUMN_SIZE, BUFFER_LENGTH,
// DECIMAL_DIGITS and AUTO_UNIQUE_VALUE, so a look-up by name would find
// nothing. The numbers are the standard positions of each result.
#pragma once

#include <cstdint>

#include "OdbcRecordset.h"
#include "util/Vector.h"

// Column numbers of SQLGetTypeInfo.
namespace TypeInfoColumn {
constexpr int kTypeName = 1, kDataType = 2, kColumnSize = 3, kCreateParams = 6, kNullable = 7, kSearchable = 9,
              kAutoUnique = 12;
}
// Column numbers of SQLColumns.
namespace ColumnsColumn {
constexpr int kColumnName = 4, kDataType = 5, kColumnSize = 7, kDecimalDigits = 9, kNullable = 11, kColumnDef = 13;
}
// Column numbers of SQLSpecialColumns and SQLStatistics.
namespace SpecialColumn {
constexpr int kColumnName = 2;
}
namespace StatisticsColumn {
constexpr int kNonUnique = 4, kIndexName = 6, kType = 7, kColumnName = 9, kAscOrDesc = 10;
}

// One type of the driver's type list.
class OdbcNativeTypeDef : public ObjectRefCount {
    LARK_DECLARE_CLASS(OdbcNativeTypeDef)
public:
    OdbcNativeTypeDef() : m_nSqlType(0), m_nColumnSize(0), m_bNoNulls(false), m_nSearchable(0), m_nAutoUnique(0) {}

    String m_strTypeName;
    int16_t m_nSqlType;
    int32_t m_nColumnSize;
    bool m_bNoNulls;
    int16_t m_nSearchable;
    int16_t m_nAutoUnique;
    String m_strCreateParam1;
    String m_strCreateParam2;
};

// The chosen native type of each standard SQL type (slot = SQL type + 11).
class OdbcNativeTypes : public ObjectRefCount {
    LARK_DECLARE_CLASS(OdbcNativeTypes)
public:
    OdbcNativeTypes();
    ~OdbcNativeTypes() override;

    void load(OdbcRecordset* typeInfo);
    OdbcNativeTypeDef* get(int sqlType) const;
    // Offers one type row: kept when its slot is empty or it is not
    // auto-unique. Rows of types without a slot are skipped.
    void offer(OdbcNativeTypeDef* type);
    // DATE falls back to TIMESTAMP, DECIMAL to NUMERIC; without either, a
    // type listed by the name "decimal" or "numeric" serves both.
    void applyFallbacks();

private:
    void clearSlots();
    void applyExactNumericByName();
    OdbcNativeTypeDef* m_slots[kOdbcStandardTypeCount];  // owned references
    OdbcNativeTypeDef* m_pExactByName = nullptr;          // owned reference
};

// Reads the definition of one table into a list of OdbcFieldInfo.
class OdbcTableDefReader : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcTableDefReader)
public:
    OdbcTableDefReader();
    ~OdbcTableDefReader() override;

    void describeResult(const String& name, SQLHSTMT hstmt);
    void readColumns(const String& table, OdbcRecordset* columns);
    static void readColumnInfo(OdbcRecordset* columns, OdbcColumnInfo* info);
    void readSpecialColumns(OdbcRecordset* special);
    void readStatistics(OdbcRecordset* statistics);
    ObjectFields* getFields() const { return m_pFields; }

private:
    ObjectFields* m_pFields;  // owned reference
};

// Splits CREATE_PARAMS into its two names ("NULL" gives none).
void splitCreateParams(const String& text, String& first, String& second);

void registerOdbcCatalogClasses();
