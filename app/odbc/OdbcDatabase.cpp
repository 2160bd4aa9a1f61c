/*
 * Opens and closes ODBC connections, runs statements whose results are discarded, answers what the
 * driver can do, and turns driver diagnostics into exceptions. open builds a connection string for
 * openEx, which takes a handle from the one shared environment, connects, checks conformance and
 * reads the driver's settings. The environment counts connections and can give its handle back
 * when the count is zero. A database keeps a list of its record sets, because close must deal with
 * them before it disconnects. An OdbcException has to be built while the failing handle still
 * exists, since the records are read from it.
 */
#include "OdbcDatabase.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "OdbcRecordset.h"
#include "resources/ProgramModule.h"
#include "lang/StringBuffer.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(OdbcBase, ObjectRefCount)
LARK_IMPLEMENT_CLASS(OdbcException, Exception)
LARK_IMPLEMENT_CLASS(OdbcDatabase, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcDataSource, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcDataSources, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcDrivers, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcDriver, OdbcBase)

void odbcTrace(const char* text) { globalCodeModule().trace(text); }
void odbcTrace(const String& text) { globalCodeModule().trace(text); }

// ---------------------------------------------------------------------------
// The environment

namespace {

OdbcEnvironment s_environment;
bool s_exitHookSet = false;

void freeEnvironmentAtExit() {
    if (s_environment.handle() && s_environment.connectionCount() == 0) s_environment.freeIfUnused();
}

}  // namespace

OdbcEnvironment& globalOdbcEnvironment() {
    if (!s_exitHookSet) {
        s_exitHookSet = true;
        s_environment.allocateHandle();
        std::atexit(&freeEnvironmentAtExit);
    }
    return s_environment;
}

void OdbcEnvironment::allocateHandle() {
    if (m_henv) return;
    SQLHENV henv = nullptr;
    // The ODBC 2 environment: its states are the older ones (S1C00).
    if (!SQL_SUCCEEDED(globalOdbcApi().allocEnv(&henv)) || !henv) throwOutOfMemory();
    m_henv = henv;
}

// Takes the environment handle again if the last close gave it up. Each success raises the count
// that freeConnection lowers, so the two must be called in pairs.
SQLHDBC OdbcEnvironment::allocateConnection() {
    allocateHandle();
    SQLHDBC hdbc = nullptr;
    SQLRETURN result = globalOdbcApi().allocConnect(m_henv, &hdbc);
    if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA) throw new OdbcException(result, nullptr, nullptr);
    ++m_nConnections;
    return hdbc;
}

SQLRETURN OdbcEnvironment::freeConnection(SQLHDBC dbc) {
    SQLRETURN result = globalOdbcApi().freeConnect(dbc);
    --m_nConnections;
    return result;
}

void OdbcEnvironment::freeIfUnused() {
    if (m_henv && m_nConnections == 0) {
        globalOdbcApi().freeEnv(m_henv);
        m_henv = nullptr;
    }
}

// ---------------------------------------------------------------------------
// OdbcException

String odbcErrorMessage(int16_t code) { return globalCodeModule().loadString(code + 61080); }

// For errors found by this layer and not by the driver: 1014 loads string 62094, and no diagnostic
// records are read.
OdbcException::OdbcException(int16_t code) : Exception(odbcErrorMessage(code)), m_nRetCode(code) {}

namespace {

// The text with every occurrence of secret replaced by "***".
String maskSecret(const String& text, const String& secret) {
    // An empty secret could match at every position without moving from forward, so the loop would
    // not end.
    if (secret.isEmpty()) return text;
    StringBuffer masked;
    int from = 0;
    for (int at = text.indexOf(secret); at >= 0; at = text.indexOf(secret, from)) {
        // The end of substring is inclusive. With "PWD=abc;x" and "abc", at is 4, characters 0 to
        // 3 are kept, from becomes 7 and ";x" follows: "PWD=***;x".
        if (at > from) masked.append(text.substring(from, at - 1));
        masked.append("***");
        from = at + secret.length();
    }
    if (from < text.length()) masked.append(text.substring(from));
    return masked.toString();
}

}  // namespace

