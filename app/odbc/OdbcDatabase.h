// The base of the database layer: the process's one ODBC environment, a
// connection to a data source (OdbcDatabase), the layer's error object
// (OdbcException) and the named data source that opens a connection.
//
// Secrets: the connection text handed to the driver holds the password. It
// lives only on the stack of openEx; the database keeps, and anybody can
// read, the text without its PWD part. Neither trace lines nor exception
// texts ever carry it; a driver message that quotes the password has it
// masked.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "OdbcApi.h"
#include "lang/String.h"
#include "lang/Throwable.h"

class OdbcRecordset;
class OdbcNativeTypes;
class OdbcTableDefReader;
class ObjectFields;

// The process environment: a connection count and the environment handle.
class OdbcEnvironment {
public:
    // Makes sure the environment exists, then answers a new connection.
    SQLHDBC allocateConnection();
    SQLRETURN freeConnection(SQLHDBC dbc);
    // Frees the environment when no connection is left.
    void freeIfUnused();
    SQLHENV handle() const { return m_henv; }
    int32_t connectionCount() const { return m_nConnections; }

    // Allocates the environment handle when there is none.
    void allocateHandle();

private:
    int32_t m_nConnections = 0;
    SQLHENV m_henv = nullptr;
};

// The environment of the process, its handle allocated on first use.
OdbcEnvironment& globalOdbcEnvironment();

class OdbcBase : public ObjectRefCount {
    LARK_DECLARE_CLASS(OdbcBase)
};

class OdbcDatabase;

class OdbcException : public Exception {
    LARK_DECLARE_CLASS(OdbcException)
public:
    OdbcException() : m_nRetCode(0) {}
    // A layer error: its fixed message, no state.
    explicit OdbcException(int16_t code);
    // A failed ODBC call: the diagnostic records of the statement, else of
    // the database's connection, else of the environment.
    OdbcException(SQLRETURN result, OdbcDatabase* database, SQLHSTMT stmt);

    String getMessage() const override;
    bool hasState(const String& text) const { return m_strState.indexOf(text) >= 0; }
    void clearState() { m_strState = String(); }
    int16_t getRetCode() const { return m_nRetCode; }
    const String& getState() const { return m_strState; }

    // Adds one diagnostic record: its state line goes to the state text
    // with the bracketed origin parts of the message, the rest of the
    // message to the message.
    void addRecord(const String& state, int32_t native, const String& message);

    int16_t m_nRetCode;
    String m_strState;

private:
    void readRecords(SQLSMALLINT handleType, SQLHANDLE handle);
};

// The fixed message of a layer error code (1001 to 1029).
String odbcErrorMessage(int16_t code);

