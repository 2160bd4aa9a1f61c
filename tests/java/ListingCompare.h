// Brings our bytecode listing and javap's to one form, line by line:
// "pc mnemonic operand ...", keeping only what both listings carry.
//   branches      absolute target (ours prints the offset from the pc)
//   locals        the number (ours prints "_4")
//   iinc          local, then the signed increment (ours: unsigned, then local)
//   bipush/sipush signed value (ours: unsigned)
//   pool operands "#index" (invokeinterface's count and multianewarray's
//                 dimensions are not in our line)
//   newarray      the element type's name (ours: the code)
//   switches      absolute default target, then the pair count or low and high
//   wide          one line "xload_w" at the prefix's pc (ours: "wide" and the
//                 widened instruction after it)
//   opcode 186    "invokedynamic" without operands (ours: "unused")
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "java/BytecodeDecoder.h"
#include "util/Vector.h"

namespace listing {

// Our listing lines of one method's code.
inline std::vector<std::string> listCode(const std::vector<uint8_t>& code, VectorObject* pool = nullptr) {
    BytecodeDecoder decoder(pool);
    SmartObject<VectorObject> list = decoder.decodeAll(code.data(), static_cast<int32_t>(code.size()));
    std::vector<std::string> lines;
    for (int i = 0; i < list->size(); ++i) {
        String text = static_cast<Object*>(list->get(i))->toString();
        lines.emplace_back(text.c_str(), static_cast<size_t>(text.length()));
    }
    return lines;
}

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

inline bool isBranch(const std::string& m) {
    return (m.rfind("if", 0) == 0) || m == "goto" || m == "jsr" || m == "goto_w" || m == "jsr_w";
}

inline const char* newArrayTypeName(long code) {
    static const char* names[] = {"boolean", "char", "float", "double", "byte", "short", "int", "long"};
    return code >= 4 && code <= 11 ? names[code - 4] : "?";
}

inline std::string join(long pc, const std::string& mnemonic, const std::vector<std::string>& operands) {
    std::string line = std::to_string(pc) + " " + mnemonic;
    for (const std::string& op : operands) line += " " + op;
    return line;
}

// One of our lines, with the pc of a wide prefix before it or -1.
inline std::string normaliseOurLine(const std::string& line, long widePc) {
    size_t at = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    long pc = std::atol(line.substr(0, at).c_str());
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t end = line.find(' ', at);
    std::string mnemonic = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::vector<std::string> ops = splitWords(end == std::string::npos ? std::string() : line.substr(end));
    for (std::string& op : ops) {
        if (!op.empty() && op[0] == '_') op.erase(0, 1);
        if (op.rfind("Const#", 0) == 0) op.erase(0, 5);
    }
    const bool wide = widePc >= 0;
    if (wide) pc = widePc, mnemonic += "_w";
    if (mnemonic == "unused") return join(pc, "invokedynamic", {});
    if (mnemonic == "multianewarray") return join(pc, mnemonic, {});
    if (mnemonic == "bipush") return join(pc, mnemonic, {std::to_string(static_cast<int8_t>(std::atol(ops[0].c_str())))});
    if (mnemonic == "sipush") return join(pc, mnemonic, {std::to_string(static_cast<int16_t>(std::atol(ops[0].c_str())))});
    if (mnemonic == "newarray") return join(pc, mnemonic, {newArrayTypeName(std::atol(ops[0].c_str()))});
    if (mnemonic == "iinc" || mnemonic == "iinc_w") {
        long increment = std::atol(ops[0].c_str());
        increment = wide ? static_cast<int16_t>(increment) : static_cast<int8_t>(increment);
        return join(pc, mnemonic, {ops[1], std::to_string(increment)});
    }
    if (isBranch(mnemonic)) return join(pc, mnemonic, {std::to_string(pc + std::atol(ops[0].c_str()))});
    if (mnemonic == "lookupswitch" || mnemonic == "tableswitch") ops[0] = std::to_string(pc + std::atol(ops[0].c_str()));
    return join(pc, mnemonic, ops);
}

inline std::vector<std::string> normaliseOurs(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    long widePc = -1;
    for (const std::string& line : lines) {
        const size_t mnemonicAt = line.find_first_not_of("0123456789 ");
        if (mnemonicAt != std::string::npos && line.compare(mnemonicAt, std::string::npos, "wide") == 0) {
            widePc = std::atol(line.c_str());
            continue;
        }
        out.push_back(normaliseOurLine(line, widePc));
        widePc = -1;
    }
    return out;
}

// javap's switch block: "{ // n" or "{ // low to high", case lines, then
// "default: target" and "}".
struct SwitchBlock {
    long pc = 0;
    std::string mnemonic;
    std::vector<std::string> header;
    std::string defaultTarget;
};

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

inline std::string normaliseJavapLine(long pc, const std::string& mnemonic, std::string rest) {
    size_t comment = rest.find("//");
    if (comment != std::string::npos) rest.erase(comment);
    std::vector<std::string> ops = splitWords(rest);
    if (mnemonic == "invokedynamic" || mnemonic == "multianewarray") ops.clear();
    if (mnemonic == "invokeinterface") ops.resize(1);
    return join(pc, mnemonic, ops);
}

// Each "Code:" block of the output, in order, as normalised lines.
inline std::vector<std::vector<std::string>> parseJavap(const std::string& output) {
    std::vector<std::vector<std::string>> methods;
    std::istringstream in(output);
    std::string line;
    SwitchBlock block;
    bool inSwitch = false;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(' ') != std::string::npos && line.substr(line.find_first_not_of(' ')) == "Code:") {
            methods.emplace_back();
            continue;
        }
        if (methods.empty()) continue;
        if (inSwitch) {
            std::vector<std::string> words = splitWords(line);
            if (words.size() == 2 && words[0] == "default:") block.defaultTarget = words[1];
            if (words.size() == 1 && words[0] == "}") {
                inSwitch = false;
                std::vector<std::string> ops{block.defaultTarget};
                ops.insert(ops.end(), block.header.begin(), block.header.end());
                methods.back().push_back(join(block.pc, block.mnemonic, ops));
            }
            continue;
        }
        long pc = 0;
        std::string mnemonic, rest;
        if (!parseInstructionLine(line, &pc, &mnemonic, &rest)) continue;
        if (mnemonic == "lookupswitch" || mnemonic == "tableswitch") {
            block = SwitchBlock{pc, mnemonic, {}, {}};
            std::vector<std::string> words = splitWords(rest.substr(rest.find("//") + 2));
            block.header.push_back(words[0]);
            if (mnemonic == "tableswitch") block.header.push_back(words[2]);
            inSwitch = true;
            continue;
        }
        methods.back().push_back(normaliseJavapLine(pc, mnemonic, rest));
    }
    return methods;
}

}  // namespace listing
