// libFuzzer target: reads random bytes as the record of what builds wrote
// (the file "build-outputs" of the settings folder). Every entry read must
// come back the same when written and read again; a crash, a sanitizer
// report, a hang or an entry that changes is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "build/engine/BuildOutputRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<RecordedBuildOutput> entries = parseBuildOutputRecord(bytes);
    if (entries.size() > kMaxRecordedOutputs) __builtin_trap();
    std::vector<RecordedBuildOutput> again = parseBuildOutputRecord(formatBuildOutputRecord(entries));
    if (again.size() != entries.size()) __builtin_trap();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (again[i].path != entries[i].path || again[i].owner != entries[i].owner ||
            again[i].identity != entries[i].identity || entries[i].path.empty())
            __builtin_trap();
    }
    return 0;
}
