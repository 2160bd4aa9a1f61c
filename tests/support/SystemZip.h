// A small ZIP file made by Python's zipfile, a writer we did not write:
// one deflated entry "hello.txt" holding "hello hello hello".
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

inline std::vector<uint8_t> zipMadeBySystemTools() {
    const char* command =
        "python3 -c \"import io,sys,zipfile;b=io.BytesIO();"
        "z=zipfile.ZipFile(b,'w',zipfile.ZIP_DEFLATED);z.writestr('hello.txt','hello hello hello');"
        "z.close();sys.stdout.buffer.write(b.getvalue())\"";
    std::vector<uint8_t> bytes;
    FILE* pipe = ::popen(command, "r");
    if (!pipe) return bytes;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    ::pclose(pipe);
    return bytes;
}
