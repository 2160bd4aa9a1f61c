// Find in Files: the text of every file of a folder tree (or of one file) is
// searched for a word as tokens of the file's own language, so a search for
// a keyword finds the keyword and not parts of other words; inside string
// literals the word is looked for in the literal's text. Each hit goes
// to the project log as a location that leads to the line; the search runs
// on the worker thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ActionOptions.h"

class DataFile;
class IClass;
class LineTokenizerCode;
class ObjectActions;
class TokenArray;
class TokenDictionary;
class TokenGroup;
class TokenizeObject;
class Token;
class Tokenizer;

class FindAction : public ActionOptions {
    LARK_DECLARE_CLASS(FindAction)
public:
    FindAction();

    // The find dialog, filled from and read back into the options.
    bool showDialog() override;
    void describe(String& text, Object* target) override;
    // Searches one file; folders and other objects are left to the walk.
    int performOn(ObjectActionContext* ctx) override;
    // The count line under the run's timing entry.
    void finished(ObjectActionContext* ctx) override;
    // Folders and files.
    int32_t appliesTo(ObjectActionContext* ctx) override;

    // The word a search text stands for: its first token in the file's
    // language.
    static String searchKey(Tokenizer* tokenizer, const String& text);
    // Whether a string literal's text holds the key as a hit: as a whole
    // word, or anywhere; with or without case.
    static bool stringHolds(const String& text, const String& key, bool ignoreCase, bool wholeWord);

    String m_strText;
    uint8_t m_firstOption;
    uint8_t m_secondOption;
    int32_t m_count;

private:
    // The key of a type, whether a whole-word hit of it stands in the bytes
    // with no letter or digit beside it, and the class of its row scanner
    // when the type's tokenizer scans row by row.
    struct FileKey {
        std::string m_lowered;  // ASCII capitals made small
        bool m_bWordBounded = false;
        IClass* m_pRowTokenizerClass = nullptr;
    };
    // A row tokenized alone: its number and its tokens before the new line.
    struct TokenRow {
        int32_t m_row;
        int m_first;
        int m_end;
    };
    // The hit columns of rows walked in order, as the search counts them.
    class RowHits {
    public:
        RowHits(FindAction* find, Tokenizer* tokenizer, TokenDictionary* dictionary, const TokenGroup& group,
                const String& key);
        // Whether the row's tokens, first to end, hold a hit.
        bool scanRow(TokenArray* array, int first, int end);
        const std::vector<int32_t>& columns() const { return m_columns; }

    private:
        bool isCommentStart(const Token& token) const;
        bool isCommentEnd(const Token& token) const;
        bool isHit(const Token& token) const;

        Tokenizer* m_pTokenizer;
        TokenDictionary* m_pDictionary;
        const TokenGroup& m_group;
        const String& m_key;
        bool m_bIgnoreCase;
        bool m_bWholeWord;
        bool m_bInComment;
        std::vector<int32_t> m_columns;
    };

    // A file whose bytes lack the key of its type has no hit and is not
    // tokenized; the keys are learnt from the files tokenized so far.
    bool readKnownFile(DataFile* file, FileKey& key, std::vector<unsigned char>& bytes);
    // The bytes are searched with their ASCII capitals made small.
    bool mayHoldKey(const std::vector<unsigned char>& lowered, const FileKey& key) const;
    void rememberKey(DataFile* file, Tokenizer* tokenizer, const String& key);
    bool searchRowsHoldingKey(ObjectActionContext* ctx, DataFile* file, const std::vector<unsigned char>& bytes,
                              const std::vector<unsigned char>& lowered, const FileKey& key);
    static void tokenizeRowsHoldingKey(LineTokenizerCode* tokenizer, const std::vector<unsigned char>& bytes,
                                       const std::vector<unsigned char>& lowered, const std::string& key,
                                       TokenArray* tokens, std::vector<TokenRow>& rows);
    void logHits(ObjectActionContext* ctx, DataFile* file, TokenizeObject* tokens, const TokenGroup& group,
                 const String& key);
    void logRow(ObjectActionContext* ctx, const String& path, int32_t row, const std::vector<int32_t>& columns,
                const String& text);
    static String rowText(TokenDictionary* dictionary, TokenArray* array, int first, int end);

    std::mutex m_keyLock;
    String m_strKeysText;           // the search text the keys are of
    std::map<int, FileKey> m_keys;  // by file type code
};

// The command id of Find In Files.
constexpr int kCommandFindInFiles = 0xE124;

// Files the static action under its name and under the command's id.
void registerFindAction(ObjectActions* actions);
