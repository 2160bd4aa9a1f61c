// The decoder against objdump's Intel-syntax listing of the same code, one
// function (symbol) at a time. The function's bytes are the bytes objdump
// prints, so both sides read the same code from the same start; every
// instruction boundary objdump draws must be one of ours with the same
// length, and the mnemonic must be objdump's (through the synonyms of the
// table's own names: JZ is je, SAL is shl, MOVSD the string move is movs).
// The decoder reads F0, F2 and F3 as instructions of their own where they
// do not begin an SSE form; they are merged with what follows, as objdump
// shows them as prefixes.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "x86/decoder/X86Decoder.h"

struct ObjdumpInstruction {
    uint32_t offset = 0;  // from the function's start
    int length = 0;
    std::string mnemonic;  // without prefixes: "movs", "cmovne", "(bad)"
    std::string text;      // the whole listing text
};

struct ObjdumpFunction {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<ObjdumpInstruction> instructions;
};

struct ObjdumpStats {
    long instructions = 0;   // objdump's, outside the allowed ones
    long lengthDiffers = 0;  // no instruction of ours starts there with that length
    long mnemonicDiffers = 0;
    long allowed = 0;        // texts the table keeps on purpose
    std::map<std::string, long> byMnemonic;  // objdump's mnemonic of each difference
    std::vector<std::string> examples;

    void add(const ObjdumpStats& o) {
        instructions += o.instructions;
        lengthDiffers += o.lengthDiffers;
        mnemonicDiffers += o.mnemonicDiffers;
        allowed += o.allowed;
        for (const auto& [name, n] : o.byMnemonic) byMnemonic[name] += n;
        for (const std::string& e : o.examples)
            if (examples.size() < 30) examples.push_back(e);
    }
    std::string summary() const {
        std::ostringstream out;
        out << instructions << " instructions, " << lengthDiffers << " differ in length, " << mnemonicDiffers
            << " in mnemonic, " << allowed << " kept as written";
        std::vector<std::pair<long, std::string>> top;
        for (const auto& [name, n] : byMnemonic) top.push_back({n, name});
        std::sort(top.rbegin(), top.rend());
        if (!top.empty()) out << "\n  by objdump's mnemonic:";
        for (size_t i = 0; i < top.size() && i < 30; ++i) out << " " << top[i].second << "=" << top[i].first;
        for (const std::string& e : examples) out << "\n  " << e;
        return out.str();
    }
};

namespace objdumpcmp {

inline bool isHexPair(const std::string& s) {
    return s.size() == 2 && std::isxdigit(static_cast<unsigned char>(s[0])) &&
           std::isxdigit(static_cast<unsigned char>(s[1]));
}

// objdump's prefixes written before the mnemonic.
inline bool isPrefixWord(const std::string& w) {
    static const std::set<std::string> s_words = {"lock", "rep", "repz", "repnz", "repe", "repne", "data16",
                                                  "addr16", "cs", "ds", "es", "ss", "fs", "gs", "bnd", "notrack"};
    return s_words.count(w) != 0;
}

// One listing line: "6d0016f0:\tf3 0f 10 04 86   \tmovss  xmm0,..." (the
// bytes all on one line with a wide enough --insn-width).
inline bool parseLine(const std::string& line, std::vector<uint8_t>& bytes, ObjdumpInstruction& insn) {
    size_t tab1 = line.find('\t');
    if (tab1 == std::string::npos || tab1 == 0 || line[tab1 - 1] != ':') return false;
    size_t tab2 = line.find('\t', tab1 + 1);
    std::string hex = line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
    std::istringstream pairs(hex);
    std::string pair;
    int count = 0;
    while (pairs >> pair) {
        if (!isHexPair(pair)) return false;
        bytes.push_back(static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16)));
        ++count;
    }
    if (count == 0) return false;
    insn.length = count;
    insn.text = tab2 == std::string::npos ? std::string() : line.substr(tab2 + 1);
    std::istringstream words(insn.text);
    std::string word;
    std::vector<std::string> list;
    while (words >> word) list.push_back(word);
    size_t at = 0;
    while (at + 1 < list.size() && isPrefixWord(list[at])) ++at;
    insn.mnemonic = at < list.size() ? list[at] : std::string();
    // The compare pseudo-ops of SSE name their predicate: cmpltsd is
    // cmpsd with the predicate as its immediate.
    for (const char* predicate : {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"}) {
        const std::string& m = insn.mnemonic;
        size_t n = std::strlen(predicate);
        if (m.size() == 5 + n && m.rfind("cmp", 0) == 0 && m.compare(3, n, predicate) == 0)
            insn.mnemonic = "cmp" + m.substr(3 + n);
    }
    return true;
}

