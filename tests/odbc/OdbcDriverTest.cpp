// Record sets and the catalog on two real drivers: SQLite and PostgreSQL.
// Every case runs on both, so the layer is judged by what each driver
// really answers.
#include <gtest/gtest.h>

#include <string>

#include "OdbcTestSupport.h"
#include "ParamName.h"
#include "TraceCapture.h"
#include "reflect/Type.h"

namespace OdbcDriverTestLocal {

namespace {

class OdbcDrivers : public OdbcDriverTest {
protected:
    // Two rows of every kind the text conversion has to get right.
    void makeSample() {
        // The tables live in the data source and outlast a test, so each test drops its table
        // before making it.
        run("DROP TABLE IF EXISTS sample");
        // The drivers have different column types for a flag, so the type comes from the
        // parameter. The values are written as quoted texts, which suit both.
        run(std::string("CREATE TABLE sample (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, born DATE, "
                        "alarm TIME, flag ") +
            GetParam().bitType + ", note VARCHAR(10))");
        // The index is not unique, although the names differ. The test of the table definition
        // relies on that.
        run("CREATE INDEX sample_name ON sample (name)");
        // This row has a one-digit day, month, hour, minute and second and a NULL note. The next
        // one has two digits everywhere and no NULL.
        run("INSERT INTO sample VALUES (1, 'Ann', '2004-03-05', '07:05:09', '1', NULL)");
        run("INSERT INTO sample VALUES (2, 'Bob', '1999-12-31', '23:59:58', '0', 'x')");
    }

