/*
 * Checks the archive form of tokens, token groups and keyword and token dictionaries byte by byte,
 * then reads it back. The tests share a small in-memory path: store runs a body against a storing
 * Archive and returns the bytes, load feeds bytes to a body through a loading Archive, and hex
 * makes them comparable with the expected strings. Malformed input must end in an EArchive with a
 * given cause, and id ranges must stay within 32 bits. A dictionary read back lacks its keyword
 * and operator tables, so the later tests set them again before they look words up or write text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "CTokenizer.h"
#include "Throws.h"
#include "archive/Archive.h"
#include "io/ByteArray.h"
#include "io/MemoryFile.h"
#include "token/Tokenizer.h"

namespace TokenArchiveTestLocal {

namespace {

// Copies by length instead of up to a terminator, so a zero character inside the String would show
// up in a comparison.
std::string text(const String& s) { return std::string(s.data(), s.length()); }

typedef SmartInterface<IGrowableByteArray, &IID_IGrowableByteArray> GrowablePtr;

// Writes bytes as upper-case pairs with single spaces between them: the bytes 02 and 7B give "02
// 7B", and no bytes give an empty string.
std::string hex(const std::string& bytes) {
    std::string out;
    // Room for the longest piece: a space, two digits and the terminator.
    char digits[4];
    // The byte has to be unsigned: a signed char of 0xFF would be widened to a negative int and
    // print as more than two digits.
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%s%02X", out.empty() ? "" : " ", b);
        out += digits;
    }
    return out;
}

std::string bytesOf(OutputStream* out) {
    // The stream is asked for its growable byte array interface, which gives access to the bytes
    // written so far.
    GrowablePtr bytes(out);
    if (bytes->getLength() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes->getData()), bytes->getLength());
}

// Returns the bytes that the body writes. The flag argument 0 opens the archive for storing, where
// load passes kLoading.
std::string store(const std::function<void(Archive&)>& body) {
    OutputStreamPtr out = newByteArrayStream();
    {
        // The inner block ends the archive before bytesOf looks at the stream, so anything the
        // archive still writes while it is destroyed is counted in.
        Archive ar(out.get(), String("tokens.arc"), 0);
        body(ar);
    }
    return bytesOf(out);
}

// Runs the body on an archive that reads the given bytes. An exception of the body passes through
// to the caller, which loadCause depends on.
void load(const std::string& bytes, const std::function<void(Archive&)>& body) {
    OutputStreamPtr out = newByteArrayStream();
    out->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    // The same byte array object serves both directions: filled as an output stream, then read
    // from its start through its input interface.
    InputStreamPtr in(out.get());
    Archive ar(in.get(), String("tokens.arc"), Archive::kLoading);
    body(ar);
}

std::string storeToken(Token token) {
    return store([&token](Archive& ar) { token.serialize(ar); });
}

// Starts from an empty token, which serialize overwrites because the archive is loading.
Token loadToken(const std::string& bytes) {
    Token token;
    load(bytes, [&token](Archive& ar) { token.serialize(ar); });
    return token;
}

// The cause of the EArchive that reading the bytes throws, or -1.
int loadCause(const std::string& bytes) {
    try {
        loadToken(bytes);
    } catch (EArchive* e) {
        // EArchive is thrown by pointer, so the handler has to dispose of it, and the cause must
        // be fetched before that.
        int cause = e->getCause();
        Throwable::Delete(e);
        return cause;
    }
    return -1;
}

// Builds a group token around a new TokenArray. The local smart pointer lets go on return, so the
// array lives on through the reference that the token holds.
Token group(uint8_t type, std::initializer_list<Token> tokens = {}) {
    SmartObject<TokenArray> array = makeObject<TokenArray>();
    array->setType(type);
    for (const Token& t : tokens) array->add(t);
    return Token(array.get());
}

// Small values of common types share one byte with their type. An operator from 1 to 99 is 0x20
// plus its value, so 5 gives 25 and 99 gives 83; a keyword from 0 to 122 is 0x84 plus its value,
// so 7 gives 8B and 122 gives FE. Keyword 123 would give FF, the mark of a group, so it takes the
// long form: the type byte, then the value.
TEST(TokenArchiveTest, ImmediateForms) {
    struct Case {
        Token token;
        const char* bytes;
        // The full id expected after reading: the top byte is 0x80 plus the type, the lower 24
        // bits are the value. Keyword 7 has type 2 and so gives 0x82000007. In the long form a
        // value of 300 is FE and two bytes, low byte first (2C 01), and larger ones are FF and
        // four bytes.
        uint32_t readBack;
    } cases[] = {
        {Token(0x030007, tokenKeyword), "02 FF 07 00 03 00", 0x82030007},
        {Token(7, tokenKeyword), "8B", 0x82000007},
        {Token(122, tokenKeyword), "FE", 0x8200007A},
        {Token(123, tokenKeyword), "02 7B", 0x8200007B},
        {Token(0, tokenKeyword), "84", 0x82000000},
        {Token(5, tokenOperator), "25", 0x81000005},
        {Token(99, tokenOperator), "83", 0x81000063},
        {Token(100, tokenOperator), "01 64", 0x81000064},
        {Token(0, tokenOperator), "01 00", 0x81000000},
        {TokenDictionary::makeNewLineToken(), "11", 0x91FFFFFF},
        {TokenDictionary::makeLineContinuationToken(), "12", 0x92FFFFFF},
        {Token(), "00", Token::kEmpty},
        {Token(300, tokenIdentifier), "04 FE 2C 01", 0x8400012C},
        {Token(0xFFFFFF, tokenNumber), "0F FF FF FF FF 00", 0x8FFFFFFF},
        {Token(0x616202, tokenShortString), "07 FF 02 62 61 00", 0x87616202},
        {Token(9, tokenPreKeyword), "03 09", 0x83000009},
    };
    for (const Case& c : cases) {
        std::string bytes = storeToken(c.token);
        EXPECT_EQ(hex(bytes), c.bytes) << std::hex << c.token.fullId();
        Token back = loadToken(bytes);
        EXPECT_EQ(back.fullId(), c.readBack) << c.bytes;
    }
    // The empty token comes back as the empty token, equal to itself.
    Token empty = loadToken(storeToken(Token()));
    EXPECT_TRUE(empty.equals(Token()));
    EXPECT_FALSE(empty.isValid());
}

// A group is FF, its type, the count of its tokens and then the tokens, each in its own form. The
// second case reads as type 00, count 02, operator 3 as 23 and keyword 4 as 88; the third holds
// another group, which starts with its own FF.
TEST(TokenArchiveTest, GroupForms) {
    Token inner = group(tokenParenthesis, {Token(1, tokenIdentifier)});
    struct Case {
        Token token;
        const char* bytes;
    } cases[] = {
        {group(tokenParenthesis), "FF 16 00"},
        {group(0, {Token(3, tokenOperator), Token(4, tokenKeyword)}), "FF 00 02 23 88"},
        {group(tokenGroupComment, {inner, TokenDictionary::makeNewLineToken()}), "FF 1E 02 FF 16 01 04 01 11"},
    };
    for (const Case& c : cases) {
        std::string bytes = storeToken(c.token);
        EXPECT_EQ(hex(bytes), c.bytes);
        Token back = loadToken(bytes);
        ASSERT_NE(back.getTokenGroup(), nullptr) << c.bytes;
        EXPECT_EQ(back.getTokenGroup()->getType(), c.token.getTokenGroup()->getType());
        EXPECT_TRUE(back.equals(c.token)) << c.bytes;
        // Reading makes a new array, never the stored one, and the token read is its sole owner,
        // hence the reference count of 1.
        EXPECT_NE(back.getTokenGroup(), c.token.getTokenGroup());
        EXPECT_EQ(back.getTokenGroup()->getRefCount(), 1);
        EXPECT_EQ(hex(storeToken(back)), c.bytes);
    }
}

// Reading must tell bytes that break the format from bytes that stop too early. The value bytes 00
// 00 00 01 are 0x01000000, one more than 24 bits can hold, so the format is bad; a group that
// announces two tokens but brings only 84 runs into the end of the input.
TEST(TokenArchiveTest, DamagedInputIsRefused) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "\xFF\x00\x01";
    struct Case {
        // The lengths are spelled out because the data contains zero bytes, at which a plain C
        // string would end.
        std::string bytes;
        int cause;
    } cases[] = {
        {std::string("\x04\xFF\x00\x00\x00\x01", 6), EArchive::kBadFormat},       // value past 24 bits
        {std::string("\xFF\x00\xFF\x00\x00\x00\x01", 7), EArchive::kBadFormat},   // count past the capacity
        {std::string("\xFF\x00\xFF\xFF\xFF\xFF\x00", 7), EArchive::kEndOfFile},   // a count the input cannot hold
        {std::string("\x04", 1), EArchive::kEndOfFile},
        {std::string("\xFF\x16\x02\x84", 4), EArchive::kEndOfFile},
        {std::string(), EArchive::kEndOfFile},
        {deep, EArchive::kBadFormat},
    };
    // Taken before the first load, so that arrays created for a group whose reading then fails
    // would show as a difference.
    int before = TokenArray::s_class.getObjectCount();
    for (const Case& c : cases) EXPECT_EQ(loadCause(c.bytes), c.cause) << hex(c.bytes.substr(0, 12));
    EXPECT_EQ(TokenArray::s_class.getObjectCount(), before);  // nothing read so far is left behind
}

// Loading into an array that is in use drops its old tokens and type instead of appending to them.
TEST(TokenArchiveTest, ArrayReplacesItsContent) {
    TokenArray array;
    array.add(Token(1, tokenIdentifier));
    array.setType(tokenTemplate);
    // The token form starts with the group mark FF, which the token reads itself. An array's own
    // form begins at the type byte, so the first byte is cut off.
    load(storeToken(group(tokenSquareBrackets, {Token(2, tokenOperator), Token(3, tokenOperator)})).substr(1),
         [&array](Archive& ar) { array.serialize(ar); });
    EXPECT_EQ(array.getType(), tokenSquareBrackets);
    ASSERT_EQ(array.size(), 2);
    EXPECT_TRUE(array.get(0).isOperator(2));

    // The method set archives its value in place.
    Token value(9, tokenOperator);
    EXPECT_EQ(hex(store([&value](Archive& ar) { getTokenMethods()->serialize(&value, ar); })), "29");
}

// Each id of the range has a slot in id order: a type byte, then the length and characters of the
// name, or a lone 00 for an unused id. So "if" is 02 02 69 66, and id 2 is 00.
TEST(TokenArchiveTest, KeywordDictionaryRoundTrip) {
    SmartObject<KeywordDictionary> d = makeObject<KeywordDictionary>();
    d->setIdRange(1, 4);
    d->addKeyword(String("if"), 1);
    d->addKeyword(String("else"), 3);
    d->addKeyword(String("typeless"), 4, 0);  // type 0 is stored as an empty slot
    std::string bytes = store([&d](Archive& ar) { d->serialize(ar); });
    // first 1, last 4, 4 slots: "if" (type 2), empty, "else", empty.
    EXPECT_EQ(hex(bytes), "80 83 04 02 02 69 66 00 02 04 65 6C 73 65 00");

    SmartObject<KeywordDictionary> back = makeObject<KeywordDictionary>();
    // Loading has to replace what the dictionary held: this word must be gone afterwards.
    back->addKeyword(String("stale"));
    load(bytes, [&back](Archive& ar) { back->serialize(ar); });
    EXPECT_EQ(back->getFirstId(), 1);
    EXPECT_EQ(back->getLastId(), 4);
    EXPECT_EQ(back->getKeywordCount(), 2);
    EXPECT_EQ(back->findKeyword(String("stale")), nullptr);
    EXPECT_EQ(text(back->toString(3)), "else");
    EXPECT_EQ(back->findKeyword(String("if"))->m_id, 1);
    EXPECT_EQ(back->findKeyword(String("if"))->m_type, tokenKeyword);
    // The entry of type 0 was stored as an empty slot, so its name is lost and id 4 reads as
    // unknown.
    EXPECT_EQ(text(back->toString(4)), "__Error__");
}

// Words added from characters keep no Keyword object until one is asked
// for; they store, read back and answer as entries added by name do.
TEST(TokenArchiveTest, WordsFromCharactersAnswerAsKeywordsAddedByName) {
    struct Add {
        const char* name;
        int32_t id;
        uint8_t type;
    };
    // An id of -1 asks for the one after the last. The first "alpha" gets 0 and "beta" 1; "kw"
    // sets 9, so the second "alpha" gets 10. Id 2 for "low" fills a gap below the last id, and the
    // empty name then gets 11.
    const Add adds[] = {{"alpha", -1, tokenIdentifier}, {"beta", -1, tokenIdentifier}, {"kw", 9, tokenKeyword},
                        {"alpha", -1, tokenIdentifier}, {"low", 2, tokenString},      {"", -1, tokenWhiteSpace}};
    SmartObject<KeywordDictionary> byName = makeObject<KeywordDictionary>();
    SmartObject<KeywordDictionary> byChars = makeObject<KeywordDictionary>();
    for (const Add& add : adds) {
        int32_t named = byName->addKeyword(String(add.name), add.id, add.type)->m_id;
        EXPECT_EQ(byChars->addWord(add.name, static_cast<int>(std::strlen(add.name)), add.id, add.type), named);
    }
    std::string bytes = store([&byName](Archive& ar) { byName->serialize(ar); });
    // Equal bytes show that both ways of adding fill the same slots with the same types and names.
    EXPECT_EQ(store([&byChars](Archive& ar) { byChars->serialize(ar); }), bytes);
    EXPECT_EQ(byChars->getKeywordCount(), byName->getKeywordCount());

    SmartObject<KeywordDictionary> back = makeObject<KeywordDictionary>();
    load(bytes, [&back](Archive& ar) { back->serialize(ar); });
    for (KeywordDictionary* d : {byChars.get(), back.get()}) {
        // Start values that no entry here has, so an output that findWord left untouched would
        // fail the checks.
        int32_t id = -7;
        uint8_t type = 0;
        ASSERT_TRUE(d->findWord("alpha", 5, &id, &type));
        EXPECT_EQ(id, 0);  // the first entry of the name
        EXPECT_EQ(type, tokenIdentifier);
        EXPECT_EQ(text(d->toString(10)), "alpha");  // the second, by id
        // The length decides the word: a mere prefix of a stored name is no match.
        EXPECT_FALSE(d->findWord("alph", 4, &id, &type));
        // The object made on request stays the entry's, and speaks for it.
        Keyword* beta = d->findKeyword(String("beta"));
        ASSERT_NE(beta, nullptr);
        EXPECT_EQ(d->getKeyword(beta->m_id), beta);
        EXPECT_EQ(text(beta->m_name), "beta");
        // Once a Keyword object exists, its type is the one that counts: findWord must report the
        // change made here, not the type given when the word was added.
        beta->m_type = tokenKeyword;
        ASSERT_TRUE(d->findWord("beta", 4, &id, &type));
        EXPECT_EQ(type, tokenKeyword);
    }
}

// A stored dictionary has one slot per id of its range; a pair that does not
// match its slots would let later additions overflow the ids or walk
// billions of them, so it is refused.
TEST(TokenArchiveTest, KeywordDictionaryIdRangeMustMatchSlots) {
    struct Case {
        int32_t first;
        int32_t last;
        uint32_t slots;
        bool loads;
    } cases[] = {
        {1, 4, 4, true},
        {-1, -1, 0, true},                   // a new dictionary
        {1, 0, 0, true},                     // an empty range
        {1, 4, 3, false},
        {1, 4, 5, false},
        {1000000, -5, 0, false},
        {0, INT32_MAX, 0, false},
        {INT32_MIN, INT32_MAX, 2, false},
        {INT32_MAX - 1, INT32_MAX, 2, false},  // no id would be left to add
    };
    for (const Case& c : cases) {
        // Writes the stored form by hand, with empty slots, since a dictionary could not be
        // brought to store such mismatched ranges itself.
        std::string bytes = store([&c](Archive& ar) {
            ar.writeInt(c.first);
            ar.writeInt(c.last);
            ar.writeCount(c.slots);
            for (uint32_t i = 0; i < c.slots; ++i) ar.writeByte(0);
        });
        SmartObject<KeywordDictionary> d = makeObject<KeywordDictionary>();
        // Stays -1 when nothing is thrown, which is what the loading cases expect.
        int cause = -1;
        try {
            load(bytes, [&d](Archive& ar) { d->serialize(ar); });
        } catch (EArchive* e) {
            cause = e->getCause();
            Throwable::Delete(e);
        }
        EXPECT_EQ(cause, c.loads ? -1 : EArchive::kBadFormat) << c.first << " " << c.last << " " << c.slots;
        if (!c.loads) continue;
        int32_t added = d->addKeyword(String("added"))->m_id;
        // The next id follows the stored last one: 5 after the range 1 to 4, 0 for a new
        // dictionary, 1 for the empty range from 1 to 0.
        EXPECT_EQ(added, c.last + 1);
        EXPECT_EQ(d->findKeyword(String("added")), d->getKeyword(added));
    }
}

// The ids stop at the largest 32-bit id instead of wrapping round.
TEST(TokenDictionaryIdsTest, AddingPastTheLastIdIsRefused) {
    SmartObject<KeywordDictionary> d = makeObject<KeywordDictionary>();
    // A last id below the first makes the range empty, so the first word added gets the first id
    // itself and only two ids are left.
    d->setIdRange(INT32_MAX - 1, -1);
    EXPECT_EQ(d->addKeyword(String("below"))->m_id, INT32_MAX - 1);
    EXPECT_EQ(d->addKeyword(String("top"))->m_id, INT32_MAX);
    EXPECT_EQ(d->getKeyword(INT32_MAX), d->findKeyword(String("top")));
    EXPECT_TRUE(throwsA<IllegalArgumentException>([&d] { d->addKeyword(String("next")); }));
    // The refused word must not be left behind in the look-up by name, where it would have no
    // valid id.
    EXPECT_EQ(d->findKeyword(String("next")), nullptr);
    EXPECT_TRUE(throwsA<IllegalArgumentException>([&d] { d->addKeyword(String("far"), INT32_MIN); }));
    EXPECT_EQ(d->findKeyword(String("far")), nullptr);
}

// A tokenized real header stored and read back: with the language's tables
// set again, the rows give back the very text.
TEST(TokenArchiveTest, TokenizedHeaderRoundTrip) {
    std::ifstream file("/usr/include/stdio.h", std::ios::binary);
    if (!file) FAIL() << "stdio.h is not installed (scripts/setup.sh installs it)";
    std::stringstream content;
    content << file.rdbuf();
    std::string original = content.str();

    SmartObject<CTokenizer> tokenizer = makeObject<CTokenizer>();
    SmartObject<TokenizeObject> object = makeObject<TokenizeObject>();
    {
        // The header's bytes go through a memory stream, so the text tokenized is exactly the one
        // kept in original for the comparison.
        OutputStreamPtr source = newByteArrayStream();
        source->write(reinterpret_cast<const unsigned char*>(original.data()), 0, static_cast<int>(original.size()));
        object->tokenizeFile(InputStreamPtr(source.get()), tokenizer);
    }
    TokenDictionary* words = tokenizer->getDictionary();

    std::string bytes = store([&object](Archive& ar) { ar.writeObject(object); });
    SmartObject<TokenizeObject> back;
    // readObject hands over a reference of its own; adopt takes it without adding another, which
    // would keep the object alive for good.
    load(bytes, [&back](Archive& ar) { back = SmartObject<TokenizeObject>::adopt(TokenizeObject::readObject(ar)); });
    ASSERT_TRUE(back);
    // The tokenizer is not part of the stored form, only the tokens and their dictionary are.
    EXPECT_EQ(back->getTokenizer(), nullptr);
    ASSERT_NE(back->getDictionary(), nullptr);
    TokenDictionary* read = back->getDictionary();
    EXPECT_EQ(read->getIdentifierCount(), words->getIdentifierCount());
    EXPECT_EQ(read->getComments()->size(), words->getComments()->size());
    EXPECT_EQ(read->getNumbers()->size(), words->getNumbers()->size());
    EXPECT_EQ(back->getTokenArray()->size(), object->getTokenArray()->size());
    // Comparing full ids is enough for identifiers, comments and numbers only because the
    // dictionary read back keeps the same numbering.
    for (int i = 0; i < object->getTokenArray()->size(); ++i)
        ASSERT_EQ(back->getTokenArray()->at(i).fullId(), object->getTokenArray()->at(i).fullId()) << i;

    // The language's constructor sets its tables again.
    read->setKeywords(words->getKeywords());
    read->setOperators(words->getOperators());
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokens(back);
    OutputStreamPtr out = newByteArrayStream();
    rows->writeStream(out);
    std::string expected;
    // The row writer ends lines with a carriage return and a line feed, so each line feed of the
    // source gets a carriage return put before it.
    for (char c : original) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(bytesOf(out), expected);
    // Identifiers keep their ids, so words met later get the same tokens.
    EXPECT_EQ(read->findToken(String("FILE")).fullId(), words->findToken(String("FILE")).fullId());
}

// Case rules are the language's own.
class FoldingWords : public TokenDictionary {
    LARK_DECLARE_CLASS(FoldingWords)
public:
    // The flags are set on construction, so a dictionary made to be loaded folds case before its
    // content is read.
    FoldingWords() { m_flags = kFoldCase | kFoldToLower; }
};
LARK_IMPLEMENT_CLASS(FoldingWords, TokenDictionary)

TEST(TokenArchiveTest, SpellingsKeepTheirKeywordAfterReading) {
    SmartObject<TokenDictionary> words = makeObject<FoldingWords>();
    SmartObject<KeywordDictionary> keywords = makeObject<KeywordDictionary>();
    keywords->setIdRange(1, 10);
    keywords->addKeyword(String("begin"), 7);
    words->setKeywords(keywords);
    words->setOperators(makeObject<OperatorDictionary>());
    Token upper = words->findToken(String("BEGIN"));
    // The keyword id 7 sits in the low 16 bits, and the byte above numbers the spelling: 01 for
    // "BEGIN", the first one met that differs from the keyword's own "begin". The top byte 82
    // marks a keyword.
    EXPECT_EQ(upper.fullId(), 0x82010007u);

    std::string bytes = store([&words](Archive& ar) { words->serialize(ar); });
    SmartObject<TokenDictionary> back = makeObject<FoldingWords>();
    load(bytes, [&back](Archive& ar) { back->serialize(ar); });
    // Only the spellings came from the archive; the keywords they belong to are supplied again,
    // with the same ids as before.
    back->setKeywords(keywords);
    back->setOperators(words->getOperators());
    EXPECT_EQ(back->findToken(String("BEGIN")).fullId(), 0x82010007u);
    EXPECT_EQ(text(back->toString(upper)), "BEGIN");
    // Spelling 01 is taken by "BEGIN", so a new mix of cases gets 02 with the same keyword id 7.
    EXPECT_EQ(back->findToken(String("Begin")).fullId(), 0x82020007u);
}

}  // namespace

}  // namespace TokenArchiveTestLocal
