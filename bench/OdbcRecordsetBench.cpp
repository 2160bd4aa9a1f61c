// A forward read of 1,000,000 SQLite rows through the record set (every
// row moved to, every value read as text) against a plain ODBC loop over
// the same table (SQLExecDirect, SQLFetch, SQLGetData of every column as
// text), in the same run. Each read runs in a child process of its own, so
// that its peak memory is its own: the program prints both times, the
// ratio (plain loop over record set: 1.00 is as fast, below it slower) and
// the growth of each child's resident memory during its read. A second
// round repeats both as whole processes' wall time, start-up included.
//
//     OdbcRecordsetBench [rows]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "odbc/OdbcCatalog.h"
#include "odbc/OdbcDatabase.h"
#include "odbc/OdbcRecordset.h"
#include "odbc/OdbcTypes.h"

namespace {

constexpr const char* kDsn = "BenchSQLite";
constexpr int kColumns = 3;

std::string s_folder;

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A private driver list naming the SQLite driver and one data source.
void makeDataSource() {
    char templ[] = "/tmp/mirovex-odbc-bench-XXXXXX";
    s_folder = ::mkdtemp(templ);
    writeFile(s_folder + "/odbcinst.ini", "");
    writeFile(s_folder + "/odbc.ini", std::string("[") + kDsn +
                                          "]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\nStepAPI=1\nDatabase=" +
                                          s_folder + "/rows.db\n");
    ::setenv("ODBCSYSINI", s_folder.c_str(), 1);
    ::setenv("ODBCINI", (s_folder + "/odbc.ini").c_str(), 1);
}

void registerOnce() {
    registerOdbcDatabaseClasses();
    registerOdbcTypeClasses();
    registerOdbcRecordsetClasses();
    registerOdbcCatalogClasses();
}

SmartObject<OdbcDatabase> openDatabase() {
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    if (!db->open(kDsn, false, false, false, "ODBC;")) {
        std::fprintf(stderr, "cannot open the data source\n");
        std::exit(1);
    }
    return db;
}

void fillTable(int rows) {
    SmartObject<OdbcDatabase> db = openDatabase();
    db->executeSQL("DROP TABLE IF EXISTS rows");
    db->executeSQL("CREATE TABLE rows (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE)");
    db->executeSQL(String(("INSERT INTO rows WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                           std::to_string(rows) + ") SELECT x, 'name-' || x, x * 0.5 FROM c")
                              .c_str()));
}

// Resident memory now, in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The record set: every row, every value as text; the count of bytes read.
long long readRecordset() {
    SmartObject<OdbcDatabase> db = openDatabase();
    SmartObject<OdbcRecordset> rs;
    rs.attach(db->openTable("rows", OdbcRecordset::kForwardOnly, OdbcRecordset::kReadOnly));
    long long bytes = 0;
    for (;;) {
        rs->move(1, SQL_FETCH_NEXT);
        if (rs->isEOF()) break;
        for (int column = 1; column <= kColumns; ++column) bytes += rs->getFieldText(column).length();
    }
    return bytes;
}

// The plain loop a program would write against the driver manager.
long long readPlain() {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string connect = std::string("DSN=") + kDsn + ";";
    SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, nullptr, 0, nullptr,
                     SQL_DRIVER_NOPROMPT);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT * FROM rows")), SQL_NTS);
    long long bytes = 0;
    char value[64];
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        for (SQLUSMALLINT column = 1; column <= kColumns; ++column) {
            SQLLEN length = 0;
            if (SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length)) && length > 0)
                bytes += length;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return bytes;
}

struct Run {
    double millis = 0;
    long growthKiB = 0;
    long long bytes = 0;
};

// Runs read in a child: its time and how far its resident memory grew.
template <class Read>
Run inChild(Read read) {
    int pipe[2];
    if (::pipe(pipe) != 0) std::exit(1);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        long before = residentKiB();
        auto start = bench::Clock::now();
        Run run;
        run.bytes = read();
        run.millis = bench::millisSince(start);
        run.growthKiB = peakKiB() - before;
        ssize_t written = ::write(pipe[1], &run, sizeof run);
        ::_exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    ::close(pipe[1]);
    Run run;
    if (::read(pipe[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) std::fprintf(stderr, "child failed\n");
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (argc > 2) {
        // A whole-process run over the data source of the folder given:
        // "plain" or "recordset".
        s_folder = argv[2];
        ::setenv("ODBCSYSINI", s_folder.c_str(), 1);
        ::setenv("ODBCINI", (s_folder + "/odbc.ini").c_str(), 1);
        registerOnce();
        long long bytes = std::strcmp(argv[3], "plain") == 0 ? readPlain() : readRecordset();
        return bytes > 0 ? 0 : 1;
    }
    makeDataSource();
    registerOnce();
    fillTable(rows);
    std::vector<double> ours, plain;
    long oursGrowth = 0, plainGrowth = 0;
    long long oursBytes = 0, plainBytes = 0;
    for (int round = 0; round < 3; ++round) {
        Run p = inChild(readPlain);
        Run o = inChild(readRecordset);
        plain.push_back(p.millis);
        ours.push_back(o.millis);
        plainGrowth = std::max(plainGrowth, p.growthKiB);
        oursGrowth = std::max(oursGrowth, o.growthKiB);
        plainBytes = p.bytes;
        oursBytes = o.bytes;
    }
    double o = bench::median(ours), p = bench::median(plain);
    std::printf("rows %d, value bytes read: record set %lld, plain loop %lld\n", rows, oursBytes, plainBytes);
    std::printf("record set  %9.1f ms   memory growth %7ld KiB\n", o, oursGrowth);
    std::printf("plain ODBC  %9.1f ms   memory growth %7ld KiB\n", p, plainGrowth);
    std::printf("ratio (plain / record set): %.2f  (cost over the plain loop: %.2fx)\n", p / o, o / p);

    // Whole processes: start-up, connection and the read.
    std::vector<double> oursWhole, plainWhole;
    std::string self = argv[0];
    for (int round = 0; round < 3; ++round) {
        auto start = bench::Clock::now();
        bench::runPeer({self, std::to_string(rows), s_folder, "plain"});
        plainWhole.push_back(bench::millisSince(start));
        start = bench::Clock::now();
        bench::runPeer({self, std::to_string(rows), s_folder, "recordset"});
        oursWhole.push_back(bench::millisSince(start));
    }
    double ow = bench::median(oursWhole), pw = bench::median(plainWhole);
    std::printf("whole process: record set %.1f ms, plain ODBC %.1f ms, ratio %.2f\n", ow, pw, pw / ow);
    return bench::runPeer({"rm", "-rf", s_folder});
}