    // The caller owns the result and must attach or release it. When opening throws, the failure
    // is recorded here with its message and null is returned, so callers check for null before
    // going on.
    OdbcRecordset* openSample(int openType = OdbcRecordset::kStatic) {
        OdbcRecordset* rs = nullptr;
        std::string message;
        int code = odbcCodeThrown([&] { rs = m_db->openTable("sample", openType, 0); }, &message);
        EXPECT_EQ(code, 0) << message;
        return rs;
    }
};

// Table names reach the driver as one quoted name or not at all: none of
// these may drop the victim, and a refusal carries the driver's words.
TEST_P(OdbcDrivers, TableNamesCannotCarrySQL) {
    run("DROP TABLE IF EXISTS victim");
    run("CREATE TABLE victim (id INTEGER)");
    run("INSERT INTO victim VALUES (7)");
    // Each name tries to end the quoting in its own way: with a double quote, a bracket, a doubled
    // bracket, a single quote or a backquote. The empty name at the end must be refused as well.
    for (const char* name : {"victim\"; DROP TABLE victim; --", "victim]; DROP TABLE victim; --",
                             "victim]]; DROP TABLE victim; --", "[victim]; DROP TABLE victim; --",
                             "victim'; DROP TABLE victim; --", "victim`; DROP TABLE victim; --", ""}) {
        std::string message;
        // Release is reached only if the open succeeds against expectation, so that the record set
        // is not leaked when the check fails.
        EXPECT_NE(odbcCodeThrown([&] { m_db->openTable(name, OdbcRecordset::kForwardOnly, 0)->Release(); }, &message), 0)
            << name;
        EXPECT_FALSE(message.empty()) << name;
        SmartObject<OdbcRecordset> rs;
        // After each name the table is opened again and its row read. The value 7 shows that
        // neither the table nor its content was touched. It stops the test on failure, since the
        // lines below use the record set.
        ASSERT_EQ(odbcCodeThrown([&] { rs.attach(m_db->openTable("victim", OdbcRecordset::kForwardOnly, 0)); }), 0)
            << name;
        rs->move(1, SQL_FETCH_NEXT);
        EXPECT_EQ(odbcText(rs->getFieldText("id")), "7") << name;
    }
    std::string message;
    EXPECT_NE(odbcCodeThrown([&] { m_db->openTable("no_such_table", OdbcRecordset::kStatic, 0)->Release(); }, &message),
              0);
    // A plain missing table also has to be reported in words that name it.
    EXPECT_NE(message.find("no_such_table"), std::string::npos) << message;
    // Names that need quoting open their table.
    for (const char* odd : {"odd [name]]", "[odd]"}) {
        // Here the test quotes the name itself, in double quotes, so the brackets are part of the
        // stored name. openTable gets the same bare name and must keep its brackets from being
        // read as quoting.
        run(std::string("DROP TABLE IF EXISTS \"") + odd + "\"");
        run(std::string("CREATE TABLE \"") + odd + "\" (id INTEGER)");
        SmartObject<OdbcRecordset> rs;
        EXPECT_EQ(odbcCodeThrown([&] { rs.attach(m_db->openTable(odd, OdbcRecordset::kStatic, 0)); }, &message), 0)
            << odd << ": " << message;
    }
}

TEST_P(OdbcDrivers, ValuesReadAsText) {
    makeSample();
    SmartObject<OdbcRecordset> rs;
    rs.attach(openSample());
    ASSERT_FALSE(rs.isNull());
    // A new record set stands before its first row, and no field is read until a move has fetched
    // one.
    EXPECT_TRUE(rs->isBOF());
    rs->move(1, SQL_FETCH_FIRST);
    EXPECT_EQ(odbcText(rs->getFieldText("id")), "1");
    EXPECT_EQ(odbcText(rs->getFieldText("name")), "Ann");
    // Dates are written as day, month and year without leading zeros, so 2004-03-05 becomes
    // 5-3-2004. Times lose theirs in the same way.
    EXPECT_EQ(odbcText(rs->getFieldText("born")), "5-3-2004");
    EXPECT_EQ(odbcText(rs->getFieldText("alarm")), "7:5:9");
    EXPECT_EQ(odbcText(rs->getFieldText("flag")), "Y");
    // A NULL and an unknown column name both read as an empty text, so the text alone cannot tell
    // them apart. A wrong column number throws instead.
    EXPECT_EQ(odbcText(rs->getFieldText("note")), "");
    EXPECT_EQ(odbcText(rs->getFieldText("no_such_column")), "");
    rs->move(1, SQL_FETCH_NEXT);
    EXPECT_EQ(odbcText(rs->getFieldText("name")), "Bob");
    EXPECT_EQ(odbcText(rs->getFieldText("born")), "31-12-1999");
    EXPECT_EQ(odbcText(rs->getFieldText("flag")), "N");
    EXPECT_EQ(odbcText(rs->getFieldText("note")), "x");
    // Standing on the last row is not yet the end; only a further move sets it.
    EXPECT_FALSE(rs->isEOF());
}

TEST_P(OdbcDrivers, ColumnsAreDescribedWithTheirSizes) {
    makeSample();
    SmartObject<OdbcRecordset> rs;
    rs.attach(openSample());
    ASSERT_FALSE(rs.isNull());
    // Belongs to the record set and is not released here. Its fields count from 0, while
    // getFieldText counts columns from 1, so field 1 is column 2.
    ObjectFields* columns = rs->getColumns();
    ASSERT_EQ(columns->getFieldCount(), 6);
    OdbcColumnInfo* name = static_cast<OdbcColumnInfo*>(columns->getField(1));
    EXPECT_EQ(odbcText(name->m_name), "name");
    EXPECT_EQ(name->getSqlType(), SQL_VARCHAR);
    // A VARCHAR(40) needs 40 characters and one more byte for the terminating zero.
    EXPECT_EQ(getBindSize(name), 41);
    EXPECT_EQ(getBindSize(static_cast<OdbcColumnInfo*>(columns->getField(0))), 4);
}

TEST_P(OdbcDrivers, MovingPastTheEndThrowsScrollError) {
    makeSample();
    SmartObject<OdbcRecordset> rs;
    rs.attach(openSample());
    ASSERT_FALSE(rs.isNull());
    rs->move(1, SQL_FETCH_FIRST);
    rs->move(1, SQL_FETCH_NEXT);
    // The third move leaves the second and last row. It sets the end without throwing; only
    // another move from there is an error.
    rs->move(1, SQL_FETCH_NEXT);
    EXPECT_TRUE(rs->isEOF());
    // Started after the moves that are allowed, so it records only what the refused one writes.
    TraceCapture trace;
    std::string message;
    EXPECT_EQ(odbcCodeThrown([&] { rs->move(1, SQL_FETCH_NEXT); }, &message), 1016);
    EXPECT_EQ(message, "Attempt to scroll past end or before beginning of data.");
    EXPECT_NE(trace.lines().find("Error: attempted to move past EOF.\n"), std::string::npos);
}

TEST_P(OdbcDrivers, EmptySetRefusesASecondMove) {
    run("DROP TABLE IF EXISTS empty_table");
    run("CREATE TABLE empty_table (id INTEGER)");
    SmartObject<OdbcRecordset> rs;
    rs.attach(m_db->openTable("empty_table", OdbcRecordset::kStatic, 0));
    // The first move on an empty set does not throw but sets both ends, which is how callers
    // detect it. The next one fails with the same code as a move past the end, and only the trace
    // tells the two apart.
    rs->move(1, SQL_FETCH_FIRST);
    EXPECT_TRUE(rs->isBOF());
    EXPECT_TRUE(rs->isEOF());
    TraceCapture trace;
    EXPECT_EQ(odbcCodeThrown([&] { rs->move(1, SQL_FETCH_NEXT); }), 1016);
    EXPECT_NE(trace.lines().find("Error: attempted to Position cursor on empty recordset.\n"), std::string::npos);
}

TEST_P(OdbcDrivers, ForwardOnlyRecordsetMovesOnlyForward) {
    makeSample();
    SmartObject<OdbcRecordset> rs;
    rs.attach(openSample(OdbcRecordset::kForwardOnly));
    ASSERT_FALSE(rs.isNull());
    // A move to the first row is allowed while nothing has been read, as it is then a move
    // forward. The same call is refused further down, once the set stands on a row.
    rs->move(1, SQL_FETCH_FIRST);
    EXPECT_EQ(odbcText(rs->getFieldText(2)), "Ann");
    TraceCapture trace;
    std::string message;
    EXPECT_EQ(odbcCodeThrown([&] { rs->move(1, SQL_FETCH_PRIOR); }, &message), 1002);
    EXPECT_EQ(message, "Recordset supports forward movement only.");
    EXPECT_EQ(odbcCodeThrown([&] { rs->move(1, SQL_FETCH_FIRST); }), 1002);
    EXPECT_NE(trace.lines().find("Error: forward-only recordsets only support MoveNext.\n"), std::string::npos);
    // The two refused moves must not have shifted the cursor, so the next row is still Bob.
    rs->move(1, SQL_FETCH_NEXT);
    EXPECT_EQ(odbcText(rs->getFieldText(2)), "Bob");
}

TEST_P(OdbcDrivers, FieldNumbersOutsideTheColumnsAreRefused) {
    makeSample();
    SmartObject<OdbcRecordset> rs;
    rs.attach(openSample());
    ASSERT_FALSE(rs.isNull());
    rs->move(1, SQL_FETCH_FIRST);
    // The six columns have the numbers 1 to 6. The checks take the number on each side of the
    // range and then the last valid one.
    EXPECT_EQ(odbcCodeThrown([&] { rs->getFieldText(0); }), 1026);
    EXPECT_EQ(odbcCodeThrown([&] { rs->getFieldText(7); }), 1026);
    EXPECT_EQ(odbcCodeThrown([&] { rs->getFieldText(6); }), 0);
}

TEST_P(OdbcDrivers, ClosingTwiceWarnsOnce) {
    makeSample();
    SmartObject<OdbcRecordset> rs;
    rs.attach(openSample());
    ASSERT_FALSE(rs.isNull());
    // The database counts its open record sets, and closing one takes it off the list at once.
    EXPECT_EQ(m_db->recordsetCount(), 1u);
    TraceCapture trace;
    rs->close();
    EXPECT_EQ(m_db->recordsetCount(), 0u);
    EXPECT_TRUE(rs->isBOF() && rs->isEOF());
    EXPECT_EQ(trace.text(), "");
    rs->close();
    // The warning gives the table and its SQL with the brackets as the layer wrote them, before
    // they become the driver's quote character.
    EXPECT_EQ(trace.lines(), "Warning: sample - Select * From [sample]\n Recordset already closed.\n");
    // Destroying a set that is already closed must not close it again, so the trace does not grow.
    rs = nullptr;
    EXPECT_EQ(trace.lines(), "Warning: sample - Select * From [sample]\n Recordset already closed.\n");
}

TEST_P(OdbcDrivers, ClosingTheDatabaseClosesItsRecordsets) {
    makeSample();
    // A plain pointer with its own reference, so the object outlives the closing of its database
    // and can still be asked.
    OdbcRecordset* rs = openSample();
    ASSERT_NE(rs, nullptr);
    m_db->close();
    EXPECT_FALSE(rs->isOpen());
    // The link to the database is cleared, so the record set does not point to a connection that
    // is gone. The test still has to release it.
    EXPECT_EQ(rs->getDatabase(), nullptr);
    rs->Release();
}

TEST_P(OdbcDrivers, NativeTypesCarryTheirSizes) {
    SmartObject<OdbcNativeTypes> types;
    types.attach(m_db->getNativeTypes());
    OdbcNativeTypeDef* varchar = types->get(SQL_VARCHAR);
    ASSERT_NE(varchar, nullptr);
    // Read by position: the drivers call the column PRECISION.
    EXPECT_GE(varchar->m_nColumnSize, 255);
    // A VARCHAR is created with a length, so the driver names a parameter for it. An INTEGER takes
    // none.
    EXPECT_FALSE(varchar->m_strCreateParam1.isEmpty());
    OdbcNativeTypeDef* integer = types->get(SQL_INTEGER);
    ASSERT_NE(integer, nullptr);
    // A lower bound, because drivers may count the digits of an integer differently.
    EXPECT_GE(integer->m_nColumnSize, 9);
    EXPECT_TRUE(integer->m_strCreateParam1.isEmpty());
    // Dates: the driver's own, or its timestamp.
    EXPECT_NE(types->get(SQL_DATE), nullptr);
}

TEST_P(OdbcDrivers, TableDefinitionComesFromTheCatalog) {
    makeSample();
    // The caller owns the result and releases it at the end, unlike the columns of a record set.
    ObjectFields* fields = m_db->getTableDefinition("sample");
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(odbcText(fields->m_name), "sample");
    ASSERT_EQ(fields->getFieldCount(), 6);
    const char* names[] = {"id", "name", "born", "alarm", "flag", "note"};
    // The fields come in the order of the CREATE TABLE statement, and the numbers used below
    // depend on that.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(odbcText(fields->getField(i)->m_name), names[i]);
    OdbcFieldInfo* id = static_cast<OdbcFieldInfo*>(fields->getField(0));
    EXPECT_EQ(id->getSqlType(), SQL_INTEGER);
    // The key's own index; neither driver names it as the best row id
    // (SQLite answers its _ROWID_ pseudo column, PostgreSQL nothing).
    EXPECT_TRUE(id->hasFlag(ClassFieldInfo::kIndex));
    EXPECT_TRUE(id->hasFlag(ClassFieldInfo::kUnique));
    OdbcFieldInfo* name = static_cast<OdbcFieldInfo*>(fields->getField(1));
    EXPECT_EQ(name->getSqlType(), SQL_VARCHAR);
    // The size comes from column 7, which the drivers call PRECISION.
    EXPECT_EQ(getTypePrecision(name->m_type), 40);
    EXPECT_TRUE(name->hasFlag(ClassFieldInfo::kNotNull));
    EXPECT_TRUE(name->hasFlag(ClassFieldInfo::kIndex));
    // The index sample_name was made without UNIQUE, so the column is indexed but not unique,
    // while the key above is both.
    EXPECT_FALSE(name->hasFlag(ClassFieldInfo::kUnique));
    EXPECT_TRUE(name->hasFlag(ClassFieldInfo::kAscending));
    EXPECT_EQ(odbcText(name->m_strIndexName), "sample_name");
    EXPECT_FALSE(static_cast<OdbcFieldInfo*>(fields->getField(5))->hasFlag(ClassFieldInfo::kNotNull));
    EXPECT_EQ(getTypePrecision(fields->getField(5)->m_type), 10);
    fields->Release();
    // Reading the catalog runs queries of its own, and none of them may stay open on the
    // connection.
    EXPECT_EQ(m_db->recordsetCount(), 0u);
}

TEST_P(OdbcDrivers, CatalogOfAMissingTableIsEmpty) {
    ObjectFields* fields = m_db->getTableDefinition("no_such_table");
    // A missing table gives a definition without fields, neither null nor an exception. Callers
    // must look at the field count, and still have to release the object.
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->getFieldCount(), 0);
    EXPECT_EQ(fields->getPrimaryKey(), nullptr);
    fields->Release();
}

TEST_P(OdbcDrivers, PasswordAppearsInNoTraceNoTextAndNoException) {
    TraceCapture trace;
    // A second connection, traced from its start; the password of the
    // PostgreSQL user holds ';', '{', '}' and '=' and must reach the server
    // whole.
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    // The same user and password are set for both drivers, whether or not the driver asks for a
    // login.
    db->setUser(kPostgresUser);
    db->setPassword(kPostgresPassword);
    ASSERT_TRUE(db->open(GetParam().dsn, false, false, false, "ODBC;"));
    db->executeSQL("DROP TABLE IF EXISTS secret_check");
    db->executeSQL("CREATE TABLE secret_check (a INTEGER)");
    SmartObject<OdbcRecordset> rs;
    rs.attach(db->openTable("secret_check", OdbcRecordset::kStatic, 0));
    rs->move(1, SQL_FETCH_FIRST);
    std::string seen = trace.text() + odbcText(db->getConnect());
    // The connection text must really have been kept; searching an empty one for the password
    // would prove nothing.
    EXPECT_NE(odbcText(db->getConnect()).find("ODBC;"), std::string::npos);
    // A refused login: the exception's texts are checked too.
    SmartObject<OdbcDatabase> wrong = makeObject<OdbcDatabase>();
    wrong->setUser(kPostgresUser);
    wrong->setPassword("Wrong;{Pw}=1");
    // Both outcomes are valid. A driver without logins opens and adds its kept connection text;
    // one that refuses adds the texts of its exception, which is then deleted.
    try {
        wrong->open(GetParam().dsn, false, false, false, "ODBC;");
        seen += odbcText(wrong->getConnect());
    } catch (OdbcException* e) {
        seen += odbcText(e->getMessage()) + odbcText(e->toString());
        Throwable::Delete(e);
    }
    seen += trace.text();
    // Parts of the passwords are searched for as well as the whole ones. Masking that stopped at
    // the first separator would leave the rest of a password, which a search for the whole would
    // miss.
    for (const char* secret : {kPostgresPassword, "Wrong;{Pw}=1", "s3cr=t", "{Pw}"})
        EXPECT_EQ(seen.find(secret), std::string::npos) << secret << " in " << seen;
}

// Each case runs once for each entry of kOdbcDrivers, and the test name carries the driver's name,
// so a failure shows which one it belongs to.
INSTANTIATE_TEST_SUITE_P(Odbc, OdbcDrivers, testing::ValuesIn(kOdbcDrivers), NameByMember<&OdbcDriverCase::name>());

}  // namespace

}  // namespace OdbcDriverTestLocal
