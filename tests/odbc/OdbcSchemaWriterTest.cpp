// The table writer: statement texts from field tables and from classes of
// the source model, and tables created on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "CodeModelTestSupport.h"
#include "MessageCapture.h"
#include "OdbcTestSupport.h"
#include "ParamName.h"
#include "RunProgram.h"
#include "ScriptedOdbcApi.h"
#include "TraceCapture.h"
#include "codemodel/Calls.h"
#include "codemodel/IdentifierC.h"
#include "odbc/OdbcSchemaWriter.h"

namespace OdbcSchemaWriterTestLocal {

namespace {

// Checks OdbcSchemaWriter by the exact text of its CREATE TABLE statements and by the tables it
// really creates. The text tests give the writer a fixed type list, so expected names do not
// depend on a driver; they start either from a field table or from a model class whose method
// holds field macros. The driver tests set a database instead, build the expected text from its
// own type names and read the created table back. Failed creations are expected as prompts, not
// exceptions, so MessageCapture must exist before the create call.
SmartObject<OdbcNativeTypeDef> nativeType(const char* name, int16_t sqlType, int32_t size, const char* param1 = "",
                                          const char* param2 = "") {
    SmartObject<OdbcNativeTypeDef> type = makeObject<OdbcNativeTypeDef>();
    type->m_strTypeName = name;
    type->m_nSqlType = sqlType;
    type->m_nColumnSize = size;
    type->m_strCreateParam1 = param1;
    type->m_strCreateParam2 = param2;
    return type;
}

// A type list like a data source's, with the standard names.
SmartObject<OdbcNativeTypes> standardNativeTypes() {
    SmartObject<OdbcNativeTypes> types = makeObject<OdbcNativeTypes>();
    types->offer(nativeType("INTEGER", SQL_INTEGER, 10));
    // One create parameter gives one number in parentheses, as in VARCHAR(64). The column size 255
    // is also the limit for the sizes asked of it.
    types->offer(nativeType("VARCHAR", SQL_VARCHAR, 255, "max length"));
    types->offer(nativeType("DOUBLE PRECISION", SQL_DOUBLE, 15));
    types->offer(nativeType("BIT", SQL_BIT, 1));
    types->offer(nativeType("DATE", SQL_DATE, 10));
    // Two create parameters give two numbers, as in DECIMAL(10, 2).
    types->offer(nativeType("DECIMAL", SQL_DECIMAL, 28, "precision", "scale"));
    return types;
}

SmartObject<ObjectFields> table(const char* name) {
    SmartObject<ObjectFields> fields = makeObject<ObjectFields>();
    // Any name is accepted at this point; an unusable one shows only when the writer is asked for
    // the statement and returns an empty text.
    fields->m_name = name;
    return fields;
}

SmartObject<ObjectFields> person() {
    SmartObject<ObjectFields> fields = table("Person");
    // This key also decides the column type of fields that refer to Person, as the self-reference
    // test shows.
    fields->addInteger("id", 0)->setFlag(ClassFieldInfo::kPrimaryKey, true);
    fields->addString("name", 64, 0);
    return fields;
}

std::string textOf(ObjectFields* fields) {
    registerOdbcClassesOnce();
    // A new writer for each call, so a test can extend its field table and ask again without
    // anything kept from the first text.
    OdbcSchemaWriter writer;
    writer.setNativeTypes(standardNativeTypes());
    return odbcText(writer.createTableText(fields));
}

TEST(OdbcSchemaText, TwoColumnsWithAKey) {
    // The table name stands without quotes while column names are quoted; this is why the two have
    // different forbidden characters below.
    EXPECT_EQ(textOf(person()), "CREATE TABLE Person (\n\"id\" INTEGER PRIMARY KEY,\n\"name\" VARCHAR(64)\n)");
}

TEST(OdbcSchemaText, TextSizeZeroOrTooLargeTakesTheColumnSize) {
    SmartObject<ObjectFields> fields = table("Notes");
    fields->addString("a", 0, 0);
    // 300 exceeds the 255 offered for VARCHAR and is cut to it, and the 0 above means no size was
    // given; both end as VARCHAR(255).
    fields->addString("b", 300, 0);
    EXPECT_EQ(textOf(fields), "CREATE TABLE Notes (\n\"a\" VARCHAR(255),\n\"b\" VARCHAR(255)\n)");
}

TEST(OdbcSchemaText, TransientAndCollectionFieldsLeaveNoTrace) {
    SmartObject<ObjectFields> fields = table("X");
    fields->addInteger("a", 0)->setFlag(ClassFieldInfo::kTransient, true);
    fields->addVector("b", "Person", 0);
    // With no column left the parentheses are still written, and no stray comma appears between
    // them.
    EXPECT_EQ(textOf(fields), "CREATE TABLE X (\n)");
    fields->addInteger("c", 0);
    fields->addList("d", "Person", 0);
    // The column c stands between skipped fields on both sides, so a separator written for a
    // skipped field would show here.
    EXPECT_EQ(textOf(fields), "CREATE TABLE X (\n\"c\" INTEGER\n)");
}

TEST(OdbcSchemaText, SelfReferenceUsesTheTablesKey) {
    SmartObject<ObjectFields> fields = person();
    // No table Person needs to exist: the key is looked up in the field table being written, so
    // boss takes the INTEGER of id.
    fields->addObject("boss", "Person", 0);
    EXPECT_EQ(textOf(fields), "CREATE TABLE Person (\n\"id\" INTEGER PRIMARY KEY,\n\"name\" VARCHAR(64),\n"
                              "\"boss\" INTEGER REFERENCES Person\n)");
}

TEST(OdbcSchemaText, UnknownReferenceFallsBackToAnIntegerColumn) {
    SmartObject<ObjectFields> fields = table("Car");
    fields->addObject("owner", "NoSuchClass", 0)->setFlag(ClassFieldInfo::kNotNull, true);
    // Only the REFERENCES part is lost with the unknown class; NOT NULL is still applied to the
    // substitute column.
    EXPECT_EQ(textOf(fields), "CREATE TABLE Car (\n\"owner\" INTEGER NOT NULL\n)");
}

TEST(OdbcSchemaText, ConstraintsOfAColumn) {
    SmartObject<ObjectFields> fields = table("T");
    ClassFieldInfo* both = fields->addInteger("a", 0);
    both->setFlag(ClassFieldInfo::kPrimaryKey, true);
    // A primary key is unique already, so the expected text has PRIMARY KEY without a second
    // UNIQUE.
    both->setFlag(ClassFieldInfo::kUnique, true);
    ClassFieldInfo* unique = fields->addDouble("b", 0);
    unique->setFlag(ClassFieldInfo::kNotNull, true);
    unique->setFlag(ClassFieldInfo::kUnique, true);
    fields->addBoolean("c", 0);
    EXPECT_EQ(textOf(fields),
              "CREATE TABLE T (\n\"a\" INTEGER PRIMARY KEY,\n\"b\" DOUBLE PRECISION NOT NULL UNIQUE,\n\"c\" BIT\n)");
}

TEST(OdbcSchemaText, FieldWithoutColumnTypeIsLeftOutWithItsSeparator) {
    SmartObject<ObjectFields> fields = table("T");
    fields->addInteger("a", 0);
    // The type list offers DECIMAL but nothing the writer accepts for this field, so n is dropped
    // and the comma after a goes with it.
    fields->addNumeric("n", 10, 2, 0);
    TraceCapture trace;
    EXPECT_EQ(textOf(fields), "CREATE TABLE T (\n\"a\" INTEGER\n)");
    // The trace is the only sign that a column is missing, since the statement itself is still
    // valid.
    EXPECT_NE(trace.lines().find("no column type for the field n"), std::string::npos);
}

// One set of names of which exactly one is unusable, so an empty statement can be put down to that
// name.
struct BadNameCase {
    const char* title;
    const char* table;
    const char* column;
    const char* referenced;  // null: no reference field
};

class OdbcSchemaBadNames : public testing::TestWithParam<BadNameCase> {};

TEST_P(OdbcSchemaBadNames, GiveNoStatement) {
    SmartObject<ObjectFields> fields = table(GetParam().table);
    fields->addInteger(GetParam().column, 0);
    if (GetParam().referenced) fields->addObject("ref", GetParam().referenced, 0);
    // One bad name cancels the whole statement; the writer neither repairs the name nor leaves out
    // just that field.
    EXPECT_EQ(textOf(fields), "");
}

// Table and class names go into the text unquoted, so blanks, semicolons and leading digits matter
// there. Column names are quoted, so the case for them uses the double quote, the character that
// would end the quoting.
const BadNameCase kBadNames[] = {
    {"table beginning with a digit", "1bad", "a", nullptr},
    {"table with a blank", "Per son", "a", nullptr},
    {"table with a quote", "P\"x", "a", nullptr},
    {"empty table name", "", "a", nullptr},
    {"column with a double quote", "T", "a\" INTEGER); DROP TABLE T; --", nullptr},
    {"referenced class with a semicolon", "T", "a", "X;DROP TABLE T"},
};

// The titles serve as test names, and GoogleTest demands that these differ within a suite.
INSTANTIATE_TEST_SUITE_P(Odbc, OdbcSchemaBadNames, testing::ValuesIn(kBadNames), NameByMember<&BadNameCase::title>());

// ---------------------------------------------------------------------------
// Classes of the source model

class OdbcSchemaClass : public testing::Test {
protected:
    void SetUp() override { registerOdbcClassesOnce(); }

