// Brings our bytecode listing and javap's to one form, instruction by
// instruction: pc, mnemonic and operands, and for a pool operand the
// constant it names.
//   locals        the number (ours prints "_4")
//   iinc          local, then the signed increment (ours: the increment,
//                 unsigned in the one-byte form, then the local)
//   wide forms    "iload_w" at the prefix's pc on both sides
//   bipush/sipush signed value (ours: unsigned)
//   newarray      the element type's name (ours: the code)
//   branches      absolute target (ours prints the offset from the pc)
//   pool operands "#index" (invokeinterface's count and invokedynamic's
//                 zero are not in our line; multianewarray's dimensions
//                 are, after the index), and the constant: ours is the
//                 pool entry's text, javap's its comment; constantAgrees
//                 judges the two
//   switches      absolute default target, then the pair count or low and
//                 high; javap's cases are kept for the pairs' check
#pragma once

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace listing {

struct Line {
    long pc = 0;
    std::string mnemonic;
    std::vector<std::string> operands;
    bool pool = false;
    std::string constant;  // ours: the entry's text; javap: its comment
    std::vector<std::pair<long, long>> cases;  // javap's switch cases: match, target
    std::string text;      // as the listing gave it

    std::string form() const {
        std::string line = std::to_string(pc) + " " + mnemonic;
        for (const std::string& op : operands) line += " " + op;
        return line;
    }
};

inline std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

inline std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

inline bool isBranch(const std::string& m) {
    return (m.rfind("if", 0) == 0) || m == "goto" || m == "jsr" || m == "goto_w" || m == "jsr_w";
}

inline bool isWideForm(const std::string& m) {
    return m.size() > 2 && m.compare(m.size() - 2, 2, "_w") == 0 && m != "goto_w" && m != "jsr_w" && m != "ldc_w" &&
           m != "ldc2_w";
}

inline const char* newArrayTypeName(long code) {
    static const char* names[] = {"boolean", "char", "float", "double", "byte", "short", "int", "long"};
    return code >= 4 && code <= 11 ? names[code - 4] : "?";
}

// ------------------------------------------------------------------ ours

// One of our lines: "pc" blanks "mnemonic" operands; a pool operand is the
// entry's text, if any, then "  #n" or "  Const#n".
inline Line parseOurLine(const std::string& text) {
    Line line;
    line.text = text;
    size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    line.pc = std::atol(text.substr(0, at).c_str());
    while (at < text.size() && text[at] == ' ') ++at;
    const size_t end = text.find(' ', at);
    line.mnemonic = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::string rest = end == std::string::npos ? std::string() : text.substr(end);
    size_t marker = rest.rfind("  Const#");
    size_t markerLength = 8;
    if (marker == std::string::npos) marker = rest.rfind("  #"), markerLength = 3;
    // The index ends the line, or multianewarray's dimensions follow it.
    const size_t indexEnd =
        marker == std::string::npos ? marker : rest.find_first_not_of("0123456789", marker + markerLength);
    const bool dimensions = indexEnd != std::string::npos && line.mnemonic == "multianewarray";
    if (marker != std::string::npos && (indexEnd == std::string::npos || dimensions)) {
        line.pool = true;
        line.constant = marker > 0 ? rest.substr(1, marker - 1) : std::string();
        line.operands.push_back("#" + rest.substr(marker + markerLength, indexEnd - marker - markerLength));
        if (dimensions) line.operands.push_back(trimmed(rest.substr(indexEnd)));
    } else {
        line.operands = splitWords(rest);
    }
    return line;
}

inline long signedIn(long value, bool sixteenBits) {
    return sixteenBits ? static_cast<int16_t>(value) : static_cast<int8_t>(value);
}

// Our line in the common form; the entry's text stays as it was.
inline Line normaliseOurLine(const std::string& text) {
    Line line = parseOurLine(text);
    std::vector<std::string>& ops = line.operands;
    const std::string& m = line.mnemonic;
    for (std::string& op : ops)
        if (!line.pool && op.size() > 1 && op[0] == '_') op.erase(0, 1);
    auto number = [&](size_t i) { return i < ops.size() ? std::atol(ops[i].c_str()) : 0L; };
    if (m == "bipush" || m == "sipush") {
        ops = {std::to_string(signedIn(number(0), m == "sipush"))};
    } else if (m == "newarray") {
        ops = {newArrayTypeName(number(0))};
    } else if (m == "iinc" || m == "iinc_w") {
        ops = {std::to_string(number(1)), std::to_string(signedIn(number(0), m == "iinc_w"))};
    } else if (isBranch(m)) {
        ops = {std::to_string(line.pc + number(0))};
    } else if ((m == "lookupswitch" || m == "tableswitch") && !ops.empty()) {
        ops[0] = std::to_string(line.pc + number(0));
    }
    return line;
}

// ----------------------------------------------------------------- javap

inline bool parseInstructionLine(const std::string& line, long* pc, std::string* mnemonic, std::string* rest) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line[at] < '0' || line[at] > '9') return false;
    size_t colon = line.find(':', at);
    if (colon == std::string::npos || line.find_first_not_of("0123456789", at) != colon) return false;
    *pc = std::atol(line.c_str() + at);
    std::vector<std::string> words = splitWords(line.substr(colon + 1));
    if (words.empty()) return false;
    *mnemonic = words[0];
    size_t start = line.find(words[0], colon) + words[0].size();
    *rest = line.substr(start);
    return true;
}

