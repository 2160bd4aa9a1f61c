// Where a file's action runs when the window asks for it. A file's tokens
// and parse are made on the worker whatever its size, while the window
// stays live under the wait cursor with the status bar naming the work:
// their time follows the text's shape more than its size (a source of less
// than a megabyte tokenizes and parses for a second and more), and a class
// file's parse reads the files of the classes nested in it. A big file's
// other results are made there too. A result made before is taken from the
// registry's cache at once; any other action, and any asked off the
// window's thread, runs at once where it is asked. A parse on the worker
// ends at its next declaration when the program quits meanwhile, and gives
// nothing.
#pragma once

#include <cstdint>

#include "core/Object.h"

class DataFile;
class ObjectActions;

// Past this size a file's results and text are made on the worker, and its
// work there leaves a timed line in the project log.
constexpr uint32_t kFileWorkBytes = 1u << 20;

// Past this many tokens, however small the file, a text's rows of tokens
// are split from its tokens on the worker: the window splits no more at a
// stretch.
constexpr int kRowSplitTokens = 1 << 16;

// Whether the action on the file is made on the worker.
bool fileActionRunsOnWorker(const char* name, DataFile* file);

// The action's result, made where fileActionRunsOnWorker says; null when
// it gives nothing. Its failures go to the project log, as any action's.
SmartObject<Object> runFileWork(ObjectActions* actions, const char* name, DataFile* file);
