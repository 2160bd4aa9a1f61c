/*
 * Runs the ODBC catalog calls as read-only record sets and turns their rows into a list of native
 * types and into the field list of one table. The OdbcDatabase methods go through openCatalog,
 * which makes the statement, lets a small lambda issue the call on it and completes the record
 * set. getNativeTypes and getTableDefinition hand such record sets to OdbcNativeTypes and
 * OdbcTableDefReader, which walk them row by row and close them. The columns of a table must be
 * read first, since the key and index passes only mark fields already in the list.
 */
#include "OdbcCatalog.h"

#include <initializer_list>

#include "lang/Number.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(OdbcNativeTypeDef, ObjectRefCount)
LARK_IMPLEMENT_CLASS(OdbcNativeTypes, ObjectRefCount)
LARK_IMPLEMENT_CLASS(OdbcTableDefReader, OdbcBase)

namespace {

// ODBC declares its input texts as non-const, hence the cast. The pointer belongs to text, so it
// must not outlive it.
SQLCHAR* chars(const String& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

// Catalog calls take 16-bit lengths. Without the cap a length of 40000 would turn into -25536; it
// is passed as 32767 instead.
SQLSMALLINT textLength(const String& text) {
    return static_cast<SQLSMALLINT>(text.length() > 0x7FFF ? 0x7FFF : text.length());
}

int32_t intAt(OdbcRecordset* rs, int column) { return Integer::parseInt(rs->getFieldText(column)); }

// A catalog column that the result does not have reads as empty text.
String textAt(OdbcRecordset* rs, int column) {
    ObjectFields* columns = rs->getColumns();
    if (!columns || column > columns->getFieldCount()) return String();
    return rs->getFieldText(column);
}

}  // namespace

// ---------------------------------------------------------------------------
// Catalog calls of OdbcDatabase

OdbcRecordset* OdbcDatabase::openCatalog(const char* name, const std::function<SQLRETURN(SQLHSTMT)>& call) {
    // The smart object drops the record set if anything below throws; detach hands the reference
    // to the caller, who must release it.
    SmartObject<OdbcRecordset> recordset = makeObject<OdbcRecordset>(this);
    recordset->prepareStatement(OdbcRecordset::kStatic, 0, OdbcRecordset::kReadOnly);
    recordset->setName(name);
    recordset->setStatementText(name);
    SQLRETURN result = call(recordset->getStatement());
    if (!check(result)) throw new OdbcException(result, this, recordset->getStatement());
    recordset->completeOpen();
    return recordset.detach();
}

// The name goes into the statement as one quoted identifier, or not at all.
OdbcRecordset* OdbcDatabase::openTable(const String& table, int openType, uint32_t options) {
    String name;
    if (!bracketedIdentifier(table, name)) {
        OdbcException* refused = new OdbcException();
        refused->addRecord(String("42000"), 0, String("The table name cannot be quoted for this data source"));
        throw refused;
    }
    SmartObject<OdbcRecordset> recordset = makeObject<OdbcRecordset>(this);
    recordset->setName(table);
    recordset->prepareStatement(openType, 0, options | OdbcRecordset::kUseBookmarks);
    SQLRETURN result = recordset->executeStatement("Select * From " + name);
    if (!check(result)) throw new OdbcException(result, this, recordset->getStatement());
    return recordset.detach();
}

OdbcRecordset* OdbcDatabase::getTypeInfo() {
    return openCatalog("SQLGetTypeInfo", [](SQLHSTMT stmt) { return globalOdbcApi().getTypeInfo(stmt, SQL_ALL_TYPES); });
}

// Null catalog, schema and column arguments leave those three unrestricted, so only the table name
// selects rows.
OdbcRecordset* OdbcDatabase::getColumns(const String& table) {
    return openCatalog("SQLColumns", [&](SQLHSTMT stmt) {
        return globalOdbcApi().columns(stmt, nullptr, 0, nullptr, 0, chars(table), textLength(table), nullptr, 0);
    });
}

// Asks for the columns that identify a row best. SQL_SCOPE_CURROW accepts an identifier valid only
// while the row is current, and SQL_NULLABLE admits columns that may be null.
OdbcRecordset* OdbcDatabase::getSpecialColumns(const String& table) {
    return openCatalog("SQLSpecialColumns.SQL_BEST_ROWID", [&](SQLHSTMT stmt) {
        return globalOdbcApi().specialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, chars(table),
                                              textLength(table), SQL_SCOPE_CURROW, SQL_NULLABLE);
    });
}

