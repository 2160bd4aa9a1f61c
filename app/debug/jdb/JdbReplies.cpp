/*
 * Turns single lines of jdb's console output into the debugger model's records: frames, threads,
 * variables and stop reports. The helpers cut string views out of a line and copy the pieces into
 * String fields only when a record is filled. A parse function that can't make sense of its line
 * returns an empty pointer, so callers test the result before using it. The variable readers call
 * each other: an object's opening line leads to its field lines, each read by the one-line form of
 * the same function. No state is kept between calls.
 */
#include "JdbReplies.h"

#include <charconv>
#include <string>
#include <string_view>

namespace JdbRepliesLocal {
namespace {

// The view borrows the String's characters, so the String must outlive it. A String with a null
// c_str() becomes an empty view, which lets the readers below skip a null test.
std::string_view viewOf(const String& text) {
    return text.c_str() ? std::string_view(text.c_str(), static_cast<size_t>(text.length())) : std::string_view();
}

String stringOf(std::string_view text) { return String(text.data(), static_cast<int>(text.size())); }

// Strips blanks and tabs alone. The result points into the same characters and copies nothing.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of being read past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A whole number in the radix; false when the text is not one.
bool readNumber(std::string_view text, int radix, int32_t& value) {
    // from_chars skips no blanks itself, so they go first.
    text = trimmed(text);
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
    // The whole text must be used up: "12x" fails although value already holds 12 by then, so
    // callers must go by the result, not by value. A number too large for int32_t fails as well.
    return error == std::errc() && end == text.data() + text.size();
}

// A decimal number that jdb may group by thousands ("1,234").
bool readGroupedNumber(std::string_view text, int32_t& value) {
    // Commas go wherever they stand: "1,234" reads as 1234, and a text of commas alone fails
    // because no digits are left.
    std::string digits;
    for (char c : trimmed(text))
        if (c != ',') digits.push_back(c);
    return readNumber(digits, 10, value);
}

// Decimal, or hexadecimal after "0x".
bool readId(std::string_view text, int32_t& value) {
    if (startsWith(text, "0x") || startsWith(text, "0X")) {
        // Read as unsigned so that all 32 bits fit: "0xffffffff" becomes -1, where a signed read
        // would fail as out of range. More than 32 bits is refused.
        uint32_t bits = 0;
        text.remove_prefix(2);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
        if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
        value = static_cast<int32_t>(bits);
        return true;
    }
    return readNumber(text, 10, value);
}

// "Foo.bar" into class Foo and method bar; a name without a dot after its
// first character is a method alone.
void splitQualified(std::string_view text, String& className, String& methodName) {
    // The last dot splits, so "pkg.Foo.bar" gives class "pkg.Foo" and method "bar". Without a
    // usable dot className is left as the caller had it.
    size_t dot = text.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        className = stringOf(text.substr(0, dot));
        methodName = stringOf(text.substr(dot + 1));
    } else {
        methodName = stringOf(text);
    }
}

// The words of a line split at blanks, "[" and "]".
std::vector<std::string_view> frameWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(" []", at);
        if (end == std::string_view::npos) end = text.size();
        // Neighbouring separators yield no empty word, which keeps the positions fixed for
        // parseFrameLine: "  [1] Foo.bar (Foo.java:12)" gives "1", "Foo.bar" and "(Foo.java:12)".
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

}  // namespace
}  // namespace JdbRepliesLocal

// --- where -------------------------------------------------------------------------------------

bool isFrameLine(const String& line) { return JdbRepliesLocal::startsWith(JdbRepliesLocal::viewOf(line), "  ["); }

