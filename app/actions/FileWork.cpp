#include "FileWork.h"

#include <atomic>
#include <string_view>

#include "ActionRegistry.h"
#include "BackgroundWork.h"
#include "FileActions.h"
#include "ObjectActions.h"
#include "filesets/FileSet.h"
#include "larkwin/EventQueue.h"
#include "text/ParseStop.h"

namespace {

bool isBig(DataFile* file) { return static_cast<uint32_t>(file->getLength()) >= kFileWorkBytes; }

}  // namespace

bool fileActionRunsOnWorker(const char* name, DataFile* file) {
    const std::string_view action(name);
    return file && (action == "parse" || action == "tokenize" || isBig(file));
}

SmartObject<Object> runFileWork(ObjectActions* actions, const char* name, DataFile* file) {
    if (!actions || !file) return SmartObject<Object>();
    String action(name);
    SmartObject<Object> result;
    const bool onWorker = EventQueue::isUiThread() && fileActionRunsOnWorker(name, file);
    if (onWorker)
        if (IActionRegistry* registry = actions->getActionRegistry()) {
            ObjectActionContext ctx(file, actions);
            registry->getCachedObject(result, action, &ctx);
        }
    if (result || !onWorker) return result ? result : actions->runAction(action, file, false, nullptr);
    SmartObject<ObjectActions> heldActions(actions);
    SmartObject<DataFile> held(file);
    // A small file's tokens and parse are timed by the registry's own line,
    // as they were when they were made on the window's thread.
    const bool timed = isBig(file) || (std::string_view(name) == "parse" && parseReadsSiblings(file));
    const int logFrom = timed ? 0 : BackgroundWork::kNoLogLine;
    // A parse can end early (the program quits meanwhile); a stopped parse
    // gives no model, so none is kept as the file's.
    std::atomic<bool> stop{false};
    const bool stoppable = std::string_view(name) == "parse";
    auto work = [&] {
        ParseStop stopping(stoppable ? &stop : nullptr);
        result = heldActions->runAction(action, held.get(), false, nullptr);
    };
    BackgroundWork::run(action + String(" ") + file->getPath(), actions, work, logFrom, {},
                        [&stop] { stop.store(true); });
    return result;
}
