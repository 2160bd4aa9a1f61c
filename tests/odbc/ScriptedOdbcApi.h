// A stand-in for the ODBC binding: every call goes to the real driver
// manager unless the test has scripted it. Installed for the length of a
// scope, so a test can make a real driver answer what no real driver
// answers (a cancelled dialog, a refused concurrency, truncated data).
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "odbc/OdbcApi.h"

class ScriptedOdbcApi : public OdbcApi {
public:
    ScriptedOdbcApi() : m_previous(setGlobalOdbcApi(this)) {}
    ~ScriptedOdbcApi() override { setGlobalOdbcApi(m_previous); }
    ScriptedOdbcApi(const ScriptedOdbcApi&) = delete;
    ScriptedOdbcApi& operator=(const ScriptedOdbcApi&) = delete;

#define MIROVEX_ODBC_SCRIPTED(R, method, odbcFunction, params, args) \
    std::function<R params> method##Script;                        \
    R method params override { return method##Script ? method##Script args : m_real.method args; }
    MIROVEX_ODBC_CALLS(MIROVEX_ODBC_SCRIPTED)
#undef MIROVEX_ODBC_SCRIPTED

    struct Record {
        std::string state;
        SQLINTEGER native;
        std::string message;
    };
    // Every handle answers these diagnostic records.
    void answerDiagnostics(std::vector<Record> records) {
        getDiagRecScript = [records](SQLSMALLINT, SQLHANDLE, SQLSMALLINT number, SQLCHAR* state, SQLINTEGER* native,
                                     SQLCHAR* message, SQLSMALLINT messageMax, SQLSMALLINT* messageLength) -> SQLRETURN {
            if (number < 1 || static_cast<size_t>(number) > records.size()) return SQL_NO_DATA;
            const Record& record = records[static_cast<size_t>(number - 1)];
            std::memcpy(state, record.state.c_str(), 6);
            *native = record.native;
            std::string text = record.message.substr(0, static_cast<size_t>(messageMax - 1));
            std::memcpy(message, text.c_str(), text.size() + 1);
            *messageLength = static_cast<SQLSMALLINT>(text.size());
            return SQL_SUCCESS;
        };
    }
    // SQLGetInfo answers `text` for one information type.
    void answerInfoText(SQLUSMALLINT type, std::string text) {
        auto previous = getInfoScript;
        getInfoScript = [this, previous, type, text](SQLHDBC dbc, SQLUSMALLINT asked, SQLPOINTER value,
                                                     SQLSMALLINT bufferLength, SQLSMALLINT* length) -> SQLRETURN {
            if (asked != type)
                return previous ? previous(dbc, asked, value, bufferLength, length)
                                : m_real.getInfo(dbc, asked, value, bufferLength, length);
            std::string cut = text.substr(0, static_cast<size_t>(bufferLength - 1));
            std::memcpy(value, cut.c_str(), cut.size() + 1);
            *length = static_cast<SQLSMALLINT>(text.size());
            return SQL_SUCCESS;
        };
    }

    RealOdbcApi m_real;

private:
    OdbcApi* m_previous;
};
