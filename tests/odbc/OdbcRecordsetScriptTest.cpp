// Record sets on the SQLite driver where the driver is made to answer what
// it never answers by itself: a refused concurrency, truncated data, an
// error in a row, refused bookmarks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "OdbcTestSupport.h"
#include "ScriptedOdbcApi.h"
#include "TraceCapture.h"

namespace OdbcRecordsetScriptTestLocal {

namespace {

// Opens a database on the SQLite source and refills a two-row people table before each test, then
// lets the test replace single ODBC calls with lambdas. Most scripts forward to api.m_real and
// alter one answer, while answerDiagnostics supplies the state the record set reads next. The
// tests then open or move a record set and check the thrown code, message, trace or field text. A
// script must be set before the call it is to catch, so tests that change answers given while
// connecting open a database of their own.
class OdbcScripted : public testing::Test {
protected:
    void SetUp() override {
        registerOdbcClassesOnce();
        odbcTestSources();
        m_db = makeObject<OdbcDatabase>();
        // A fatal failure here ends SetUp and keeps the test body from running, so no test works
        // on a database that did not open.
        ASSERT_TRUE(m_db->open(kSqliteDsn, false, false, false, "ODBC;"));
        // Dropping first lets the CREATE succeed when an earlier test left the table behind. Tests
        // rely on Ann being first and Bob last.
        m_db->executeSQL("DROP TABLE IF EXISTS people");
        m_db->executeSQL("CREATE TABLE people (id INTEGER, name VARCHAR(8))");
        m_db->executeSQL("INSERT INTO people VALUES (1, 'Ann')");
        m_db->executeSQL("INSERT INTO people VALUES (2, 'Bob')");
    }