// Reads the records of the narrowest handle given: statement, then connection, then the
// environment. The handle must not have been freed or used for another call since the failure, or
// its records are gone.
OdbcException::OdbcException(SQLRETURN result, OdbcDatabase* database, SQLHSTMT stmt) : m_nRetCode(result) {
    if (stmt)
        readRecords(SQL_HANDLE_STMT, stmt);
    else if (database)
        readRecords(SQL_HANDLE_DBC, database->getHandle());
    else
        readRecords(SQL_HANDLE_ENV, globalOdbcEnvironment().handle());
    if (database) {
        m_message = maskSecret(m_message, database->getPassword());
        m_strState = maskSecret(m_strState, database->getPassword());
    }
}

// Records count from 1. ODBC reports the full message length even when it cut the text: for 700
// characters length is 700, the cap makes it 511, and strnlen brings it to the 510 that fit beside
// the terminator.
void OdbcException::readRecords(SQLSMALLINT handleType, SQLHANDLE handle) {
    if (!handle) return;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR message[512] = {0};
        SQLSMALLINT length = 0;
        SQLRETURN result =
            globalOdbcApi().getDiagRec(handleType, handle, record, state, &native, message, 511, &length);
        // Only SQL_NO_DATA ends the list normally; a broken handle ends it too.
        if (!SQL_SUCCEEDED(result)) break;
        state[5] = 0;
        int count = length < 0 ? 0 : (length > 511 ? 511 : length);
        message[511] = 0;
        count = static_cast<int>(strnlen(reinterpret_cast<char*>(message), static_cast<size_t>(count)));
        addRecord(String(reinterpret_cast<char*>(state)), native, String(reinterpret_cast<char*>(message), count));
    }
}

// Splits a message into origin and text: "[A][B] No table" gives the origin "[A][B]" and the text
// "No table". States and texts are gathered apart, one line for each record, so the readable text
// comes first in getMessage.
void OdbcException::addRecord(const String& state, int32_t native, const String& message) {
    StringBuffer line;
    if (!m_strState.isEmpty()) line.append("\n");
    line.append("State:");
    line.append(state);
    line.append(",Native:");
    line.append(native);
    line.append(",Origin:");
    String rest = message;
    // "[vendor][driver] text": the bracketed parts are the origin.
    while (rest.length() > 0 && rest.charAt(0) == '[') {
        int close = rest.indexOf(']');
        if (close < 0) break;
        line.append(rest.substring(0, close));
        int next = close + 1;
        if (next < rest.length() && rest.charAt(next) == ' ') ++next;
        rest = rest.substring(next);
    }
    m_strState += line.toString();
    if (m_message.isEmpty())
        m_message = rest;
    else
        m_message += "\n" + rest;
}

String OdbcException::getMessage() const {
    if (m_strState.isEmpty()) return m_message;
    return m_message + "\n" + m_strState;
}

// ---------------------------------------------------------------------------
// OdbcDatabase: opening and closing

OdbcDatabase::OdbcDatabase()
    : m_hdbc(nullptr), m_chIDQuote(' '), m_bUpdatable(true), m_dwUpdateOptions(0), m_dwBookmarkPersistence(0),
      m_dwLoginTimeout(15), m_nQueryTimeout(15), m_strUser("Admin") {}

OdbcDatabase::~OdbcDatabase() { free(); }

// Wraps a value that would break the KEY=value; form in braces and doubles closing braces: a}b
// becomes {a}}b}. withoutPassword reads the same form back.
String OdbcDatabase::quoteAttribute(const String& value) {
    bool plain = value.indexOfFirstOf(";{}=") < 0 && !(value.length() > 0 && value.charAt(0) == ' ');
    if (plain) return value;
    StringBuffer quoted;
    quoted.append('{');
    for (int i = 0; i < value.length(); ++i) {
        quoted.append(value.charAt(i));
        if (value.charAt(i) == '}') quoted.append('}');
    }
    quoted.append('}');
    return quoted.toString();
}

