/*
 * Checks how tokens and the token classes are described to the reflection system, and that the
 * descriptions match the real objects. The first tests read the registered record, enumeration and
 * class tables; the later ones use those tables through clone, equals and serialize. A small data
 * class with one token member takes the token field type through the same steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "io/MemoryFile.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "token/TokenDictionary.h"

namespace TokenFieldsTestLocal {

namespace {

std::string textTokenFields(const String& s) { return std::string(s.data(), s.length()); }

// Keeps the order of the table, which the tests compare too. A class without a table gives an
// empty list and not a failure.
std::vector<std::string> fieldNames(IClass* cls) {
    std::vector<std::string> names;
    ObjectFields* table = cls->getFields();
    if (!table) return names;
    for (int i = 0; i < table->getFieldCount(); ++i) names.push_back(textTokenFields(table->getFieldName(i)));
    return names;
}

// A data class with a token member, declared with the token field type.
class Statement : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Statement)
public:
    Statement() {}
    Token m_token;
};
LARK_IMPLEMENT_DATA_OBJECT(Statement, DataObject)

void Statement::getFields(ObjectFields* table) {
    SmartObject<TypeToken> type = makeObject<TypeToken>();
    // The member pointer ties the table entry to the real member, so clone, equals and serialize
    // in the last test reach m_token through this one entry.
    FieldTable<Statement>(table).addField("m_token", type.get(), &Statement::m_token);
}

TEST(TokenFieldsTest, TheTokenRecordAndItsEnumeration) {
    ObjectFields* record = Namespace::s_global->findRecord(String("Token"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_size, 4);
    ASSERT_EQ(record->getFieldCount(), 1);
    EXPECT_EQ(textTokenFields(record->getFieldName(0)), "m_fullId");
    EXPECT_EQ(textTokenFields(record->getFieldType(0)->m_name), "dword");

    Enum* types = Namespace::s_global->getEnum(String("TokenType"));
    ASSERT_NE(types, nullptr);
    // The values run from tokenInvalid at 0 to tokenLast at 32, which makes 33 names. Adding a
    // token type changes this count and perhaps the numbers checked below.
    EXPECT_EQ(types->getValueCount(), 33);
    EXPECT_EQ(textTokenFields(types->getName(0)), "tokenInvalid");
    EXPECT_EQ(textTokenFields(types->getName(22)), "tokenParenthesis");
    EXPECT_EQ(types->getValue(String("tokenPreConcatinate")), 21);
    EXPECT_EQ(types->getValue(String("tokenLast")), 32);
}

TEST(TokenFieldsTest, ClassTablesInDeclarationOrder) {
    typedef std::vector<std::string> Names;
    EXPECT_EQ(fieldNames(&TokenArray::s_class), (Names{"m_type", "m_capacity", "m_size", "m_tokens"}));
    EXPECT_EQ(fieldNames(&Keyword::s_class), (Names{"m_name", "m_id", "m_type"}));
    EXPECT_EQ(fieldNames(&Operator::s_class), (Names{"m_id", "m_char", "m_children"}));
    EXPECT_EQ(fieldNames(&KeywordDictionary::s_class), (Names{"m_firstId", "m_lastId"}));
    EXPECT_EQ(fieldNames(&OperatorDictionary::s_class), (Names{"m_operators", "m_lineContinuation"}));
    EXPECT_EQ(fieldNames(&TokenDictionary::s_class), (Names{"m_keywords", "m_operators", "m_flags"}));
    EXPECT_EQ(textTokenFields(TokenArray::s_fields->getFieldType(3)->toString()), "Token*");
    EXPECT_EQ(textTokenFields(Keyword::s_fields->getFieldType(1)->m_name), "dword");
    // Compares pointers: the field must refer to the one global enumeration and not to a copy of
    // it.
    EXPECT_EQ(TokenArray::s_fields->getEnum(String("m_type")), Namespace::s_global->getEnum(String("TokenType")));
}

// The table's offsets must find the members: the type and the capacity
// share one word.
TEST(TokenFieldsTest, TokenArrayOffsetsReadTheMembers) {
    // 300 is 0x12C and doesn't fit in one byte, so the check of the capacity below has to read
    // beyond its first byte.
    TokenArray array(300);
    array.setType(tokenParenthesis);
    array.add(Token(1, tokenOperator));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&array);
    ObjectFields* table = TokenArray::s_fields;
    EXPECT_EQ(bytes[table->getFieldOffset(0)], tokenParenthesis);
    const unsigned char* capacity = bytes + table->getFieldOffset(1);
    // Puts the 24-bit capacity together with the lowest byte first, so this check assumes a
    // little-endian layout.
    EXPECT_EQ(capacity[0] | capacity[1] << 8 | capacity[2] << 16, array.getCapacity());
    int32_t size;
    std::memcpy(&size, bytes + table->getFieldOffset(2), sizeof size);
    EXPECT_EQ(size, 1);
    // The size is marked transient, in keeping with the clone below: it takes over the type but
    // starts with size 0.
    EXPECT_TRUE(table->getField(2)->hasFlag(ClassFieldInfo::kTransient));

    // A copy made by the table holds no tokens, and works.
    SmartObject<Object> copy = array.clone();
    ASSERT_TRUE(copy);
    TokenArray* clone = static_cast<TokenArray*>(copy.get());
    EXPECT_EQ(clone->getType(), tokenParenthesis);
    EXPECT_EQ(clone->size(), 0);
    clone->add(Token(2, tokenOperator));
    EXPECT_EQ(clone->get(0).id(), 2u);
}

TEST(TokenFieldsTest, TokenFieldsOfDataClasses) {
    SmartObject<TypeToken> type = makeObject<TypeToken>();
    EXPECT_EQ(textTokenFields(type->m_name), "Token");
    EXPECT_EQ(type->m_size, 4u);
    EXPECT_EQ(type->m_methods, getTokenMethods());
    EXPECT_TRUE(TypeDword::s_class.isKindOf(type.get()));
    EXPECT_EQ(textTokenFields(TypeToken::s_class.getBaseClassName()), "TypeDword");

    Statement::registerDataObject();
    // Locals are destroyed in reverse order, so this object, declared before the Statements, goes
    // last. It also does its work when an ASSERT leaves the test early.
    struct Deregister {
        ~Deregister() { Statement::deregisterDataObject(); }
    } deregister;  // after every Statement below is gone
    SmartObject<TokenArray> group = makeObject<TokenArray>();
    group->add(Token(3, tokenKeyword));
    Statement a;
    a.m_token = Token(group.get());
    SmartObject<Object> copy = a.clone();
    ASSERT_TRUE(copy);
    Statement* b = static_cast<Statement*>(copy.get());
    EXPECT_EQ(b->m_token.getTokenGroup(), group.get());
    // The three references are the local pointer and the tokens in a and b. Cloning must count the
    // new one, or the group would be released too early.
    EXPECT_EQ(group->getRefCount(), 3);
    EXPECT_TRUE(a.equals(b));
    // 0x05 is the spelling index and 3 the keyword id, so this differs from the token in a by its
    // spelling only.
    b->m_token = Token(0x050003, tokenKeyword);
    a.m_token = Token(3, tokenKeyword);
    EXPECT_TRUE(a.equals(b));  // two spellings of one keyword
    b->m_token = Token(4, tokenKeyword);
    EXPECT_FALSE(a.equals(b));

    // The field archives in the token's own form.
    OutputStreamPtr out = newByteArrayStream();
    {
        Archive ar(out.get(), String("statement"), 0);
        a.serialize(ar);
    }
    SmartInterface<IByteArray, &IID_IByteArray> bytes(out.get());
    // Keyword 3 without a spelling index takes a single byte, the keyword base plus the id,
    // instead of the four bytes the token fills in memory.
    ASSERT_EQ(bytes->getLength(), 1);
    EXPECT_EQ(bytes->getData()[0], Token::kKeywordBase + 3);
}

}  // namespace

}  // namespace TokenFieldsTestLocal
