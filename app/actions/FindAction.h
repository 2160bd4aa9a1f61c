// Find in Files: the text of every file of a folder tree (or of one file) is
// searched for a word as tokens of the file's own language, so a search for
// a keyword finds the keyword and not parts of other words; inside string
// literals the word is looked for in the literal's text. Each hit goes
// to the project log as a location that leads to the line; the search runs
// on the worker thread. The files of a folder run are read and searched by
// a few helper threads ahead of the worker, which logs their hits in the
// walk's order, so that the log is the one a search file by file writes.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ActionOptions.h"

class DataFile;
class IClass;
class LogItem;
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
    ~FindAction() override;

    // The find dialog, filled from and read back into the options.
    bool showDialog() override;
    void describe(String& text, Object* target) override;
    // Searches one file; folders and other objects are left to the walk.
    int performOn(ObjectActionContext* ctx) override;
    // The walk, its files searched ahead on helper threads. A run's results
    // replace those of the runs that ended before it began: their entries
    // leave the log, and with them their rows in every pane, so searching
    // again and again holds the lines of the runs going on and the last one
    // only.
    void dispatch(ObjectActionContext* ctx) override;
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

    // A search lists at most this many hits as lines of the log: each line
    // costs its row in every log pane that shows it. The hits past it are
    // counted, and one line under the search says so.
    static constexpr int32_t kListedHits = 100000;
    static String listedHitsText(int32_t listed);
    // Stop: the searches that run now end after the file they are at, list
    // no more hits, and say under their line that they were stopped.
    void requestStop();
    bool isSearching() const { return m_nSearching.load() > 0; }
    // For tests: the hits a search lists (kListedHits otherwise).
    void setListedHitLimit(int32_t limit) { m_nListedLimit = limit; }
    // The helpers run this many steps of nice below the walking thread, so
    // that the window's thread, which answers input, gets the processors
    // first when both want them.
    static constexpr int kHelperNiceSteps = 10;
    // For tests: called first on each helper thread of a run.
    void setHelperStartHook(std::function<void()> hook) { m_helperStartHook = std::move(hook); }

    // The files of a run the walk has handed over (FindAction.cpp).
    struct Batch;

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
    // What the search of a file's bytes alone decided: no hit, these rows,
    // or nothing (the file's tokens decide: a type whose key is not known,
    // a text the rows cannot be cut from, a failure), and for the helper
    // threads also "not yet" (the key of the type was not known yet).
    enum class Quick { kFull, kNoHit, kRows, kKeyNotKnown };
    struct HitRow {
        int32_t m_row;
        std::vector<int32_t> m_columns;
        std::string m_text;
    };
    struct QuickResult {
        Quick m_state = Quick::kFull;
        std::vector<HitRow> m_rows;
    };
    // What a file's search needs of the file, read on the walking thread.
    struct FileFacts {
        std::string m_path;  // as the disk takes it; empty for other drivers
        int m_typeCode = 0;
    };
    static Batch* batchOf(const FindAction* find);
    // A row tokenized alone: its number, its tokens before the new line,
    // and where its bytes stand in the file.
    struct TokenRow {
        int32_t m_row;
        int m_first;
        int m_end;
        size_t m_start;
        size_t m_length;
    };
    // The hit columns of rows walked in order, as the search counts them.
    class RowHits {
    public:
        RowHits(Tokenizer* tokenizer, TokenDictionary* dictionary, const TokenGroup& group, const String& key,
                bool ignoreCase, bool wholeWord);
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

    static FileFacts factsOf(DataFile* file);
    // A file whose bytes lack the key of its type has no hit and is not
    // tokenized; the keys are learnt from the files tokenized so far. Safe
    // on any thread: it reads the disk and the keys, nothing shared else.
    QuickResult searchQuickly(const FileFacts& file, const std::string& text) const;
    bool knownKey(int typeCode, const std::string& text, FileKey* key) const;
    // The bytes are searched with their ASCII capitals made small.
    bool mayHoldKey(const std::vector<unsigned char>& lowered, const FileKey& key) const;
    void rememberKey(DataFile* file, Tokenizer* tokenizer, const String& key);
    QuickResult searchRowsHoldingKey(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& lowered,
                                     const FileKey& key, const std::string& text) const;
    // The rest of a file's search on the walking thread: the rows logged,
    // or the file searched in its whole tokens.
    void finishFile(ObjectActionContext* ctx, DataFile* file, const QuickResult& quick);
    bool hasKeptTokens(ObjectActionContext* ctx, DataFile* file) const;
    void searchWholeTokens(ObjectActionContext* ctx, DataFile* file);
    void addToBatch(Batch& batch, ObjectActionContext* ctx, DataFile* file);
    void helpBatch(Batch& batch);
    void finishBatch(Batch& batch, bool all);
    size_t knownKeyCount() const;
    void requeueWaiting(Batch& batch);
    static void tokenizeRowsHoldingKey(LineTokenizerCode* tokenizer, const std::vector<unsigned char>& bytes,
                                       const std::vector<unsigned char>& lowered, const std::string& key,
                                       TokenArray* tokens, std::vector<TokenRow>& rows);
    void logHits(ObjectActionContext* ctx, DataFile* file, TokenizeObject* tokens, const TokenGroup& group,
                 const String& key);
    void logRow(ObjectActionContext* ctx, const String& path, int32_t row, const std::vector<int32_t>& columns,
                const String& text);
    static String rowText(TokenDictionary* dictionary, TokenArray* array, int first, int end);

    bool isStopped() const { return m_bStop.load(std::memory_order_relaxed); }
    void skipRest(Batch& batch);
    // Takes the entries of the searches that have ended out of the run's
    // log and keeps the run's own entry, which endRun marks ended; answers
    // the entries taken out.
    std::vector<SmartObject<LogItem>> replaceEndedResults(ObjectActionContext* ctx);
    void endRun(ObjectActionContext* ctx);

    struct RunEntry {
        SmartObject<LogItem> entry;
        bool ended;
    };

    std::atomic<int> m_nSearching{0};
    std::atomic<bool> m_bStop{false};
    std::atomic<int32_t> m_nListed{0};
    int32_t m_nListedLimit = kListedHits;
    std::function<void()> m_helperStartHook;
    mutable std::mutex m_keyLock;
    String m_strKeysText;           // the search text the keys are of
    std::map<int, FileKey> m_keys;  // by file type code
    std::mutex m_runsLock;
    std::vector<RunEntry> m_runEntries;  // the log entries of the runs not yet replaced, under m_runsLock
};

// The command id of Find In Files.
constexpr int kCommandFindInFiles = 0xE124;

// The static action, made on first use.
FindAction* findInFilesAction();

// Files the static action under its name and under the command's id, and
// the stop of running searches under the stop command's id.
void registerFindAction(ObjectActions* actions);