OdbcRecordset* OdbcDatabase::getStatistics(const String& table) {
    return openCatalog("SQLStatistics", [&](SQLHSTMT stmt) {
        return globalOdbcApi().statistics(stmt, nullptr, 0, nullptr, 0, chars(table), textLength(table),
                                          SQL_INDEX_ALL, SQL_QUICK);
    });
}

// The table is passed on the foreign key side, so the rows tell which keys of this table point to
// others, not who points to it.
OdbcRecordset* OdbcDatabase::getForeignKeys(const String& table) {
    return openCatalog("SQLForeignKeys", [&](SQLHSTMT stmt) {
        return globalOdbcApi().foreignKeys(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                           chars(table), textLength(table));
    });
}

OdbcNativeTypes* OdbcDatabase::getNativeTypes() {
    SmartObject<OdbcNativeTypes> types = makeObject<OdbcNativeTypes>();
    SmartObject<OdbcRecordset> typeInfo;
    typeInfo.attach(getTypeInfo());
    types->load(typeInfo);
    return types.detach();
}

ObjectFields* OdbcDatabase::getTableDefinition(const String& table) {
    SmartObject<OdbcTableDefReader> reader = makeObject<OdbcTableDefReader>();
    SmartObject<OdbcRecordset> rs;
    rs.attach(getColumns(table));
    reader->readColumns(table, rs);
    // A table the data source does not have has no columns; some drivers
    // refuse the further catalog calls for it, and they could mark nothing.
    if (reader->getFields()->getFieldCount() > 0) readKeysAndIndexes(*reader, table);
    ObjectFields* fields = reader->getFields();
    // The reader releases its own reference when it goes out of scope, so the caller's is added
    // first.
    fields->AddRef();
    return fields;
}

void OdbcDatabase::readKeysAndIndexes(OdbcTableDefReader& reader, const String& table) {
    SmartObject<OdbcRecordset> rs;
    rs.attach(getSpecialColumns(table));
    reader.readSpecialColumns(rs);
    rs.attach(getStatistics(table));
    reader.readStatistics(rs);
    // Asked for, not read: the layer keeps no references between tables.
    rs.attach(getForeignKeys(table));
}

// ---------------------------------------------------------------------------
// Native types

OdbcNativeTypes::OdbcNativeTypes() {
    // offer tests the slots for null and clearSlots releases what is not null, so they may not
    // start out undefined.
    for (OdbcNativeTypeDef*& slot : m_slots) slot = nullptr;
}

OdbcNativeTypes::~OdbcNativeTypes() { clearSlots(); }

void OdbcNativeTypes::clearSlots() {
    for (OdbcNativeTypeDef*& slot : m_slots) {
        if (slot) slot->Release();
        slot = nullptr;
    }
    holdReference(m_pExactByName, static_cast<OdbcNativeTypeDef*>(nullptr));
}

// The slot is the type plus 11: -11 gives 0, 3 gives 14 and 12 gives 23. Types outside that range,
// and types that neither a row nor a fallback filled, give null. The pointer is borrowed; the list
// keeps the reference.
OdbcNativeTypeDef* OdbcNativeTypes::get(int sqlType) const {
    if (sqlType < -11 || sqlType > 12) return nullptr;
    return m_slots[sqlType + 11];
}

// The end of substring is inclusive: for "precision,scale" the comma is at 9, so first is
// characters 0 to 8 and second starts at 10. Text without a comma goes to first whole.
void splitCreateParams(const String& text, String& first, String& second) {
    first = String();
    second = String();
    if (text.isEmpty() || text.equals("NULL")) return;
    int comma = text.indexOf(',');
    if (comma < 0) {
        first = text;
        return;
    }
    first = text.substring(0, comma - 1);
    second = text.substring(comma + 1);
}

namespace {

bool isExactNumericName(const String& name) {
    return name.equalsIgnoreCase(String::borrowConstant("decimal")) ||
           name.equalsIgnoreCase(String::borrowConstant("numeric"));
}

}  // namespace

// A later row replaces an earlier one only if it is not auto-unique. With an auto-unique integer
// type listed first and a plain one second, the plain one ends up in the slot; in the other order
// it stays there. Among several plain rows the last wins.
void OdbcNativeTypes::offer(OdbcNativeTypeDef* type) {
    // Noted before the slot test, so a row whose data type has no slot can still lend its name.
    if (!m_pExactByName && isExactNumericName(type->m_strTypeName)) holdReference(m_pExactByName, type);
    int index = standardTypeIndex(type->m_nSqlType);
    if (index < 0) return;
    if (!m_slots[index] || type->m_nAutoUnique == 0) holdReference(m_slots[index], type);
}

