// Connections, the process environment, diagnostics and the layer's error
// messages, against the real driver manager; what no driver answers is
// scripted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OdbcTestSources.h"
#include "OdbcTestSupport.h"
#include "ParamName.h"
#include "ScriptedOdbcApi.h"
#include "TraceCapture.h"
#include "odbc/OdbcDatabase.h"

namespace OdbcConnectionTestLocal {

namespace {

// Copies by length and not up to the first zero byte, so a stray zero inside a text would make a
// comparison fail instead of hiding what follows.
std::string text(const String& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// The connection text a driver was handed, the driver "cancelling" its
// dialog so that nothing connects.
struct ConnectCapture {
    // Must exist before the database is opened, so that the connect call reaches the script. The
    // script holds the address of this struct, so a capture has to stay where it was made: a
    // copy's script would still write to the first one.
    ScriptedOdbcApi api;
    std::string handed;
    SQLUSMALLINT completion = 0;
    ConnectCapture() {
        api.driverConnectScript = [this](SQLHDBC, SQLHWND, SQLCHAR* in, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                          SQLSMALLINT*, SQLUSMALLINT how) -> SQLRETURN {
            // Read up to its terminating zero; the length argument is ignored.
            handed = reinterpret_cast<char*>(in);
            completion = how;
            // SQL_NO_DATA is how ODBC reports a cancelled connection dialog. It is no error, so
            // open answers false instead of throwing.
            return SQL_NO_DATA;
        };
    }
};

// A null user or password means the setter is not called, which differs from an empty text: the
// defaults then give UID=Admin and an empty PWD.
struct OpenCase {
    const char* title;
    const char* dsn;
    const char* connect;
    const char* user;      // null: the default
    const char* password;  // null: the default
    const char* handed;
};

class OpenText : public testing::TestWithParam<OpenCase> {};

// The settings are made before open, because open builds the text from them. The text is checked
// as the driver received it, after the layer has joined and quoted it.
TEST_P(OpenText, HandsTheDriverTheJoinedText) {
    const OpenCase& c = GetParam();
    ConnectCapture capture;
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    if (c.user) db->setUser(c.user);
    if (c.password) db->setPassword(c.password);
    EXPECT_FALSE(db->open(c.dsn, false, false, false, c.connect));
    EXPECT_EQ(capture.handed, c.handed);
    EXPECT_FALSE(db->isOpen());
}

// The prefix ODBC; is removed, then DSN, UID and PWD are appended. An empty source name appends
// nothing, so the text must name its own source. A value with a separator or a leading blank is
// put in braces and its closing braces are doubled, while opening ones stay: p}w{; becomes
// {p}}w{;}.
const OpenCase kOpenCases[] = {
    {"named source with ODBC prefix", "TestDatabase", "ODBC;", nullptr, nullptr, "DSN=TestDatabase;UID=Admin;PWD=;"},
    {"text without prefix is kept and joined", "TestDatabase", "DATABASE=x", nullptr, nullptr,
     "DATABASE=x;DSN=TestDatabase;UID=Admin;PWD=;"},
    {"empty name passes the stripped text", "", "ODBC;DSN=Other;", nullptr, nullptr, "DSN=Other;"},
    {"user and password settings", "TestDatabase", "ODBC;", "ann", "pw", "DSN=TestDatabase;UID=ann;PWD=pw;"},
    {"values with separators are brace quoted", "Test;Base", "ODBC;", "a=b", "p}w{;", "DSN={Test;Base};UID={a=b};PWD={p}}w{;};"},
    {"value beginning with a blank is quoted", "TestDatabase", "ODBC;", " ann", "", "DSN=TestDatabase;UID={ ann};PWD=;"},
};

// The titles become test names, which googletest requires to be unique, so no two cases may share
// one.
INSTANTIATE_TEST_SUITE_P(Odbc, OpenText, testing::ValuesIn(kOpenCases), NameByMember<&OpenCase::title>());

TEST(OdbcConnection, NeverAsksForADialog) {
    ConnectCapture capture;
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    // The option asks for a dialog, yet the driver has to be called with SQL_DRIVER_NOPROMPT, so a
    // connection never waits for a user.
    EXPECT_FALSE(db->openEx("DSN=TestDatabase", OdbcDatabase::kForceOdbcDialog));
    EXPECT_EQ(capture.completion, SQL_DRIVER_NOPROMPT);
}

TEST(OdbcConnection, CancelledConnectionLeavesTheDataSourceWithoutDatabase) {
    ConnectCapture capture;
    SmartObject<OdbcDataSource> source = makeObject<OdbcDataSource>(String("TestDatabase"));
    // Asking for the database is what opens it, as the captured text shows. When that fails the
    // caller gets null, and the source keeps no half-open database in its member.
    EXPECT_EQ(source->getDatabase(), nullptr);
    EXPECT_EQ(source->m_pDatabase, nullptr);
    EXPECT_EQ(capture.handed, "DSN=TestDatabase;UID=Admin;PWD=;");
}

TEST(OdbcConnection, UnknownDataSourceIsTheDriverManagersError) {
    odbcTestSources();
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    // Exceptions are thrown as pointers, so the handler only keeps the pointer and the checks run
    // after it. The test then owns the exception and must end with Throwable::Delete. The checks
    // between are EXPECT, so a failing one does not skip that call. Other tests here follow the
    // same pattern.
    OdbcException* caught = nullptr;
    try {
        db->open("NoSuchSource", false, false, false, "ODBC;");
    } catch (OdbcException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(text(caught->getMessage()).find("Data source name not found and no default driver specified"),
              std::string::npos)
        << text(caught->getMessage());
    EXPECT_TRUE(caught->hasState("State:IM002")) << text(caught->getState());
    EXPECT_FALSE(db->isOpen());
    Throwable::Delete(caught);
}

TEST(OdbcConnection, EnvironmentIsFreedWithTheLastConnectionAndMadeAgain) {
    odbcTestSources();
    ScriptedOdbcApi api;
    int allocated = 0, freed = 0;
    // Both scripts count and then pass the call on to the real driver manager, so the connections
    // below are real ones.
    api.allocEnvScript = [&](SQLHENV* env) { ++allocated; return api.m_real.allocEnv(env); };
    api.freeEnvScript = [&](SQLHENV env) { ++freed; return api.m_real.freeEnv(env); };
    // Drops an environment that an earlier test may have left. The counters are reset after it, so
    // that only the two rounds are counted.
    globalOdbcEnvironment().freeIfUnused();
    allocated = freed = 0;
    for (int round = 0; round < 2; ++round) {
        SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
        ASSERT_TRUE(db->open(kSqliteDsn, false, false, false, "ODBC;"));
        EXPECT_EQ(globalOdbcEnvironment().connectionCount(), 1);
        // Releasing the last reference closes the connection. The count falls to 0 and the
        // environment goes with it, so the next round must allocate again: two rounds make 2 and
        // 2.
        db = nullptr;
        EXPECT_EQ(globalOdbcEnvironment().connectionCount(), 0);
    }
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(allocated, 2);
}

TEST(OdbcConnection, ReadOnlyAnswersDecideUpdatable) {
    odbcTestSources();
    // Only an answer of N makes the database updatable. An empty answer is taken as read-only, the
    // same as Y.
    for (auto [answer, updatable] : std::vector<std::pair<std::string, bool>>{{"N", true}, {"Y", false}, {"", false}}) {
        // A new script for each round keeps one answer from reaching the next. It is declared
        // before the database, so it is destroyed after it.
        ScriptedOdbcApi api;
        api.answerInfoText(SQL_DATA_SOURCE_READ_ONLY, answer);
        SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
        ASSERT_TRUE(db->open(kSqliteDsn, false, false, false, "ODBC;"));
        EXPECT_EQ(db->isUpdatable(), updatable) << answer;
    }
}

TEST(OdbcConnection, DriverWithoutQuoteCharacterQuotesWithBlanks) {
    odbcTestSources();
    ScriptedOdbcApi api;
    api.answerInfoText(SQL_IDENTIFIER_QUOTE_CHAR, "");
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    ASSERT_TRUE(db->open(kSqliteDsn, false, false, false, "ODBC;"));
    EXPECT_EQ(db->getQuoteChar(), ' ');
    // Each bracket becomes one blank. The name therefore has two blanks before it, its own and the
    // bracket's, and one after it.
    EXPECT_EQ(text(db->quoteBrackets("Select * From [T]")), "Select * From  T ");
}

TEST(OdbcConnection, DriverBelowLevelOneIsRefusedAndFreed) {
    odbcTestSources();
    ScriptedOdbcApi api;
    api.getInfoScript = [&](SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max, SQLSMALLINT* length) {
        // Only the question about API conformance gets a false answer; all others go to the real
        // driver.
        if (type != SQL_ODBC_API_CONFORMANCE) return api.m_real.getInfo(dbc, type, value, max, length);
        *static_cast<SQLUSMALLINT*>(value) = SQL_OAC_NONE;
        // The cast gives both returns of the lambda the same type. SQL_SUCCESS is a plain int, and
        // without a declared return type the two would not agree.
        return SQLRETURN(SQL_SUCCESS);
    };
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    OdbcException* caught = nullptr;
    try {
        db->open(kSqliteDsn, false, false, false, "ODBC;");
    } catch (OdbcException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    // The driver does connect here. The refusal comes afterwards, from what it says of its level,
    // and the database must be closed again.
    EXPECT_EQ(caught->getRetCode(), 1014);
    EXPECT_FALSE(db->isOpen());
    Throwable::Delete(caught);
}

TEST(OdbcConnection, RefusedQueryTimeoutIsNotAskedAgain) {
    odbcTestSources();
    ScriptedOdbcApi api;
    int asked = 0;
    // The driver refuses only the timeout attribute, so the statements themselves still run.
    api.setStmtAttrScript = [&](SQLHSTMT stmt, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length) -> SQLRETURN {
        if (attr != SQL_ATTR_QUERY_TIMEOUT) return api.m_real.setStmtAttr(stmt, attr, value, length);
        ++asked;
        return SQL_ERROR;
    };
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    ASSERT_TRUE(db->open(kSqliteDsn, false, false, false, "ODBC;"));
    db->executeSQL("CREATE TABLE t1 (a INTEGER)");
    db->executeSQL("DROP TABLE t1");
    // Two statements ran but the driver was asked once: the first refusal sets the timeout to -1,
    // and the second statement does not try again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(db->getQueryTimeout(), -1);
}

TEST(OdbcConnection, FailedStatementIsReportedAndTheConnectionStays) {
    odbcTestSources();
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    ASSERT_TRUE(db->open(kSqliteDsn, false, false, false, "ODBC;"));
    // Started after open, so it holds no lines from connecting.
    TraceCapture trace;
    OdbcException* caught = nullptr;
    try {
        db->executeSQL("SELECT * FROM no_such_table");
    } catch (OdbcException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(text(caught->getMessage()).find("no_such_table"), std::string::npos);
    // The failing SQL must stand in the trace with its line end, so it can be found even when the
    // driver does not quote it.
    EXPECT_NE(trace.lines().find("SELECT * FROM no_such_table\n"), std::string::npos);
    Throwable::Delete(caught);
    EXPECT_TRUE(db->isOpen());
    // Declared after the database and so destroyed before it, while the connection is still there.
    DroppedTables dropped(db, {"t2"});
    db->executeSQL("CREATE TABLE t2 (a INTEGER)");
    db->executeSQL("SELECT * FROM t2");
}

// ---------------------------------------------------------------------------
// Diagnostics

TEST(OdbcDiagnostics, OriginsGoToTheStateLineAndTextsToTheMessage) {
    ScriptedOdbcApi api;
    api.answerDiagnostics({{"42S02", 7, "[unixODBC][SQLite]no such table: x"}, {"01004", -1, "plain text"}});
    // The exception below gets neither a connection nor a statement handle, so the environment is
    // the handle left to ask for records and must exist first.
    globalOdbcEnvironment().allocateHandle();
    OdbcException e(SQL_ERROR, nullptr, nullptr);
    EXPECT_EQ(e.getRetCode(), SQL_ERROR);
    // Groups in brackets at the start of a driver's text become the origin, and the rest goes to
    // the message. The second record has no bracket, so its origin is empty. Records are parted by
    // a line end with none after the last.
    EXPECT_EQ(text(e.getState()),
              "State:42S02,Native:7,Origin:[unixODBC][SQLite]\nState:01004,Native:-1,Origin:");
    // While a state is held, the message ends with it. After clearState only the driver's texts
    // remain, without a final line end.
    EXPECT_EQ(text(e.getMessage()), "no such table: x\nplain text\n" + text(e.getState()));
    EXPECT_TRUE(e.hasState("State:01004"));
    e.clearState();
    EXPECT_EQ(text(e.getMessage()), "no such table: x\nplain text");
}

TEST(OdbcDiagnostics, UnclosedBracketStaysInTheMessage) {
    OdbcException e;
    // The first bracket closes and becomes the origin. The blank after it is dropped, and the
    // second bracket never closes, so it is kept as ordinary text.
    e.addRecord("HY000", 0, "[vendor] [unclosed text");
    EXPECT_EQ(text(e.getState()), "State:HY000,Native:0,Origin:[vendor]");
    e.clearState();
    EXPECT_EQ(text(e.getMessage()), "[unclosed text");
}

TEST(OdbcDiagnostics, PasswordQuotedByADriverIsMasked) {
    odbcTestSources();
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    // The password must be known to the database before open, since masking compares the driver's
    // words with it.
    db->setPassword("TopSecret77");
    ScriptedOdbcApi api;
    api.driverConnectScript = [](SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                 SQLUSMALLINT) -> SQLRETURN { return SQL_ERROR; };
    api.answerDiagnostics({{"28000", 1, "[drv]login with PWD=TopSecret77 refused"}});
    TraceCapture trace;
    OdbcException* caught = nullptr;
    try {
        db->open("TestDatabase", false, false, false, "ODBC;");
    } catch (OdbcException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    std::string all = text(caught->getMessage()) + text(caught->toString()) + trace.text();
    EXPECT_EQ(all.find("TopSecret77"), std::string::npos) << all;
    // The masked text has to be present as well. Without this check, a layer that dropped the
    // driver's message altogether would pass.
    EXPECT_NE(all.find("login with PWD=*** refused"), std::string::npos) << all;
    Throwable::Delete(caught);
}

// The key and its equals sign stay and only the value goes. A braced value ends at the first
// closing brace that is not doubled, so a semicolon or a doubled brace inside it belongs to the
// password and X=1 after it survives. Keys match in any case, and Password counts as well as PWD.
// A PWD without an equals sign has no value and is left alone, yet a later one is still emptied.
TEST(OdbcDiagnostics, KeptConnectionTextHasNoPassword) {
    EXPECT_EQ(text(OdbcDatabase::withoutPassword("DSN=a;UID=b;PWD=secret;X=1")), "DSN=a;UID=b;PWD=;X=1");
    EXPECT_EQ(text(OdbcDatabase::withoutPassword("DSN=a;PWD={se;c}}ret};X=1")), "DSN=a;PWD=;X=1");
    EXPECT_EQ(text(OdbcDatabase::withoutPassword("pwd=x")), "pwd=");
    EXPECT_EQ(text(OdbcDatabase::withoutPassword("DSN=a;Password=x;")), "DSN=a;Password=;");
    EXPECT_EQ(text(OdbcDatabase::withoutPassword("PWD;DSN=a;PWD=x")), "PWD;DSN=a;PWD=");
}

// ---------------------------------------------------------------------------
// Messages and bracket quoting

struct MessageCase {
    int code;
    const char* message;
};

class OdbcMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(OdbcMessages, CodeGivesItsFixedMessage) {
    // The constructor takes a 16-bit code, so the int of the case is narrowed; the codes listed
    // fit.
    OdbcException e(static_cast<int16_t>(GetParam().code));
    EXPECT_EQ(text(e.getMessage()), GetParam().message);
    EXPECT_EQ(e.getRetCode(), GetParam().code);
    // No driver was asked, so there is no state and the message is the fixed text alone.
    EXPECT_TRUE(e.getState().isEmpty());
}

// The texts are compared whole, blanks and punctuation included: 1023 has two blanks between its
// sentences.
const MessageCase kMessages[] = {
    {1001, "Attempt to connect to datasource failed"},
    {1002, "Recordset supports forward movement only."},
    {1003, "Attempt to open a table failed - there were no columns to retrieve were specified."},
    {1004, "Unexpected column data types were returned from query."},
    {1005, "Attempt to Update or Delete failed."},
    {1006, "Multiple rows were updated."},
    {1007, "Operation failed, no current record."},
    {1008, "No rows were affected by the update or delete operation."},
    {1009, "Recordset is read-only"},
    {1010, "ODBC driver doesn't support the LongBinary data model."},
    {1011, "Attempt to load required component ODBC32.DLL failed."},
    {1012, "ODBC driver does not support dynasets."},
    {1013, "ODBC static cursors required for snapshot support."},
    {1014, "ODBC driver incompatible with these database classes (API_CONFORMANCE >= SQL_OAC_LEVEL1 required)."},
    {1015, "ODBC driver incompatible with these database classes (SQL_CONFORMANCE >= SQL_OSC_MINIMUM required)."},
    {1016, "Attempt to scroll past end or before beginning of data."},
    {1017, "Dynasets not supported by ODBC driver."},
    {1018, "ODBC Level 2 compliant driver required."},
    {1019, "Positioned updates not supported by ODBC driver."},
    {1020, "Requested lock mode is not supported."},
    {1021, "Data truncated."},
    {1022, "Error retrieving record."},
    {1023, "A required ODBC entry point was not found.  Make sure ODBC is installed correctly."},
    {1024, "Update or Delete failed."},
    {1025, "Dynamic cursors not supported by ODBC driver."},
    {1026, "Invalid field name or field index."},
    {1027, "Bookmarks not supported for ODBC driver."},
    {1028, "Bookmarks not enabled on recordset."},
    {1029, "<Deleted>"},
};

INSTANTIATE_TEST_SUITE_P(Odbc, OdbcMessages, testing::ValuesIn(kMessages),
                         [](const testing::TestParamInfo<MessageCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // name is built from the code and not from the message.
                             return "Code" + std::to_string(info.param.code);
                         });

TEST(OdbcMessages, ExceptionMadeByNameHasNoCodeAndNoMessage) {
    // Making an object by its class name works only once the class is registered.
    registerOdbcClassesOnce();
    SmartObject<Object> made = globalRuntime()->createObject("OdbcException");
    ASSERT_FALSE(made.isNull());
    // A borrowed pointer: the smart pointer above owns the exception, so no Throwable::Delete
    // follows.
    OdbcException* e = static_cast<OdbcException*>(made.get());
    EXPECT_EQ(e->getRetCode(), 0);
    EXPECT_TRUE(e->getMessage().isEmpty());
}

struct QuoteCase {
    const char* title;
    const char* sql;
    const char* quoted;
};

class QuoteBrackets : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteBrackets, RewritesBracketsWithTheQuoteCharacter) {
    odbcTestSources();
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    ASSERT_TRUE(db->open(kSqliteDsn, false, false, false, "ODBC;"));
    // The expected texts are written with this character, so a driver with another one stops the
    // test here instead of failing on each text.
    ASSERT_EQ(db->getQuoteChar(), '"');
    EXPECT_EQ(text(db->quoteBrackets(GetParam().sql)), GetParam().quoted);
}

// A single bracket of either kind becomes the quote character, and a doubled one becomes one plain
// bracket: [[x]] gives [x]. A bracket as the last character has nothing after it to pair with, so
// it counts as single.
const QuoteCase kQuoteCases[] = {
    {"bracketed name", "Select * From [My Table]", "Select * From \"My Table\""},
    {"doubled brackets stay single", "Select [[x]] From [t]", "Select [x] From \"t\""},
    {"bracket at the end", "abc[", "abc\""},
    {"closing bracket at the end", "[abc]", "\"abc\""},
    {"no brackets", "Select 1", "Select 1"},
};

INSTANTIATE_TEST_SUITE_P(Odbc, QuoteBrackets, testing::ValuesIn(kQuoteCases), NameByMember<&QuoteCase::title>());

}  // namespace

}  // namespace OdbcConnectionTestLocal