inline Line normaliseJavapLine(long pc, const std::string& mnemonic, std::string rest) {
    Line line;
    line.pc = pc;
    line.mnemonic = mnemonic;
    // "// " and the constant, whose text may begin or end with blanks.
    size_t comment = rest.find("//");
    if (comment != std::string::npos) {
        line.constant = rest.substr(comment + 2);
        if (!line.constant.empty() && line.constant[0] == ' ') line.constant.erase(0, 1);
        rest.erase(comment);
    }
    line.operands = splitWords(rest);
    line.pool = !line.operands.empty() && line.operands[0][0] == '#';
    // invokeinterface's count and invokedynamic's zero follow the index.
    if (line.pool && mnemonic != "multianewarray") line.operands.resize(1);
    return line;
}

// Each "Code:" block of the output, in order, as normalised lines; a
// switch is its header line, its cases kept aside.
inline std::vector<std::vector<Line>> parseJavap(const std::string& output) {
    std::vector<std::vector<Line>> methods;
    std::istringstream in(output);
    std::string text;
    Line block;
    bool inSwitch = false;
    while (std::getline(in, text)) {
        if (trimmed(text) == "Code:") {
            methods.emplace_back();
            continue;
        }
        if (methods.empty()) continue;
        if (inSwitch) {
            std::vector<std::string> words = splitWords(text);
            if (words.size() == 2 && words[0] == "default:") block.operands.insert(block.operands.begin(), words[1]);
            else if (words.size() == 2 && words[0].back() == ':')
                block.cases.emplace_back(std::atol(words[0].c_str()), std::atol(words[1].c_str()));
            if (words.size() == 1 && words[0] == "}") {
                inSwitch = false;
                methods.back().push_back(block);
            }
            continue;
        }
        long pc = 0;
        std::string mnemonic, rest;
        if (!parseInstructionLine(text, &pc, &mnemonic, &rest)) continue;
        if (mnemonic == "lookupswitch" || mnemonic == "tableswitch") {
            block = Line();
            block.pc = pc;
            block.mnemonic = mnemonic;
            block.text = text;
            // "{ // 2" or "{ // 1 to 3"
            std::vector<std::string> words = splitWords(rest.substr(rest.find("//") + 2));
            block.operands.push_back(words[0]);
            if (mnemonic == "tableswitch") block.operands.push_back(words[2]);
            inSwitch = true;
            continue;
        }
        Line line = normaliseJavapLine(pc, mnemonic, rest);
        line.text = text;
        methods.back().push_back(line);
    }
    return methods;
}

// ------------------------------------------------------------- constants

// The part of an internal name after its package.
inline std::string shortName(const std::string& internal) {
    size_t slash = internal.rfind('/');
    return slash == std::string::npos ? internal : internal.substr(slash + 1);
}

inline std::string unquoted(const std::string& text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
}