// Runs after all rows are offered, since it fills only slots still empty. The first line lets DATE
// (slot 20) share the type of TIMESTAMP (slot 22), the second DECIMAL (14) that of NUMERIC (13). A
// driver that lists DECIMAL alone gets nothing put in the NUMERIC slot.
void OdbcNativeTypes::applyFallbacks() {
    if (!m_slots[9 + 11] && m_slots[11 + 11]) holdReference(m_slots[9 + 11], m_slots[11 + 11]);
    if (!m_slots[3 + 11] && m_slots[2 + 11]) holdReference(m_slots[3 + 11], m_slots[2 + 11]);
    if (!m_slots[3 + 11] && !m_slots[2 + 11]) applyExactNumericByName();
}

// A driver may list the SQL name of an exact numeric type under another
// data type (SQLite's lists "numeric" as a DOUBLE) and no DECIMAL or
// NUMERIC type at all. Its decimal and numeric columns then take that name
// with their precision and scale, which such a driver's SQL accepts,
// rather than being left out of the table.
void OdbcNativeTypes::applyExactNumericByName() {
    if (!m_pExactByName) return;
    // A copy is made because the listed row may be sitting in the slot of its own data type, which
    // must keep its SQL type.
    SmartObject<OdbcNativeTypeDef> exact = makeObject<OdbcNativeTypeDef>();
    exact->m_strTypeName = m_pExactByName->m_strTypeName;
    exact->m_nSqlType = SQL_DECIMAL;
    exact->m_nColumnSize = m_pExactByName->m_nColumnSize;
    exact->m_bNoNulls = m_pExactByName->m_bNoNulls;
    exact->m_nSearchable = m_pExactByName->m_nSearchable;
    if (exact->m_nColumnSize > 0) {
        exact->m_strCreateParam1 = String("precision");
        exact->m_strCreateParam2 = String("scale");
    }
    // Both slots share the one copy, each with a reference of its own for clearSlots to release.
    holdReference(m_slots[3 + 11], exact.get());
    holdReference(m_slots[2 + 11], exact.get());
}

void OdbcNativeTypes::load(OdbcRecordset* rs) {
    using namespace TypeInfoColumn;
    clearSlots();
    rs->move(1, SQL_FETCH_FIRST);
    while (!rs->isEOF()) {
        SmartObject<OdbcNativeTypeDef> type = makeObject<OdbcNativeTypeDef>();
        type->m_strTypeName = textAt(rs, kTypeName);
        type->m_nSqlType = static_cast<int16_t>(intAt(rs, kDataType));
        type->m_nColumnSize = intAt(rs, kColumnSize);
        type->m_nSearchable = static_cast<int16_t>(intAt(rs, kSearchable));
        type->m_nAutoUnique = static_cast<int16_t>(intAt(rs, kAutoUnique));
        type->m_bNoNulls = intAt(rs, kNullable) == 0;
        splitCreateParams(textAt(rs, kCreateParams), type->m_strCreateParam1, type->m_strCreateParam2);
        offer(type);
        rs->move(1, SQL_FETCH_NEXT);
    }
    rs->close();
    applyFallbacks();
}

// ---------------------------------------------------------------------------
// Table definitions

OdbcTableDefReader::OdbcTableDefReader() : m_pFields(new ObjectFields) {}

OdbcTableDefReader::~OdbcTableDefReader() {
    if (m_pFields) m_pFields->Release();
}

