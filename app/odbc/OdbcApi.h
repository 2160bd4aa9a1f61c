// The database layer's one door to the ODBC driver manager. Every ODBC call
// of the layer goes through globalOdbcApi(), which is the real binding to
// unixODBC unless a test has put a scripted stand-in in its place (for the
// answers no real driver gives: a cancelled dialog, a refused concurrency,
// truncated data). Texts go as 8-bit, zero-terminated strings.
#pragma once

// The driver manager's headers bring Windows-style names of their own; its
// ULONG would clash with the object model's, and its BOOL is a macro.
#define ULONG OdbcHeaderULONG
#include <sql.h>
#include <sqlext.h>
#undef ULONG
#undef BOOL

// The calls of the layer: result, method, ODBC function, parameters, arguments.
#define MIROVEX_ODBC_CALLS(X)                                                                                    \
    X(SQLRETURN, allocEnv, SQLAllocEnv, (SQLHENV * env), (env))                                                   \
    X(SQLRETURN, freeEnv, SQLFreeEnv, (SQLHENV env), (env))                                                       \
    X(SQLRETURN, allocConnect, SQLAllocConnect, (SQLHENV env, SQLHDBC * dbc), (env, dbc))                         \
    X(SQLRETURN, freeConnect, SQLFreeConnect, (SQLHDBC dbc), (dbc))                                               \
    X(SQLRETURN, setConnectAttr, SQLSetConnectAttr, (SQLHDBC dbc, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length), \
      (dbc, attr, value, length))                                                                                 \
    X(SQLRETURN, driverConnect, SQLDriverConnect,                                                                \
      (SQLHDBC dbc, SQLHWND window, SQLCHAR * in, SQLSMALLINT inLength, SQLCHAR * out, SQLSMALLINT outMax,        \
       SQLSMALLINT * outLength, SQLUSMALLINT completion),                                                        \
      (dbc, window, in, inLength, out, outMax, outLength, completion))                                           \
    X(SQLRETURN, disconnect, SQLDisconnect, (SQLHDBC dbc), (dbc))                                                 \
    X(SQLRETURN, getInfo, SQLGetInfo,                                                                            \
      (SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT bufferLength, SQLSMALLINT * length),         \
      (dbc, type, value, bufferLength, length))                                                                  \
    X(SQLRETURN, getFunctions, SQLGetFunctions, (SQLHDBC dbc, SQLUSMALLINT id, SQLUSMALLINT * supported),         \
      (dbc, id, supported))                                                                                      \
    X(SQLRETURN, getDiagRec, SQLGetDiagRec,                                                                      \
      (SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR * state, SQLINTEGER * native,        \
       SQLCHAR * message, SQLSMALLINT messageMax, SQLSMALLINT * messageLength),                                  \
      (handleType, handle, record, state, native, message, messageMax, messageLength))                           \
    X(SQLRETURN, allocStmt, SQLAllocStmt, (SQLHDBC dbc, SQLHSTMT * stmt), (dbc, stmt))                            \
    X(SQLRETURN, freeStmt, SQLFreeStmt, (SQLHSTMT stmt, SQLUSMALLINT option), (stmt, option))                     \
    X(SQLRETURN, setStmtAttr, SQLSetStmtAttr, (SQLHSTMT stmt, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length), \
      (stmt, attr, value, length))                                                                                \
    X(SQLRETURN, getStmtAttr, SQLGetStmtAttr,                                                                    \
      (SQLHSTMT stmt, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER * length),           \
      (stmt, attr, value, bufferLength, length))                                                                 \
    X(SQLRETURN, setStmtOption, SQLSetStmtOption, (SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value),            \
      (stmt, option, value))                                                                                     \
    X(SQLRETURN, prepare, SQLPrepare, (SQLHSTMT stmt, SQLCHAR * text, SQLINTEGER length), (stmt, text, length))   \
    X(SQLRETURN, execute, SQLExecute, (SQLHSTMT stmt), (stmt))                                                    \
    X(SQLRETURN, execDirect, SQLExecDirect, (SQLHSTMT stmt, SQLCHAR * text, SQLINTEGER length),                   \
      (stmt, text, length))                                                                                      \
    X(SQLRETURN, numResultCols, SQLNumResultCols, (SQLHSTMT stmt, SQLSMALLINT * count), (stmt, count))            \
    X(SQLRETURN, describeCol, SQLDescribeCol,                                                                    \
      (SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR * name, SQLSMALLINT nameMax, SQLSMALLINT * nameLength,         \
       SQLSMALLINT * type, SQLULEN * size, SQLSMALLINT * digits, SQLSMALLINT * nullable),                         \
      (stmt, column, name, nameMax, nameLength, type, size, digits, nullable))                                   \
    X(SQLRETURN, bindCol, SQLBindCol,                                                                            \
      (SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength,              \
       SQLLEN * indicator),                                                                                      \
      (stmt, column, cType, data, bufferLength, indicator))                                                      \
    X(SQLRETURN, fetch, SQLFetch, (SQLHSTMT stmt), (stmt))                                                        \
    X(SQLRETURN, fetchScroll, SQLFetchScroll, (SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset),            \
      (stmt, orientation, offset))                                                                               \
    X(SQLRETURN, moreResults, SQLMoreResults, (SQLHSTMT stmt), (stmt))                                            \
    X(SQLRETURN, cancel, SQLCancel, (SQLHSTMT stmt), (stmt))                                                      \
    X(SQLRETURN, getTypeInfo, SQLGetTypeInfo, (SQLHSTMT stmt, SQLSMALLINT type), (stmt, type))                    \
    X(SQLRETURN, columns, SQLColumns,                                                                            \
      (SQLHSTMT stmt, SQLCHAR * catalog, SQLSMALLINT catalogLength, SQLCHAR * schema, SQLSMALLINT schemaLength,   \
       SQLCHAR * table, SQLSMALLINT tableLength, SQLCHAR * column, SQLSMALLINT columnLength),                     \
      (stmt, catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength))             \
    X(SQLRETURN, specialColumns, SQLSpecialColumns,                                                              \
      (SQLHSTMT stmt, SQLUSMALLINT identifier, SQLCHAR * catalog, SQLSMALLINT catalogLength, SQLCHAR * schema,    \
       SQLSMALLINT schemaLength, SQLCHAR * table, SQLSMALLINT tableLength, SQLUSMALLINT scope,                   \
       SQLUSMALLINT nullable),                                                                                   \
      (stmt, identifier, catalog, catalogLength, schema, schemaLength, table, tableLength, scope, nullable))      \
    X(SQLRETURN, statistics, SQLStatistics,                                                                      \
      (SQLHSTMT stmt, SQLCHAR * catalog, SQLSMALLINT catalogLength, SQLCHAR * schema, SQLSMALLINT schemaLength,   \
       SQLCHAR * table, SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT reserved),                     \
      (stmt, catalog, catalogLength, schema, schemaLength, table, tableLength, unique, reserved))                 \
    X(SQLRETURN, foreignKeys, SQLForeignKeys,                                                                    \
      (SQLHSTMT stmt, SQLCHAR * pkCatalog, SQLSMALLINT pkCatalogLength, SQLCHAR * pkSchema,                      \
       SQLSMALLINT pkSchemaLength, SQLCHAR * pkTable, SQLSMALLINT pkTableLength, SQLCHAR * fkCatalog,             \
       SQLSMALLINT fkCatalogLength, SQLCHAR * fkSchema, SQLSMALLINT fkSchemaLength, SQLCHAR * fkTable,            \
       SQLSMALLINT fkTableLength),                                                                               \
      (stmt, pkCatalog, pkCatalogLength, pkSchema, pkSchemaLength, pkTable, pkTableLength, fkCatalog,            \
       fkCatalogLength, fkSchema, fkSchemaLength, fkTable, fkTableLength))

