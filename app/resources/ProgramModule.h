// The program's own module: its name titles the main frame and names the
// settings file.
#pragma once

#include "core/Module.h"

constexpr const char* kProgramModuleName = "mirovex";

CodeModule& globalCodeModule();
