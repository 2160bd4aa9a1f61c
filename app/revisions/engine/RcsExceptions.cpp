/*
 * Turns the engine's numeric error codes into text and moves the exceptions through an Archive.
 * Codes count from 1 into a text table per class, so the order of each table is part of the
 * meaning of the codes. The getMessage methods build the text at each call from the code and the
 * stored arguments, while code 0 hands back the message given at construction. Each serialize
 * override runs its base first and then handles its own fields, and reading must follow the order
 * of writing.
 */
#include "revisions/engine/RcsExceptions.h"

#include <cstdarg>
#include <cstdio>

#include "archive/Archive.h"

LARK_IMPLEMENT_CLASS(ERcs, Exception)
LARK_IMPLEMENT_CLASS(EErrno, ERcs)
LARK_IMPLEMENT_CLASS(ERcsMisc, ERcs)
LARK_IMPLEMENT_CLASS(ERcsEdit, ERcs)
LARK_IMPLEMENT_CLASS(ERcsLex, ERcs)
LARK_IMPLEMENT_CLASS(ERcsArchive, ERcs)

namespace {

// The entry of a 1-based table, or the fallback for a code outside it.
template <size_t N>
String tableEntry(const char* const (&table)[N], int32_t code, const char* fallback) {
    // Both ends are checked before the index is formed: with six entries, code 6 reads index 5,
    // while 0, 7 and negative codes give the fallback.
    return String(code >= 1 && code <= static_cast<int32_t>(N) ? table[code - 1] : fallback);
}

// Codes 5 and 6 are worded in getMessage; their slots keep codes 7 and 8 at the right index.
const char* const s_archiveTexts[] = {
    "Could not find revision ",
    "Invalid symbol name: ",
    "File already checked out",
    "File already checked out by ",
    "Revision ",
    "Revision ",
    "File was not changed. Reverting to the previous version.",
    "No archive",
};

// The two empty entries stand for codes 9 and 10, whose argument comes first and is therefore
// joined in getMessage.
const char* const s_miscTexts[] = {
    "keepdirtemp",
    "no revisions present",
    "co failed",
    "Who are you?  Please setenv LOGNAME.",
    "too many command arguments",
    "can't parse date/time: ",
    "bad date/time: ",
    "can't make temporary pathname ",
    "",
    "",
};

const char* const s_editTexts[] = {
    "unexpected EOF in diff output",
    "diff failed",
    "bad diff output line: ",
    "diff line number too large: ",
    "backward deletion in diff output: ",
    "backward insertion in diff output: ",
    "edit script ends prematurely",
    "edit script refers to line past end of file",
};

// Codes 11 to 14 are worded in getMessage, but their slots must stay so that 15 and 16 still find
// their texts.
const char* const s_lexTexts[] = {
    "Delta number corrupted",
    "Unexpected end of file",
    "Missing ':' in symbolic name definition",
    "Missing number in symbolic name definition",
    "Missing ':' in lock",
    "Missing number in lock",
    "Missing delta log",
    "Duplicate delta log",
    "Can't find delta for revision ",
    "Unknown character `",
    "Missing ",
    "Missing string after '",
    "Missing ';' after '",
    "",
    "Unknown expand mode ",
    "Can't find delta for revision ",
};

const char* const s_errnoTexts[] = {
    "input error", "output error", "working directory", "spawn I/O redirection", "time",
    "non-ASCII character in input",
};

}  // namespace

void ERcs::serialize(Archive& ar) {
    Object::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeString(m_message);
        // The casts keep the bit pattern, so a negative code comes back unchanged: -1 is stored as
        // 0xFFFFFFFF.
        ar.writeDword(static_cast<uint32_t>(m_nCode));
    } else {
        ar.readString(m_message);
        m_nCode = static_cast<int32_t>(ar.readDword());
    }
}

String EErrno::getMessage() const {
    if (m_nCode == 0) return m_message;
    return tableEntry(s_errnoTexts, m_nCode, "unknown error");
}

String ERcsMisc::getMessage() const {
    switch (m_nCode) {
        case 0: return m_message;
        // These texts are prefixes: code 6 with argument "abc" gives "can't parse date/time: abc".
        case 6: case 7: case 8: return String(s_miscTexts[m_nCode - 1]) + m_strArgument;
        case 9: return m_strArgument + String(" failed");
        case 10: return m_strArgument + String(" isn't a number");
        default: return tableEntry(s_miscTexts, m_nCode, "unknown error");
    }
}

void ERcsMisc::serialize(Archive& ar) {
    ERcs::serialize(ar);
    if (ar.IsStoring())
        ar.writeString(m_strArgument);
    else
        ar.readString(m_strArgument);
}

String ERcsEdit::getMessage() const {
    if (m_nCode == 0) return m_message;
    // The table is indexed directly below, so this bound must match its eight entries.
    if (m_nCode < 1 || m_nCode > 8) return String("unknown error");
    // The argument follows the text for every code in range; an exception made from a code alone
    // has an empty one, so code 7 reads just "edit script ends prematurely".
    return String(s_editTexts[m_nCode - 1]) + m_strArgument;
}

void ERcsEdit::serialize(Archive& ar) {
    ERcs::serialize(ar);
    if (ar.IsStoring())
        ar.writeString(m_strArgument);
    else
        ar.readString(m_strArgument);
}

String ERcsLex::getMessage() const {
    switch (m_nCode) {
        case 0: return m_message;
        case 9: case 15: case 16: return String(s_lexTexts[m_nCode - 1]) + m_strArgument;
        // The length of 1 is needed because the character is a lone field with no terminator after
        // it.
        case 10: return String(s_lexTexts[9]) + String(&m_cCharacter, 1) + String("'");
        case 11: return String("Missing ") + m_strArgument + String("' keyword");
        case 12: return String("Missing string after '") + m_strArgument + String("' keyword");
        case 13: return String("Missing ';' after '") + m_strArgument + String("'");
        case 14: return m_strArgument + String(" isn't a delta number");
        default: return tableEntry(s_lexTexts, m_nCode, "Unknown error");
    }
}

void ERcsLex::serialize(Archive& ar) {
    ERcs::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeString(m_strArgument);
        // Passing through uint8_t keeps characters above 127 intact where char is signed.
        ar.writeByte(static_cast<uint8_t>(m_cCharacter));
    } else {
        ar.readString(m_strArgument);
        m_cCharacter = static_cast<char>(ar.readByte());
    }
}

String ERcsArchive::getMessage() const {
    switch (m_nCode) {
        case 0: return m_message;
        case 1: case 2: case 4: return String(s_archiveTexts[m_nCode - 1]) + m_strArgument;
        // The one message with two arguments: the revision first, then the holder of the lock.
        case 5: return String("Revision ") + m_strArgument + String(" locked by ") + m_strSecond;
        case 6: return String("Revision ") + m_strArgument + String(" is not locked.");
        default: return tableEntry(s_archiveTexts, m_nCode, "unknown error");
    }
}

void ERcsArchive::serialize(Archive& ar) {
    ERcs::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeString(m_strArgument);
        ar.writeString(m_strSecond);
    } else {
        ar.readString(m_strArgument);
        ar.readString(m_strSecond);
    }
}

void raiseRcsError(const char* format, ...) {
    char buffer[513];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    // Must come before the throw, which leaves the function at once.
    va_end(args);
    throw new ERcsMisc(String(buffer));
}

void registerRcsExceptionClasses() {
    ERcs::registerClass();
    EErrno::registerClass();
    ERcsMisc::registerClass();
    ERcsEdit::registerClass();
    ERcsLex::registerClass();
    ERcsArchive::registerClass();
}
