// A linear sweep of code compared with capstone at the offsets where both
// start an instruction: length, mnemonic (through a map of synonyms: JZ is
// je, SAL is shl, ...) and operands as values (registers, immediates and
// branch targets, memory base, index, scale and displacement). The decoder
// reads F0, F2 and F3 as instructions of their own; they are merged with
// the instruction after them before comparing. Instructions outside the
// decoder's table (capstone decodes them, the decoder says unknown) are
// counted apart by capstone's mnemonic.
#pragma once

#include <capstone/capstone.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "x86/decoder/X86Decoder.h"

struct ComparisonStats {
    long compared = 0;       // both decoded, same start
    long agreed = 0;
    long keptAsWritten = 0;  // differences the table keeps on purpose
    long outside = 0;        // capstone decodes, the table does not
    long oursOnly = 0;       // the table decodes, capstone rejects
    std::map<std::string, long> outsideMnemonics;
    std::vector<std::string> disagreements;  // the first few, described

    void add(const ComparisonStats& other) {
        compared += other.compared;
        agreed += other.agreed;
        keptAsWritten += other.keptAsWritten;
        outside += other.outside;
        oursOnly += other.oursOnly;
        for (const auto& [name, n] : other.outsideMnemonics) outsideMnemonics[name] += n;
        for (const std::string& d : other.disagreements)
            if (disagreements.size() < 40) disagreements.push_back(d);
    }
    std::string summary() const {
        std::ostringstream out;
        out << compared << " compared, " << agreed << " agreed, " << keptAsWritten << " kept as written, "
            << outside << " outside the table, " << oursOnly << " rejected by capstone";
        std::vector<std::pair<long, std::string>> top;
        for (const auto& [name, n] : outsideMnemonics) top.push_back({n, name});
        std::sort(top.rbegin(), top.rend());
        out << "\n  outside:";
        for (size_t i = 0; i < top.size() && i < 25; ++i) out << " " << top[i].second << "=" << top[i].first;
        return out.str();
    }
};

class CapstoneComparison {
public:
    CapstoneComparison() {
        m_ok = cs_open(CS_ARCH_X86, CS_MODE_32, &m_handle) == CS_ERR_OK;
        if (m_ok) cs_option(m_handle, CS_OPT_DETAIL, CS_OPT_ON);
        if (m_ok) m_insn = cs_malloc(m_handle);
    }
    ~CapstoneComparison() {
        if (m_insn) cs_free(m_insn, 1);
        if (m_ok) cs_close(&m_handle);
    }
    bool ok() const { return m_ok; }

    ComparisonStats sweep(const std::vector<uint8_t>& code, const std::string& label);

private:
    struct Operand {
        int type = 0;  // 1 register, 2 immediate, 3 memory
        std::string reg;
        uint32_t imm = 0;
        std::string base, index, segment;
        int scale = 0;
        int32_t disp = 0;
        bool operator==(const Operand& o) const {
            if (type != o.type) return false;
            if (type == 1) return reg == o.reg;
            if (type == 2) return imm == o.imm;
            return base == o.base && index == o.index && (index.empty() || scale == o.scale) && disp == o.disp &&
                   (segment.empty() || o.segment.empty() || segment == o.segment);
        }
        std::string text() const;
    };

    int ourLength(const uint8_t* p, size_t n, X86Decoder& d, int* prefixBytes);
    std::vector<Operand> ourOperands(const X86Decoder& d, uint32_t address, int length);
    std::vector<Operand> theirOperands();
    bool compareOne(const X86Decoder& d, uint32_t address, int length, std::string* why);
    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    csh m_handle = 0;
    cs_insn* m_insn = nullptr;
    bool m_ok = false;
};
