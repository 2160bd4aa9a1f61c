// The archived forms of tokens, token arrays, dictionaries and tokenized
// texts. Every serialize both writes and reads, choosing by IsStoring.
#include <utility>

#include "archive/Archive.h"
#include "token/References.h"
#include "token/Tokenizer.h"

namespace {

// Groups nest inside groups; an archive nesting them deeper than any text
// does is refused rather than exhausting the stack.
constexpr int kMaxGroupDepth = Archive::kMaxLoadDepth;
thread_local int t_groupDepth = 0;

struct GroupDepth {
    explicit GroupDepth(Archive& ar) {
        if (t_groupDepth >= kMaxGroupDepth) throwArchiveException(EArchive::kBadFormat, ar.getName());
        ++t_groupDepth;
    }
    ~GroupDepth() { --t_groupDepth; }
};

// Arrays read their first slots at once; a larger count grows the array as
// tokens actually arrive, so a damaged count cannot claim memory.
constexpr uint32_t kPresizeLimit = 65536;

// A stored dictionary has one slot for each id from the first to the last;
// a new one has no slots and the range -1 to -1. Any other pair is damage.
bool idSpanFits(int32_t first, int32_t last, uint32_t slots) {
    int64_t span = int64_t{last} - first + 1;
    if (slots == 0 && span == 1) return true;
    return span == slots && int64_t{first} + slots <= INT32_MAX;
}

void writeEmptyArray(Archive& ar) {
    ar.writeByte(0);
    ar.writeCount(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Token

void Token::serialize(Archive& ar) {
    if (ar.IsStoring())
        store(ar);
    else
        load(ar);
}

// A group as its marker and array; an operator or keyword with a small id
// as one byte; anything else as its type byte and, where it has one, its
// value as a count.
void Token::store(Archive& ar) const {
    if (!isImmediate()) {
        if (TokenArray* array = getTokenGroup()) {
            ar.writeByte(kGroupByte);
            array->serialize(ar);
        } else {
            ar.writeByte(tokenInvalid);
        }
        return;
    }
    uint8_t type = immediateType();
    uint32_t v = value();
    if (type == tokenOperator && v >= 1 && v < kOperatorLimit) {
        ar.writeByte(static_cast<uint8_t>(kOperatorBase + v));
    } else if (type == tokenKeyword && v < kKeywordLimit) {
        ar.writeByte(static_cast<uint8_t>(kKeywordBase + v));
    } else {
        ar.writeByte(type);
        if (type != tokenInvalid && type != tokenNewLine && type != tokenLineContinuation) ar.writeCount(v);
    }
}

void Token::load(Archive& ar) {
    release();
    uint8_t b = ar.readByte();
    if (b == kGroupByte) {
        GroupDepth depth(ar);
        // The token keeps the creation reference, also when reading fails.
        m_fullId = (new TokenArray)->getHandle();
        getTokenGroup()->serialize(ar);
    } else if (b >= kKeywordBase) {
        m_fullId = Token(b - kKeywordBase, tokenKeyword).m_fullId;
    } else if (b > kOperatorBase) {
        m_fullId = Token(b - kOperatorBase, tokenOperator).m_fullId;
    } else if (b == tokenInvalid) {
        m_fullId = kEmpty;
    } else if (b == tokenNewLine || b == tokenLineContinuation) {
        m_fullId = Token(kValueMask, b).m_fullId;
    } else {
        uint32_t v = ar.readCount();
        if (v > kValueMask) throwArchiveException(EArchive::kBadFormat, ar.getName());
        m_fullId = Token(v, b).m_fullId;
    }
}

void MethodsToken::serialize(void* value, Archive& ar) { static_cast<Token*>(value)->serialize(ar); }

// ---------------------------------------------------------------------------
// TokenArray

void TokenArray::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeByte(static_cast<uint8_t>(m_type));
        ar.writeCount(static_cast<uint32_t>(m_size));
        for (int i = 0; i < m_size; ++i) m_tokens[i].serialize(ar);
        return;
    }
    clear();
    m_type = ar.readByte();
    uint32_t n = ar.readCount();
    if (n > kMaxCapacity) throwArchiveException(EArchive::kBadFormat, ar.getName());
    if (n == 0) return;
    ensureCapacity(static_cast<int>(n < kPresizeLimit ? n : kPresizeLimit));
    for (uint32_t i = 0; i < n; ++i) {
        Token token;
        token.serialize(ar);
        addOwned(std::move(token));
    }
}

// ---------------------------------------------------------------------------
// Dictionaries

void KeywordDictionary::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeInt(m_firstId);
        ar.writeInt(m_lastId);
        auto slots = static_cast<uint32_t>(m_idTable.size());
        ar.writeCount(slots);
        for (uint32_t i = 0; i < slots; ++i) {
            int entry = m_idTable[i];
            uint8_t type = entry >= 0 ? typeOf(m_entries[static_cast<size_t>(entry)]) : 0;
            ar.writeByte(type);
            if (type != 0) ar.writeString(nameOf(entry));
        }
        return;
    }
    int32_t first = ar.readInt();
    int32_t last = ar.readInt();
    removeAllEntries();
    m_firstId = first;
    m_lastId = last;
    uint32_t slots = ar.readCount();
    if (!idSpanFits(first, last, slots)) throwArchiveException(EArchive::kBadFormat, ar.getName());
    for (uint32_t i = 0; i < slots; ++i) {
        uint8_t type = ar.readByte();
        if (type == 0) continue;
        String name = ar.readString();
        int entry = newEntry(name.data(), name.length(), nameHashOf(name.data(), name.length()),
                             first + static_cast<int32_t>(i), type, nullptr);
        if (m_names.size() < m_entries.size()) m_names.resize(m_entries.size());
        m_names[static_cast<size_t>(entry)] = name;
        if (i >= m_idTable.size()) m_idTable.resize(i + 1, -1);
        m_idTable[i] = entry;
    }
    if (slots > m_idTable.size()) m_idTable.resize(slots, -1);
}

void TokenDictionary::serialize(Archive& ar) {
    m_identifiers->serialize(ar);
    m_strings->serialize(ar);
    m_numbers->serialize(ar);
    m_comments->serialize(ar);
    m_spellings->serialize(ar);
    if (ar.IsStoring()) ar.writeByte(m_flags);
    else m_flags = ar.readByte();
}

// ---------------------------------------------------------------------------
// TokenizeObject

// The tokenizer is not stored: a text read back has none.
void TokenizeObject::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeObject(m_dictionary);
        if (m_tokenArray) m_tokenArray->serialize(ar);
        else writeEmptyArray(ar);
        return;
    }
    Object* read = ar.readObject(&TokenDictionary::s_class);
    TokenDictionary* dictionary = static_cast<TokenDictionary*>(read);
    dropReference(m_dictionary);
    m_dictionary = dictionary;  // the reader's reference
    dropReference(m_tokenizer);
    if (!m_tokenArray) m_tokenArray = new TokenArray;
    m_tokenArray->serialize(ar);
}