// Needs at least an index and a method; without them the result is empty. A frame that has no
// third word is returned with only its index and names set.
SmartObject<CallStackItem> parseFrameLine(const String& line) {
    std::vector<std::string_view> words = JdbRepliesLocal::frameWords(JdbRepliesLocal::viewOf(line));
    SmartObject<CallStackItem> frame;
    int32_t index = 0;
    if (words.size() < 2 || !JdbRepliesLocal::readNumber(words[0], 10, index)) return frame;
    frame = makeObject<CallStackItem>();
    frame->m_index = index;
    JdbRepliesLocal::splitQualified(words[1], frame->m_strClassName, frame->m_strMethodName);
    if (words.size() < 3) return frame;
    std::string_view location = words[2];
    size_t colon = location.find(':');
    int32_t number = -1;
    // For "(Foo.java:12)" the colon is at 9: the file is the 8 characters after the parenthesis,
    // "Foo.java", and "12)" loses its parenthesis before it is read as 12. The number may be
    // grouped, as in "1,234".
    if (colon != std::string_view::npos && colon > 0) {
        std::string_view digits = location.substr(colon + 1);
        if (!digits.empty() && digits.back() == ')') digits.remove_suffix(1);
        if (JdbRepliesLocal::readGroupedNumber(digits, number)) {
            frame->m_strFileName = JdbRepliesLocal::stringOf(location.substr(1, colon - 1));
            frame->m_line = number;
            return frame;
        }
    }
    frame->m_strFileName = JdbRepliesLocal::stringOf(location);
    frame->m_line = -1;
    return frame;
}

// --- threads -----------------------------------------------------------------------------------

bool isThreadLine(const String& line) { return line.length() > 0 && line.charAt(0) == ' '; }

namespace JdbRepliesLocal {
namespace {

// The states jdb writes after a thread's name.
constexpr std::string_view kThreadStates[] = {"running", "sleeping", "waiting in a monitor", "cond. waiting",
                                              "zombie", "not started", "unknown"};

// The name, state and sub-state of what follows a thread's id: the name is
// padded with blanks to the longest name, and a state is known by its
// words at the end. Text without a known state is all name.
void splitThreadTail(std::string_view tail, JavaThreadData* thread) {
    // Works from the end, because the name may itself hold blanks, commas or parentheses. "main
    // running (at breakpoint)" first gives up the sub-state "at breakpoint", then the state
    // "running", and what remains, trimmed, is the name "main".
    std::string_view rest = trimmed(tail);
    std::string_view subState;
    size_t open = rest.rfind(" (");
    if (!rest.empty() && rest.back() == ')' && open != std::string_view::npos) {
        subState = rest.substr(open + 2, rest.size() - open - 3);
        rest = trimmed(rest.substr(0, open));
    }
    for (std::string_view state : kThreadStates) {
        // A state counts only as whole words at the end: the blank required before it keeps a name
        // such as "prerunning" from being cut into "pre" and "running".
        if (rest.size() < state.size() || rest.substr(rest.size() - state.size()) != state) continue;
        // A thread may have an empty name.
        if (rest.size() > state.size() && rest[rest.size() - state.size() - 1] != ' ') continue;
        thread->m_strName = stringOf(trimmed(rest.substr(0, rest.size() - state.size())));
        thread->m_strState = stringOf(state);
        thread->m_strSubState = stringOf(subState);
        return;
    }
    // No state of jdb's: an older listing, whose name ends at a comma.
    std::string_view whole = trimmed(tail);
    // Starts again from the full tail, since a closing parenthesis taken for a sub-state above may
    // belong to the name. Without a comma the whole text is the name.
    thread->m_strName = stringOf(trimmed(whole.substr(0, whole.find(','))));
}

}  // namespace
}  // namespace JdbRepliesLocal

bool parseThreadGroupLine(const String& line, String& group) {
    std::string_view text = JdbRepliesLocal::viewOf(line);
    // Eight characters are the least that "Group ", a name of one character and ":" can take, so
    // the group's name is never empty. On false, group is left unchanged.
    if (!JdbRepliesLocal::startsWith(text, "Group ") || text.size() < 8 || text.back() != ':') return false;
    group = JdbRepliesLocal::stringOf(text.substr(6, text.size() - 7));
    return true;
}

