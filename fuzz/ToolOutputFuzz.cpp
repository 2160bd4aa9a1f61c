// libFuzzer target: reads random bytes as the output of a build step. The
// first byte picks the grammar (bits 0-1: plain, Microsoft, GNU, or javac
// and java, whose lines a Java build and run read; bit 2: linker lines
// instead of compiler lines); the rest is the tool's output, read into a
// project log as the build reads it, and every item's text is taken.
// Refusals (a line with a control character) are Throwables; a crash, a
// sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "actions/LogItems.h"
#include "build/log/CppLogItems.h"
#include "build/java/JavaLogItems.h"
#include "build/log/CppOutputParser.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace {

bool registerOnce() {
    registerLogClasses();
    registerCppLogItemClasses();
    registerJavaLogItemClasses();
    return true;
}

void showAll(LogItem* item, int depth) {
    item->toString();
    if (depth > 4) return;
    for (int i = 0; i < item->getChildCount(); ++i) showAll(item->getChild(i).get(), depth + 1);
}

// A Java error row always names a file and a line of one to nine digits.
void checkJavaErrorRows(LogItem* item, int depth) {
    for (int i = 0; i < item->getChildCount(); ++i) {
        SmartObject<LogItem> child = item->getChild(i);
        if (JavaErrorLogItem::s_class.isKindOf(child.get())) {
            auto* error = static_cast<JavaErrorLogItem*>(child.get());
            if (error->getFileName().isEmpty() || error->getLineNumber() < 0) __builtin_trap();
        }
        if (depth < 4) checkJavaErrorRows(child.get(), depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = registerOnce();
    (void)s_registered;
    if (size == 0 || size > (1u << 20)) return 0;
    CppOutputParser plain;
    MsOutputParser microsoft;
    GnuOutputParser gnu;
    CppOutputParser* parsers[] = {&plain, &microsoft, &gnu, nullptr};
    CppOutputParser* parser = parsers[data[0] & 3];
    bool compilerLines = (data[0] & 4) == 0;
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    SmartObject<LogItem> step = makeObject<LogItem>(String("step"));
    InputStreamPtr in = streamOver(data + 1, size - 1);
    try {
        LogContext context(log.get(), step.get());
        if (!parser) {
            int errors = 0;
            int lines = parseJavacOutput(in.get(), context, &errors);
            if (lines < 0 || errors < 0 || errors > lines) __builtin_trap();
            checkJavaErrorRows(step.get(), 0);
            showAll(step.get(), 0);
            return 0;
        }
        int lines = parser->readToolOutput(in.get(), context, compilerLines);
        if (lines < 0 || parser->m_errors < 0 || parser->m_warnings < 0 ||
            parser->m_errors + parser->m_warnings > lines)
            __builtin_trap();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    showAll(step.get(), 0);
    return 0;
}
