/*
 * Defines the real binding, each method passing its arguments straight to its ODBC function, and
 * holds the switchable pointer that names the binding in use.
 */
#include "OdbcApi.h"

#define MIROVEX_ODBC_DEFINE(R, method, odbcFunction, params, args) \
    R RealOdbcApi::method params { return ::odbcFunction args; }
MIROVEX_ODBC_CALLS(MIROVEX_ODBC_DEFINE)
#undef MIROVEX_ODBC_DEFINE

namespace {

RealOdbcApi s_realApi;
OdbcApi* s_api = &s_realApi;

}  // namespace

OdbcApi& globalOdbcApi() { return *s_api; }

OdbcApi* setGlobalOdbcApi(OdbcApi* api) {
    OdbcApi* previous = s_api;
    s_api = api ? api : &s_realApi;
    return previous;
}