SmartObject<JavaThreadData> parseThreadLine(const String& line, const String& group) {
    std::string_view text = JdbRepliesLocal::viewOf(line);
    SmartObject<JavaThreadData> thread;
    size_t open = text.find('(');
    // Searched for only behind an opening parenthesis; if either is missing, close is npos and the
    // line is refused.
    size_t close = open == std::string_view::npos ? open : text.find(')', open);
    if (close == std::string_view::npos) return thread;
    std::string_view rest = JdbRepliesLocal::trimmed(text.substr(close + 1));
    size_t blank = rest.find(' ');
    std::string_view id = rest.substr(0, blank);
    int32_t value = 0;
    // The id decides whether this is a thread at all, so it is read before the record is made.
    if (!JdbRepliesLocal::readId(id, value)) return thread;
    thread = makeObject<JavaThreadData>();
    thread->m_strClassName = JdbRepliesLocal::stringOf(text.substr(open + 1, close - open - 1));
    thread->m_id = value;
    thread->m_strGroup = group;
    // A line that ends after the id passes an empty tail, which leaves the thread with an empty
    // name and no state.
    JdbRepliesLocal::splitThreadTail(blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1), thread.get());
    return thread;
}

// Looks for the known name and group instead of splitting entries at commas, because a name may
// hold commas. For name "main" and group "main", the entry "main,5,main]" matches the name and its
// comma, then the digit 5, then the tail ",main]", and gives 5. The first entry that matches wins.
int findThreadPriority(const String& threads, const String& name, const String& group) {
    std::string_view text = JdbRepliesLocal::viewOf(threads);
    std::string tail = "," + std::string(JdbRepliesLocal::viewOf(group)) + "]";
    for (size_t at = text.find("Thread["); at != std::string_view::npos; at = text.find("Thread[", at + 1)) {
        std::string_view entry = text.substr(at + 7);
        // A later JDK writes the thread's number first.
        if (JdbRepliesLocal::startsWith(entry, "#")) {
            size_t comma = entry.find(',');
            if (comma == std::string_view::npos) continue;
            entry.remove_prefix(comma + 1);
        }
        // The comma must follow the name directly, or "main" would also match a thread called
        // "main2".
        if (!JdbRepliesLocal::startsWith(entry, JdbRepliesLocal::viewOf(name)) || entry.size() <= static_cast<size_t>(name.length()) ||
            entry[static_cast<size_t>(name.length())] != ',')
            continue;
        entry.remove_prefix(static_cast<size_t>(name.length()) + 1);
        size_t digits = 0;
        while (digits < entry.size() && digits < 3 && entry[digits] >= '0' && entry[digits] <= '9') ++digits;
        // The group is compared up to its closing bracket, so a thread of the same name in another
        // group is passed over. At most three digits were taken; a longer number leaves a digit
        // where the tail's comma must be and fails here.
        if (digits == 0 || !JdbRepliesLocal::startsWith(entry.substr(digits), tail)) continue;
        int32_t priority = 0;
        if (JdbRepliesLocal::readNumber(entry.substr(0, digits), 10, priority)) return priority;
    }
    return -1;
}

// --- Variables -----------------------------------------------------------------------------------

bool isLocalsVariableLine(const String& line) {
    std::string_view text = JdbRepliesLocal::trimmed(JdbRepliesLocal::viewOf(line));
    return !text.empty() && text.find(" = ") != std::string_view::npos;
}

// Splits from the right: "a.b.Foo.count" gives name "count", class "Foo" and package "a.b", while
// "Foo.count" has no package. A trailing dot leaves the name empty, which parseVariable refuses.
SmartObject<VarName> parseVarName(const String& text) {
    std::string_view name = JdbRepliesLocal::trimmed(JdbRepliesLocal::viewOf(text));
    SmartObject<VarName> made = makeObject<VarName>();
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        made->m_strName = JdbRepliesLocal::stringOf(name);
        return made;
    }
    made->m_strName = JdbRepliesLocal::stringOf(name.substr(dot + 1));
    std::string_view rest = name.substr(0, dot);
    size_t classDot = rest.rfind('.');
    if (classDot != std::string_view::npos && classDot > 0) {
        made->m_strPackage = JdbRepliesLocal::stringOf(rest.substr(0, classDot));
        made->m_strClass = JdbRepliesLocal::stringOf(rest.substr(classDot + 1));
    } else {
        made->m_strClass = JdbRepliesLocal::stringOf(rest);
    }
    return made;
}

