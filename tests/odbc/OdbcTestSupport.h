// What the database layer's tests share: class registration, the two real
// drivers as cases of one parameterised suite, and a catcher of the
// layer's exceptions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "OdbcTestSources.h"
#include "odbc/OdbcCatalog.h"
#include "odbc/OdbcDatabase.h"
#include "odbc/OdbcRecordset.h"
#include "odbc/OdbcTypes.h"

inline void registerOdbcClassesOnce() {
    static bool s_registered = [] {
        registerOdbcDatabaseClasses();
        registerOdbcTypeClasses();
        registerOdbcRecordsetClasses();
        registerOdbcCatalogClasses();
        return true;
    }();
    (void)s_registered;
}

inline std::string odbcText(const String& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// The layer error code that f threw (0: none); the exception is disposed of.
inline int odbcCodeThrown(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (OdbcException* e) {
        int code = e->getRetCode();
        if (message) *message = odbcText(e->getMessage());
        Throwable::Delete(e);
        return code == 0 ? -1 : code;
    }
    return 0;
}

// Drops the named tables when made and again when it ends, so that no pass
// of a repeated run meets a table an earlier one made.
class DroppedTables {
public:
    DroppedTables(OdbcDatabase* db, std::initializer_list<const char*> names) : m_db(db), m_names(names) { drop(); }
    ~DroppedTables() { drop(); }
    DroppedTables(const DroppedTables&) = delete;
    DroppedTables& operator=(const DroppedTables&) = delete;

private:
    void drop() {
        for (const char* name : m_names)
            odbcCodeThrown([&] { m_db->executeSQL((std::string("DROP TABLE IF EXISTS ") + name).c_str()); });
    }
    OdbcDatabase* m_db;
    std::vector<const char*> m_names;
};

// One real driver, with the column types and literals its SQL needs.
struct OdbcDriverCase {
    const char* name;
    const char* dsn;
    bool postgres;
    const char* bitType;  // a column type the driver reports as SQL_BIT
};

inline const OdbcDriverCase kOdbcDrivers[] = {
    {"SQLite", kSqliteDsn, false, "BIT"},
    {"PostgreSQL", kPostgresDsn, true, "BOOLEAN"},
};

// A connection to the case's data source, as the program's user.
class OdbcDriverTest : public testing::TestWithParam<OdbcDriverCase> {
protected:
    void SetUp() override {
        registerOdbcClassesOnce();
        odbcTestSources();
        if (GetParam().postgres) { ASSERT_TRUE(startPostgres()) << odbcTestSources().postgresFailure; }
        m_db = makeObject<OdbcDatabase>();
        if (GetParam().postgres) {
            m_db->setUser(kPostgresUser);
            m_db->setPassword(kPostgresPassword);
        }
        ASSERT_TRUE(m_db->open(GetParam().dsn, false, false, false, "ODBC;"));
    }
    void TearDown() override { m_db = nullptr; }

    // Runs SQL, failing the test with the driver's message when refused.
    void run(const std::string& sql) {
        std::string message;
        int code = odbcCodeThrown([&] { m_db->executeSQL(sql.c_str()); }, &message);
        ASSERT_EQ(code, 0) << sql << ": " << message;
    }

    SmartObject<OdbcDatabase> m_db;
};
