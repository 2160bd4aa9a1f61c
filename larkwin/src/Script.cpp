// The scripted side of prompts and the recorders; free of the window system
// so that tests without an application use them too.
#include <deque>
#include <mutex>

#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"

namespace larkwin::testing {

namespace {

// One queued reply. Message boxes and popups read code, file and folder dialogs read text, and
// scripted dialogs read dialog; the queueing functions leave the other members at default values.
struct Answer {
    PromptKind kind;
    int code;
    String text;
    DialogScript dialog;
};

struct ScriptState {
    std::mutex lock;
    bool installed = false;
    std::deque<Answer> answers;
    std::string log;
    Script::FailureHandler failure = nullptr;
};

// The state is allocated once and not deleted, so prompts and recorders that run while static
// objects are being destroyed can still lock it.
ScriptState& state() {
    static ScriptState* s_state = new ScriptState;
    return *s_state;
}

const char* kindName(PromptKind kind) {
    switch (kind) {
    case PromptKind::MessageBox: return "message box";
    case PromptKind::FileDialog: return "file dialog";
    case PromptKind::FolderDialog: return "folder dialog";
    case PromptKind::Popup: return "popup";
    case PromptKind::Dialog: return "dialog";
    }
    return "prompt";
}

// Takes the first queued answer of the kind; the caller holds the lock.
bool takeAnswer(PromptKind kind, Answer* out) {
    std::deque<Answer>& answers = state().answers;
    // Answers of other kinds are passed over and keep their places. With a file dialog answer,
    // popup 3 and popup 5 queued, a popup takes 3 and the next popup takes 5, while the file
    // dialog answer stays first.
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        if (it->kind != kind) continue;
        *out = *it;
        answers.erase(it);
        return true;
    }
    return false;
}

// Callers run this after their lock has ended. The mutex is not recursive, so a handler that calls
// getLog or clear would otherwise block on its own thread.
void report(const std::string& message) {
    Script::FailureHandler handler = state().failure;
    if (handler) handler(message);
}

void queue(PromptKind kind, int code, const String& text) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().answers.push_back({kind, code, text, DialogScript()});
}

}  // namespace

Script& Script::get() {
    static Script s_script;
    return s_script;
}

// Message boxes reach the script through the layer's hook, also in
// processes that never make an application.
void Script::install() {
    {
        // The lock covers the flag alone and ends before installPromptHooks runs, so no foreign
        // code is called while it is held.
        std::lock_guard<std::mutex> guard(state().lock);
        state().installed = true;
    }
    installPromptHooks();
}

// Clears just the flag; queued answers, the log and the failure handler stay for a later install.
void Script::uninstall() {
    std::lock_guard<std::mutex> guard(state().lock);
    state().installed = false;
}

bool Script::isInstalled() const {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().installed;
}

void Script::answerMessageBox(int code) { queue(PromptKind::MessageBox, code, String()); }
void Script::answerFileDialog(const String& path) { queue(PromptKind::FileDialog, 0, path); }
void Script::answerFolderDialog(const String& path) { queue(PromptKind::FolderDialog, 0, path); }
void Script::answerPopup(int id) { queue(PromptKind::Popup, id, String()); }

void Script::answerDialog(const DialogScript& answer) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().answers.push_back({PromptKind::Dialog, 0, String(), answer});
}

int Script::getPendingCount() const {
    std::lock_guard<std::mutex> guard(state().lock);
    return static_cast<int>(state().answers.size());
}

std::string Script::getLog() const {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().log;
}

// Forgets answers and log, but keeps the installed flag and the failure handler.
void Script::clear() {
    std::lock_guard<std::mutex> guard(state().lock);
    state().answers.clear();
    state().log.clear();
}

void Script::setFailureHandler(FailureHandler handler) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().failure = handler;
}

// Answers a prompt that returns a number. Taking the answer and writing the log line share one
// lock, so log lines follow the order in which answers were used. With nothing queued, fallback is
// handed out, logged as unscripted and reported, and the result is false.
bool Script::takeCode(PromptKind kind, const std::string& shown, int fallback, int* answer) {
    Answer taken;
    std::string line = std::string(kindName(kind)) + ": " + shown + " -> ";
    bool found;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        found = takeAnswer(kind, &taken);
        *answer = found ? taken.code : fallback;
        state().log += line + std::to_string(*answer) + (found ? "\n" : " (unscripted)\n");
    }
    // Cuts the four characters of the trailing arrow, so "popup: Edit -> " is reported as
    // "unscripted popup: Edit".
    if (!found) report("unscripted " + line.substr(0, line.size() - 4));
    return found;
}

// The text counterpart of takeCode: a missing answer gives an empty String, and the log shows the
// text in quotes so that an empty one can be seen.
bool Script::takeText(PromptKind kind, const std::string& shown, String* answer) {
    Answer taken;
    std::string line = std::string(kindName(kind)) + ": " + shown + " -> ";
    bool found;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        found = takeAnswer(kind, &taken);
        *answer = found ? taken.text : String();
        state().log += line + "\"" + answer->c_str() + (found ? "\"\n" : "\" (unscripted)\n");
    }
    if (!found) report("unscripted " + line.substr(0, line.size() - 4));
    return found;
}

// Unlike the other two, this writes no log line, because the dialog's result is not known yet;
// logDialog adds it. When nothing is queued, *answer keeps what the caller put there.
bool Script::takeDialog(const std::string& shown, DialogScript* answer) {
    Answer taken;
    bool found;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        found = takeAnswer(PromptKind::Dialog, &taken);
    }
    if (found)
        *answer = taken.dialog;
    else
        report("unscripted dialog: " + shown);
    return found;
}

void Script::logDialog(const std::string& shown, int result, bool scripted) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().log += "dialog: " + shown + " -> " + std::to_string(result) + (scripted ? "\n" : " (unscripted)\n");
}

void Script::reportFailure(const std::string& message) { report(message); }

// --- Recorders -------------------------------------------------------------------

Recorder& Recorder::get() {
    static Recorder* s_recorder = new Recorder;
    return *s_recorder;
}

// Assigning a fresh object resets the members together while references from get stay valid.
void Recorder::reset() { *this = Recorder(); }

}  // namespace larkwin::testing
