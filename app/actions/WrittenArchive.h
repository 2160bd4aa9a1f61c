// What follows an archive writer's success: the new file shows in the tree
// of the folder it was made from and the project log says what was written.
#pragma once

#include <cstdint>

#include "lang/String.h"

class FileSet;
struct ObjectActionContext;

// The log line of a written archive: "Wrote /work/src.zip: 2 files, 210 bytes".
String writtenArchiveText(const String& path, int entries, uint32_t length);

// Lists the archive at the path in the folder that holds it, when that
// folder is a disk folder of the set's tree whose files are listed already
// (nothing is read from the disk to find it), and adds the log line to the
// project log of the context's dispatcher.
void showWrittenArchive(ObjectActionContext* ctx, FileSet* set, const String& path, int entries, uint32_t length);
