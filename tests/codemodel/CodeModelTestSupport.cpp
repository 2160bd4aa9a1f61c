/*
 * Registers the classes the model tests need and builds small model nodes without a parser.
 * Registration is reached from the global test environment and from each ModelBuilder, and a flag
 * lets only the first call do the work. Each builder then keeps one dictionary, from which its
 * word and group tokens come, so nodes to be compared with each other should come from the same
 * builder.
 */
#include "CodeModelTestSupport.h"

#include "text/TokenizerCode.h"
#include "text/TokenizerTavrel.h"

namespace {

class CodeModelEnvironment : public testing::Environment {
public:
    void SetUp() override { registerCodeModelTestClasses(); }
};

// Registers the environment before main runs; gtest then owns the object and deletes it.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new CodeModelEnvironment);

}  // namespace

// Registration runs once, as the program's start-up does.
void registerCodeModelTestClasses() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenizerTavrelClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
}

// Passing the length keeps zero bytes inside the string.
std::string text(const String& value) { return std::string(value.c_str(), value.length()); }

std::string text(const Object* object) { return object ? text(object->toString()) : std::string("<null>"); }

ModelBuilder::ModelBuilder(const char* dictionaryClass) {
    registerCodeModelTestClasses();
    // The class is created by its name, so registration has to come first.
    m_d = createObjectAs<TokenDictionary>(String(dictionaryClass));
}

Token ModelBuilder::token(const char* word) const { return m_d->getToken(String(word)); }

SmartObject<TokenArray> ModelBuilder::tokens(std::initializer_list<const char*> words) const {
    SmartObject<TokenArray> array = makeObject<TokenArray>();
    for (const char* word : words) array->add(token(word));
    return array;
}

Token ModelBuilder::group(std::initializer_list<const char*> words, uint8_t groupType) const {
    return m_d->addTokenGroup(tokens(words), groupType);
}

SmartObject<DataTypeC> ModelBuilder::type(std::initializer_list<const char*> words, int pointers,
                                          bool reference) const {
    SmartObject<DataTypeC> result = makeObject<DataTypeC>();
    result->setDictionary(m_d);
    // A single word is stored as its own token; "unsigned", "int" becomes one group token.
    result->m_type = words.size() == 1 ? token(*words.begin()) : group(words);
    result->m_pointer = pointers;
    result->m_reference = reference;
    return result;
}

SmartObject<VariableC> ModelBuilder::variable(DataTypeC* variableType, const char* name) const {
    SmartObject<VariableC> result = makeObject<VariableC>();
    result->m_name = String(name);
    result->setType(variableType);
    return result;
}

SmartObject<MethodC> ModelBuilder::method(const char* name, DataTypeC* returnType) const {
    SmartObject<MethodC> result = named<MethodC>(name);
    result->setReturnType(returnType);
    return result;
}

SmartObject<ScopeStatementC> ModelBuilder::label(int accessKeyword) const {
    SmartObject<ScopeStatementC> result = makeObject<ScopeStatementC>();
    result->setDictionary(m_d);
    result->m_keyword = keyword(accessKeyword);
    return result;
}
