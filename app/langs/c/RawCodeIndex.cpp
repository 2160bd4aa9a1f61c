#include "langs/c/RawCodeIndex.h"

#include <algorithm>
#include <atomic>

#include "codemodel/CodeTables.h"
#include "langs/c/DirectiveRegions.h"
#include "langs/c/ParserC.h"

namespace {

using Part = RawCodeIndex::Part;

std::atomic<uint64_t> s_nRead{0};

// Reads the raw tokens from..to as the parser does, telling visit each
// token read and its part: the text of no code that starts at a token is
// stepped over, its tokens inside unvisited. Stops at the first token
// visit answers true for, and gives its index; to when none.
template <typename Visit>
int32_t readCode(TokenArray* raw, int32_t from, int32_t to, Visit visit) {
    for (int32_t i = from; i < to; ++i) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            if (visit(i, Part::kTextStart)) return i;
            i = past - 1;
            continue;
        }
        const Token& t = raw->at(i);
        bool blank = t.isWhiteSpace() || t.isNewLine() || t.isCommentType();
        if (visit(i, blank ? Part::kBlank : Part::kWord)) return i;
    }
    return to;
}

enum class Form { kHeld, kText, kField };

// The forms of a body the C model does not hold, met token by token. A
// bit-field's state starts again at each ";", "{" and "}", so a body read
// from its "{" meets the same forms as the file's read does there.
class BodyForms {
public:
    Form at(const Token& t, Part part) {
        if (part == Part::kTextStart) return t.isOperator(OperatorId::kQuote) ? Form::kText : Form::kHeld;
        if (part != Part::kWord) return Form::kHeld;
        if (t.isPreKeyword() || t.isPreString() || t.isLineContinuation()) return Form::kText;
        Form form = Form::kHeld;
        bool colon = t.isOperator(OperatorId::kColon);
        if (colon && ParserC::isBasicTypeKeyword(m_previous)) form = Form::kField;
        if (colon && m_previous.isIdentifier()) m_bitField = true;
        if (t.isOperator(OperatorId::kSemicolon) || t.isOperator(OperatorId::kOpenBrace) ||
            t.isOperator(OperatorId::kCloseBrace))
            m_bitField = false;
        if (m_bitField && t.isOperator(OperatorId::kComma)) form = Form::kField;
        m_previous = t;
        return form;
    }

private:
    bool m_bitField = false;
    Token m_previous;
};

// The first of the sorted positions at or after from; INT32_MAX when none.
int32_t firstFrom(const std::vector<int32_t>& positions, int32_t from) {
    auto first = std::lower_bound(positions.begin(), positions.end(), from);
    return first == positions.end() ? INT32_MAX : *first;
}

}  // namespace

uint64_t RawCodeIndex::readCount() { return s_nRead.load(std::memory_order_relaxed); }

void RawCodeIndex::index(TokenArray* raw) {
    m_raw = raw;
    m_rawSize = raw->size();
    m_parts.assign(static_cast<size_t>(m_rawSize), Part::kInText);
    m_textForms.clear();
    m_fieldForms.clear();
    BodyForms forms;
    readCode(raw, 0, m_rawSize, [&](int32_t i, Part part) {
        m_parts[static_cast<size_t>(i)] = part;
        Form form = forms.at(raw->at(i), part);
        if (form == Form::kText) m_textForms.push_back(i);
        else if (form == Form::kField) m_fieldForms.push_back(i);
        return false;
    });
    s_nRead.fetch_add(static_cast<uint64_t>(m_rawSize), std::memory_order_relaxed);
}

bool RawCodeIndex::readAsCode(TokenArray* raw, int32_t i) {
    if (!raw || i < 0 || i >= raw->size()) return false;
    if (raw != m_raw.get() || raw->size() != m_rawSize) index(raw);
    return m_parts[static_cast<size_t>(i)] != Part::kInText;
}

int32_t RawCodeIndex::lastCodeWord(TokenArray* raw, int32_t first, int32_t end) {
    if (!raw) return -1;
    end = std::min(end, raw->size());
    if (!readAsCode(raw, first)) {
        int32_t last = -1;
        readCode(raw, first, end, [&](int32_t i, Part part) {
            if (part == Part::kWord) last = i;
            return false;
        });
        s_nRead.fetch_add(static_cast<uint64_t>(std::max(end - first, 0)), std::memory_order_relaxed);
        return last;
    }
    // Blanks and comments at a declaration's end are few: the walk back
    // stops at the first word.
    int32_t i = end - 1;
    while (i >= first && m_parts[static_cast<size_t>(i)] != Part::kWord) --i;
    s_nRead.fetch_add(static_cast<uint64_t>(end - i), std::memory_order_relaxed);
    return i >= first ? i : -1;
}

bool RawCodeIndex::bodySaysMore(TokenArray* raw, int32_t open, int32_t end, bool fields) {
    if (!raw) return false;
    end = std::min(end, raw->size());
    if (!readAsCode(raw, open)) {
        BodyForms forms;
        int32_t at = readCode(raw, open, end, [&](int32_t i, Part part) {
            Form form = forms.at(raw->at(i), part);
            return form == Form::kText || (fields && form == Form::kField);
        });
        s_nRead.fetch_add(static_cast<uint64_t>(std::max(at - open, 0)), std::memory_order_relaxed);
        return at < end;
    }
    int32_t first = firstFrom(m_textForms, open);
    if (fields) first = std::min(first, firstFrom(m_fieldForms, open));
    return first < end;
}
