// Test seams of the window layer that live in the layer itself: scripted
// prompts and recorders of desktop effects. Prompts consult the script
// before they make any widget, so scripts need no application. The seams
// that drive the window system are in TestSeams.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "larkwin/Component.h"

class DialogDriver;

namespace larkwin::testing {

enum class PromptKind { MessageBox, FileDialog, FolderDialog, Popup, Dialog };

// A script's answer to a modal dialog: it drives the dialog through the
// driver (values, buttons) and ends it with OK or Cancel.
typedef std::function<void(DialogDriver&)> DialogScript;

// Queued answers, each taken by the next prompt of its kind. While a script
// is installed no prompt shows a window: an unscripted prompt is reported to
// the failure handler and answers Cancel (or the box's default button).
class LARKWIN_API Script {
public:
    static Script& get();

    void install();
    void uninstall();
    bool isInstalled() const;

    // Button code of a message box (1 OK, 2 Cancel, 6 Yes, 7 No).
    void answerMessageBox(int code);
    // Chosen path; "" cancels.
    void answerFileDialog(const String& path);
    void answerFolderDialog(const String& path);
    // Chosen command id; 0 dismisses.
    void answerPopup(int id);
    // The next modal or tab dialog is handed to the callable.
    void answerDialog(const DialogScript& answer);

    int getPendingCount() const;
    // Every prompt so far, a line each: kind, what it showed, the answer.
    std::string getLog() const;
    // Forgets answers and log.
    void clear();

    typedef void (*FailureHandler)(const std::string& message);
    void setFailureHandler(FailureHandler handler);

    // For the prompts: takes the next answer of the kind and logs the prompt.
    // False (and a failure) when none is queued; the prompt then uses its
    // fallback answer.
    bool takeCode(PromptKind kind, const std::string& shown, int fallback, int* answer);
    bool takeText(PromptKind kind, const std::string& shown, String* answer);
    // Takes the next dialog answer; false (and a failure) when none is
    // queued. The dialog logs its outcome with logDialog.
    bool takeDialog(const std::string& shown, DialogScript* answer);
    void logDialog(const std::string& shown, int result, bool scripted);
    // Reports a fault of a script (a dialog left open, a refused OK).
    void reportFailure(const std::string& message);
};

// Desktop effects recorded as they happen.
struct LARKWIN_API Accelerator {
    std::string command;
    int key;
    bool control;
    bool shift;
};

struct LARKWIN_API Recorder {
    static Recorder& get();
    void reset();

    int beeps = 0;
    std::vector<std::string> clipboard;
    int waitCursorDepth = 0;
    int maxWaitCursorDepth = 0;
    int toFrontCalls = 0;
    int framesMade = 0;
    std::vector<Accelerator> accelerators;
    // Cell texts a grid drew cut short with "...", as they were whole.
    std::vector<std::string> cutCellTexts;
};

// Pins the screen size that the toolkit answers; (0, 0) unpins.
LARKWIN_API void setScreenSize(int width, int height);

}  // namespace larkwin::testing
