// Readers of the lines jdb answers with, as JDK 17's jdb prints them and
// in the older forms beside them:
//   where    "  [1] Foo.bar (Foo.java:12)", "  [3] Foo.run (native method)"
//   threads  "Group main:" heads the threads of a group, then
//            "  (java.lang.Thread)1      main      running (at breakpoint)":
//            class, id (decimal, hexadecimal only with "0x"), the name padded
//            with blanks, the state and, in parentheses, a sub-state; a name
//            may hold blanks and commas
//   priorities  the text of a set of threads as Java writes it,
//            "[Thread[main,5,main], Thread[Finalizer,8,system]]" (name,
//            priority, group; "Thread[#1,main,5,main]" in later JDKs)
//   locals   "n = 3", "f = instance of Foo(id=421)" under the headers
//            "Method arguments:" and "Local variables:"
//   dump     " n = 3", or " this = {" then "    x: 5" lines and "}"; also
//            "this = instance of Foo(id=123) {"
//   stops    "Breakpoint hit: " or "Step completed: ", also in the middle of
//            a line of the program's output, then
//            "\"thread=main\", Foo.bar(), line=12 bci=0" or
//            "thread=main, Foo.main(), line=5, bci=0"
// A line that does not have the expected form gives none; nothing throws.
#pragma once

#include <vector>

#include "debug/DebuggerRecords.h"
#include "debug/JavaThreadData.h"

// A frame of "where", or none.
SmartObject<CallStackItem> parseFrameLine(const String& line);
// A thread of "threads" in the group its heading named, or none.
SmartObject<JavaThreadData> parseThreadLine(const String& line, const String& group = String());
// Whether a line of "threads" heads a group, and the group's name.
bool parseThreadGroupLine(const String& line, String& group);
// The priority that a text of threads gives the thread of that name and
// group; -1 when it names no such thread.
int findThreadPriority(const String& threads, const String& name, const String& group);
// "pkg.Foo.count": package pkg, class Foo, name count.
SmartObject<VarName> parseVarName(const String& text);
// A variable line with its name's parent (not counted); an object's field
// lines follow it in lines, from index first + 1 up to the line "}".
SmartObject<VarDataBase> parseVariable(VarName* parent, const std::vector<String>& lines, size_t first);
// The same for one line alone.
SmartObject<VarDataBase> parseVariable(VarName* parent, const String& line);
// The report of a stop after "Breakpoint hit: " or "Step completed: ", or none.
SmartObject<SuspendedState> parseStopLine(const String& line);
// The stop title a line of events holds ("Breakpoint hit:" or "Step
// completed:") and where it starts: at the line's start, or behind part of
// a line of the program's output that jdb passed on before it wrote the
// title, then with the blank after it. None when there is none.
const char* findStopTitle(const String& line, int& at);
// Whether a line of "locals" is a variable (not a header nor empty).
bool isLocalsVariableLine(const String& line);
// Whether a line of "threads" is a thread (the group lines are not).
bool isThreadLine(const String& line);
// Whether a line of "where" is a frame.
bool isFrameLine(const String& line);
