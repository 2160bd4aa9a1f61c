// libFuzzer target: reads random bytes as jdb's output, line by line through
// the reply reader (prompts, CR and LF line ends, refused control
// characters, and what is dropped without waiting), and gives every line to
// each reader of jdb's replies: frames of "where", threads under their group
// headings with the priorities of the whole text, locals, dumps of objects
// with their field lines, stop titles (also behind a part of the program's
// output) and stop reports; then shows what they made as the
// debug panes do. A crash, a sanitizer report or a hang is a fault; a
// refused line is not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "actions/ObjectActions.h"
#include "debug/DebuggerWindows.h"
#include "debug/JavaThreadData.h"
#include "debug/jdb/JdbReplies.h"
#include "debug/jdb/ReplyLineReader.h"
#include "lang/Throwable.h"

namespace {

// The handlers of the records, in a dispatcher of this input's own.
SmartObject<ObjectActions> makeHandlers() {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    registerDebuggerActions(actions.get());
    registerJavaThreadDataClass();
    registerJavaThreadDataActions(actions.get());
    return actions;
}

ObjectActions* s_handlers = nullptr;

void show(Object* record) {
    if (!record) return;
    ObjectActionContext ctx(record, s_handlers);
    s_handlers->getDisplayName(&ctx);
    s_handlers->getProperties(&ctx);
    s_handlers->getObjectProperty(&ctx);
    record->toString();
}

void showVariable(VarDataBase* variable, int depth) {
    if (!variable || depth > 64) return;
    show(variable);
    if (variable->m_varName) VarName::getPath(variable->m_varName.get());
    if (!VarDataObject::s_class.isKindOf(variable)) return;
    auto* object = static_cast<VarDataObject*>(variable);
    for (int i = 0; i < object->m_fields.size(); ++i)
        showVariable(static_cast<VarDataBase*>(object->m_fields.get(i)), depth + 1);
}

std::vector<String> readLines(const uint8_t* data, size_t size) {
    ReplyLineReader reader;
    InputStreamPtr in = streamOver(data, size);
    reader.setInput(in.get());
    std::vector<String> lines;
    // An input that starts with a NUL is dropped as the end of a session
    // drops what a debugger still prints.
    if (size > 0 && data[0] == 0) {
        while (reader.skipAvailable() > 0) {
        }
        return lines;
    }
    while (!reader.isAtEnd()) {
        try {
            String line = reader.readLine();
            if (!reader.isAtEnd() || !line.isEmpty()) lines.push_back(line);
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SmartObject<ObjectActions> handlers = makeHandlers();
    s_handlers = handlers.get();
    std::vector<String> lines = readLines(data, size);
    String all = String(reinterpret_cast<const char*>(data), static_cast<int>(size));
    String group;
    for (size_t i = 0; i < lines.size(); ++i) {
        const String& line = lines[i];
        if (isFrameLine(line)) show(parseFrameLine(line).get());
        parseThreadGroupLine(line, group);
        if (isThreadLine(line)) {
            SmartObject<JavaThreadData> thread = parseThreadLine(line, group);
            if (thread) thread->m_priority = findThreadPriority(all, thread->m_strName, thread->m_strGroup);
            show(thread.get());
        }
        isLocalsVariableLine(line);
        int at = -1;
        if (findStopTitle(line, at)) {
            // The debugger splits the line there: the output before, the stop after.
            if (at > 0) line.substring(0, at - 1);
            show(parseStopLine(line.substring(at)).get());
        }
        show(parseStopLine(line).get());
        show(parseVarName(line).get());
        showVariable(parseVariable(nullptr, lines, i).get(), 0);
    }
    s_handlers = nullptr;
    return 0;
}
