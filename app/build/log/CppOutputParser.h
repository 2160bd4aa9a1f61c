// Reads the output of a C++ build step line by line into log items, and
// counts the errors and warnings among them. Three line grammars: the
// Microsoft compiler ("file(line) : error C2065: message"), the GNU
// compiler ("file:line: message", and today's "file:line:column: error:
// message" with "note:" and "In file included from" lines kept plain), and
// the linker that both share ("LINK : error LNK1104: message", "object :
// error LNK2001: message"). A line no grammar fits is kept as a plain entry;
// an indented line is grouped under the indented line that starts its run.
#pragma once

#include "lang/Runtime.h"
#include "lang/String.h"

class InputStream;
class LogContext;
class LogItem;

class CppOutputParser {
public:
    CppOutputParser() : m_errors(0), m_warnings(0) {}
    virtual ~CppOutputParser() = default;

    // A new item for one line, the caller's reference.
    virtual SmartObject<LogItem> parseCompilerLine(const String& line);
    virtual SmartObject<LogItem> parseLinkerLine(const String& line);

    // Adds one item per non-empty line under the context and counts them;
    // answers the number of lines read. A line the line reader refuses
    // (a control character) ends the reading with its exception.
    int readToolOutput(InputStream* in, const LogContext& context, bool compilerLines);

    // After the output is read: a tool that could not be started, or that
    // ended with a nonzero status while no error line was counted, adds
    // one error ("cannot start <program>", "<program> exited with code N").
    // Waits for the child, so none is left behind.
    void finishToolStep(Process* process, const String& program, const LogContext& context);

    int32_t m_errors;
    int32_t m_warnings;
};

class MsOutputParser : public CppOutputParser {
public:
    SmartObject<LogItem> parseCompilerLine(const String& line) override;
    SmartObject<LogItem> parseLinkerLine(const String& line) override;
};

class GnuOutputParser : public CppOutputParser {
public:
    SmartObject<LogItem> parseCompilerLine(const String& line) override;
    SmartObject<LogItem> parseLinkerLine(const String& line) override;
};

// The grammars, each giving a new item for one line.
SmartObject<LogItem> parseMsCompilerLine(const String& line);
SmartObject<LogItem> parseGnuCompilerLine(const String& line);
SmartObject<LogItem> parseLinkLine(const String& line);