    SmartObject<OdbcDatabase> m_db;
};

TEST_F(OdbcScripted, RefusedConcurrencyIsRetriedWeaker) {
    ASSERT_TRUE(m_db->isUpdatable());
    ScriptedOdbcApi api;
    int prepares = 0;
    // Matches no concurrency constant, so the final check fails if nothing was set between the two
    // prepares.
    SQLULEN concurrencySet = 12345;
    api.prepareScript = [&](SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) -> SQLRETURN {
        // Just the first prepare is refused; the retry reaches the driver, so the record set can
        // really be read afterwards.
        if (++prepares == 1) return SQL_ERROR;
        return api.m_real.prepare(stmt, text, length);
    };
    api.getStmtAttrScript = [&](SQLHSTMT stmt, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER max, SQLINTEGER* length) {
        // Whatever the driver would say, the concurrency in force reads as SQL_CONCUR_VALUES,
        // which leaves weaker values to step down to.
        if (attr != SQL_ATTR_CONCURRENCY) return api.m_real.getStmtAttr(stmt, attr, value, max, length);
        *static_cast<SQLULEN*>(value) = SQL_CONCUR_VALUES;
        return SQLRETURN(SQL_SUCCESS);
    };
    api.setStmtAttrScript = [&](SQLHSTMT stmt, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length) {
        // prepares is 1 only between the refused prepare and the retry, so settings made before
        // the first attempt are not recorded. Integer attributes travel inside the pointer
        // argument itself, hence the cast rather than a dereference.
        if (attr == SQL_ATTR_CONCURRENCY && prepares == 1) concurrencySet = reinterpret_cast<SQLULEN>(value);
        return api.m_real.setStmtAttr(stmt, attr, value, length);
    };
    api.answerDiagnostics({{"S1C00", 0, "[drv]Driver not capable"}});
    SmartObject<OdbcRecordset> rs;
    rs.attach(m_db->openTable("people", OdbcRecordset::kStatic, 0));
    EXPECT_EQ(prepares, 2);
    EXPECT_TRUE(concurrencySet == SQL_CONCUR_READ_ONLY || concurrencySet == SQL_CONCUR_LOCK) << concurrencySet;
    rs->move(1, SQL_FETCH_FIRST);
    EXPECT_EQ(odbcText(rs->getFieldText("name")), "Ann");
}

TEST_F(OdbcScripted, OtherPrepareFailureIsTracedAndThrown) {
    ScriptedOdbcApi api;
    api.prepareScript = [](SQLHSTMT, SQLCHAR*, SQLINTEGER) -> SQLRETURN { return SQL_ERROR; };
    api.answerDiagnostics({{"42000", 1, "[drv]syntax error"}});
    TraceCapture trace;
    std::string message;
    // Release runs only if openTable unexpectedly returns, and then gives up the reference the
    // caller received.
    EXPECT_EQ(odbcCodeThrown([&] { m_db->openTable("people", OdbcRecordset::kStatic, 0)->Release(); }, &message),
              SQL_ERROR);
    // The bracketed prefix is cut from the text and moved to Origin: "[drv]syntax error" leaves
    // "syntax error" in front.
    EXPECT_EQ(message, "syntax error\nState:42000,Native:1,Origin:[drv]");
    EXPECT_NE(trace.lines().find("Error: ODBC failure on SQLPrepare or SQLExecDirect\n"), std::string::npos);
    // A record set whose opening failed must not stay counted by its database.
    EXPECT_EQ(m_db->recordsetCount(), 0u);
}

// A fetch that reports information: `state` as its diagnostic, and the
// name column's length indicator set to `nameLength` (-2: left alone).
struct InfoFetch {
    ScriptedOdbcApi api;
    // Must be set before the first fetch when a length is given, because the script dereferences
    // it. It is not owned here.
    OdbcRecordset* rs = nullptr;
    InfoFetch(const char* state, SQLLEN nameLength) {
        // The lambda keeps this, so the object has to stay at the address where it was built.
        api.fetchScrollScript = [this, nameLength](SQLHSTMT stmt, SQLSMALLINT type, SQLLEN rows) -> SQLRETURN {
            SQLRETURN result = api.m_real.fetchScroll(stmt, type, rows);
            // Errors and the end of the data pass through unchanged; only a successful fetch is
            // turned into one with information.
            if (result != SQL_SUCCESS) return result;
            // Written after the real fetch, which fills the indicators itself. Columns count from
            // 1, so 2 is name.
            if (nameLength != -2) *rs->getRecord()->getLength(2) = nameLength;
            return SQL_SUCCESS_WITH_INFO;
        };
        api.answerDiagnostics({{state, 0, "[drv]information"}});
    }
};

// SQLite offers positioned SetPos operations, under which truncation is
// let through; these connections are made without them.
struct WithoutSetPos {
    // Declared first and therefore destroyed last: the record set and database close while the
    // scripts still exist.
    ScriptedOdbcApi api;
    SmartObject<OdbcDatabase> db;
    SmartObject<OdbcRecordset> rs;
    WithoutSetPos() {
        api.getInfoScript = [this](SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max,
                                   SQLSMALLINT* length) {
            if (type != SQL_POS_OPERATIONS) return api.m_real.getInfo(dbc, type, value, max, length);
            *static_cast<SQLUINTEGER*>(value) = 0;
            return SQLRETURN(SQL_SUCCESS);
        };
        db = makeObject<OdbcDatabase>();
        EXPECT_TRUE(db->open(kSqliteDsn, false, false, false, "ODBC;"));
        // Confirms that the zero answered above reached the options; otherwise the truncation
        // tests would exercise the wrong branch.
        EXPECT_EQ(db->getUpdateOptions() & OdbcDatabase::kSetPosOperations, 0u);
        rs.attach(db->openTable("people", OdbcRecordset::kStatic, 0));
    }
};

TEST_F(OdbcScripted, TruncatedValueIsAnErrorWithoutSetPos) {
    WithoutSetPos source;
    // A length of 100 cannot fit a VARCHAR(8) buffer, so the reported truncation is borne out by
    // the indicator.
    InfoFetch fetch("01004", 100);
    fetch.rs = source.rs;
    TraceCapture trace;
    EXPECT_EQ(odbcCodeThrown([&] { source.rs->move(1, SQL_FETCH_FIRST); }), 1021);
    EXPECT_NE(trace.lines().find("Error: field data truncated during data fetch.\n"), std::string::npos);
}

TEST_F(OdbcScripted, TruncationReportedForValuesThatFitIsIgnored) {
    WithoutSetPos source;
    // With -2 the indicator keeps the driver's own length, 3 for Ann, so state 01004 alone must
    // not raise 1021.
    InfoFetch fetch("01004", -2);
    fetch.rs = source.rs;
    EXPECT_EQ(odbcCodeThrown([&] { source.rs->move(1, SQL_FETCH_FIRST); }), 0);
    EXPECT_EQ(odbcText(source.rs->getFieldText("name")), "Ann");
}

TEST_F(OdbcScripted, TruncationIsLetThroughWithSetPos) {
    ASSERT_NE(m_db->getUpdateOptions() & OdbcDatabase::kSetPosOperations, 0u);
    SmartObject<OdbcRecordset> rs;
    rs.attach(m_db->openTable("people", OdbcRecordset::kStatic, 0));
    // The same state and length that give error 1021 without SetPos; only the update options
    // differ.
    InfoFetch fetch("01004", 100);
    fetch.rs = rs;
    EXPECT_EQ(odbcCodeThrown([&] { rs->move(1, SQL_FETCH_FIRST); }), 0);
    // The buffer holds 8 characters and its zero: no more is read.
    EXPECT_EQ(odbcText(rs->getFieldText("name")), "Ann");
}

TEST_F(OdbcScripted, ErrorInRowIsAnError) {
    SmartObject<OdbcRecordset> rs;
    rs.attach(m_db->openTable("people", OdbcRecordset::kStatic, 0));
    InfoFetch fetch("01S01", -2);
    fetch.rs = rs;
    std::string message;
    EXPECT_EQ(odbcCodeThrown([&] { rs->move(1, SQL_FETCH_FIRST); }, &message), 1022);
    EXPECT_EQ(message, "Error retrieving record.");
}

TEST_F(OdbcScripted, OtherInformationIsIgnored) {
    SmartObject<OdbcRecordset> rs;
    rs.attach(m_db->openTable("people", OdbcRecordset::kStatic, 0));
    InfoFetch fetch("01000", 3);
    fetch.rs = rs;
    EXPECT_EQ(odbcCodeThrown([&] { rs->move(1, SQL_FETCH_FIRST); }), 0);
}

TEST_F(OdbcScripted, RefusedBookmarksAreLeftOff) {
    ScriptedOdbcApi api;
    api.getInfoScript = [&](SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max, SQLSMALLINT* length) {
        // Claiming bookmarks that survive scrolling makes the library try to switch them on, which
        // the next script refuses.
        if (type != SQL_BOOKMARK_PERSISTENCE) return api.m_real.getInfo(dbc, type, value, max, length);
        *static_cast<SQLUINTEGER*>(value) = SQL_BP_SCROLL;
        return SQLRETURN(SQL_SUCCESS);
    };
    int refused = 0;
    api.setStmtOptionScript = [&](SQLHSTMT, SQLUSMALLINT option, SQLULEN) -> SQLRETURN {
        if (option == SQL_USE_BOOKMARKS) ++refused;
        return SQL_ERROR;
    };
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    ASSERT_TRUE(db->open(kSqliteDsn, false, false, false, "ODBC;"));
    SmartObject<OdbcNativeTypes> types;
    types.attach(db->getNativeTypes());
    EXPECT_NE(types->get(SQL_INTEGER), nullptr);
    SmartObject<OdbcRecordset> rs;
    rs.attach(db->openTable("people", OdbcRecordset::kStatic, 0));
    EXPECT_EQ(rs->getOptions() & OdbcRecordset::kUseBookmarks, 0u);
    // Both attempts made since the open were refused, yet the type list and the table could still
    // be read.
    EXPECT_EQ(refused, 2);
    rs->move(1, SQL_FETCH_LAST);
    EXPECT_EQ(odbcText(rs->getFieldText("name")), "Bob");
}

TEST_F(OdbcScripted, SingleStepsMoveRelativeOneRowAtATime) {
    ScriptedOdbcApi api;
    std::string fetches;
    api.fetchScrollScript = [&](SQLHSTMT stmt, SQLSMALLINT type, SQLLEN rows) {
        fetches += std::to_string(type) + ":" + std::to_string(rows) + " ";
        return api.m_real.fetchScroll(stmt, type, rows);
    };
    SmartObject<OdbcRecordset> rs;
    rs.attach(m_db->openTable("people", OdbcRecordset::kStatic, OdbcRecordset::kSingleSteps));
    rs->move(1, SQL_FETCH_FIRST);
    rs->move(5, SQL_FETCH_RELATIVE);
    // SQL_FETCH_FIRST is 2 and SQL_FETCH_NEXT is 1. The relative move by 5 becomes single steps:
    // the first reaches Bob, the second finds no row, and the remaining three are not tried.
    EXPECT_EQ(fetches, "2:1 1:1 1:1 ");
    EXPECT_TRUE(rs->isEOF());
}

// Fetches are timed only while the trace goes somewhere; a slow one is
// still reported then, on both the forward and the scrolling way.
TEST_F(OdbcScripted, SlowFetchIsTracedWhileTracing) {
    ScriptedOdbcApi api;
    auto slowly = [](SQLRETURN result) {
        ::usleep(3000);
        // The real fetch runs while the argument is evaluated, so the sleep follows it but still
        // falls inside the timed call.
        return result;
    };
    api.fetchScript = [&](SQLHSTMT stmt) { return slowly(api.m_real.fetch(stmt)); };
    api.fetchScrollScript = [&](SQLHSTMT stmt, SQLSMALLINT type, SQLLEN rows) {
        return slowly(api.m_real.fetchScroll(stmt, type, rows));
    };
    for (int openType : {OdbcRecordset::kForwardOnly, OdbcRecordset::kStatic}) {
        // A new capture for each pass keeps the second from finding the line traced by the first.
        TraceCapture trace;
        SmartObject<OdbcRecordset> rs;
        rs.attach(m_db->openTable("people", openType, 0));
        rs->move(1, SQL_FETCH_NEXT);
        EXPECT_EQ(odbcText(rs->getFieldText(2)), "Ann");
        const std::string lines = trace.lines();
        // The trace names SQLFetchScroll for the forward-only pass too. Searching for the unit
        // from this position on ties it to the time just found.
        const size_t took = lines.find(" SQLFetchScroll took ");
        ASSERT_NE(took, std::string::npos) << openType << ": " << lines;
        EXPECT_NE(lines.find(" msec\n", took), std::string::npos) << lines;
    }
}

}  // namespace

}  // namespace OdbcRecordsetScriptTestLocal