// Copies the attributes but leaves the value out of PWD and PASSWORD: "DSN=x;PWD={a;b};UID=u"
// becomes "DSN=x;PWD=;UID=u". The key is compared trimmed and without regard to case.
String OdbcDatabase::withoutPassword(const String& connect) {
    // Attributes are "KEY=value" or "KEY={value with ;}}}" joined by ';'.
    StringBuffer kept;
    int i = 0;
    const int n = connect.length();
    while (i < n) {
        int keyEnd = i;
        while (keyEnd < n && connect.charAt(keyEnd) != '=' && connect.charAt(keyEnd) != ';') ++keyEnd;
        int end = keyEnd;
        if (end < n && connect.charAt(end) == '=') {
            ++end;
            // Inside braces a semicolon does not end the value; otherwise the rest of a password
            // after it would be copied as an attribute of its own.
            if (end < n && connect.charAt(end) == '{') {
                ++end;
                while (end < n) {
                    if (connect.charAt(end) == '}') {
                        if (end + 1 < n && connect.charAt(end + 1) == '}') {
                            end += 2;
                            continue;
                        }
                        ++end;
                        break;
                    }
                    ++end;
                }
            }
            while (end < n && connect.charAt(end) != ';') ++end;
        }
        String key = connect.substring(i, keyEnd - 1).trim();
        bool hasValue = keyEnd < n && connect.charAt(keyEnd) == '=';
        if (hasValue && (key.equalsIgnoreCase("PWD") || key.equalsIgnoreCase("PASSWORD"))) {
            kept.append(key);
            kept.append("=");
        } else if (end > i) {
            kept.append(connect.substring(i, end - 1));
        }
        if (end < n) kept.append(';');
        i = end + 1;
    }
    return kept.toString();
}

// With dsn "Sales", no password and the default user this gives "DSN=Sales;UID=Admin;PWD=;". An
// empty dsn leaves connect to name the source itself. A given connect text comes first, its
// "ODBC;" prefix removed.
bool OdbcDatabase::open(const String& dsn, bool exclusive, bool readOnly, bool useCursorLib, const String& connect) {
    String text = connect.startsWith("ODBC;") ? connect.substring(5) : connect;
    if (!dsn.isEmpty()) {
        if (!text.isEmpty()) text += ";";
        text += "DSN=" + quoteAttribute(dsn) + ";UID=" + quoteAttribute(m_strUser) + ";PWD=" +
                quoteAttribute(m_strPassword) + ";";
    }
    uint32_t options = (exclusive ? kExclusive : 0) | (readOnly ? kReadOnly : 0) | (useCursorLib ? kUseCursorLib : 0);
    return openEx(text, options);
}

// Returns false only when the driver reports no data for the connection; other failures throw.
// m_bUpdatable is set first because allocateConnect takes the access mode from it.
bool OdbcDatabase::openEx(const String& connect, uint32_t options) {
    m_bUpdatable = (options & kReadOnly) == 0;
    try {
        m_strConnect = withoutPassword(connect);
        allocateConnect(options);
        if (!driverConnect(connect, options)) return false;
        checkConformance();
        readConnectInfo();
    } catch (OdbcException*) {
        free();
        throw;
    }
    askCursorQuestions();
    return true;
}

// The three driver questions that record sets ask later, asked once now as
// an updatable connection so that a driver that cannot answer fails the open.
void OdbcDatabase::askCursorQuestions() {
    // getScrollConcurrency answers 0 without asking the driver when the connection is not
    // updatable, so the flag is raised for the time of the questions and put back on both ways
    // out.
    bool updatable = m_bUpdatable;
    m_bUpdatable = true;
    try {
        getScrollConcurrency();
        getScrollOptions();
        getLockTypes();
    } catch (...) {
        m_bUpdatable = updatable;
        throw;
    }
    m_bUpdatable = updatable;
}

// The attributes are set between allocating and connecting: the login timeout and the choice of
// cursor library have effect only if set before the connection is made. Integer attributes travel
// in the pointer argument itself.
void OdbcDatabase::allocateConnect(uint32_t options) {
    if (m_hdbc) return;
    m_hdbc = globalOdbcEnvironment().allocateConnection();
    OdbcApi& api = globalOdbcApi();
    api.setConnectAttr(m_hdbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(uintptr_t(m_dwLoginTimeout)), 0);
    if (!m_bUpdatable)
        api.setConnectAttr(m_hdbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(uintptr_t(SQL_MODE_READ_ONLY)), 0);
    uintptr_t cursors = (options & kUseCursorLib) ? SQL_CUR_USE_ODBC : SQL_CUR_USE_IF_NEEDED;
    api.setConnectAttr(m_hdbc, SQL_ATTR_ODBC_CURSORS, reinterpret_cast<SQLPOINTER>(cursors), 0);
}

