// The table writer: one "CREATE TABLE" statement per described class, with
// column types taken from the data source's own type list, run on an ODBC
// data source.
//
//     CREATE TABLE Person (
//     "id" INTEGER PRIMARY KEY,
//     "name" VARCHAR(64)
//     )
//
// Names are checked first: a table name (also one after REFERENCES) is a
// plain identifier of letters, digits and '_' not beginning with a digit
// and goes in as it stands; a column name (also a referenced one) holds no
// double quote, backquote or NUL and goes between the data source's
// identifier quotes (double quotes when it names none). A class whose
// names fail gives no statement. A field
// without a column type is left out (and traced). A statement the driver
// refuses is shown to the user and the writer goes on.
#pragma once

#include "OdbcCatalog.h"
#include "OdbcDatabase.h"

class ClassC;
class ObjectBlock;
class StringBuffer;
class TypeBase;

class OdbcSchemaWriter {
public:
    OdbcSchemaWriter() : m_pDatabase(nullptr), m_pNativeTypes(nullptr), m_pSource(nullptr) {}
    ~OdbcSchemaWriter();
    OdbcSchemaWriter(const OdbcSchemaWriter&) = delete;
    OdbcSchemaWriter& operator=(const OdbcSchemaWriter&) = delete;

    void setDatabase(OdbcDatabase* database);
    // The type list to write columns with (setDatabase reads the database's).
    void setNativeTypes(OdbcNativeTypes* types) { holdReference(m_pNativeTypes, types); }
    // Opens "TestDatabase" and writes the tables of the object: a source
    // class, a field table, a block of classes or the fields of any other
    // object's class. A connection failure is shown, never thrown.
    void createTables(Object* object);
    // Writers without a database open "TestDatabase" first.
    void createTable(ObjectFields* fields);
    void createClassTable(ClassC* cls);
    void createBlockTables(ObjectBlock* block);

    String createTableText(ObjectFields* fields);
    String classTableText(ClassC* cls);
    void execute(const String& sql);

    // A table name the statements may hold.
    static bool isTableName(const String& name);
    // A column name the statements may hold between identifier quotes.
    static bool isColumnName(const String& name);
    // The field table a declaration method of the class describes; null
    // when the class has no declaration method.
    static SmartObject<ObjectFields> readDeclaration(ClassC* cls);

    OdbcDatabase* getDatabase() const { return m_pDatabase; }
    OdbcNativeTypes* getNativeTypes() const { return m_pNativeTypes; }

private:
    enum class Column { written, noType, badName };
    String tableText(ObjectFields* fields, const String& table);
    Column columnDefinition(ObjectFields* fields, const String& table, ClassFieldInfo* field, StringBuffer& text);
    Column referenceDefinition(ObjectFields* fields, const String& table, ClassFieldInfo* field, StringBuffer& text);
    void columnText(StringBuffer& text, const String& name, OdbcNativeTypeDef* native, const TypeBase* type);
    void appendColumnName(StringBuffer& text, const String& name) const;
    char quoteChar() const;
    void appendConstraints(StringBuffer& text, ClassFieldInfo* field);
    bool openTestDatabase();

    OdbcDatabase* m_pDatabase;          // owned reference
    OdbcNativeTypes* m_pNativeTypes;    // owned reference
    OdbcDataSource* m_pSource;          // owned reference; the one this writer opened
};

// The data source the table commands write to.
constexpr const char* kOdbcTestDatabase = "TestDatabase";