// The name our model gives a class entry: the short name, and an array
// class as its element's name with "[]" per dimension (primitives by the
// descriptor letters' names).
inline std::string modelClassName(const std::string& javapName) {
    std::string name = unquoted(javapName);
    size_t dimensions = 0;
    while (dimensions < name.size() && name[dimensions] == '[') ++dimensions;
    if (dimensions == 0 || dimensions == name.size()) return shortName(name);
    std::string element = name.substr(dimensions);
    if (element[0] == 'L' && element.back() == ';') {
        element = shortName(element.substr(1, element.size() - 2));
    } else if (element.size() == 1) {
        const char* letters = "BCDFIJSZ";
        const char* names[] = {"byte", "jchar", "double", "float", "int", "long", "short", "boolean"};
        const char* found = std::strchr(letters, element[0]);
        element = found ? names[found - letters] : "";
    }
    for (size_t i = 0; i < dimensions; ++i) element += "[]";
    return element;
}

inline int parameterCount(const std::string& descriptor) {
    int count = 0;
    for (size_t at = 1; at < descriptor.size() && descriptor[at] != ')'; ++at) {
        if (descriptor[at] == '[') continue;
        if (descriptor[at] == 'L') at = descriptor.find(';', at);
        if (at == std::string::npos) break;
        ++count;
    }
    return count;
}

inline int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A method of the model: "name(Type param_1, ...)", perhaps after the
// class's name and "::".
inline bool methodAgrees(const std::string& ours, const std::string& name, const std::string& descriptor) {
    std::string shown = ours;
    size_t scope = shown.find("::");
    if (scope != std::string::npos && scope < shown.find('(')) shown.erase(0, scope + 2);
    return shown.rfind(name + "(", 0) == 0 && occurrences(shown, "param_") == parameterCount(descriptor);
}

// javap's "owner.name:descriptor" or "name:descriptor" (owner: this class).
inline bool memberAgrees(const std::string& ours, const std::string& value, const std::string& thisClass,
                         bool method) {
    const size_t colon = value.find(method ? ":(" : ":");
    if (colon == std::string::npos) return false;
    std::string left = value.substr(0, colon);
    const std::string descriptor = value.substr(colon + 1);
    std::string owner = thisClass;
    // The owner may be a quoted array descriptor with dots of its own: the
    // name is after the last dot outside the quotes.
    size_t dot = left.size() > 0 && left.back() == '"' && left.front() == '"' ? std::string::npos : left.rfind('.');
    if (dot != std::string::npos) {
        owner = left.substr(0, dot);
        left = left.substr(dot + 1);
    }
    const std::string name = unquoted(left);
    if (!method) {
        const std::string typed = " " + name;  // a field may show its type first
        return ours == name ||
               (ours.size() > typed.size() && ours.compare(ours.size() - typed.size(), typed.size(), typed) == 0);
    }
    if (name != "<init>") return methodAgrees(ours, name, descriptor);
    // A constructor is named after its class, perhaps with the package.
    std::string qualified = unquoted(owner);
    std::replace(qualified.begin(), qualified.end(), '/', '.');
    return methodAgrees(ours, modelClassName(owner), descriptor) || methodAgrees(ours, qualified, descriptor);
}

// A number of javap ("12l", "3.5f", "2.5E300d", "NaNd") and ours ("12",
// "3.5", "2.5e+300"); floating values agree to the 8 digits ours shows.
inline double numberOf(std::string text) {
    for (const char* nan : {"NaN", "NaNf", "NaNd", "nan", "-nan"})
        if (text == nan) return std::nan("");
    for (const char* inf : {"Infinity", "Infinityf", "Infinityd", "inf"})
        if (text == inf || text == std::string("-") + inf) return text[0] == '-' ? -INFINITY : INFINITY;
    if (!text.empty() && (text.back() == 'l' || text.back() == 'f' || text.back() == 'd')) text.pop_back();
    return std::strtod(text.c_str(), nullptr);
}

inline bool numberAgrees(const std::string& kind, const std::string& theirs, const std::string& ours) {
    if (kind == "int" || kind == "long") return ours == theirs.substr(0, theirs.size() - (kind == "long" ? 1 : 0));
    const double a = numberOf(theirs), b = numberOf(ours);
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    char left[32], right[32];
    std::snprintf(left, sizeof left, "%.7e", a);
    std::snprintf(right, sizeof right, "%.7e", b);
    return std::string(left) == right;
}

