// GNU RCS as the tests' peer. It takes the caller's name from the
// environment first; it is given the login name the program uses, so that
// its locks are the tree user's, and UTC, so that its dates read the same on
// every machine.
#pragma once

#include <string>
#include <vector>

#include "RunProgram.h"
#include "revisions/workspace/Project.h"

// The login name the program gives locks and check-ins.
inline std::string userName() {
    String name = getLoginUserName();
    return name.c_str() ? name.c_str() : "";
}

inline ProgramResult runRcs(const std::vector<std::string>& arguments) {
    std::string user = userName();
    return runProgram(arguments, ProgramErrors::merged, {"LOGNAME=" + user, "USER=" + user, "TZ=UTC"});
}
