// A small ZIP file made by Python's zipfile, a writer we did not write:
// one deflated entry "hello.txt" holding "hello hello hello".
#pragma once

#include <cstdint>
#include <vector>

#include "RunProgram.h"

inline std::vector<uint8_t> zipMadeBySystemTools() {
    const char* script =
        "import io,sys,zipfile;b=io.BytesIO();"
        "z=zipfile.ZipFile(b,'w',zipfile.ZIP_DEFLATED);z.writestr('hello.txt','hello hello hello');"
        "z.close();sys.stdout.buffer.write(b.getvalue())";
    ProgramResult python = runProgram({"python3", "-c", script});
    return std::vector<uint8_t>(python.output.begin(), python.output.end());
}