// There is no connection dialog on this platform: the driver is never asked
// to prompt, so missing connection information is the driver's error. The
// prompt bits of the options are accepted and change nothing.
bool OdbcDatabase::driverConnect(const String& connect, uint32_t) {
    SQLCHAR out[512] = {0};
    SQLSMALLINT outLength = 0;
    SQLRETURN result = globalOdbcApi().driverConnect(
        m_hdbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())), SQL_NTS, out,
        static_cast<SQLSMALLINT>(sizeof out), &outLength, SQL_DRIVER_NOPROMPT);
    // Must be tested ahead of check, which counts SQL_NO_DATA as success.
    if (result == SQL_NO_DATA) {
        free();
        return false;
    }
    if (!check(result)) throw new OdbcException(result, this, nullptr);
    out[sizeof out - 1] = 0;
    // The completed text holds the password: only its masked form is kept.
    m_strConnect = "ODBC;" + withoutPassword(String(reinterpret_cast<char*>(out)));
    std::memset(out, 0, sizeof out);
    return true;
}

// The size of T is passed as the buffer length, so T must be the exact integer type ODBC defines
// for the information type: 16 bits for the conformance levels, 32 for bit masks.
template <class T>
SQLRETURN OdbcDatabase::getInfo(SQLUSMALLINT type, T* value) {
    SQLSMALLINT length = 0;
    return globalOdbcApi().getInfo(m_hdbc, type, value, static_cast<SQLSMALLINT>(sizeof(T)), &length);
}

void OdbcDatabase::checkConformance() {
    SQLUSMALLINT level = 0;
    SQLRETURN result = getInfo(SQL_ODBC_API_CONFORMANCE, &level);
    if (!check(result)) throw new OdbcException(result, this, nullptr);
    if (level < SQL_OAC_LEVEL1) throw new OdbcException(int16_t(1014));
    SQLSMALLINT sqlLevel = 0;
    result = getInfo(SQL_ODBC_SQL_CONFORMANCE, &sqlLevel);
    if (!check(result)) throw new OdbcException(result, this, nullptr);
    if (sqlLevel < SQL_OSC_MINIMUM) throw new OdbcException(int16_t(1015));
}

// The driver can only take updatability away: it is asked only when the caller did not want
// read-only. The access mode is set here as well, because the driver's answer comes after
// allocateConnect.
void OdbcDatabase::readConnectInfo() {
    readUpdateOptions();
    if (m_bUpdatable) readDataSourceReadOnly();
    if (!m_bUpdatable)
        globalOdbcApi().setConnectAttr(m_hdbc, SQL_ATTR_ACCESS_MODE,
                                       reinterpret_cast<SQLPOINTER>(uintptr_t(SQL_MODE_READ_ONLY)), 0);
    readQuoteChar();
}

// An option is set only when the driver supports the whole group, so a driver with positioned
// update but no positioned delete gets no kPositionedStatements. A failed question counts as not
// supported and does not fail the open.
void OdbcDatabase::readUpdateOptions() {
    m_dwUpdateOptions = 0;
    SQLUINTEGER bits = 0;
    if (check(getInfo(SQL_POS_OPERATIONS, &bits)) &&
        (bits & (SQL_POS_UPDATE | SQL_POS_DELETE | SQL_POS_ADD)) == (SQL_POS_UPDATE | SQL_POS_DELETE | SQL_POS_ADD))
        m_dwUpdateOptions |= kSetPosOperations;
    bits = 0;
    if (check(getInfo(SQL_POSITIONED_STATEMENTS, &bits)) &&
        (bits & (SQL_PS_POSITIONED_DELETE | SQL_PS_POSITIONED_UPDATE)) ==
            (SQL_PS_POSITIONED_DELETE | SQL_PS_POSITIONED_UPDATE))
        m_dwUpdateOptions |= kPositionedStatements;
    bits = 0;
    if (check(getInfo(SQL_BOOKMARK_PERSISTENCE, &bits))) m_dwBookmarkPersistence = bits;
    bits = 0;
    if (!check(getInfo(SQL_GETDATA_EXTENSIONS, &bits))) bits = 0;
    if (bits & SQL_GD_BOUND) m_dwUpdateOptions |= kGetDataBound;
}

