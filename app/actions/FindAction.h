// Find in Files: the text of every file of a folder tree (or of one file) is
// searched for a word as tokens of the file's own language, so a search for
// a keyword finds the keyword and not parts of other words. Each hit goes
// to the project log as a location that leads to the line; the search runs
// on the worker thread.
#pragma once

#include "ActionOptions.h"

class ObjectActions;
class Tokenizer;

class FindAction : public ActionOptions {
    LARK_DECLARE_CLASS(FindAction)
public:
    FindAction();

    // The find dialog, filled from and read back into the options.
    bool showDialog() override;
    void describe(String& text, Object* target) override;
    // Searches one file; folders and other objects are left to the walk.
    int performOn(ObjectActionContext* ctx) override;
    // The count line under the run's timing entry.
    void finished(ObjectActionContext* ctx) override;
    // Folders and files.
    int32_t appliesTo(ObjectActionContext* ctx) override;

    // The word a search text stands for: its first token in the file's
    // language.
    static String searchKey(Tokenizer* tokenizer, const String& text);

    String m_strText;
    uint8_t m_firstOption;
    uint8_t m_secondOption;
    int32_t m_count;
};

// The command id of Find In Files.
constexpr int kCommandFindInFiles = 0xE124;

// Files the static action under its name and under the command's id.
void registerFindAction(ObjectActions* actions);
