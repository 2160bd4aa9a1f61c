// The data sources of the database layer's tests, made once per test
// program: a private ODBCINI naming the SQLite and PostgreSQL drivers by
// path, a SQLite database file, and a PostgreSQL 15 server that the tests
// start in a temporary folder, listening on 127.0.0.1 only, on a free port.
// The server refuses to run as root, so under root it runs as "nobody".
#pragma once

#include <string>

struct OdbcTestSources {
    std::string folder;  // holds odbc.ini, the SQLite file and the server
    int postgresPort = 0;
    std::string postgresFailure;  // why the server did not start
};

constexpr const char* kSqliteDsn = "SQLiteTest";
constexpr const char* kPostgresDsn = "PostgresTest";
constexpr const char* kPostgresUser = "mirovex";
// Holds every character that connection texts treat specially.
constexpr const char* kPostgresPassword = "Pw;{s3cr=t}x";

// The folder and ODBCINI, made on first use; the SQLite data source exists.
OdbcTestSources& odbcTestSources();
// Starts the PostgreSQL server on first use; false (with the reason in
// postgresFailure) when it could not start.
bool startPostgres();