// Updatable needs a clear answer: "N" gives true, while "Y", an empty or longer text, or a failed
// call gives false.
void OdbcDatabase::readDataSourceReadOnly() {
    char answer[10] = {0};
    SQLSMALLINT length = 0;
    SQLRETURN result = globalOdbcApi().getInfo(m_hdbc, SQL_DATA_SOURCE_READ_ONLY, answer, sizeof answer, &length);
    answer[sizeof answer - 1] = 0;
    if (check(result) && length == 1 && std::strlen(answer) == 1)
        m_bUpdatable = answer[0] != 'Y';
    else
        m_bUpdatable = false;
}

// A blank means no usable quote character: drivers answer a blank for that, and a failed call or a
// mark longer than one character is treated alike. quoteIdentifier then accepts plain names only.
void OdbcDatabase::readQuoteChar() {
    char answer[2] = {0};
    SQLSMALLINT length = 0;
    SQLRETURN result = globalOdbcApi().getInfo(m_hdbc, SQL_IDENTIFIER_QUOTE_CHAR, answer, sizeof answer, &length);
    answer[1] = 0;
    m_chIDQuote = (check(result) && length == 1 && answer[0] != 0) ? answer[0] : ' ';
}

void OdbcDatabase::close() {
    // The front is read anew each round, because closing a record set may take it out of the list
    // through removeRecordset; an iterator would not survive that.
    while (!m_recordsets.empty()) {
        OdbcRecordset* recordset = m_recordsets.front();
        recordset->close();
        recordset->releaseDatabase();
        // A record set that failed to leave the list must not keep us here.
        if (!m_recordsets.empty() && m_recordsets.front() == recordset) m_recordsets.erase(m_recordsets.begin());
    }
    if (m_hdbc) {
        globalOdbcApi().disconnect(m_hdbc);
        globalOdbcEnvironment().freeConnection(m_hdbc);
        m_hdbc = nullptr;
    }
}