    // Builds a class with one method and makes that method the target of call() and bare(). Each
    // new class redirects them, so a class must be filled before the next one is made. The
    // method's name matters: the writer reads fields from Declare_Data_Object, getFields and
    // Declare_ObjectFields, but not from toString.
    SmartObject<ClassC> makeClass(const char* name, const char* method) {
        SmartObject<ClassC> cls = m.named<ClassC>(name);
        m_method = m.method(method);
        cls->add(m_method.get());
        return cls;
    }
    // A macro call statement with identifier or number arguments.
    void call(const char* macro, std::initializer_list<const char*> arguments) {
        SmartObject<MacroC> statement = m.named<MacroC>(macro);
        for (const char* argument : arguments) {
            // The first character decides the kind: "64" becomes the integer constant 64, "name"
            // an identifier. The cast keeps the argument of isdigit in its permitted range when
            // char is signed.
            if (std::isdigit(static_cast<unsigned char>(argument[0])))
                statement->m_params.add(makeObject<ConstantIntegerC>(std::atoi(argument)).get());
            else
                statement->m_params.add(m.named<IdentifierExpressionC>(argument).get());
        }
        m_method->add(statement.get());
    }
    // A modifier written without parentheses, so it carries no field name and has to be matched by
    // its position.
    void bare(const char* modifier) { m_method->add(m.named<IdentifierExpressionC>(modifier).get()); }
    // Hides the free function of the same name inside this fixture, so the tests here go through
    // classTableText instead of createTableText.
    std::string textOf(ClassC* cls) {
        OdbcSchemaWriter writer;
        writer.setNativeTypes(standardNativeTypes());
        return odbcText(writer.classTableText(cls));
    }