// The functions of "objdump -d" output, in file order.
inline std::vector<ObjdumpFunction> parseListing(const std::string& path) {
    std::vector<ObjdumpFunction> functions;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t open = line.find(" <");
        if (!line.empty() && line.back() == ':' && open != std::string::npos && line.find('\t') == std::string::npos) {
            functions.push_back(ObjdumpFunction{line.substr(open + 2, line.size() - open - 4), {}, {}});
            continue;
        }
        if (functions.empty()) continue;
        ObjdumpFunction& f = functions.back();
        ObjdumpInstruction insn;
        insn.offset = static_cast<uint32_t>(f.bytes.size());
        if (parseLine(line, f.bytes, insn)) f.instructions.push_back(insn);
    }
    return functions;
}

inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The table's names that objdump spells otherwise.
inline const std::map<std::string, std::string>& synonyms() {
    static const std::map<std::string, std::string> s_map = {
        {"JZ", "je"}, {"JNZ", "jne"}, {"JNAE", "jb"}, {"JNC", "jae"}, {"JNA", "jbe"}, {"JNBE", "ja"},
        {"JPE", "jp"}, {"JPO", "jnp"}, {"JNGE", "jl"}, {"JNL", "jge"}, {"JNG", "jle"}, {"JNLE", "jg"},
        {"SETZ", "sete"}, {"SETNZ", "setne"}, {"SETNAE", "setb"}, {"SETNC", "setae"}, {"SETNA", "setbe"},
        {"SETNBE", "seta"}, {"SETPE", "setp"}, {"SETPO", "setnp"}, {"SETNGE", "setl"}, {"SETNL", "setge"},
        {"SETNG", "setle"}, {"SETNLE", "setg"},
        {"CMOVZ", "cmove"}, {"CMOVNZ", "cmovne"}, {"CMOVNAE", "cmovb"}, {"CMOVNC", "cmovae"},
        {"CMOVNA", "cmovbe"}, {"CMOVNBE", "cmova"}, {"CMOVPE", "cmovp"}, {"CMOVPO", "cmovnp"},
        {"CMOVNGE", "cmovl"}, {"CMOVNL", "cmovge"}, {"CMOVNG", "cmovle"}, {"CMOVNLE", "cmovg"},
        {"SAL", "shl"}, {"RETN", "ret"}, {"LOOPZ", "loope"}, {"LOOPNZ", "loopne"},
        {"PUSHAD", "pusha"}, {"POPAD", "popa"}, {"PUSHFD", "pushf"}, {"POPFD", "popf"}, {"IRETD", "iret"},
        {"FSUBPR", "fsubrp"}, {"FSTSW", "fnstsw"}, {"XLATB", "xlat"}, {"WAIT", "fwait"},
        {"MOVSB", "movs"}, {"MOVSD", "movs"}, {"MOVSW", "movs"}, {"STOSB", "stos"}, {"STOSD", "stos"},
        {"STOSW", "stos"}, {"LODSB", "lods"}, {"LODSD", "lods"}, {"LODSW", "lods"}, {"SCASB", "scas"},
        {"SCASD", "scas"}, {"SCASW", "scas"}, {"CMPSB", "cmps"}, {"CMPSD", "cmps"}, {"CMPSW", "cmps"},
        {"INSB", "ins"}, {"INSD", "ins"}, {"INSW", "ins"}, {"OUTSB", "outs"}, {"OUTSD", "outs"},
        {"OUTSW", "outs"},
    };
    return s_map;
}

inline bool isPrefixRow(const X86Decoder& d) {
    const X86OpcodeEntry* row = d.getRow();
    return row && row->isInteger() &&
           (row->m_nMnemonic == mnLOCK || row->m_nMnemonic == mnREPE || row->m_nMnemonic == mnREPNE ||
            row->m_nMnemonic == mnREP);
}

// Our mnemonic in objdump's spelling; "" for no row.
inline std::string ourMnemonic(const X86Decoder& d) {
    const X86OpcodeEntry* row = d.getRow();
    if (!row) return std::string();
    std::string name = row->getMnemonic().c_str();
    if (row->isExtension()) return lower(name);
    if (d.getOperandKind(1) == 'U') return "int3";
    auto synonym = synonyms().find(name);
    return synonym != synonyms().end() ? synonym->second : lower(name);
}

// Differences the table keeps on purpose: a 66 prefix before an
// instruction whose one-byte row keeps its 32-bit name (66 98 is CWDE,
// 66 90 NOP, the 66 string forms); a 67 prefix, which changes register
// names and not the ModR/M rules; AAM and AAD, whose base byte is read as
// ModR/M; UD2, which the table leaves unknown.
inline bool keptAsWritten(const X86Decoder& d, const ObjdumpInstruction& theirs) {
    if (theirs.mnemonic == "ud2") return true;
    if (!d.getRow()) return false;
    if (d.hasAddressSizePrefix()) return true;
    if (d.hasOperandSizePrefix() && d.getOperandCount() == 0) return true;
    const X86OpcodeEntry* row = d.getRow();
    return row->isInteger() && (row->m_nMnemonic == mnAAM || row->m_nMnemonic == mnAAD);
}

