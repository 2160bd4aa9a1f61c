// The "Token Dictionary" tree beside a tokenized text: the vocabulary of
// its dictionary, and how often each token occurs. Children and figures are
// made afresh at each expansion, so they follow the current tokenization.
// These nodes have no class records of their own.
#pragma once

#include "props/ObjectCollection.h"
#include "token/Tokenizer.h"

// The entries of one keyword dictionary, in id order, as (text, id) items.
class DictionaryEntriesNode : public ObjectCollection {
public:
    DictionaryEntriesNode(const String& name, KeywordDictionary* entries);

    // The label counts the entries the list shows: a text that only
    // spells an id another way (such as "_asm") is not one more.
    String toString() const override;
    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;
    // Whether the entry is listed; every entry here.
    virtual bool acceptEntry(Keyword* entry) const { return entry != nullptr; }

    String m_name;
    SmartObject<KeywordDictionary> m_entries;
    mutable int32_t m_count;  // -1 until counted for the label or listed
    int32_t m_charCount;      // -1 until the children were listed

private:
    int32_t countShownEntries() const;
};

// Literals of the string dictionary.
class StringEntriesNode : public DictionaryEntriesNode {
public:
    using DictionaryEntriesNode::DictionaryEntriesNode;
    bool acceptEntry(Keyword* entry) const override { return entry && entry->isString(); }
};

// White-space runs of the string dictionary.
class WhiteSpaceEntriesNode : public DictionaryEntriesNode {
public:
    using DictionaryEntriesNode::DictionaryEntriesNode;
    bool acceptEntry(Keyword* entry) const override { return entry && entry->isWhiteSpace(); }
};

// The texts of a number or comment table, as (text, index) items.
class TextTableNode : public ObjectCollection {
public:
    TextTableNode(const String& name, VectorString* table);

    String toString() const override;
    bool hasChildren() override { return m_table && m_table->size() > 0; }
    SmartObject<VectorObject> getChildren() override;

    String m_name;
    SmartObject<VectorString> m_table;
    int32_t m_charCount;  // -1 until listed
};

// A named group of count items with the sum of their counts.
class TokenCategoryNode : public ObjectVector {
public:
    explicit TokenCategoryNode(const String& name) : ObjectVector(name), m_instanceCount(0) {}

    String toString() const override;
    void addItem(Object* item, int32_t count);

    int32_t m_instanceCount;
};

// How often each distinct token occurs in a token array.
class TokenCountNode : public ObjectCollection {
public:
    static constexpr uint32_t kBuckets = 127;

    TokenCountNode(TokenArray* tokens, TokenDictionary* dictionary);

    String toString() const override;
    bool hasChildren() override { return m_tokens && m_tokens->size() > 0; }
    SmartObject<VectorObject> getChildren() override;

    String m_name;
    SmartObject<TokenArray> m_tokens;
    SmartObject<TokenDictionary> m_dictionary;
    int32_t m_distinct;  // -1 until listed
};

class TokenDictionaryNode : public ObjectVector {
public:
    // The dictionary nodes of the text's dictionary, then "Tokens".
    explicit TokenDictionaryNode(TokenizeObject* tokenized);
    // The dictionary nodes only.
    explicit TokenDictionaryNode(TokenDictionary* dictionary);

    SmartObject<TokenizeObject> m_tokenizeObject;

private:
    void addDictionaryNodes(TokenDictionary* dictionary);
};
