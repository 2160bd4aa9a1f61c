/*
 * Builds a tree of display nodes that count what a token dictionary and a token array hold.
 * TokenDictionaryNode is the root and hangs one node per table under it, plus a token count when
 * it is made from a tokenized text. Children are built on request by getChildren(), which also
 * fills in totals that toString() shows; -1 stands for a total not yet taken, so a node's label
 * can grow longer once it has been opened. Token counts come from a single pass into a hash table,
 * whose entries are then sorted into categories.
 */
#include "text/TokenStatistics.h"

#include "lang/StringBuffer.h"
#include "props/ObjectValue.h"
#include "util/HashTable.h"

namespace {

// Tabs are shown as backslash and t.
String showTabs(const String& text) {
    // Text without a tab is returned as it is. Each tab makes the copy one character longer, and
    // the 8 extra places leave room for a few.
    if (text.indexOf('\t') < 0) return text;
    StringBuffer shown(text.length() + 8);
    for (int i = 0; i < text.length(); i++) {
        if (text.charAt(i) == '\t') shown.append("\\t");
        else shown.append(text.charAt(i));
    }
    return shown.toString();
}

SmartObject<ObjectPropInt> makeItem(const String& text, int32_t value) {
    // What the number means depends on the caller: an entry's id, an index into a table, or how
    // often a token occurs.
    return makeObject<ObjectPropInt>(text, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// DictionaryEntriesNode

DictionaryEntriesNode::DictionaryEntriesNode(const String& name, KeywordDictionary* entries)
    : m_name(name), m_entries(entries), m_count(-1), m_charCount(-1) {}

// Counted once, when first shown: a subclass's filter is not known while
// the base is constructed.
int32_t DictionaryEntriesNode::countShownEntries() const {
    int32_t count = 0;
    // An empty dictionary is answered here, before its id range is asked for.
    if (!m_entries || m_entries->getKeywordCount() == 0) return 0;
    for (int32_t id = m_entries->getFirstId(); id <= m_entries->getLastId(); id++) {
        Keyword* entry = m_entries->getKeyword(id);
        // An id within the range may have no entry, so null is skipped before the filter sees it.
        if (entry && acceptEntry(entry)) count++;
    }
    return count;
}

String DictionaryEntriesNode::toString() const {
    // The count is kept after the first call. Entries added later show up in it only when
    // getChildren() counts again.
    if (m_count == -1) m_count = countShownEntries();
    StringBuffer text(128);
    text.append(m_name).append(" (").append(m_count);
    if (m_charCount != -1) text.append(", Char count = ").append(m_charCount);
    text.append(")");
    return text.toString();
}

// This asks the whole table, not the filter, so a node whose filter rejects every entry still
// reports children and then gives an empty list.
bool DictionaryEntriesNode::hasChildren() { return m_entries && m_entries->getKeywordCount() > 0; }

SmartObject<VectorObject> DictionaryEntriesNode::getChildren() {
    // Both totals restart at 0, so opening a node twice does not double them, and an empty table
    // is shown with zeros instead of as uncounted.
    m_count = 0;
    m_charCount = 0;
    if (!hasChildren()) return SmartObject<VectorObject>();
    SmartObject<VectorObject> items = makeObject<VectorObject>();
    for (int32_t id = m_entries->getFirstId(); id <= m_entries->getLastId(); id++) {
        Keyword* entry = m_entries->getKeyword(id);
        if (!entry || !acceptEntry(entry)) continue;
        // The length is that of the stored name. One with a tab between two letters adds 3, though
        // its item shows 4 characters.
        m_charCount += entry->m_name.length();
        items->add(makeItem(showTabs(entry->m_name), id).get());
        m_count++;
    }
    return items;
}

// ---------------------------------------------------------------------------
// TextTableNode

TextTableNode::TextTableNode(const String& name, VectorString* table) : m_name(name), m_table(table), m_charCount(-1) {}

String TextTableNode::toString() const {
    StringBuffer text(128);
    // The size is read from the table on each call, so it follows the table; the character count
    // is the one from the last getChildren().
    text.append(m_name).append(" (").append(m_table ? m_table->size() : 0);
    if (m_charCount != -1) text.append(", Char count = ").append(m_charCount);
    text.append(")");
    return text.toString();
}

SmartObject<VectorObject> TextTableNode::getChildren() {
    m_charCount = 0;
    if (!hasChildren()) return SmartObject<VectorObject>();
    SmartObject<VectorObject> items = makeObject<VectorObject>();
    for (int i = 0; i < m_table->size(); i++) {
        String text = m_table->get(i);
        m_charCount += text.length();
        // The item carries the text's index in the table as its value.
        items->add(makeItem(text, i).get());
    }
    return items;
}

// ---------------------------------------------------------------------------
// TokenCategoryNode

String TokenCategoryNode::toString() const {
    StringBuffer text(128);
    text.append(m_name).append(" (").append(size()).append(", Instance count = ").append(m_instanceCount);
    text.append(")");
    return text.toString();
}

void TokenCategoryNode::addItem(Object* item, int32_t count) {
    addObject(item);
    // Items and instances are separate totals: adding one token seen 5 times and another seen 2
    // times makes two items and raises m_instanceCount by 7.
    m_instanceCount += count;
}

// ---------------------------------------------------------------------------
// TokenCountNode

namespace {

// The values before kCategoryCount index the name table and the node array, so their order must
// match s_categoryNames. kOther lies beyond the count on purpose: it has no node and must not be
// used as an index.
enum Category { kWhiteSpace, kStrings, kKeywords, kOperators, kIdentifiers, kNumbers, kCategoryCount, kOther };

Category categoryOf(const Token& token) {
    // The first test that holds decides, so the order matters for a token that would pass more
    // than one.
    if (token.isWhiteSpace()) return kWhiteSpace;
    if (token.isString()) return kStrings;
    if (token.isKeyword()) return kKeywords;
    if (token.isOperator()) return kOperators;
    if (token.isIdentifier()) return kIdentifiers;
    if (token.isNumber()) return kNumbers;
    return kOther;
}

// The nodes in the order they are shown.
const char* const s_categoryNames[kCategoryCount] = {"White Space", "Strings",     "Keywords",
                                                     "Operators",   "Identifiers", "Numbers"};
// Each category has to appear here once; one left out would be filled with items but not shown.
const Category s_shownOrder[kCategoryCount] = {kKeywords, kOperators, kIdentifiers, kStrings, kNumbers, kWhiteSpace};

// One pass, one look-up per token: a token met before has its count raised
// in its slot. The table starts with 127 buckets and grows with the
// distinct tokens, so long texts keep short chains.
int countTokens(const TokenArray* tokens, HashTable& counts) {
    counts.setHashSize(TokenCountNode::kBuckets);
    HashTableImpl& table = counts.getImpl();
    int comments = 0;
    for (int i = 0, n = tokens->size(); i < n; i++) {
        const Token& token = tokens->at(i);
        if (token.isCommentType()) {
            // Comments are only totalled and do not enter the table, so they are not part of the
            // distinct count.
            comments++;
            continue;
        }
        // The key is the token's 32-bit word carried in a pointer; it is not an address and must
        // not be followed.
        void* key = reinterpret_cast<void*>(static_cast<uintptr_t>(token.fullId()));
        if (void* slot = table.get(&key)) {
            // The slot is the place in the table where the value is stored. The value is a number
            // kept in pointer form, so it can be raised in place without a second look-up.
            ++*static_cast<uintptr_t*>(slot);
            continue;
        }
        counts.put(key, reinterpret_cast<void*>(uintptr_t{1}));
        uint32_t distinct = static_cast<uint32_t>(counts.size());
        // Grows when there are more than two tokens per bucket. From 127 buckets that happens at
        // 255 distinct tokens, giving 4 * 255 + 1 = 1021, and next at 2043, giving 8173.
        if (distinct > 2 * counts.getHashTableSize()) counts.setHashSize(4 * distinct + 1);
    }
    return comments;
}

// The token a counted word stands for; a group's word is its array's handle.
Token tokenOfWord(uint32_t word) {
    // Without the immediate bit the whole word is a handle; one that yields no array becomes the
    // empty token. Otherwise the word is split into its value and a 7-bit type.
    if (!(word & Token::kImmediate)) {
        TokenArray* group = TokenArray::fromHandle(word);
        return group ? Token(group) : Token();
    }
    return Token(word & Token::kValueMask, static_cast<uint8_t>((word >> Token::kTypeShift) & 0x7F));
}

}  // namespace

TokenCountNode::TokenCountNode(TokenArray* tokens, TokenDictionary* dictionary)
    : m_name(String::borrowConstant("Tokens")), m_tokens(tokens), m_dictionary(dictionary), m_distinct(-1) {}

String TokenCountNode::toString() const {
    StringBuffer text(128);
    text.append(m_name).append(" (");
    // The label reads "Tokens (Instance count = 50)" at first and "Tokens (12, Instance count =
    // 50)" once the children were built. The 50 includes comments, the 12 does not.
    if (m_distinct != -1) text.append(m_distinct).append(", ");
    text.append("Instance count = ").append(m_tokens ? m_tokens->size() : 0).append(")");
    return text.toString();
}

SmartObject<VectorObject> TokenCountNode::getChildren() {
    if (!hasChildren()) return SmartObject<VectorObject>();
    HashTable counts;
    int comments = countTokens(m_tokens, counts);
    m_distinct = counts.size();

    SmartObject<VectorObject> result = makeObject<VectorObject>();
    SmartObject<TokenCategoryNode> categories[kCategoryCount];
    // All categories get their node up front, so one without tokens is still shown.
    for (int c = 0; c < kCategoryCount; c++) categories[c] = makeObject<TokenCategoryNode>(String(s_categoryNames[c]));
    __Position* pos = counts.getFirstAssoc();
    while (pos) {
        void* key = nullptr;
        void* value = nullptr;
        // Advances pos to the next entry, and to null after the last, which ends the loop.
        counts.getNextAssoc(pos, &key, &value);
        Token token = tokenOfWord(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)));
        int32_t count = static_cast<int32_t>(reinterpret_cast<uintptr_t>(value));
        // Without a dictionary the items are still made and counted, but with empty text.
        String text = m_dictionary ? m_dictionary->toString(token) : String();
        SmartObject<ObjectPropInt> item = makeItem(text, count);
        Category category = categoryOf(token);
        // Tokens of no category go straight into the result, and so stand ahead of the comment
        // total and the category nodes added below.
        if (category == kOther) result->add(item.get());
        else categories[category]->addItem(item, count);
    }
    result->add(makeItem(String::borrowConstant("Comments"), comments).get());
    for (Category c : s_shownOrder) result->add(categories[c].get());
    return result;
}

// ---------------------------------------------------------------------------
// TokenDictionaryNode

TokenDictionaryNode::TokenDictionaryNode(TokenizeObject* tokenized)
    : ObjectVector(String::borrowConstant("Token Dictionary")), m_tokenizeObject(tokenized) {
    // A null text is allowed: the nodes are then made over null tables and show zero entries.
    TokenDictionary* dictionary = tokenized ? tokenized->getDictionary() : nullptr;
    addDictionaryNodes(dictionary);
    addObject(makeObject<TokenCountNode>(tokenized ? tokenized->getTokenArray() : nullptr, dictionary).get());
}

TokenDictionaryNode::TokenDictionaryNode(TokenDictionary* dictionary)
    : ObjectVector(String::borrowConstant("Token Dictionary")) {
    m_tokenizeObject = makeObject<TokenizeObject>();
    // The wrapper made above is given a reference of its own to the dictionary. There is no token
    // array in this case, so no token count node is added.
    if (dictionary) dictionary->AddRef();
    m_tokenizeObject->m_dictionary = dictionary;
    addDictionaryNodes(dictionary);
}

void TokenDictionaryNode::addDictionaryNodes(TokenDictionary* d) {
    addObject(makeObject<DictionaryEntriesNode>(String("Keywords"), d ? d->getKeywords() : nullptr).get());
    addObject(makeObject<DictionaryEntriesNode>(String("Operators"), d ? d->getOperators() : nullptr).get());
    addObject(makeObject<DictionaryEntriesNode>(String("Identifiers"), d ? d->getIdentifiers() : nullptr).get());
    // This node and the next one walk the same string table; the node class is what decides which
    // entries each of them shows.
    addObject(makeObject<StringEntriesNode>(String("Strings"), d ? d->getStrings() : nullptr).get());
    addObject(makeObject<WhiteSpaceEntriesNode>(String("White Space"), d ? d->getStrings() : nullptr).get());
    addObject(makeObject<TextTableNode>(String("Numbers"), d ? d->getNumbers() : nullptr).get());
    addObject(makeObject<TextTableNode>(String("Comments"), d ? d->getComments() : nullptr).get());
}