// The x87 control rows whose waiting form objdump writes for WAIT and them.
inline bool isNoWaitRow(const X86Decoder& d) {
    const X86OpcodeEntry* row = d.getRow();
    if (!row || !row->isX87()) return false;
    switch (row->m_nMnemonic) {
    case fpFNCLEX: case fpFNINIT: case fpFNSAVE: case fpFNSTCW: case fpFNSTENV: case fpFNSTSW: case fpFSTSW: return true;
    default: return false;
    }
}

inline bool isWaitRow(const X86Decoder& d) {
    const X86OpcodeEntry* row = d.getRow();
    return row && row->isInteger() && row->m_nMnemonic == mnWAIT;
}

// Our instruction at an offset, a LOCK or REP row merged with what follows;
// WAIT merged with an x87 control instruction after it. *waited tells the
// second merge.
inline int ourLength(const std::vector<uint8_t>& code, size_t at, X86Decoder& d, bool* waited = nullptr) {
    int total = 0;
    if (waited) *waited = false;
    for (;;) {
        d.reset();
        int length = d.decode(code.data() + at + total, code.size() - at - total);
        if (length <= 0) return total > 0 ? total : 1;
        if (isWaitRow(d) && at + total + length < code.size()) {
            X86Decoder next;
            next.decode(code.data() + at + total + length, code.size() - at - total - length);
            if (isNoWaitRow(next)) {
                total += length;
                if (waited) *waited = true;
                continue;
            }
        }
        total += length;
        if (!isPrefixRow(d) || at + total >= code.size()) return total;
    }
}

// Symbols of data that sit in code sections: the constructor and
// destructor lists, the exception tables, section starts.
inline bool isDataSymbol(const std::string& name) {
    return name.empty() || name[0] == '.' || name.find("_CTOR_LIST__") != std::string::npos ||
           name.find("_DTOR_LIST__") != std::string::npos;
}

inline ObjdumpStats compareFunction(const ObjdumpFunction& f, const std::string& label) {
    ObjdumpStats stats;
    if (isDataSymbol(f.name)) return stats;
    std::map<uint32_t, std::pair<int, std::string>> ours;  // start: length, mnemonic
    X86Decoder d;
    for (size_t at = 0; at < f.bytes.size();) {
        bool waited = false;
        int length = ourLength(f.bytes, at, d, &waited);
        std::string mnemonic = ourMnemonic(d);
        if (waited && mnemonic.rfind("fn", 0) == 0) mnemonic = "f" + mnemonic.substr(2);
        ours[static_cast<uint32_t>(at)] = {length, mnemonic};
        at += static_cast<size_t>(length);
    }
    for (const ObjdumpInstruction& theirs : f.instructions) {
        auto it = ours.find(theirs.offset);
        // Bytes objdump cannot read as code (data between functions): ours
        // must not read them as an instruction of that length either.
        if ((theirs.mnemonic == "(bad)" || theirs.mnemonic == ".byte") && it != ours.end() &&
            it->second.second.empty()) {
            ++stats.instructions;
            continue;
        }
        std::string why;
        if (it == ours.end() || it->second.first != theirs.length) {
            why = "length " + (it == ours.end() ? std::string("none") : std::to_string(it->second.first));
        } else if (it->second.second != theirs.mnemonic) {
            d.reset();
            ourLength(f.bytes, theirs.offset, d);
            if (keptAsWritten(d, theirs)) {
                ++stats.allowed;
                continue;
            }
            why = "mnemonic " + (it->second.second.empty() ? std::string("unknown") : it->second.second);
        }
        if (why.empty()) {
            ++stats.instructions;
            continue;
        }
        ++stats.instructions;
        ++(why[0] == 'l' ? stats.lengthDiffers : stats.mnemonicDiffers);
        ++stats.byMnemonic[theirs.mnemonic];
        // A boundary missed after a wrong length follows from it.
        if (stats.examples.size() < 30 && it != ours.end()) {
            std::ostringstream bytes;
            for (int i = 0; i < theirs.length && i < 12; ++i)
                bytes << std::hex << (f.bytes[theirs.offset + i] < 16 ? "0" : "") << int(f.bytes[theirs.offset + i]) << " ";
            stats.examples.push_back(label + " " + f.name + "+" + std::to_string(theirs.offset) + ": " + bytes.str() +
                                     "| " + theirs.text + " | ours " + why);
        }
    }
    return stats;
}

}  // namespace objdumpcmp
