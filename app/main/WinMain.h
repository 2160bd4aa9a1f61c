// The program's entry: brings the program module up, builds the
// application, runs its loop and takes everything down again.
#pragma once

#include "core/Module.h"

// The command line is not read; answers 0.
int WinMain(CodeModule::Handle instance, CodeModule::Handle previous, const char* commandLine, int show);
