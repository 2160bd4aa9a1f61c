// Decoding speed of the x86 decoder beside capstone, over the code section
// of the MinGW C++ runtime (or a DLL given as the first argument): a linear
// sweep decoding only, the same sweep writing every listing, and capstone's
// cs_disasm_iter with detail off and on. Prints instructions per second and
// the ratios.
//   build/bench/X86DecoderBench [file.dll]
#include <capstone/capstone.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CodeSections.h"
#include "lang/StringBuffer.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/decoder/X86Listing.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    long instructions = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? instructions / seconds : 0; }
};

// Repeats a sweep until it has run for at least half a second.
template <class Sweep>
Run measure(Sweep sweep) {
    Run run;
    Clock::time_point start = Clock::now();
    do {
        run.instructions += sweep();
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (run.seconds < 0.5);
    return run;
}

long sweepOurs(const std::vector<uint8_t>& code) {
    long count = 0;
    X86Decoder decoder;
    for (size_t offset = 0; offset < code.size(); ++count) {
        decoder.reset();
        offset += decoder.decode(code.data() + offset, code.size() - offset);
    }
    return count;
}

long sweepOursListing(const std::vector<uint8_t>& code, StringBuffer& text) {
    long count = 0;
    X86Decoder decoder;
    for (size_t offset = 0; offset < code.size(); ++count) {
        decoder.reset();
        offset += decoder.decode(code.data() + offset, code.size() - offset);
        text.setLength(0);
        X86Listing(decoder, text).writeInstruction();
    }
    return count;
}

long sweepCapstone(csh handle, cs_insn* insn, const std::vector<uint8_t>& code) {
    long count = 0;
    const uint8_t* p = code.data();
    size_t left = code.size();
    uint64_t address = 0;
    while (left > 0) {
        if (!cs_disasm_iter(handle, &p, &left, &address, insn)) {
            ++p;
            --left;
            ++address;
        }
        ++count;
    }
    return count;
}

std::string defaultInput() {
    for (const char* candidate : {"/usr/lib/gcc/i686-w64-mingw32/12-win32/libstdc++-6.dll",
                                  "/usr/lib/gcc/i686-w64-mingw32/12-posix/libstdc++-6.dll"})
        if (std::filesystem::exists(candidate)) return candidate;
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : defaultInput();
    std::vector<CodeSection> sections = path.empty() ? std::vector<CodeSection>() : findCodeSections(readFileBytes(path));
    if (sections.empty()) {
        std::fprintf(stderr, "no code section to decode (give an i686 DLL)\n");
        return 1;
    }
    const std::vector<uint8_t>& code = sections.front().bytes;
    csh handle;
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) return 1;
    // Made with detail on, so that the same instruction serves both runs.
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    cs_insn* insn = cs_malloc(handle);
    StringBuffer text(64);

    Run ours = measure([&] { return sweepOurs(code); });
    Run listing = measure([&] { return sweepOursListing(code, text); });
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_OFF);
    Run csOff = measure([&] { return sweepCapstone(handle, insn, code); });
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    Run csOn = measure([&] { return sweepCapstone(handle, insn, code); });
    cs_free(insn, 1);
    cs_close(&handle);

    std::printf("%s: %zu bytes of code\n", path.c_str(), code.size());
    std::printf("  decoder, decode only        %12.0f instructions/s\n", ours.rate());
    std::printf("  decoder, decode and listing %12.0f instructions/s\n", listing.rate());
    std::printf("  capstone, detail off        %12.0f instructions/s\n", csOff.rate());
    std::printf("  capstone, detail on         %12.0f instructions/s\n", csOn.rate());
    std::printf("  ratio (peer time / ours), decode only beside capstone detail off: %.2f\n", ours.rate() / csOff.rate());
    std::printf("  ratio (peer time / ours), decode and listing beside capstone detail on: %.2f\n",
                listing.rate() / csOn.rate());
    return 0;
}
