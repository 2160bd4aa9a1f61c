// The format actions "format" and "formatJava": both write a C or C++
// file's model back out as C++ text and a Java file's as Java text. Both
// parse through the registry (so the model comes from the cache when
// valid) and leave the text in the "format" folder of the cache, named
// after the file with ".cpp" appended: the one file both actions write.
#pragma once

#include "FileActions.h"

class Formater;

class CppFormatAction : public FileActionImpl {
    LARK_DECLARE_CLASS(CppFormatAction)
public:
    CppFormatAction() {}
    explicit CppFormatAction(IActionRegistry* registry);
    // The model is parsed, the formatter made, then the text written to a
    // file beside the cache file and renamed into place. The answer is the
    // Integer 0 when the text is in the cache, 1 when there is no model,
    // the file cannot be written or the formatter fails (no file is left
    // behind), and null when the formatter class is missing.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;

protected:
    // The formatter of the table for the type code; null when there is none.
    SmartObject<Formater> createFormater(int typeCode) const;
};

class JavaFormatAction : public CppFormatAction {
    LARK_DECLARE_CLASS(JavaFormatAction)
public:
    JavaFormatAction() {}
    explicit JavaFormatAction(IActionRegistry* registry);
};

class ObjectActions;

// The "Format..." command of a data file: runs "format" on it, then shows
// the text written in a text viewer and says in the log where it lies, or
// says in the log that nothing was written.
void formatAndShow(ObjectActions* actions, DataFile* file, ObjectActionContext* ctx);

// Each builds its static action on the first call and files it.
void registerCppFormatAction(IActionRegistry* registry);
void registerJavaFormatAction(IActionRegistry* registry);
