// The failures of the revision engine: ERcs and one subclass per kind of
// failure. Each carries a code and up to two argument texts and words its
// message from its class's fixed table when asked; code 0 means the
// exception carries a ready message of its own. Thrown as pointers and
// disposed of by the catcher with Throwable::Delete.
#pragma once

#include "lang/Throwable.h"

class ERcs : public Exception {
    LARK_DECLARE_CLASS(ERcs)
public:
    int32_t getErrorCode() const { return m_nCode; }
    void serialize(Archive& ar) override;

protected:
    ERcs() {}
    explicit ERcs(String message) : Exception(message) {}
    explicit ERcs(int32_t code) : m_nCode(code) {}

    int32_t m_nCode = 0;
};

// System input and output failures.
class EErrno : public ERcs {
    LARK_DECLARE_CLASS(EErrno)
public:
    explicit EErrno(String message) : ERcs(message) {}
    explicit EErrno(int32_t code) : ERcs(code) {}
    String getMessage() const override;

private:
    EErrno() {}
};

// Miscellaneous failures and every formatted engine message.
class ERcsMisc : public ERcs {
    LARK_DECLARE_CLASS(ERcsMisc)
public:
    explicit ERcsMisc(String message) : ERcs(message) {}
    explicit ERcsMisc(int32_t code) : ERcs(code) {}
    ERcsMisc(int32_t code, String argument) : ERcs(code), m_strArgument(argument) {}
    String getMessage() const override;
    void serialize(Archive& ar) override;
    String getArgument() const { return m_strArgument; }

private:
    ERcsMisc() {}
    String m_strArgument;
};

// Bad edit scripts and diff output.
class ERcsEdit : public ERcs {
    LARK_DECLARE_CLASS(ERcsEdit)
public:
    explicit ERcsEdit(String message) : ERcs(message) {}
    explicit ERcsEdit(int32_t code) : ERcs(code) {}
    ERcsEdit(int32_t code, String argument) : ERcs(code), m_strArgument(argument) {}
    String getMessage() const override;
    void serialize(Archive& ar) override;
    String getArgument() const { return m_strArgument; }

private:
    ERcsEdit() {}
    String m_strArgument;
};

// Syntax errors in ",v" text.
class ERcsLex : public ERcs {
    LARK_DECLARE_CLASS(ERcsLex)
public:
    explicit ERcsLex(String message) : ERcs(message) {}
    explicit ERcsLex(int32_t code) : ERcs(code) {}
    ERcsLex(int32_t code, String argument) : ERcs(code), m_strArgument(argument) {}
    ERcsLex(int32_t code, char character) : ERcs(code), m_cCharacter(character) {}
    String getMessage() const override;
    void serialize(Archive& ar) override;
    String getArgument() const { return m_strArgument; }
    char getCharacter() const { return m_cCharacter; }

private:
    ERcsLex() {}
    String m_strArgument;
    char m_cCharacter = 0;
};

// Failures of archive operations.
class ERcsArchive : public ERcs {
    LARK_DECLARE_CLASS(ERcsArchive)
public:
    explicit ERcsArchive(String message) : ERcs(message) {}
    explicit ERcsArchive(int32_t code) : ERcs(code) {}
    ERcsArchive(int32_t code, String argument) : ERcs(code), m_strArgument(argument) {}
    ERcsArchive(int32_t code, String argument, String second)
        : ERcs(code), m_strArgument(argument), m_strSecond(second) {}
    String getMessage() const override;
    void serialize(Archive& ar) override;
    String getArgument() const { return m_strArgument; }
    String getSecondArgument() const { return m_strSecond; }

private:
    ERcsArchive() {}
    String m_strArgument;
    String m_strSecond;
};

// Formats a C format text into at most 512 characters and throws a new
// ERcsMisc (code 0) with it.
[[noreturn]] void raiseRcsError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Enters the six exception classes into the class registry.
void registerRcsExceptionClasses();
