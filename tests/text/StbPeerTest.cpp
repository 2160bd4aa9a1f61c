// The C line tokenizer beside stb_c_lexer (Debian libstb-dev) over the
// headers directly under /usr/include: both must find the same words, in
// the same order, outside comments, literals and directive names.
//
// The two differ by design in a few places, which the comparison steps
// around: a directive is one "#define" token here and "#", "define" there
// (the word after "#" is left out on both sides); a line comment is the
// operator "//" and the rest of the line's tokens here (left out up to the
// line end); and a header where stb reports a lexing error, where a "/*"
// stands after "//" on a line (a block comment here, nothing there), or
// where a literal runs on over a line end, is not compared.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TextTestSupport.h"

#define STB_C_LEX_C_DECIMAL_INTS Y
#define STB_C_LEX_C_HEX_INTS Y
#define STB_C_LEX_C_OCTAL_INTS Y
#define STB_C_LEX_C_DECIMAL_FLOATS Y
#define STB_C_LEX_C99_HEX_FLOATS Y
#define STB_C_LEX_C_IDENTIFIERS Y
#define STB_C_LEX_C_DQ_STRINGS Y
#define STB_C_LEX_C_SQ_STRINGS N
#define STB_C_LEX_C_CHARS Y
#define STB_C_LEX_C_COMMENTS Y
#define STB_C_LEX_CPP_COMMENTS Y
#define STB_C_LEX_C_COMPARISONS Y
#define STB_C_LEX_C_LOGICAL Y
#define STB_C_LEX_C_SHIFTS Y
#define STB_C_LEX_C_INCREMENTS Y
#define STB_C_LEX_C_ARROW Y
#define STB_C_LEX_EQUAL_ARROW N
#define STB_C_LEX_C_BITWISEEQ Y
#define STB_C_LEX_C_ARITHEQ Y
#define STB_C_LEX_PARSE_SUFFIXES Y
#define STB_C_LEX_DECIMAL_SUFFIXES "uUlL"
#define STB_C_LEX_HEX_SUFFIXES "uUlL"
#define STB_C_LEX_OCTAL_SUFFIXES "uUlL"
#define STB_C_LEX_FLOAT_SUFFIXES "uUlLfF"
#define STB_C_LEX_0_IS_EOF N
#define STB_C_LEX_INTEGERS_AS_DOUBLES N
#define STB_C_LEX_MULTILINE_DSTRINGS N
#define STB_C_LEX_MULTILINE_SSTRINGS N
#define STB_C_LEX_USE_STDLIB Y
#define STB_C_LEX_DOLLAR_IDENTIFIER N
#define STB_C_LEX_FLOAT_NO_DECIMAL Y
#define STB_C_LEX_DEFINE_ALL_TOKEN_NAMES N
#define STB_C_LEX_DISCARD_PREPROCESSOR N
#define STB_C_LEXER_DEFINITIONS
#define STB_C_LEXER_IMPLEMENTATION
#include <stb/stb_c_lexer.h>

namespace {

bool isCWord(const std::string& text) {
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// stb's words; false on a lexing error.
bool stbWords(const std::string& text, std::vector<std::string>* words) {
    std::vector<char> store(1 << 16);
    stb_lexer lexer;
    stb_c_lexer_init(&lexer, text.data(), text.data() + text.size(), store.data(), static_cast<int>(store.size()));
    // stb gives "##" as two "#": the word after a pasting stays.
    bool afterHash = false;
    while (stb_c_lexer_get_token(&lexer)) {
        if (lexer.token == CLEX_parse_error) return false;
        if (lexer.token == CLEX_id && !afterHash && isCWord(lexer.string)) words->push_back(lexer.string);
        afterHash = lexer.token == '#' && !afterHash;
    }
    return true;
}

// Our words; false where a line comment opens a block comment, or where a
// literal is not closed on its line (continued with a backslash: stb reads
// on, a line tokenizer keeps the quote as an operator).
bool ourWords(TokenizeObject* tokenized, std::vector<std::string>* words) {
    TokenDictionary* d = tokenized->getDictionary();
    TokenArray* tokens = tokenized->getTokenArray();
    bool inLineComment = false;
    bool afterHash = false;
    for (int i = 0; i < tokens->size(); i++) {
        const Token& t = tokens->at(i);
        if (t.isNewLine()) {
            inLineComment = false;
            afterHash = false;
            continue;
        }
        if (t.isWhiteSpace()) continue;
        if (inLineComment) {
            if (t.isType(tokenCommentStart) || t.isType(tokenComment)) return false;
            continue;
        }
        if (t.isOperator(OperatorId::kQuote) || t.isOperator(OperatorId::kApostrophe)) return false;
        if (t.isOperator(OperatorId::kLineComment)) {
            inLineComment = true;
            continue;
        }
        std::string text = d->toString(t).c_str();
        if ((t.isKeyword() || t.isIdentifier()) && !afterHash && isCWord(text)) words->push_back(text);
        afterHash = t.isPreString() && text == "#";
    }
    return true;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(StbPeerTest, SameWordsAsStbCLexer) {
    std::vector<std::filesystem::path> headers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/include", error))
        if (entry.is_regular_file() && entry.path().extension() == ".h") headers.push_back(entry.path());
    if (headers.empty()) FAIL() << "no /usr/include (scripts/setup.sh installs it)";
    std::sort(headers.begin(), headers.end());
    int compared = 0;
    int words = 0;
    for (const auto& path : headers) {
        std::string text = readFile(path);
        std::vector<std::string> theirs;
        if (!stbWords(text, &theirs)) continue;
        SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(texttest::makeTokenizer("LineTokenizerC"), text);
        if (!tokenized) continue;
        std::vector<std::string> ours;
        if (!ourWords(tokenized, &ours)) continue;
        compared++;
        words += static_cast<int>(ours.size());
        auto [mine, peer] = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
        if (mine != ours.end() || peer != theirs.end()) {
            ADD_FAILURE() << path << ": word " << (mine - ours.begin()) << " is "
                          << (mine != ours.end() ? *mine : "(none)") << " here, "
                          << (peer != theirs.end() ? *peer : "(none)") << " for stb";
        }
    }
    EXPECT_GT(compared, static_cast<int>(headers.size()) / 2);
    EXPECT_GT(words, 10000);
}

}  // namespace
