// Splits a String into the runs of characters between delimiter characters.
// Delimiters are single 8-bit characters and never come back as tokens.
#pragma once

#include "core/Object.h"
#include "lang/String.h"

// It has no class descriptor of its own.
class LARKOBJ_API StringTokenizer : public ObjectRefCount {
public:
    StringTokenizer();
    StringTokenizer(const String& text, const String& delimiters);
    StringTokenizer(const String& text, const String& delimiters, bool returnDelimiters);
    StringTokenizer(const StringTokenizer& other) = default;
    ~StringTokenizer() override;

    // Does not skip delimiters: with only delimiters left it still answers
    // true, and nextToken then throws.
    bool hasMoreTokens() const;
    bool hasMoreElements() const { return hasMoreTokens(); }
    // A non-empty delimiter set is used for this call only. Throws
    // NoSuchElementException when no token is left.
    String nextToken(const String& delimiters);
    String nextToken() { return nextToken(String()); }
    String nextElement() { return nextToken(); }
    int countTokens();

    // Kept and answered; the splitting does not use it.
    bool getReturnTokens() const { return m_bReturnDelimiters; }
    void setReturnTokens(bool returnDelimiters) { m_bReturnDelimiters = returnDelimiters; }

private:
    [[noreturn]] static void throwNoSuchElement();

    String m_text;
    String m_delimiters;
    char m_chFirstDelimiter;
    bool m_bReturnDelimiters;
    int32_t m_nTokenCount;  // -1 until counted
    int32_t m_nPosition;    // where the next search starts
};