namespace JdbRepliesLocal {
namespace {

// "instance of pkg.Foo(id=123)" and its array form "instance of int[3] (id=9)".
SmartObject<VarDataObject> parseInstance(std::string_view value) {
    // The caller must have checked for this prefix: removing more characters than a view holds is
    // undefined.
    value.remove_prefix(std::string_view("instance of ").size());
    SmartObject<VarDataObject> object = makeObject<VarDataObject>();
    size_t open = value.find('(');
    // Trimming matters for arrays, where a blank stands before the id: "int[3] (id=9)" gives the
    // type "int[3]".
    std::string_view type = trimmed(value.substr(0, open));
    size_t dot = type.rfind('.');
    if (dot != std::string_view::npos) {
        object->m_strTypePackage = stringOf(type.substr(0, dot));
        object->m_strTypeClassName = stringOf(type.substr(dot + 1));
    } else {
        object->m_strTypeClassName = stringOf(type);
    }
    if (open == std::string_view::npos) return object;
    std::string_view inside = value.substr(open + 1);
    size_t equals = inside.find('=');
    size_t close = inside.find(')');
    int32_t id = 0;
    // For "(id=421)" the equals sign is at 2 and the parenthesis at 6, so the three characters
    // between them are read as 421. An id that is missing or doesn't fit leaves m_id as the new
    // object had it.
    if (equals != std::string_view::npos && close != std::string_view::npos && equals < close &&
        readNumber(inside.substr(equals + 1, close - equals - 1), 10, id))
        object->m_id = id;
    return object;
}

// The field lines after an object's opening line, up to "}". A field is
// read from its own line alone: jdb lists one level of fields.
void addFields(VarDataObject* object, const std::vector<String>& lines, size_t first) {
    for (size_t i = first + 1; i < lines.size(); ++i) {
        if (startsWith(trimmed(viewOf(lines[i])), "}")) return;
        // Lines that are not variables are skipped. The one-line form has no lines after its own,
        // so a field that opens a brace can't take its siblings as its own fields.
        if (SmartObject<VarDataBase> field = parseVariable(object->m_varName.get(), lines[i]))
            object->m_fields.add(field.get());
    }
}

}  // namespace
}  // namespace JdbRepliesLocal

SmartObject<VarDataBase> parseVariable(VarName* parent, const std::vector<String>& lines, size_t first) {
    SmartObject<VarDataBase> none;
    if (first >= lines.size()) return none;
    std::string_view text = JdbRepliesLocal::trimmed(JdbRepliesLocal::viewOf(lines[first]));
    // The first "=" or ":" splits, since locals use one and fields the other. Later ones stay in
    // the value, as in a string holding "a=b".
    size_t split = text.find_first_of("=:");
    if (split == std::string_view::npos) return none;
    std::string_view value = JdbRepliesLocal::trimmed(text.substr(split + 1));
    // Headers such as "Local variables:" end at their colon and drop out here.
    if (value.empty()) return none;
    std::string_view nameText = JdbRepliesLocal::trimmed(text.substr(0, split));
    if (nameText.find(' ') != std::string_view::npos) return none;
    SmartObject<VarName> name = parseVarName(JdbRepliesLocal::stringOf(nameText));
    if (name->m_strName.isEmpty()) return none;
    name->m_parent = parent;
    bool opensFields = !value.empty() && value.back() == '{';
    // A bare "{" names no type and no id, so the object is made without them; the other form may
    // carry its brace after the id.
    if (JdbRepliesLocal::startsWith(value, "instance of ") || value == "{") {
        SmartObject<VarDataObject> object =
            value == "{" ? makeObject<VarDataObject>() : JdbRepliesLocal::parseInstance(value);
        // The name must be set before the fields are read, because addFields hands it to each
        // field as its parent.
        object->m_varName = name;
        if (opensFields) JdbRepliesLocal::addFields(object.get(), lines, first);
        return SmartObject<VarDataBase>(object.get());
    }
    // The whole value: a text such as "hi there" keeps its blanks.
    SmartObject<VarDataOther> other = makeObject<VarDataOther>(JdbRepliesLocal::stringOf(value));
    other->m_varName = name;
    return SmartObject<VarDataBase>(other.get());
}

