/*
 * Finds separators and dots in path text, then cuts or joins the text around them. The end index
 * given to substring is inclusive, so a cut before position p ends at p - 1. Both merge and
 * mergeChecked join a relative name to a base: merge works on the growing buffer and stops at the
 * first ordinary name, while mergeChecked resolves the whole name before it touches the base and
 * throws if a step would climb out. The functions share no state.
 */
#include "io/Path.h"

#include <cstring>
#include <vector>

#include "lang/Throwable.h"

static bool isSeparator(char c) { return c == '/' || c == '\\'; }

static int firstSeparator(const char* text, int length) {
    for (int i = 0; i < length; ++i)
        if (isSeparator(text[i])) return i;
    return -1;
}

static int lastSeparator(const char* text, int length) {
    for (int i = length - 1; i >= 0; --i)
        if (isSeparator(text[i])) return i;
    return -1;
}

static int lastDot(const String& s) {
    const char* dot = std::strrchr(s.c_str(), '.');
    return dot ? static_cast<int>(dot - s.c_str()) : -1;
}

int Path::getFirstSeparatorIndex(const String& s) { return firstSeparator(s.data(), s.length()); }
int Path::getFirstSeparatorIndex(const StringBuffer& s) { return firstSeparator(s.data(), s.length()); }
int Path::getLastSeparatorIndex(const String& s) { return lastSeparator(s.data(), s.length()); }
int Path::getLastSeparatorIndex(const StringBuffer& s) { return lastSeparator(s.data(), s.length()); }

String Path::getFileName(const String& s) {
    int last = getLastSeparatorIndex(s);
    return last < 0 ? s : s.substring(last + 1);
}

// Empty as well when the only separator leads the text.
String Path::getPath(const String& s) {
    int last = getLastSeparatorIndex(s);
    // For "a/b/c" the last separator is at 3, so substring(0, 2) gives "a/b", without the
    // separator.
    return last <= 0 ? String() : s.substring(0, last - 1);
}

String Path::getExtension(const String& s) {
    int dot = lastDot(s);
    return dot < 0 ? String() : s.substring(dot + 1);
}

String Path::stripExtension(const String& s) {
    int dot = lastDot(s);
    return dot < 0 ? s : s.substring(0, dot - 1);
}

// A leading '.' starts a name, not an extension.
String Path::getName(const String& s) {
    // Taking the file name first keeps a dot in a folder name out of the search: "a.b/c" gives
    // "c".
    String name = getFileName(s);
    int dot = lastDot(name);
    return dot <= 0 ? name : name.substring(0, dot - 1);
}

String Path::normalize(const String& s) { return String(s.data(), s.length()); }

String Path::cleanupPath(const String& s) {
    // Text without '/' is answered as it is, and no buffer is built.
    if (s.indexOf('/') < 0) return s;
    StringBuffer copy(s);
    for (int i = 0; i < copy.length(); ++i)
        if (copy.charAt(i) == '/') copy.setCharAt(i, '\\');
    return copy.toString();
}

bool Path::isParentChild(const String& parent, const String& child) {
    int n = parent.length();
    return child.length() >= n && asciiCompareNoCase(parent.c_str(), child.c_str(), static_cast<size_t>(n)) == 0;
}

// Resolves only leading "." and ".." steps of relative against base; the
// joining separator is always '/'.
String Path::merge(const String& base, const String& relative) {
    StringBuffer buffer(128);
    buffer.append(base);
    int length = relative.length();
    int i = 0;
    while (i < length) {
        int step;
        // ".." is tested before "." because it starts with a '.' too.
        if (relative.startsWith(String::borrowConstant(".."), i))
            step = 2;
        else if (relative.charAt(i) == '.')
            step = 1;
        else
            break;
        int consumed = step;
        if (i + step < length) {
            // Dots that merely begin a name, as in ".git" or "..x", are no step; i has not moved
            // yet, so the name is kept whole.
            if (!isSeparator(relative.charAt(i + step))) break;
            consumed = step + 1;
        }
        i += consumed;
        if (step == 2) {
            int last = getLastSeparatorIndex(buffer);
            // Cuts the last folder off with its separator: "a/b" merged with "../c" becomes "a",
            // then "a/c".
            if (last >= 0) buffer.setLength(last);
        }
    }
    if (i < length) {
        buffer.append('/');
        buffer.append(relative.substring(i));
    }
    return buffer.toString();
}

String Path::mergeChecked(const String& base, const String& name) {
    int length = name.length();
    bool absolute = (length > 0 && isSeparator(name.charAt(0))) || (length > 1 && name.charAt(1) == ':');
    if (absolute) throw new IllegalArgumentException(String("Path leaves its base folder: ") + name);
    std::vector<String> steps;
    // Running while start <= length gives a trailing separator one last, empty step, which is
    // dropped below like the one between doubled separators.
    for (int start = 0; start <= length;) {
        int end = start;
        while (end < length && !isSeparator(name.charAt(end))) ++end;
        String step = name.substring(start, end - 1);
        if (step.equals(String::borrowConstant(".."))) {
            // No earlier step of the name is left to undo: "a/../b" resolves to "b", but
            // "a/../../b" ends here.
            if (steps.empty()) throw new IllegalArgumentException(String("Path leaves its base folder: ") + name);
            steps.pop_back();
        } else if (!step.isEmpty() && !step.equals(String::borrowConstant("."))) {
            steps.push_back(step);
        }
        start = end + 1;
    }
    StringBuffer buffer(base);
    for (const String& step : steps) {
        int n = buffer.length();
        // Adds no second separator to a base that ends in one, and no leading one to an empty
        // base.
        if (n > 0 && !isSeparator(buffer.charAt(n - 1))) buffer.append('/');
        buffer.append(step);
    }
    return buffer.toString();
}
