// libFuzzer target: reads arbitrary bytes as the edit script of a text whose
// row count the first byte gives. Every marked row and every insertion must
// lie inside the text as it grows; the line reader's refusal of a control
// character is a clean exception. A crash, a sanitizer report or a row
// outside the text is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "filesets/EditScript.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int rows = data[0];
    SmartObject<StreamByteArray> script(new StreamByteArray());
    script->Release();
    if (size > 1) script->write(data + 1, 0, static_cast<int>(size - 1));
    int shown = rows;
    EditScriptReader reader(
        rows,
        [&](int first, int last) {
            if (first < 0 || last < first || last >= shown) std::abort();
        },
        [&](int row, const String&) {
            if (row < 0 || row > shown) std::abort();
            ++shown;
        });
    try {
        EditScriptReader::Result result = reader.read(static_cast<InputStream*>(script.get()));
        if (result == EditScriptReader::kCorrupt && reader.getCorruptLine().isEmpty()) std::abort();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}