SmartObject<VarDataBase> parseVariable(VarName* parent, const String& line) {
    return parseVariable(parent, std::vector<String>{line}, 0);
}

// --- Stops ----------------------------------------------------------------------------------------

namespace JdbRepliesLocal {
namespace {

constexpr const char* kStopTitles[] = {"Breakpoint hit:", "Step completed:"};

}  // namespace
}  // namespace JdbRepliesLocal

// Tries the line's start before any other place. For "hello Breakpoint hit: " at becomes 6;
// without a title at keeps its old value. The returned text is a constant that the caller must not
// free.
const char* findStopTitle(const String& line, int& at) {
    std::string_view text = JdbRepliesLocal::viewOf(line);
    for (const char* title : JdbRepliesLocal::kStopTitles)
        if (JdbRepliesLocal::startsWith(text, title)) {
            at = 0;
            return title;
        }
    // The program's output reaches jdb in pieces of any length, so the title
    // may follow any character of it; the blank jdb writes after the title
    // still comes with it.
    for (const char* title : JdbRepliesLocal::kStopTitles) {
        size_t found = text.find(std::string(title) + " ");
        if (found != std::string_view::npos) {
            at = static_cast<int>(found);
            return title;
        }
    }
    return nullptr;
}

// Consumes the report from left to right, and the record is made only once thread, method, line
// and bci have been read, so a damaged report gives no half-filled state.
SmartObject<SuspendedState> parseStopLine(const String& line) {
    std::string_view text = JdbRepliesLocal::viewOf(line);
    SmartObject<SuspendedState> none;
    bool quoted = JdbRepliesLocal::startsWith(text, "\"thread=");
    if (quoted) text.remove_prefix(1);
    if (!JdbRepliesLocal::startsWith(text, "thread=")) return none;
    text.remove_prefix(7);
    // A quoted name runs to its closing quote and may hold commas; an unquoted one ends at the
    // first comma.
    size_t threadEnd = text.find(quoted ? '"' : ',');
    if (threadEnd == std::string_view::npos || threadEnd == 0) return none;
    std::string_view thread = text.substr(0, threadEnd);
    // The closing quote is dropped but the comma of the unquoted form is kept, so both forms go on
    // with ", ".
    text.remove_prefix(threadEnd + (quoted ? 1 : 0));
    if (!JdbRepliesLocal::startsWith(text, ", ")) return none;
    text.remove_prefix(2);
    size_t lineAt = text.find(", line=");
    if (lineAt == std::string_view::npos) return none;
    std::string_view method = text.substr(0, lineAt);
    text.remove_prefix(lineAt + 7);
    size_t bciAt = text.find("bci=");
    if (bciAt == std::string_view::npos) return none;
    // Both "12 bci=0" and "5, bci=0" are accepted: the part before "bci=" loses its blanks and a
    // closing comma.
    std::string_view lineDigits = JdbRepliesLocal::trimmed(text.substr(0, bciAt));
    if (!lineDigits.empty() && lineDigits.back() == ',') lineDigits.remove_suffix(1);
    int32_t lineNumber = 0;
    int32_t bci = 0;
    // All that follows "bci=" must be the number, apart from blanks around it, so a report with
    // other text behind it is refused.
    if (!JdbRepliesLocal::readGroupedNumber(lineDigits, lineNumber) || !JdbRepliesLocal::readGroupedNumber(text.substr(bciAt + 4), bci)) return none;
    SmartObject<SuspendedState> state = makeObject<SuspendedState>();
    state->m_strThreadName = JdbRepliesLocal::stringOf(thread);
    // "Foo.bar()" gives class "Foo" and method "bar()"; the parentheses stay, unlike in a frame of
    // "where".
    JdbRepliesLocal::splitQualified(method, state->m_strClassName, state->m_strMethodName);
    state->m_line = lineNumber;
    state->m_bci = bci;
    state->updateText();
    return state;
}