inline std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// javap's text of a string constant as code points: UTF-8, with the escapes
// \b \t \n \f \r \" \' \\ and \uXXXX; false for anything else.
inline bool javapCodePoints(const std::string& text, std::vector<uint32_t>* out) {
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\\') {
            if (at + 1 >= text.size()) return false;
            const char e = text[at + 1];
            const char* plain = "btnfr\"'\\";
            const char* value = "\b\t\n\f\r\"'\\";
            if (const char* found = std::strchr(plain, e); found && e) {
                out->push_back(static_cast<unsigned char>(value[found - plain]));
                at += 2;
            } else if (e == 'u' && at + 6 <= text.size()) {
                out->push_back(static_cast<uint32_t>(std::strtoul(text.substr(at + 2, 4).c_str(), nullptr, 16)));
                at += 6;
            } else {
                return false;
            }
        } else if (c < 0x80) {
            out->push_back(c);
            ++at;
        } else {
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (at + length > text.size()) return false;
            uint32_t point = c & (0x7F >> length);
            for (int k = 1; k < length; ++k) point = point << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3F);
            out->push_back(point);
            at += static_cast<size_t>(length);
        }
    }
    return true;
}

// A string constant: ours is the text in quotes with \r, \n and \t
// escaped, one byte per character up to 0xFF and '?' past it. javap's is
// brought to that form; both without the blanks javap's line ends with.
inline bool stringAgrees(const std::string& theirs, const std::string& ours) {
    if (ours.size() < 2 || ours.front() != '"' || ours.back() != '"') return false;
    std::vector<uint32_t> points;
    if (!javapCodePoints(theirs, &points)) return false;
    std::string expected;
    for (uint32_t point : points) {
        if (point == '\r') expected += "\\r";
        else if (point == '\n') expected += "\\n";
        else if (point == '\t') expected += "\\t";
        else expected += point <= 0xFF ? static_cast<char>(point) : '?';
    }
    return withoutTrailingBlanks(ours.substr(1, ours.size() - 2)) == withoutTrailingBlanks(expected);
}

// Whether our entry's text names the constant javap's comment names.
inline bool constantAgrees(const std::string& comment, const std::string& ours, const std::string& thisClass) {
    const size_t blank = comment.find(' ');
    const std::string kind = comment.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : comment.substr(blank + 1);
    if (kind == "Method" || kind == "InterfaceMethod") return memberAgrees(ours, value, thisClass, true);
    if (kind == "Field") return memberAgrees(ours, value, thisClass, false);
    if (kind == "class") {
        // A class whose short name the file's own class or another class
        // of the file has is named with its package, dotted.
        std::string qualified = unquoted(value);
        std::replace(qualified.begin(), qualified.end(), '/', '.');
        for (const std::string& name : {modelClassName(value), qualified})
            for (const char* word : {"class ", "interface "}) {
                const std::string head = word + name;
                if (ours.rfind(head, 0) == 0 && (ours.size() == head.size() || ours[head.size()] == ' ')) return true;
            }
        return false;
    }
    if (kind == "String") return stringAgrees(value, ours);
    if (kind == "int" || kind == "long" || kind == "float" || kind == "double") return numberAgrees(kind, value, ours);
    if (kind == "InvokeDynamic") {
        // "#0:name:descriptor"
        const size_t first = value.find(':'), second = value.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) return false;
        return methodAgrees(ours, value.substr(first + 1, second - first - 1), value.substr(second + 1));
    }
    // Dynamic constants, method handles and types resolve to nothing.
    if (kind == "Dynamic" || kind == "MethodHandle" || kind == "MethodType") return ours.empty();
    return false;
}

// Why two lines differ, or nothing when they agree.
inline std::string difference(const Line& ours, const Line& theirs, const std::string& thisClass) {
    const std::string mismatch = "ours \"" + ours.text + "\", javap \"" + trimmed(theirs.text) + "\"";
    if (ours.form() != theirs.form()) return mismatch;
    if (theirs.pool && !constantAgrees(theirs.constant, ours.constant, thisClass))
        return "constant: ours \"" + ours.text + "\", javap \"" + trimmed(theirs.text) + "\"";
    return std::string();
}

}  // namespace listing