// One connection to a data source.
class OdbcDatabase : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcDatabase)
public:
    // Bits of openEx's options.
    static constexpr uint32_t kExclusive = 1;
    static constexpr uint32_t kReadOnly = 2;
    static constexpr uint32_t kUseCursorLib = 4;
    static constexpr uint32_t kNoOdbcDialog = 8;
    static constexpr uint32_t kForceOdbcDialog = 16;
    // Bits of the update options.
    static constexpr uint32_t kSetPosOperations = 1;
    static constexpr uint32_t kPositionedStatements = 2;
    static constexpr uint32_t kGetDataBound = 4;

    OdbcDatabase();
    ~OdbcDatabase() override;

    virtual bool open(const String& dsn, bool exclusive, bool readOnly, bool useCursorLib, const String& connect);
    virtual bool openEx(const String& connect, uint32_t options);
    virtual void close();
    virtual bool check(SQLRETURN result) const;

    void executeSQL(const String& sql);
    SQLHSTMT allocateStatement();
    String quoteBrackets(const String& sql) const { return rewriteBrackets(sql, m_chIDQuote); }
    static String rewriteBrackets(const String& sql, char quote);
    // The name as one identifier between the driver's quote characters;
    // false for a name that cannot be quoted: empty, holding a NUL or the
    // quote character, or, with a driver that quotes nothing, not a plain
    // identifier of letters, digits and '_'.
    bool quotedIdentifier(const String& name, String& out) const { return quoteIdentifier(name, m_chIDQuote, out); }
    static bool quoteIdentifier(const String& name, char quote, String& out);
    // The same in the bracket form of statement texts, which quoteBrackets
    // turns into the quoted name ("[a]]b]" for a]b).
    bool bracketedIdentifier(const String& name, String& out) const {
        return bracketIdentifier(name, m_chIDQuote, out);
    }
    static bool bracketIdentifier(const String& name, char quote, String& out);

    bool isExtendedFetchSupported();
    void checkDriverLevel();
    uint32_t getScrollOptions();
    uint32_t getScrollConcurrency();
    uint32_t getLockTypes();

    void addRecordset(OdbcRecordset* recordset);
    void removeRecordset(OdbcRecordset* recordset);
    // close with any exception swallowed, then the environment freed when
    // this was its last connection.
    void free();

    // Catalog record sets, each new and owned by the caller.
    OdbcRecordset* openTable(const String& table, int openType, uint32_t options);
    OdbcRecordset* getTypeInfo();
    OdbcRecordset* getColumns(const String& table);
    OdbcRecordset* getSpecialColumns(const String& table);
    OdbcRecordset* getStatistics(const String& table);
    OdbcRecordset* getForeignKeys(const String& table);
    // A new native type list, asked from the driver on every call.
    OdbcNativeTypes* getNativeTypes();
    // The columns of a table, with a reference for the caller.
    ObjectFields* getTableDefinition(const String& table);

    bool isOpen() const { return m_hdbc != nullptr; }
    SQLHDBC getHandle() const { return m_hdbc; }
    // The connection text without its password.
    const String& getConnect() const { return m_strConnect; }
    char getQuoteChar() const { return m_chIDQuote; }
    bool isUpdatable() const { return m_bUpdatable; }
    uint32_t getUpdateOptions() const { return m_dwUpdateOptions; }
    uint32_t getBookmarkPersistence() const { return m_dwBookmarkPersistence; }
    int32_t getQueryTimeout() const { return m_nQueryTimeout; }
    void setQueryTimeout(int32_t seconds) { m_nQueryTimeout = seconds; }
    void setLoginTimeout(uint32_t seconds) { m_dwLoginTimeout = seconds; }
    void setUser(const String& user) { m_strUser = user; }
    void setPassword(const String& password) { m_strPassword = password; }
    const String& getPassword() const { return m_strPassword; }
    size_t recordsetCount() const { return m_recordsets.size(); }

    // "value" as a connection attribute value: wrapped in braces (a "}"
    // inside doubled) when it holds ';', '{', '}' or '=', or begins with
    // a blank, so that no value can add or change an attribute.
    static String quoteAttribute(const String& value);
    // The connection text with the value of every PWD attribute removed.
    static String withoutPassword(const String& connect);

private:
    void allocateConnect(uint32_t options);
    bool driverConnect(const String& connect, uint32_t options);
    void checkConformance();
    void readConnectInfo();
    void readUpdateOptions();
    void readDataSourceReadOnly();
    void readQuoteChar();
    void askCursorQuestions();
    void drainResults(SQLHSTMT stmt);
    void readKeysAndIndexes(OdbcTableDefReader& reader, const String& table);
    void traceFailure(const char* line) const;
    template <class T>
    SQLRETURN getInfo(SQLUSMALLINT type, T* value);
    OdbcRecordset* openCatalog(const char* name, const std::function<SQLRETURN(SQLHSTMT)>& call);

    SQLHDBC m_hdbc;
    char m_chIDQuote;
    String m_strConnect;
    std::vector<OdbcRecordset*> m_recordsets;  // not owned; newest first
    bool m_bUpdatable;
    uint32_t m_dwUpdateOptions;
    uint32_t m_dwBookmarkPersistence;
    uint32_t m_dwLoginTimeout;
    int32_t m_nQueryTimeout;
    String m_strUser;
    String m_strPassword;
};

// A data source by name, which opens its database on first request.
class OdbcDataSource : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcDataSource)
public:
    OdbcDataSource() : m_pDatabase(nullptr) {}
    explicit OdbcDataSource(const String& name) : m_strName(name), m_pDatabase(nullptr) {}
    ~OdbcDataSource() override;

    String toString() const override { return m_strName; }
    // The open database, opened on first use; null when the open answered
    // false. The data source keeps its reference.
    OdbcDatabase* getDatabase();

    String m_strName;
    OdbcDatabase* m_pDatabase;
};

class OdbcDataSources : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcDataSources)
};

class OdbcDrivers : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcDrivers)
};

class VectorString;

class OdbcDriver : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcDriver)
public:
    OdbcDriver();
    ~OdbcDriver() override;
    String toString() const override { return m_strName; }
    String m_strName;
    VectorString* m_attributes;  // owned
};

// Trace output of the database layer: the program module's trace.
void odbcTrace(const char* text);
void odbcTrace(const String& text);

void registerOdbcDatabaseClasses();