// Used by the destructor and by failed opens, so an error from close is dropped here instead of
// being thrown out of them.
void OdbcDatabase::free() {
    try {
        close();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    s_environment.freeIfUnused();
}

// SQL_NO_DATA passes, since a statement that touches no rows is no error. Callers for whom it
// matters test it themselves, as driverConnect does.
bool OdbcDatabase::check(SQLRETURN result) const {
    return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO || result == SQL_NO_DATA;
}

void OdbcDatabase::addRecordset(OdbcRecordset* recordset) { m_recordsets.insert(m_recordsets.begin(), recordset); }

void OdbcDatabase::removeRecordset(OdbcRecordset* recordset) {
    for (auto it = m_recordsets.begin(); it != m_recordsets.end(); ++it)
        if (*it == recordset) {
            m_recordsets.erase(it);
            return;
        }
}

// ---------------------------------------------------------------------------
// Statements

SQLHSTMT OdbcDatabase::allocateStatement() {
    SQLHSTMT hstmt = nullptr;
    SQLRETURN result = globalOdbcApi().allocStmt(m_hdbc, &hstmt);
    if (!check(result)) throw new OdbcException(result, this, nullptr);
    if (m_nQueryTimeout != -1) {
        result = globalOdbcApi().setStmtAttr(hstmt, SQL_ATTR_QUERY_TIMEOUT,
                                             reinterpret_cast<SQLPOINTER>(intptr_t(m_nQueryTimeout)), 0);
        // A driver that refuses the timeout is not asked again: -1 makes later statements of this
        // database skip the attribute, and this one goes on without it.
        if (!check(result)) m_nQueryTimeout = -1;
    }
    return hstmt;
}

void OdbcDatabase::executeSQL(const String& sql) {
    odbcTrace(sql);
    odbcTrace("\n");
    SQLHSTMT hstmt = allocateStatement();
    OdbcApi& api = globalOdbcApi();
    try {
        SQLRETURN result = api.execDirect(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        // The exception reads its records from the statement, so it is built before the handler
        // below cancels and drops the handle.
        if (!check(result)) throw new OdbcException(result, this, hstmt);
        drainResults(hstmt);
    } catch (OdbcException*) {
        api.cancel(hstmt);
        api.freeStmt(hstmt, SQL_DROP);
        throw;
    }
    api.freeStmt(hstmt, SQL_DROP);
}

// Goes through all results of a batch, because a later statement in it may run only when
// moreResults reaches it. Rows are fetched and thrown away; a result without columns, such as an
// update count, has none to fetch.
void OdbcDatabase::drainResults(SQLHSTMT hstmt) {
    OdbcApi& api = globalOdbcApi();
    SQLRETURN more;
    do {
        SQLSMALLINT columns = 0;
        api.numResultCols(hstmt, &columns);
        if (columns > 0) {
            SQLRETURN fetched;
            do fetched = api.fetch(hstmt);
            while (SQL_SUCCEEDED(fetched));
        }
        more = api.moreResults(hstmt);
    } while (SQL_SUCCEEDED(more));
}

// Turns brackets into the quote character and a doubled bracket into a single one. With a double
// quote as mark, [a]]b] becomes "a]b": the first bracket opens, the pair yields one ], the last
// closes.
String OdbcDatabase::rewriteBrackets(const String& sql, char quote) {
    StringBuffer out;
    const int n = sql.length();
    for (int i = 0; i < n; ++i) {
        char c = sql.charAt(i);
        if (c != '[' && c != ']') {
            out.append(c);
            continue;
        }
        if (i + 1 < n && sql.charAt(i + 1) == c) {
            out.append(c);
        } else {
            out.append(quote);
            if (i + 1 < n) out.append(sql.charAt(i + 1));
        }
        ++i;
    }
    return out.toString();
}

namespace {

bool isPlainIdentifier(const String& name) {
    if (name.isEmpty() || (name.charAt(0) >= '0' && name.charAt(0) <= '9')) return false;
    for (int i = 0; i < name.length(); ++i) {
        char c = name.charAt(i);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

}  // namespace

bool OdbcDatabase::quoteIdentifier(const String& name, char quote, String& out) {
    // Without a quote character of its own (or with a bracket, which the
    // bracket rewriting would take for its own) only plain names are safe.
    if (quote == ' ' || quote == '[' || quote == ']' || quote == 0) {
        if (!isPlainIdentifier(name)) return false;
        out = name;
        return true;
    }
    // A name holding the quote character could end the quoting early, and one with a zero byte
    // would be cut short where the text is passed as zero-terminated.
    if (name.isEmpty() || name.indexOf(quote) >= 0 || static_cast<int>(std::strlen(name.c_str())) != name.length())
        return false;
    String mark(&quote, 1);
    out = mark + name + mark;
    return true;
}

// "[name]" with the brackets inside doubled; quoteBrackets copies the
// character after an opening bracket as it stands, so a name that begins
// with a bracket is written already quoted instead.
bool OdbcDatabase::bracketIdentifier(const String& name, char quote, String& out) {
    // quoteIdentifier decides first whether the name can be written at all. a]b becomes [a]]b];
    // with a double quote as mark, [x becomes "[[x", and rewriteBrackets turns both into the
    // quoted name.
    String quoted;
    if (!quoteIdentifier(name, quote, quoted)) return false;
    bool leadingBracket = name.charAt(0) == '[' || name.charAt(0) == ']';
    const String& inner = leadingBracket ? quoted : name;
    StringBuffer text;
    if (!leadingBracket) text.append('[');
    for (int i = 0; i < inner.length(); ++i) {
        char c = inner.charAt(i);
        text.append(c);
        if (c == '[' || c == ']') text.append(c);
    }
    if (!leadingBracket) text.append(']');
    out = text.toString();
    return true;
}

// ---------------------------------------------------------------------------
// Driver questions

void OdbcDatabase::traceFailure(const char* line) const { odbcTrace(line); }

bool OdbcDatabase::isExtendedFetchSupported() {
    SQLUSMALLINT supported = 0;
    SQLRETURN result = globalOdbcApi().getFunctions(m_hdbc, SQL_API_SQLEXTENDEDFETCH, &supported);
    if (!check(result)) {
        traceFailure("Error: ODBC failure determining whether recordset is scrollable.\n");
        throw new OdbcException(result, this, nullptr);
    }
    return supported != 0;
}

void OdbcDatabase::checkDriverLevel() {
    char version[30] = {0};
    SQLSMALLINT length = 0;
    SQLRETURN result = globalOdbcApi().getInfo(m_hdbc, SQL_ODBC_VER, version, sizeof version, &length);
    if (!check(result)) {
        traceFailure("Error: ODBC failure checking for driver capabilities.\n");
        throw new OdbcException(result, this, nullptr);
    }
    version[sizeof version - 1] = 0;
    // The version reads like 03.52, two digits before the point. 01.00 is refused with code 1018,
    // 02.50 passes, and so does 10.00 because its first digit is not 0.
    if (version[0] == '0' && version[1] < '2') throw new OdbcException(int16_t(1018));
}

uint32_t OdbcDatabase::getScrollOptions() {
    SQLUINTEGER bits = 0;
    SQLRETURN result = getInfo(SQL_SCROLL_OPTIONS, &bits);
    if (!check(result)) {
        traceFailure("Error: ODBC failure checking for driver capabilities.\n");
        throw new OdbcException(result, this, nullptr);
    }
    return bits;
}

uint32_t OdbcDatabase::getScrollConcurrency() {
    if (!m_bUpdatable) return 0;
    SQLUINTEGER bits = 0;
    SQLRETURN result = getInfo(SQL_SCROLL_CONCURRENCY, &bits);
    if (!check(result)) {
        traceFailure("Error: ODBC failure checking recordset updatability.\n");
        throw new OdbcException(result, this, nullptr);
    }
    return bits;
}

uint32_t OdbcDatabase::getLockTypes() {
    SQLUINTEGER bits = 0;
    SQLRETURN result = getInfo(SQL_LOCK_TYPES, &bits);
    if (!check(result)) throw new OdbcException(int16_t(1020));
    return bits;
}

// ---------------------------------------------------------------------------
// OdbcDataSource and the list classes

OdbcDataSource::~OdbcDataSource() {
    if (m_pDatabase) {
        // Others may still hold references, so the connection is closed here and not left to the
        // last Release.
        if (m_pDatabase->isOpen()) m_pDatabase->close();
        m_pDatabase->Release();
    }
}

// Opens the database on first use and keeps it; the pointer is borrowed from this object. After a
// refused or failed open the member is null again, so the next call tries afresh.
OdbcDatabase* OdbcDataSource::getDatabase() {
    if (m_pDatabase) return m_pDatabase;
    m_pDatabase = new OdbcDatabase;
    bool opened;
    try {
        opened = m_pDatabase->open(m_strName, false, false, false, "ODBC;");
    } catch (OdbcException*) {
        m_pDatabase->Release();
        m_pDatabase = nullptr;
        throw;
    }
    if (!opened) {
        m_pDatabase->Release();
        m_pDatabase = nullptr;
    }
    return m_pDatabase;
}

OdbcDriver::OdbcDriver() : m_attributes(new VectorString) {}

OdbcDriver::~OdbcDriver() {
    if (m_attributes) m_attributes->Release();
}

void registerOdbcDatabaseClasses() {
    for (ClassHelper* cls : {&OdbcBase::s_class, &OdbcException::s_class, &OdbcDatabase::s_class,
                             &OdbcDataSource::s_class, &OdbcDataSources::s_class, &OdbcDrivers::s_class,
                             &OdbcDriver::s_class})
        cls->setElementsPerBlock(32);
    OdbcBase::registerClass();
    OdbcException::registerClass();
    OdbcDatabase::registerClass();
    OdbcDataSource::registerClass();
    OdbcDataSources::registerClass();
    OdbcDrivers::registerClass();
    OdbcDriver::registerClass();
}