// Builds the field list from the result columns of a statement instead of the catalog, so no
// defaults, keys or indexes are known.
void OdbcTableDefReader::describeResult(const String& name, SQLHSTMT hstmt) {
    OdbcApi& api = globalOdbcApi();
    m_pFields->m_name = name;
    SQLSMALLINT count = 0;
    SQLRETURN result = api.numResultCols(hstmt, &count);
    if (result < 0) {
        odbcTrace("Error: Can't get field info.\n");
        throw new OdbcException(result, nullptr, hstmt);
    }
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SmartObject<OdbcColumnInfo> column = makeObject<OdbcColumnInfo>();
        SQLCHAR nameBuffer[256] = {0};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        result = api.describeCol(hstmt, static_cast<SQLUSMALLINT>(i), nameBuffer, sizeof nameBuffer, &nameLength,
                                 &type, &size, &digits, &nullable);
        if (result < 0) {
            odbcTrace("Error: ODBC failure getting field #");
            odbcTrace(Integer::toString(i));
            odbcTrace("info.\n");
            throw new OdbcException(result, nullptr, hstmt);
        }
        column->setFlag(ClassFieldInfo::kNotNull, nullable == SQL_NO_NULLS);
        // Sizes beyond 32 bits (unbounded texts) are held as the largest int.
        int32_t precision = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
        column->setSqlType(type, precision, digits);
        // nameLength is the full length even if the name was cut, so a 300-character name must be
        // limited to the 255 characters the buffer holds.
        int length = nameLength < 0 ? 0 : (nameLength > 255 ? 255 : nameLength);
        column->m_name = String(reinterpret_cast<char*>(nameBuffer), length);
        m_pFields->addField(column.get());
    }
}

void OdbcTableDefReader::readColumnInfo(OdbcRecordset* rs, OdbcColumnInfo* info) {
    using namespace ColumnsColumn;
    info->m_name = textAt(rs, kColumnName);
    info->setSqlType(static_cast<int16_t>(intAt(rs, kDataType)), intAt(rs, kColumnSize),
                     static_cast<int16_t>(intAt(rs, kDecimalDigits)));
    info->setFlag(ClassFieldInfo::kNotNull, !textAt(rs, kNullable).equals("1"));
}

void OdbcTableDefReader::readColumns(const String& table, OdbcRecordset* rs) {
    m_pFields->m_name = table;
    rs->move(1, SQL_FETCH_FIRST);
    while (!rs->isEOF()) {
        SmartObject<OdbcFieldInfo> field = makeObject<OdbcFieldInfo>();
        readColumnInfo(rs, field);
        field->m_strDefault = textAt(rs, ColumnsColumn::kColumnDef);
        m_pFields->addField(field.get());
        rs->move(1, SQL_FETCH_NEXT);
    }
    rs->close();
}

// Columns of the best row identifier become the primary key. Names that are not fields of the
// table, as with a hidden row id, are passed over. The flag readColumns set from nullability is
// cleared on key columns.
void OdbcTableDefReader::readSpecialColumns(OdbcRecordset* rs) {
    rs->move(1, SQL_FETCH_FIRST);
    while (!rs->isEOF()) {
        if (ClassFieldInfo* field = m_pFields->getField(textAt(rs, SpecialColumn::kColumnName))) {
            field->setFlag(ClassFieldInfo::kNotNull, false);
            field->setFlag(ClassFieldInfo::kPrimaryKey, true);
        }
        rs->move(1, SQL_FETCH_NEXT);
    }
    rs->close();
}

void OdbcTableDefReader::readStatistics(OdbcRecordset* rs) {
    using namespace StatisticsColumn;
    rs->move(1, SQL_FETCH_FIRST);
    while (!rs->isEOF()) {
        // A SQL_TABLE_STAT row holds figures about the table itself and names no column.
        ClassFieldInfo* field = intAt(rs, kType) == SQL_TABLE_STAT ? nullptr : m_pFields->getField(textAt(rs, kColumnName));
        if (field) {
            field->setFlag(ClassFieldInfo::kIndex, true);
            // NON_UNIQUE 0 means a unique index. Each row overwrites the marks, so a column in
            // several indexes keeps those of the last one listed.
            field->setFlag(ClassFieldInfo::kUnique, intAt(rs, kNonUnique) == 0);
            // The index name is a member of OdbcFieldInfo, not of the type getField answers, so
            // the class is checked before the cast.
            if (OdbcFieldInfo::s_class.isKindOf(field))
                static_cast<OdbcFieldInfo*>(field)->m_strIndexName = textAt(rs, kIndexName);
            field->setFlag(ClassFieldInfo::kAscending, textAt(rs, kAscOrDesc).equalsIgnoreCase("A"));
        }
        rs->move(1, SQL_FETCH_NEXT);
    }
    rs->close();
}

void registerOdbcCatalogClasses() {
    for (ClassHelper* cls : {&OdbcNativeTypeDef::s_class, &OdbcNativeTypes::s_class, &OdbcTableDefReader::s_class})
        cls->setElementsPerBlock(32);
    OdbcNativeTypeDef::registerClass();
    OdbcNativeTypes::registerClass();
    OdbcTableDefReader::registerClass();
}
