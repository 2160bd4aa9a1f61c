// The log entries of the JDK tools' output. A compiler error leads to its
// file and line; the detail lines javac writes after it (the symbol, the
// location, the source line and its caret) become its children.
#pragma once

#include "actions/LogItems.h"
#include "actions/ObjectActionContext.h"

class InputStream;

// The base of the detail lines.
class JavaLogItem : public LogItem {
    LARK_DECLARE_CLASS(JavaLogItem)
public:
    JavaLogItem() {}
    explicit JavaLogItem(const String& text) : LogItem(text) {}
};

// "Error in Foo.java line 12 : cannot resolve symbol"; the column is -1.
class JavaErrorLogItem : public FileLocationLogItem {
    LARK_DECLARE_CLASS(JavaErrorLogItem)
public:
    JavaErrorLogItem() {}
    JavaErrorLogItem(const String& fileName, int32_t lineNumber, const String& text)
        : FileLocationLogItem(fileName, lineNumber, -1, text) {}

    String toString() const override;
};

// Shown as an error; nothing produces one, a saved log may hold one.
class JavaWarningLogItem : public JavaErrorLogItem {
    LARK_DECLARE_CLASS(JavaWarningLogItem)
public:
    JavaWarningLogItem() {}
};

// "symbol = class Bar"
class SymbolLogItem : public JavaLogItem {
    LARK_DECLARE_CLASS(SymbolLogItem)
public:
    SymbolLogItem() {}
    explicit SymbolLogItem(const String& text) : JavaLogItem(text) {}
    String toString() const override;
};

// "location = class Foo"
class LocationLogItem : public JavaLogItem {
    LARK_DECLARE_CLASS(LocationLogItem)
public:
    LocationLogItem() {}
    explicit LocationLogItem(const String& text) : JavaLogItem(text) {}
    String toString() const override;
};

// "Note = Some input files use a deprecated API."
class NoteLogItem : public JavaLogItem {
    LARK_DECLARE_CLASS(NoteLogItem)
public:
    NoteLogItem() {}
    explicit NoteLogItem(const String& text) : JavaLogItem(text) {}
    String toString() const override;
};

// The handler of JavaLogItem and its detail classes: the item's text and
// icon 97.
class JavaLogItemActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 97;

    void getName(String& name, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
};

// One line of a JDK tool's output as a new entry: "file:line: text" an
// error, "symbol:", "location:" and "Note:" their details, anything else
// a plain line. A drive letter's colon ("C:\src\Foo.java:7: ...") is
// skipped; a line number without digits reads 0.
SmartObject<LogItem> parseJavacLine(const String& line);

// Reads the stream to its end, one entry for every line that is not empty:
// an error opens a group that takes every following line but a note or
// the next error; a note and the lines before the first error go to the
// context's position. Answers the number of non-empty lines; errorItems,
// when given, gets the number of error entries that are not javac's
// warnings ("file:line: warning: ..."). A line holding a control
// character ends the reading with an exception, the entries before it kept.
int parseJavacOutput(InputStream* in, const LogContext& context, int* errorItems = nullptr);

// Enters the six entry classes in the class registry.
void registerJavaLogItemClasses();