// The abstract set of calls, generated from the rows of MIROVEX_ODBC_CALLS so that this interface,
// RealOdbcApi and the bodies in OdbcApi.cpp cannot drift apart. A new ODBC call is one new row; a
// hand-written binding must then implement it too, or it stays abstract and cannot be created. The
// methods hand back the SQLRETURN as it came: nothing here interprets it, so testing the result,
// and reading getDiagRec before the handle is used again or freed, is left to the caller.
class OdbcApi {
public:
    // Lets a binding be destroyed through an OdbcApi pointer. setGlobalOdbcApi deletes neither the
    // binding it installs nor the one it replaces, so whoever made a replacement destroys it, and
    // only after another setGlobalOdbcApi call has taken it out of use; otherwise globalOdbcApi
    // would keep answering a reference to a dead object.
    virtual ~OdbcApi() = default;
// Turns one row into a pure virtual method: the row for fetch becomes virtual SQLRETURN fetch
// (SQLHSTMT stmt) = 0. The params column carries its own parentheses, because commas outside
// parentheses would be taken as separate macro arguments; that is also why it can follow the
// method name directly. The odbcFunction and args columns are not used here but must be listed,
// since every row passes all five.
#define MIROVEX_ODBC_DECLARE(R, method, odbcFunction, params, args) virtual R method params = 0;
    // Expands to one declaration for each row. The semicolon is part of the macro above, so none
    // follows here. The order of the rows is the order of the virtual functions, so code built
    // separately against this header has to be rebuilt when a row is added, removed or moved. A
    // changed parameter type in a row changes the declaration here and the override and body of
    // RealOdbcApi together, while a hand-written binding marked override stops compiling until it
    // is adjusted.
    MIROVEX_ODBC_CALLS(MIROVEX_ODBC_DECLARE)
#undef MIROVEX_ODBC_DECLARE
};

// The binding to the driver manager the program is linked with.
class RealOdbcApi : public OdbcApi {
public:
// The same rows again, now as overrides: disconnect becomes SQLRETURN disconnect (SQLHDBC dbc)
// override. The bodies come from a third expansion in OdbcApi.cpp, which is the only one of the
// three to use the odbcFunction and args columns; there the row for disconnect calls
// ::SQLDisconnect (dbc). The leading :: picks the global C function and not a member of the class.
#define MIROVEX_ODBC_FORWARD(R, method, odbcFunction, params, args) R method params override;
    // The class has no data members, so one instance can serve all callers. When a row is edited,
    // its args column must name the parameters in the order the ODBC function expects: the
    // compiler catches a wrong type, but not two swapped arguments of one type, such as
    // catalogLength and schemaLength in the row for columns, which are both SQLSMALLINT. Such a
    // row would still compile and send the wrong lengths to the driver.
    MIROVEX_ODBC_CALLS(MIROVEX_ODBC_FORWARD)
#undef MIROVEX_ODBC_FORWARD
};

// The binding in use: the real one unless replaced.
OdbcApi& globalOdbcApi();
// Puts api in place of the binding in use (null: the real one again) and
// answers the one it replaced; the caller keeps ownership of both.
OdbcApi* setGlobalOdbcApi(OdbcApi* api);
