/*
 * Cuts a text into tokens by moving a position forward through it, skipping leading delimiters
 * before each token. The stored delimiter set serves unless a call brings its own. Counting is
 * optional: once countTokens has run, its cached result is decremented by nextToken and also
 * decides when the tokens are used up.
 */
#include "util/StringTokenizer.h"

#include "lang/StringBuffer.h"
#include "lang/Throwable.h"

StringTokenizer::StringTokenizer()
    : m_chFirstDelimiter(0), m_bReturnDelimiters(false), m_nTokenCount(-1), m_nPosition(0) {}

StringTokenizer::StringTokenizer(const String& text, const String& delimiters)
    : StringTokenizer(text, delimiters, false) {}

StringTokenizer::StringTokenizer(const String& text, const String& delimiters, bool returnDelimiters)
    : m_text(text),
      m_delimiters(delimiters),
      m_chFirstDelimiter(delimiters.isEmpty() ? '\0' : delimiters.charAt(0)),
      m_bReturnDelimiters(returnDelimiters),
      m_nTokenCount(-1),
      m_nPosition(0) {}

StringTokenizer::~StringTokenizer() {}

// The set's first character, or any of the others.
static bool isDelimiter(char c, char first, const String& set) {
    // This test comes first, so the '\0' kept as first for an empty set matches no character.
    if (set.isEmpty()) return false;
    if (c == first) return true;
    int found = set.indexOf(c, 1);
    return found >= 0 && found < set.length();
}

void StringTokenizer::throwNoSuchElement() {
    StringBuffer message(128);
    message.append("File: ");
    message.append("src/util/StringTokenizer");
    message.append(" Line: ");
    message.append(16);
    throw new NoSuchElementException(message.toString());
}

bool StringTokenizer::hasMoreTokens() const {
    if (m_nTokenCount != -1 && m_nTokenCount <= 0) return false;
    if (m_text.isEmpty()) return false;
    return m_nPosition < m_text.length();
}

String StringTokenizer::nextToken(const String& delimiters) {
    // The cached count was made with the stored set and says nothing about another one.
    if (!delimiters.isEmpty()) m_nTokenCount = -1;
    const String& set = delimiters.isEmpty() ? m_delimiters : delimiters;
    const char first = delimiters.isEmpty() ? m_chFirstDelimiter : delimiters.charAt(0);
    const int length = m_text.length();
    if (set.isEmpty() || m_nTokenCount == 0 || m_nPosition >= length) throwNoSuchElement();

    int start = m_nPosition;
    while (start < length && isDelimiter(m_text.charAt(start), first, set)) ++start;
    if (start >= length) throwNoSuchElement();

    int end = start + 1;
    while (end < length && !isDelimiter(m_text.charAt(end), first, set)) ++end;
    // The delimiter that ended the token is consumed as well. For "a,,bc" split at commas, the
    // first call returns "a" and leaves position 2; the next skips to 3 and ends at 5.
    m_nPosition = end < length ? end + 1 : length;
    if (m_nTokenCount > 0) --m_nTokenCount;
    return m_text.substring(start, end - 1);
}

// Counts from the current position without moving it. After counting "a,b,,", hasMoreTokens is
// false once "b" is taken; uncounted, it would still be true.
int StringTokenizer::countTokens() {
    if (m_nTokenCount != -1) return m_nTokenCount;
    int count = 0;
    bool inToken = false;
    for (int i = m_nPosition; i < m_text.length(); ++i) {
        bool delimiter = isDelimiter(m_text.charAt(i), m_chFirstDelimiter, m_delimiters);
        if (!delimiter && !inToken) ++count;
        inToken = !delimiter;
    }
    m_nTokenCount = count;
    return count;
}