    ModelBuilder m;
    SmartObject<MethodC> m_method;
};

TEST_F(OdbcSchemaClass, FieldMacrosAndABareModifier) {
    SmartObject<ClassC> cls = makeClass("Person", "Declare_Data_Object");
    call("INTEGER_FIELD", {"Person", "id"});
    call("STRING_FIELD", {"Person", "name", "64"});
    // Applies to the field declared just before it, so name becomes the key and id stays plain.
    bare("PRIMARY_KEY");
    EXPECT_EQ(textOf(cls), "CREATE TABLE Person (\n\"id\" INTEGER,\n\"name\" VARCHAR(64) PRIMARY KEY\n)");
}

TEST_F(OdbcSchemaClass, ModifierCallsNameTheirField) {
    // Modifiers with an argument find their field by name, wherever they stand after it. id gets
    // NOT NULL and PRIMARY KEY but only the key is written, name is cut from 300 to 255, and
    // weight disappears as transient.
    SmartObject<ClassC> cls = makeClass("Person", "getFields");
    call("INTEGER_FIELD", {"Person", "id"});
    call("STRING_FIELD", {"Person", "name", "300"});
    call("DOUBLE_FIELD", {"Person", "weight"});
    call("NOT_NULL", {"id"});
    call("PRIMARY_KEY", {"id"});
    call("UNIQUE", {"name"});
    // A modifier naming a field that was never declared changes nothing and does not spoil the
    // statement.
    call("NOT_NULL", {"nobody"});
    call("TRANSIENT", {"weight"});
    call("VECTOR_FIELD", {"Person", "cars", "Car"});
    EXPECT_EQ(textOf(cls), "CREATE TABLE Person (\n\"id\" INTEGER PRIMARY KEY,\n\"name\" VARCHAR(255) UNIQUE\n)");
}

TEST_F(OdbcSchemaClass, ObjectFieldsReferToTheirClass) {
    SmartObject<ClassC> cls = makeClass("Person", "Declare_ObjectFields");
    call("INTEGER_FIELD", {"Person", "id"});
    bare("PRIMARY_KEY");
    call("OBJECT_FIELD", {"Person", "boss", "Person"});
    call("OBJECT_FIELD", {"Person", "car", "NoSuchClass"});
    // The third argument, the class referred to, is absent, so this call yields no column at all,
    // unlike an unknown class, which still yields an integer.
    call("OBJECT_FIELD", {"Person", "nothing"});
    EXPECT_EQ(textOf(cls), "CREATE TABLE Person (\n\"id\" INTEGER PRIMARY KEY,\n\"boss\" INTEGER REFERENCES Person,\n"
                           "\"car\" INTEGER\n)");
}

TEST_F(OdbcSchemaClass, ClassWithoutDeclarationOrFieldsGivesNothing) {
    // The field macro is well formed but sits in a method that does not declare fields, so the
    // text stays empty.
    SmartObject<ClassC> cls = makeClass("Person", "toString");
    call("INTEGER_FIELD", {"Person", "id"});
    EXPECT_EQ(textOf(cls), "");
}

TEST_F(OdbcSchemaClass, BlockTablesSkipClassesMarkedDeclarationOnly) {
    odbcTestSources();
    SmartObject<ClassC> written = makeClass("BlockWritten", "Declare_Data_Object");
    call("INTEGER_FIELD", {"BlockWritten", "id"});
    // Clears the lowest bit, which a newly made class carries as the assertion below confirms;
    // with the bit set the writer passes the class over.
    written->NamespaceC::m_flags = 0;
    SmartObject<ClassC> skipped = makeClass("BlockSkipped", "Declare_Data_Object");
    call("INTEGER_FIELD", {"BlockSkipped", "id"});
    ASSERT_EQ(skipped->NamespaceC::m_flags & 1, 1);
    SmartObject<ObjectBlock> block = makeObject<ObjectBlock>();
    // The skipped class goes first, so the test also shows that the loop continues after skipping.
    block->add(skipped.get());
    block->add(written.get());
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    ASSERT_TRUE(db->open(kSqliteDsn, false, false, false, "ODBC;"));
    db->executeSQL("DROP TABLE IF EXISTS BlockWritten");
    OdbcSchemaWriter writer;
    writer.setDatabase(db);
    MessageCapture prompts;
    writer.createBlockTables(block);
    EXPECT_TRUE(prompts.shown().empty());
    // A table that does not exist gives a definition with no fields, so a count of 0 means
    // BlockSkipped was not created.
    for (auto [name, count] : {std::pair<const char*, int>{"BlockWritten", 1}, {"BlockSkipped", 0}}) {
        ObjectFields* definition = db->getTableDefinition(name);
        EXPECT_EQ(definition->getFieldCount(), count) << name;
        // getTableDefinition hands over a reference that the caller has to release.
        definition->Release();
    }
}

// ---------------------------------------------------------------------------
// Real data sources

class OdbcSchemaDrivers : public OdbcDriverTest {};

TEST_P(OdbcSchemaDrivers, CreatesPersonAndRefusesASecondOneWithoutThrowing) {
    run("DROP TABLE IF EXISTS Person");
    OdbcSchemaWriter writer;
    writer.setDatabase(m_db);
    // Type names differ between drivers, so the expected statement is put together from this list
    // instead of being spelled out.
    OdbcNativeTypes* types = writer.getNativeTypes();
    ASSERT_NE(types->get(SQL_INTEGER), nullptr);
    ASSERT_NE(types->get(SQL_VARCHAR), nullptr);
    SmartObject<ObjectFields> fields = person();
    EXPECT_EQ(odbcText(writer.createTableText(fields)),
              "CREATE TABLE Person (\n\"id\" " + odbcText(types->get(SQL_INTEGER)->m_strTypeName) +
                  " PRIMARY KEY,\n\"name\" " + odbcText(types->get(SQL_VARCHAR)->m_strTypeName) + "(64)\n)");
    MessageCapture prompts;
    writer.createTable(fields);
    // The message is evaluated only when the check fails, and then the list has at least one
    // entry, so the index is valid.
    EXPECT_TRUE(prompts.shown().empty()) << prompts.shown()[0];
    // Unquoted names are folded to lower case by PostgreSQL.
    ObjectFields* definition = m_db->getTableDefinition(GetParam().postgres ? "person" : "Person");
    ASSERT_EQ(definition->getFieldCount(), 2);
    EXPECT_EQ(odbcText(definition->getField(0)->m_name), "id");
    EXPECT_EQ(odbcText(definition->getField(1)->m_name), "name");
    // The length given to addString comes back from the data source as the precision of the column
    // type.
    EXPECT_EQ(getTypePrecision(definition->getField(1)->m_type), 64);
    definition->Release();
    // The table exists by now, so the driver refuses. The error must arrive as a single prompt,
    // and an exception would fail the test.
    writer.createTable(fields);
    ASSERT_EQ(prompts.shown().size(), 1u);
    std::string expected = GetParam().postgres ? "relation \"person\" already exists" : "table Person already exists";
    EXPECT_NE(prompts.shown()[0].find(expected), std::string::npos) << prompts.shown()[0];
}

TEST_P(OdbcSchemaDrivers, ReferenceToAnotherTableTakesItsKeyTypeWhenKnown) {
    // The referring table goes first, because PostgreSQL refuses to drop a table that a foreign
    // key still points to.
    run("DROP TABLE IF EXISTS car");
    run("DROP TABLE IF EXISTS owner");
    // The key is deliberately not an integer, which tells a key type that was found, VARCHAR(12),
    // from the integer fallback.
    run("CREATE TABLE owner (code VARCHAR(12) PRIMARY KEY, name VARCHAR(20))");
    OdbcSchemaWriter writer;
    writer.setDatabase(m_db);
    SmartObject<ObjectFields> fields = table("car");
    fields->addObject("owner", "owner", 0);
    // SQLite names the key as the best row id, so the column takes the
    // key's type; PostgreSQL names none, so the reference becomes an
    // integer column without REFERENCES.
    std::string text = odbcText(writer.createTableText(fields));
    std::string integer = odbcText(writer.getNativeTypes()->get(SQL_INTEGER)->m_strTypeName);
    std::string varchar = odbcText(writer.getNativeTypes()->get(SQL_VARCHAR)->m_strTypeName);
    if (GetParam().postgres)
        EXPECT_EQ(text, "CREATE TABLE car (\n\"owner\" " + integer + "\n)");
    else
        EXPECT_EQ(text, "CREATE TABLE car (\n\"owner\" " + varchar + "(12) REFERENCES owner\n)");
    MessageCapture prompts;
    writer.createTable(fields);
    EXPECT_TRUE(prompts.shown().empty());
}

// A referenced column name goes between quotes: one that reads as SQL
// stays a name, and the table it would drop stays.
TEST_P(OdbcSchemaDrivers, ReferencedColumnIsQuoted) {
    // Pasted without quotes, this would close the column list after c, drop victim and comment out
    // the rest of the statement.
    std::string hostile = "c); DROP TABLE victim; --";
    run("DROP TABLE IF EXISTS car");
    run("DROP TABLE IF EXISTS owner");
    run("DROP TABLE IF EXISTS victim");
    run("CREATE TABLE victim (id INTEGER)");
    run("CREATE TABLE owner (\"" + hostile + "\" INTEGER PRIMARY KEY)");
    OdbcSchemaWriter writer;
    writer.setDatabase(m_db);
    SmartObject<ObjectFields> fields = table("car");
    // Built by hand because addObject takes no column name; the referenced column can be given
    // only on an OdbcFieldInfo.
    SmartObject<OdbcFieldInfo> owner = makeObject<OdbcFieldInfo>();
    owner->m_name = "owner";
    SmartObject<TypeObject> ownerType = makeObject<TypeObject>();
    ownerType->setClassName("owner");
    owner->setType(ownerType.get());
    // Naming the column makes the writer add it after the table, as owner("..."), and keeps
    // REFERENCES on PostgreSQL too.
    owner->m_strReferencedColumn = hostile.c_str();
    fields->addField(owner.get());
    std::string text = odbcText(writer.createTableText(fields));
    std::string integer = odbcText(writer.getNativeTypes()->get(SQL_INTEGER)->m_strTypeName);
    EXPECT_EQ(text, "CREATE TABLE car (\n\"owner\" " + integer + " REFERENCES owner(\"" + hostile + "\")\n)");
    MessageCapture prompts;
    writer.createTable(fields);
    EXPECT_TRUE(prompts.shown().empty()) << prompts.shown()[0];
    SmartObject<OdbcRecordset> rs;
    // Opening victim succeeds only if the table still exists; 0 stands for nothing thrown.
    EXPECT_EQ(odbcCodeThrown([&] { rs.attach(m_db->openTable("victim", OdbcRecordset::kForwardOnly, 0)); }), 0);
}

// Decimal and numeric columns keep their precision and scale on both
// drivers, and the row a user stores in them goes in: SQLite's driver lists
// no exact numeric type but the name "numeric" (sqlite3 shows the declared
// types); PostgreSQL's catalog gives the precision and scale back.
TEST_P(OdbcSchemaDrivers, DecimalColumnsKeepPrecisionAndScale) {
    struct Column {
        const char* name;
        int16_t sqlType;
        int32_t precision;
        int16_t scale;
    };
    // The order matters twice: the INSERT below gives values by position, and the read-back
    // compares field i with entry i.
    const Column columns[] = {
        {"amount", SQL_DECIMAL, 10, 2},
        {"rate", SQL_NUMERIC, 7, 0},
        {"id", SQL_INTEGER, 0, 0},
    };
    DroppedTables dropped(m_db, {"price"});
    SmartObject<ObjectFields> fields = table("price");
    for (const Column& column : columns) {
        SmartObject<OdbcFieldInfo> field = makeObject<OdbcFieldInfo>();
        field->m_name = column.name;
        field->setSqlType(column.sqlType, column.precision, column.scale);
        fields->addField(field.get());
    }
    OdbcSchemaWriter writer;
    writer.setDatabase(m_db);
    MessageCapture prompts;
    writer.createTable(fields);
    // On failure the statement is printed with the driver's message, since the type names in it
    // depend on the driver.
    ASSERT_TRUE(prompts.shown().empty()) << odbcText(writer.createTableText(fields)) << ": " << prompts.shown()[0];
    // Both numbers fill their column: 12345678.91 has ten digits with two after the point, and
    // 1234567 has the full seven.
    run("INSERT INTO price VALUES (12345678.91, 1234567, 1)");

    if (GetParam().postgres) {
        ObjectFields* definition = m_db->getTableDefinition("price");
        ASSERT_EQ(definition->getFieldCount(), 3);
        // Covers the two exact numeric columns only; the integer id has no precision or scale
        // asked for.
        for (int i = 0; i < 2; ++i) {
            ClassFieldInfo* field = definition->getField(i);
            EXPECT_EQ(odbcText(field->m_name), columns[i].name);
            EXPECT_EQ(getTypePrecision(field->m_type), columns[i].precision) << columns[i].name;
            EXPECT_EQ(getTypeScale(field->m_type), columns[i].scale) << columns[i].name;
        }
        definition->Release();
        return;
    }
    // Reads the statement SQLite stored for the table, which shows the declared types as they were
    // written.
    ProgramResult schema = runProgram({"sqlite3", odbcTestSources().folder + "/test.db",
                                       "SELECT sql FROM sqlite_master WHERE name = 'price'"},
                                      ProgramErrors::merged);
    ASSERT_TRUE(schema.ok()) << schema.output;
    // amount was asked for as SQL_DECIMAL but is declared numeric, the one exact type name
    // available here, with its two numbers kept.
    EXPECT_NE(schema.output.find("\"amount\" numeric(10, 2),"), std::string::npos) << schema.output;
    EXPECT_NE(schema.output.find("\"rate\" numeric(7, 0),"), std::string::npos) << schema.output;
}

INSTANTIATE_TEST_SUITE_P(Odbc, OdbcSchemaDrivers, testing::ValuesIn(kOdbcDrivers),
                         NameByMember<&OdbcDriverCase::name>());

TEST(OdbcSchemaTestDatabase, WriterWithoutDatabaseOpensTestDatabase) {
    registerOdbcClassesOnce();
    odbcTestSources();
    MessageCapture prompts;
    {
        // No database is set, so the first create call has to open one. The block ends this
        // writer, and the next one starts without a database again.
        OdbcSchemaWriter writer;
        SmartObject<ObjectFields> fields = table("Gadget");
        fields->addInteger("id", 0);
        writer.createTable(fields);
        ASSERT_NE(writer.getDatabase(), nullptr);
        ObjectFields* definition = writer.getDatabase()->getTableDefinition("Gadget");
        EXPECT_EQ(definition->getFieldCount(), 1);
        definition->Release();
        // Removes the table so that a later run can create it again without a prompt.
        writer.getDatabase()->executeSQL("DROP TABLE Gadget");
    }
    {
        OdbcSchemaWriter writer;
        // The same lazy opening is expected from createTables, here with a temporary field table
        // that lives until the call ends.
        writer.createTables(person());
        ASSERT_NE(writer.getDatabase(), nullptr);
        ObjectFields* definition = writer.getDatabase()->getTableDefinition("Person");
        EXPECT_EQ(definition->getFieldCount(), 2);
        definition->Release();
        writer.getDatabase()->executeSQL("DROP TABLE Person");
    }
    EXPECT_TRUE(prompts.shown().empty());
}

TEST(OdbcSchemaTestDatabase, MissingDataSourceIsShownNotThrown) {
    registerOdbcClassesOnce();
    odbcTestSources();
    MessageCapture prompts;
    ScriptedOdbcApi api;
    // Refuses every connection attempt, so the writer cannot open its test database.
    api.driverConnectScript = [](SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                 SQLUSMALLINT) -> SQLRETURN { return SQL_ERROR; };
    api.answerDiagnostics(
        {{"IM002", 0, "[unixODBC][Driver Manager]Data source name not found and no default driver specified"}});
    {
        OdbcSchemaWriter writer;
        writer.createTables(person());
        // A failed attempt leaves no half-open database behind, so the next call tries to connect
        // once more.
        EXPECT_EQ(writer.getDatabase(), nullptr);
        writer.createTable(person());
    }
    // One prompt for each of the two create calls. The check is fatal because the next line reads
    // the first entry.
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_NE(prompts.shown()[0].find("Data source name not found"), std::string::npos) << prompts.shown()[0];
}

}  // namespace

// Columns read from a data source keep their precision and scale.
TEST(OdbcSchemaText, DecimalColumnsKeepPrecisionAndScale) {
    SmartObject<ObjectFields> fields = table("Price");
    // The first element spells out the tuple type so that the second can be a plain braced list;
    // the loop could not deduce a type from two bare lists.
    for (auto [name, sqlType, precision, scale] :
         {std::tuple<const char*, int16_t, int32_t, int16_t>{"amount", SQL_DECIMAL, 10, 2}, {"rate", SQL_DECIMAL, 7, 0}}) {
        SmartObject<OdbcFieldInfo> field = makeObject<OdbcFieldInfo>();
        field->m_name = name;
        field->setSqlType(sqlType, precision, scale);
        fields->addField(field.get());
    }
    // A scale of 0 is written out as DECIMAL(7, 0) rather than left away.
    EXPECT_EQ(textOf(fields), "CREATE TABLE Price (\n\"amount\" DECIMAL(10, 2),\n\"rate\" DECIMAL(7, 0)\n)");
}

}  // namespace OdbcSchemaWriterTestLocal
