/*
 * Reads an RCS archive into a DeltaArchive model and writes one back. RcsLexer cuts the byte
 * stream into tokens with one byte of look-ahead, and RcsTextFile drives it through the admin
 * part, the revision nodes and the description, then through one log and text section per
 * readTextHeader call. Numbers are resolved through m_index, so a revision mentioned before its
 * node and the node itself share one Delta. Reading starts with load or open, which both leave the
 * lexer just behind the description. On the way out, texts written to memory can have their log
 * headers renewed by emitTexts.
 */
#include "revisions/engine/RcsTextFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "revisions/engine/RcsDate.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsExpand.h"
#include "util/LinkedList.h"

using rcs::Branch;

namespace RcsTextFileLocal {
namespace {

// Sizes the lexer's block and also the stack buffer in writeText, so raising it raises that
// method's stack use too.
constexpr size_t kReadBlock = 65536;

// The classes a word may consist of: digits, letters, the dot and the other printable bytes of
// class 2. Blanks, line ends, "@", ":", ";", "$", "," and control bytes end a word.
bool isWordClass(int cls) { return cls == 1 || cls == 2 || cls == 4 || cls == 5 || cls == 6; }

}  // namespace
}  // namespace RcsTextFileLocal

// ---------------------------------------------------------------------------
// RcsLexer: characters

namespace RcsTextFileLocal {
namespace {

// Bytes are judged as Latin-1: 0xC0 to 0xDE are capitals and 0xDF upwards small letters, except
// 0xD7 and 0xF7 (the multiplication and division signs), which end up in class 2. Classes 0 and 9
// cannot start a token; nextToken raises ERcsLex 10 for them.
int classOfByte(int c) {
    if (c >= '0' && c <= '9') return 1;
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return 4;
    if ((c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7)) return 5;
    switch (c) {
        case '.': return 6;
        case '@': return 7;
        case ':': return 10;
        case ';': return 13;
        case '\n': return 3;
        // A CR (13) counts as a blank, so it stops the fast run in readWord; readRaw then drops it
        // and the word continues behind it.
        case 8: case 9: case 11: case 12: case 13: case ' ': return 8;
        case '$': case ',': return 0;
        default: break;
    }
    if (c <= 0x07 || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F)) return 9;
    return 2;
}

// The classes of all bytes, looked up once per byte of an archive.
struct ClassTable {
    unsigned char of[256];
    ClassTable() {
        for (int c = 0; c < 256; ++c) of[c] = static_cast<unsigned char>(classOfByte(c));
    }
};

const ClassTable s_classes;

}  // namespace
}  // namespace RcsTextFileLocal

// End of input (a negative c) gets class 9, neither blank nor word, so loops that test for those
// classes stop there. Code that indexes s_classes directly has to test for a negative look-ahead
// first, as nextToken and readWord do.
int RcsLexer::charClass(int c) { return c < 0 ? 9 : RcsTextFileLocal::s_classes.of[c & 0xFF]; }

// Takes a reference but reads nothing; setInput is what loads the look-ahead and the first token.
RcsLexer::RcsLexer(InputStream* in) : m_block(RcsTextFileLocal::kReadBlock) {
    if (in) {
        in->AddRef();
        m_pInput = in;
    }
}

RcsLexer::~RcsLexer() {
    if (m_pInput) m_pInput->Release();
    if (m_pEcho) m_pEcho->Release();
}

void RcsLexer::setEcho(OutputStream* echo) { holdReference(m_pEcho, echo); }

void RcsLexer::put(int c) {
    if (m_pEcho) m_pEcho->write(c);
}

// The next byte of the block when it is no CR, else the careful way.
inline int RcsLexer::readRaw() {
    if (m_nBlockStart < m_nBlockEnd && m_block[m_nBlockStart] != '\r') {
        const int c = m_block[m_nBlockStart++];
        if (m_pEcho) put(c);
        return c;
    }
    return readRawSlowly();
}

// Outside string bodies every CR is dropped.
int RcsLexer::readRawSlowly() {
    for (;;) {
        if (!refillBlock()) return -1;
        const int c = m_block[m_nBlockStart++];
        // The CR is skipped before put, so the echoed copy loses it as well as the caller.
        if (c == '\r') continue;
        put(c);
        return c;
    }
}

int RcsLexer::readChar() {
    const int c = readRaw();
    if (c < 0) throw new ERcsLex(2);
    return c;
}

// The new stream is referenced before the old one is released, so passing the stream already held
// does not destroy it. The first token is read at once, which means that an empty or blank input
// raises ERcsLex 2 here. An echo that is already set receives the bytes read by this call.
void RcsLexer::setInput(InputStream* in) {
    if (in) in->AddRef();
    if (m_pInput) m_pInput->Release();
    m_pInput = in;
    // Unread bytes in the block belong to the former stream and must not be taken for the new
    // one's.
    m_nBlockStart = m_nBlockEnd = 0;
    m_nLine = 1;
    m_nLook = readRaw();
    nextToken();
    m_bExtra = false;
}

// ---------------------------------------------------------------------------
// RcsLexer: tokens

void RcsLexer::nextToken() {
    // On entry m_nLook is the first byte behind the previous token, and on return it is the first
    // byte behind this one, except for a string. Since readRaw echoes what it reads, the echo runs
    // one byte ahead of the token.
    for (;;) {
        if (m_nLook < 0) throw new ERcsLex(2);
        const int cls = RcsTextFileLocal::s_classes.of[m_nLook];
        if (cls == 3) {
            ++m_nLine;
            m_nLook = readRaw();
            continue;
        }
        if (cls == 8) {
            m_nLook = readRaw();
            continue;
        }
        // The "@" stays in m_nLook and the body is still unread in the block. The caller has to
        // take the body with readString, skipString, readStringLine or copyString before calling
        // nextToken again; otherwise the same "@" is reported once more.
        if (cls == 7) {
            m_nKind = kString;
            return;
        }
        if (cls == 10 || cls == 13) {
            m_nKind = cls == 10 ? kColon : kSemicolon;
            setToken(cls == 10 ? ":" : ";");
            m_nLook = readRaw();
            return;
        }
        if (!RcsTextFileLocal::isWordClass(cls)) throw new ERcsLex(10, static_cast<char>(m_nLook));
        // A token is a number when it starts with a digit or a dot and holds no letter or class 2
        // byte: "1.2" is a number, while "1.2a" is an identifier.
        const bool numeric = cls == 1 || cls == 6;
        m_token.clear();
        m_bTextMade = false;
        const bool word = readWord();
        m_nKind = numeric && !word ? kNumber : kIdentifier;
        return;
    }
}

namespace RcsTextFileLocal {
namespace {

bool isLetterClass(int cls) { return cls == 2 || cls == 4 || cls == 5; }

}  // namespace
}  // namespace RcsTextFileLocal

// The word at the look-ahead into the token, a run of the block at a time
// (a CR inside a word is dropped, as everywhere outside bodies); answers
// whether it holds a letter.
bool RcsLexer::readWord() {
    bool letters = false;
    // A run also stops at the end of the block. The readRaw at the bottom of the loop then refills
    // the block, so a word cut in two by a block boundary is joined again.
    while (m_nLook >= 0 && RcsTextFileLocal::isWordClass(RcsTextFileLocal::s_classes.of[m_nLook])) {
        letters = letters || RcsTextFileLocal::isLetterClass(RcsTextFileLocal::s_classes.of[m_nLook]);
        m_token += static_cast<char>(m_nLook);
        const unsigned char* begin = m_block.data() + m_nBlockStart;
        const unsigned char* end = m_block.data() + m_nBlockEnd;
        const unsigned char* stop = begin;
        for (; stop < end && RcsTextFileLocal::isWordClass(RcsTextFileLocal::s_classes.of[*stop]); ++stop) letters = letters || RcsTextFileLocal::isLetterClass(RcsTextFileLocal::s_classes.of[*stop]);
        if (stop > begin) {
            const size_t run = static_cast<size_t>(stop - begin);
            m_token.append(reinterpret_cast<const char*>(begin), run);
            // The look-ahead byte was echoed when readRaw fetched it, so just the run behind it is
            // echoed here.
            if (m_pEcho) m_pEcho->write(begin, 0, static_cast<int>(run));
            m_nBlockStart += run;
        }
        m_nLook = readRaw();
    }
    return letters;
}

// Answers true at the end of input, where nextToken would raise ERcsLex 2. readTextHeader relies
// on this to tell the end of the archive from another text section.
bool RcsLexer::skipSpace() {
    for (;;) {
        if (m_nLook < 0) return true;
        const int cls = charClass(m_nLook);
        if (cls == 3) ++m_nLine;
        else if (cls != 8) return false;
        m_nLook = readRaw();
    }
}

bool RcsLexer::matchToken(int kind) {
    if (m_nKind != kind) return false;
    nextToken();
    return true;
}

void RcsLexer::setToken(const char* text) {
    m_token = text;
    m_bTextMade = false;
}

// The String is made on first request and kept until the token changes, so tokens that are merely
// compared through m_token cost no String.
const String& RcsLexer::getText() const {
    if (!m_bTextMade) {
        m_strText = String(m_token.data(), static_cast<int>(m_token.size()));
        m_bTextMade = true;
    }
    return m_strText;
}

// The kind has to be tested too: a string token leaves m_token as it was, so the text there is
// still that of the token before it.
bool RcsLexer::isKeyword(const char* keyword) const { return m_nKind == kIdentifier && m_token == keyword; }

bool RcsLexer::matchKeyword(const char* keyword) {
    if (!isKeyword(keyword)) return false;
    nextToken();
    return true;
}

void RcsLexer::requireKeyword(const char* keyword) {
    if (!matchKeyword(keyword)) throw new ERcsLex(11, String(keyword));
}

// Leaves the lexer on the opening "@", with the body still to be taken by the caller.
void RcsLexer::requireKeywordString(const char* keyword) {
    requireKeyword(keyword);
    if (m_nKind != kString) throw new ERcsLex(12, String(keyword));
}

void RcsLexer::requireSemicolon(const char* keyword) {
    if (m_nKind != kSemicolon) throw new ERcsLex(13, String(keyword));
    nextToken();
}

// Answers an empty String, and consumes nothing, when the token is of another kind; callers use
// that to detect a missing value. The text is copied before nextToken because getText hands out a
// reference to a cache that later tokens replace.
String RcsLexer::readIdentifier() {
    if (m_nKind != kIdentifier) return String();
    const String text = getText();
    nextToken();
    return text;
}

String RcsLexer::readNumber() {
    if (m_nKind != kNumber) return String();
    const String text = getText();
    nextToken();
    return text;
}

// Reads "keyword value;". The answer is false just when an optional keyword is absent, and then
// nothing is consumed. When the value is missing but optional, the answer is true and value keeps
// what it held, so callers set it beforehand.
bool RcsLexer::readKeyValue(const char* keyword, bool optionalKeyword, int kind, bool optionalValue, String& value) {
    if (!isKeyword(keyword)) {
        if (optionalKeyword) return false;
        throw new ERcsLex(11, String(keyword));
    }
    nextToken();
    if (m_nKind == kind) {
        value = kind == kString ? readString() : getText();
        nextToken();
    } else if (!optionalValue) {
        throw new ERcsLex(11, String(keyword));
    }
    requireSemicolon(keyword);
    return true;
}

// Passes over the keyword, at most one value token and the ";". A phrase with two values raises
// ERcsLex 13.
bool RcsLexer::skipOptionalPhrase(const char* keyword, bool optional) {
    if (!isKeyword(keyword)) {
        if (!optional) throw new ERcsLex(11, String(keyword));
        return false;
    }
    nextToken();
    if (m_nKind != kSemicolon) {
        if (m_nKind == kString) skipString();
        nextToken();
    }
    requireSemicolon(keyword);
    return true;
}

// Skips from the current token through the next ";". String bodies are skipped explicitly, so a
// ";" inside one does not end the phrase, and because nextToken cannot get past an "@" by itself.
void RcsLexer::ignorePhrase() {
    m_bExtra = true;
    for (;;) {
        if (m_nKind == kSemicolon) {
            nextToken();
            return;
        }
        if (m_nKind == kString) skipString();
        nextToken();
    }
}

void RcsLexer::ignorePhrases(const char* key) {
    while (m_nKind == kIdentifier && !isKeyword(key)) ignorePhrase();
}

// The keyword is tested just at the start of a phrase, so a symbol of the same name does no harm:
// in "symbols desc:1.2;" the word "desc" is passed over as part of the phrase. A revision number
// is skipped together with the phrase that follows it. If the keyword does not come, the end of
// input raises ERcsLex 2.
void RcsLexer::skipToKeyword(const char* key) {
    m_bExtra = true;
    while (!isKeyword(key)) ignorePhrase();
    nextToken();
}

// Extra phrases are kept as they stood: identifiers, numbers, strings with
// their "@" doubled, colons and blanks, through each ";" and one line end.
String RcsLexer::readPhrases(const char* key) {
    // The answer is the raw text, ready to be written back unchanged by writeAdmin or writeNode.
    // With key "desc", the input "foo 1;", line end, "  bar @a@@b@;", two line ends, "1.2" yields
    // both phrases with one line end behind each, without the indent, and 1.2 becomes the current
    // token.
    if (m_nKind != kIdentifier || isKeyword(key)) return String();
    m_bExtra = true;
    std::string text = m_token;
    // From here to the return c is the look-ahead, and m_nLook is stale until it is set again.
    int c = m_nLook;
    for (;;) {
        if (c < 0) throw new ERcsLex(2);
        const int cls = charClass(c);
        if (cls == 1 || cls == 4 || cls == 5 || cls == 6 || cls == 8 || cls == 10 || cls == 3) {
            if (cls == 3) ++m_nLine;
            text += static_cast<char>(c);
            c = readRaw();
            continue;
        }
        if (cls == 7) {
            text += '@';
            for (;;) {
                const int d = readChar();
                text += static_cast<char>(d);
                if (d == '\n') ++m_nLine;
                if (d != '@') continue;
                // One byte more is needed to tell a doubled "@" from the closing one. When the
                // string has ended, that byte becomes the look-ahead, which may be the ";".
                const int e = readRaw();
                if (e == '@') {
                    text += '@';
                    continue;
                }
                c = e;
                break;
            }
            continue;
        }
        if (cls != 13) throw new ERcsLex(10, static_cast<char>(c));
        text += ';';
        c = readRaw();
        if (c == '\n') {
            text += '\n';
            ++m_nLine;
            c = readRaw();
        }
        while (c >= 0 && (charClass(c) == 8 || c == '\n')) {
            if (c == '\n') ++m_nLine;
            c = readRaw();
        }
        // With a single byte of look-ahead the key has to be matched while it is being consumed.
        // With key "desc", the word "description" matches four letters, but the "r" that follows
        // is a word byte, so "desc" is added to the text and copying goes on. A full match
        // followed by a blank or "@" makes the key the current token.
        if (c >= 'a' && c <= 'z') {
            std::string matched;
            size_t at = 0;
            while (key[at] && c == key[at]) {
                matched += static_cast<char>(c);
                c = readRaw();
                ++at;
            }
            if (!key[at] && (c < 0 || !RcsTextFileLocal::isWordClass(charClass(c)))) {
                m_nKind = kIdentifier;
                setToken(key);
                m_nLook = c;
                return String(text.data(), static_cast<int>(text.size()));
            }
            text += matched;
            continue;
        }
        // Anything but a small letter, such as the number of the next node, ends the phrases and
        // is read as an ordinary token.
        m_nLook = c;
        nextToken();
        return String(text.data(), static_cast<int>(text.size()));
    }
}

// Copies raw bytes, past the CR handling and the echo: first the look-ahead, then the unread part
// of the block, then the rest of the stream. Afterwards the lexer stands at the end of input.
void RcsLexer::copyRemaining(OutputStream* out, bool dropLineEnd) {
    if (m_nLook >= 0 && !(dropLineEnd && m_nLook == '\n')) out->write(m_nLook);
    m_nLook = -1;
    if (m_nBlockEnd > m_nBlockStart)
        out->write(m_block.data(), static_cast<int>(m_nBlockStart), static_cast<int>(m_nBlockEnd - m_nBlockStart));
    m_nBlockStart = m_nBlockEnd = 0;
    if (!m_pInput) return;
    for (int n; (n = m_pInput->read(m_block.data(), 0, static_cast<int>(m_block.size()))) > 0;) out->write(m_block.data(), 0, n);
}

// ---------------------------------------------------------------------------
// RcsLexer: string bodies

// The body is taken a run of bytes at a time: a run ends at an "@", at a
// CR that is dropped, or, when asked, at a line end. The bytes read are
// echoed as readRaw would echo them one by one.
bool RcsLexer::refillBlock() {
    // The block is overwritten just when its bytes are used up, so pointers into it hold until the
    // next refill.
    if (m_nBlockStart < m_nBlockEnd) return true;
    if (!m_pInput) return false;
    const int n = m_pInput->read(m_block.data(), 0, static_cast<int>(m_block.size()));
    if (n <= 0) return false;
    m_nBlockStart = 0;
    m_nBlockEnd = static_cast<size_t>(n);
    return true;
}

template <class Sink>
RcsLexer::BodyStop RcsLexer::scanBody(Sink& sink, bool toLineEnd) {
    // Starts right behind the opening "@". The flag makes the difference for binary archives,
    // whose bodies keep their CRs.
    const bool dropCarriageReturns = !m_bKeepBodyCarriageReturns;
    for (;;) {
        if (!refillBlock()) throw new ERcsLex(2);
        const unsigned char* begin = m_block.data() + m_nBlockStart;
        const unsigned char* end = m_block.data() + m_nBlockEnd;
        const unsigned char* stop = begin;
        while (stop < end && *stop != '@' && !(*stop == '\r' && dropCarriageReturns) && !(*stop == '\n' && toLineEnd))
            ++stop;
        const size_t run = static_cast<size_t>(stop - begin);
        if (run > 0) {
            // With toLineEnd a run stops before a line end, so there is none in it to count; the
            // line is counted further down instead.
            if (!toLineEnd)
                for (const unsigned char* p = begin; (p = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)))); ++p)
                    ++m_nLine;
            if (m_pEcho) m_pEcho->write(begin, 0, static_cast<int>(run));
            sink(begin, run);
            m_nBlockStart += run;
        }
        // The run reached the end of the block, so there is no stop byte yet. If the input ends
        // here the body was never closed, and refillBlock's answer raises ERcsLex 2.
        if (stop == end) continue;
        ++m_nBlockStart;
        if (*stop == '\r') continue;
        if (m_pEcho) put(*stop);
        if (*stop == '\n') {
            ++m_nLine;
            return BodyStop::kLineEnd;
        }
        // An "@": doubled it is a byte of the body, alone it ends the body.
        const int next = readRaw();
        // The body a@@b@ reaches the sink as "a", "@" and "b", while the echo gets both bytes of
        // the pair and also the byte behind the closing "@". That byte may be missing: -1 as
        // look-ahead is legal when the body ends the file.
        if (next == '@') {
            static const unsigned char s_at = '@';
            sink(&s_at, 1);
            continue;
        }
        m_nLook = next;
        return BodyStop::kBodyEnd;
    }
}

String RcsLexer::readString() {
    std::string body;
    auto append = [&body](const unsigned char* data, size_t n) { body.append(reinterpret_cast<const char*>(data), n); };
    scanBody(append, false);
    return String(body.data(), static_cast<int>(body.size()));
}

void RcsLexer::skipString() {
    auto ignore = [](const unsigned char*, size_t) {};
    scanBody(ignore, false);
}

// Answers true with the last line of the body. The body "a", line end, "b" gives "a" with false
// and then "b" with true; a body that ends with a line end gives an empty last line with true.
// After true the lexer is behind the body, so the caller must stop.
bool RcsLexer::readStringLine(String& line) {
    std::string text;
    auto append = [&text](const unsigned char* data, size_t n) { text.append(reinterpret_cast<const char*>(data), n); };
    const bool ended = scanBody(append, true) == BodyStop::kBodyEnd;
    line = String(text.data(), static_cast<int>(text.size()));
    return ended;
}

int RcsLexer::copyString(OutputStream* out) {
    int lines = 0;
    int last = -1;
    auto copy = [&](const unsigned char* data, size_t n) {
        for (const unsigned char* p = data; (p = static_cast<const unsigned char*>(std::memchr(p, '\n', n - static_cast<size_t>(p - data)))); ++p)
            ++lines;
        // n is at least 1, because scanBody passes on non-empty runs or a single "@".
        last = data[n - 1];
        if (out) out->write(data, 0, static_cast<int>(n));
    };
    scanBody(copy, false);
    // An unfinished last line counts as a line: "a", line end, "b" gives 1 + 1 = 2, "a" with a
    // line end gives 1, and an empty body 0.
    return lines + (last >= 0 && last != '\n' ? 1 : 0);
}

// ---------------------------------------------------------------------------
// RcsTextFile: the revision index

const char* const RcsTextFile::s_modeNames[5] = {"kv", "kvl", "k", "v", "o"};

namespace RcsTextFileLocal {
namespace {

// "b" (binary, texts kept byte for byte) follows the five modes.
constexpr int kBinaryMode = 5;

// The position in s_modeNames is the mode number, in the same order as RcsExpand::Mode, so the two
// must change together. An unknown name gives -1.
int modeOfName(const String& name) {
    for (int i = 0; i < 5; ++i)
        if (name.equals(String(RcsTextFile::s_modeNames[i]))) return i;
    return name.equals(String("b")) ? kBinaryMode : -1;
}

const char* nameOfMode(int mode) { return mode == kBinaryMode ? "b" : RcsTextFile::s_modeNames[mode]; }

// Built with the explicit length, so a NUL inside the text does not cut the key short.
std::string key(const String& text) { return std::string(text.c_str(), static_cast<size_t>(text.length())); }

}  // namespace
}  // namespace RcsTextFileLocal

// The archive is held: the head of a new file is written from it at the
// end, after the operation that changed it may have let it go.
RcsTextFile::RcsTextFile(DeltaArchive* archive) : m_pArchive(archive) {
    m_pArchive->AddRef();
    indexBranch(archive->getTree());
}

RcsTextFile::~RcsTextFile() {
    if (m_pOutput) m_pOutput->Release();
    // The references to deltas are let go before the archive is; left to the member destructors,
    // they would outlive it.
    m_index.clear();
    m_written.clear();
    m_pArchive->Release();
}

void RcsTextFile::setOutput(OutputStream* out) { holdReference(m_pOutput, out); }

void RcsTextFile::indexBranch(Branch* branch) {
    LinkedListObject* deltas = branch->getDeltas();
    for (__Position* pos = deltas->getFirstEntry(); pos;) {
        Delta* delta = static_cast<Delta*>(deltas->getNext(pos));
        enter(delta);
        if (LinkedListObject* branches = delta->getBranches())
            for (__Position* at = branches->getFirstEntry(); at;) indexBranch(static_cast<Branch*>(branches->getNext(at)));
    }
}

void RcsTextFile::enter(Delta* delta) { m_index.emplace(RcsTextFileLocal::key(delta->getNumber().toString()), SmartObject<Delta>(delta)); }

// Creates the Delta on first mention, because head, symbols, locks, "branches" and "next" name
// revisions whose nodes come later in the file. The pointer handed out is not an extra reference:
// m_index keeps the object alive until it is cleared.
Delta* RcsTextFile::deltaOf(const String& number) {
    auto found = m_index.find(RcsTextFileLocal::key(number));
    if (found != m_index.end()) return found->second.get();
    SmartObject<Delta> delta = SmartObject<Delta>::adopt(MainBranch::newDelta(number));
    m_index.emplace(RcsTextFileLocal::key(number), delta);
    return delta.get();
}

// ---------------------------------------------------------------------------
// RcsTextFile: reading

Delta* RcsTextFile::readDeltaNumber() {
    const String number = m_lexer.readNumber();
    return number.isEmpty() ? nullptr : deltaOf(number);
}

// Answers null when no number stands here, as in "head ;". A number with an odd count of parts,
// such as 1.2.1, names a branch and is refused; symbols and the default branch go through deltaOf
// directly and may be such a number.
Delta* RcsTextFile::readRevision() {
    Delta* delta = readDeltaNumber();
    if (delta && delta->getNumber().length() % 2) throw new ERcsLex(14, delta->getNumber().toString());
    return delta;
}

void RcsTextFile::load(InputStream* in) {
    m_pArchive->removeAll();
    // Without this, numbers would resolve to the deltas of the former contents instead of new
    // ones.
    m_index.clear();
    m_nDepth = 0;
    m_lexer.setInput(in);
    readAdmin();
    readBranch(m_pArchive->getTree());
    m_pArchive->updateLockedBy();
    m_lexer.requireKeywordString("desc");
    m_pArchive->m_strDescription = m_lexer.readString();
}

// The phrases are expected in this fixed order; "branch", "suffix", "strict", "comment" and
// "expand" may be absent. The head number is checked but not stored, as the tree built by
// readBranch supplies the head.
void RcsTextFile::readAdmin() {
    RcsLexer& lex = m_lexer;
    lex.requireKeyword("head");
    readRevision();
    lex.requireSemicolon("head");
    m_pArchive->m_strDefaultBranch = String();
    if (lex.matchKeyword("branch")) {
        if (lex.getKind() == RcsLexer::kNumber) m_pArchive->m_strDefaultBranch = deltaOf(lex.readNumber())->getNumber().toString();
        lex.requireSemicolon("branch");
    }
    lex.skipOptionalPhrase("suffix", true);
    lex.requireKeyword("access");
    while (lex.getKind() == RcsLexer::kIdentifier) {
        if (!m_pArchive->getAccessList()) m_pArchive->setAccessList(SmartObject<LinkedListString>::adopt(new LinkedListString()).get());
        m_pArchive->getAccessList()->addLast(lex.readIdentifier());
    }
    lex.requireSemicolon("access");
    lex.requireKeyword("symbols");
    while (lex.getKind() == RcsLexer::kIdentifier) {
        const String name = lex.readIdentifier();
        if (!lex.matchToken(RcsLexer::kColon)) throw new ERcsLex(3);
        const String number = lex.readNumber();
        if (number.isEmpty()) throw new ERcsLex(4);
        m_pArchive->getSymbols()->put(name, deltaOf(number)->getNumber().toString());
    }
    lex.requireSemicolon("symbols");
    lex.requireKeyword("locks");
    while (lex.getKind() == RcsLexer::kIdentifier) {
        const String user = lex.readIdentifier();
        if (!lex.matchToken(RcsLexer::kColon)) throw new ERcsLex(5);
        Delta* delta = readRevision();
        if (!delta) throw new ERcsLex(6);
        m_pArchive->getLocks()->put(delta, user);
    }
    lex.requireSemicolon("locks");
    m_pArchive->m_nStrictLocks = 0;
    if (lex.matchKeyword("strict")) {
        lex.requireSemicolon("strict");
        m_pArchive->m_nStrictLocks = 1;
    }
    m_pArchive->m_strComment = String();
    lex.readKeyValue("comment", true, RcsLexer::kString, true, m_pArchive->m_strComment);
    String mode;
    if (lex.readKeyValue("expand", true, RcsLexer::kString, true, mode)) {
        const int found = RcsTextFileLocal::modeOfName(mode);
        if (found < 0) throw new ERcsLex(15, mode);
        m_pArchive->m_nExpand = found;
    }
    // Set as soon as the mode is known, since the description, logs and texts that follow are read
    // under it.
    m_lexer.setKeepBodyCarriageReturns(m_pArchive->m_nExpand == RcsTextFileLocal::kBinaryMode);
    m_pArchive->m_strIgnored = lex.readPhrases("desc");
}

// The chain is taken in file order; side branches follow it from its last
// node back to its first, as both writers order them. A chain whose
// numbers rise is in the RCS order (oldest first) and is listed reversed,
// so that every list runs newest first.
void RcsTextFile::readBranch(Branch* branch) {
    // Branches nest no deeper than a file could sensibly hold; a deeper
    // nesting is a damaged file, not a reason to exhaust the stack.
    if (++m_nDepth > kMaxBranchDepth) throw new ERcsLex(1);
    // Lowers the depth on return and on a throw. The throw above comes before this object exists
    // and leaves the count one too high, which load's reset to 0 makes good.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_nDepth};
    RcsLexer& lex = m_lexer;
    std::vector<Delta*> chain;
    std::unordered_set<Delta*> seen;
    for (Delta* delta = readRevision(); delta;) {
        // A node that appears twice in one chain would be listed twice, so it is refused.
        if (!seen.insert(delta).second) throw new ERcsLex(1);
        readNode(delta);
        chain.push_back(delta);
        lex.requireKeyword("next");
        Delta* next = readRevision();
        lex.requireSemicolon("next");
        delta->m_strIgnored = lex.readPhrases("desc");
        // The number after "next" decides whether the chain goes on; the node read is the one that
        // follows in the file. An empty "next" ends the chain, and what follows then belongs to a
        // side branch or is "desc".
        if (!next) break;
        delta = readRevision();
    }
    if (chain.size() >= 2 && chain[1]->getNumber().compareTo(chain[0]->getDotNo()) > 0)
        std::reverse(chain.begin(), chain.end());
    for (Delta* delta : chain) {
        // readNode has already given the first revision of a side branch its parent. A different
        // parent here means that the node stands in the wrong chain.
        if (delta->getParent() && delta->getParent() != branch) throw new ERcsLex(1);
        delta->setParent(nullptr);
        branch->getDeltas()->addLast(delta);
        delta->setParent(branch);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        LinkedListObject* branches = (*it)->getBranches();
        if (!branches) continue;
        for (__Position* pos = branches->getFirstEntry(); pos;) readBranch(static_cast<Branch*>(branches->getNext(pos)));
    }
}

void RcsTextFile::readNode(Delta* delta) {
    RcsLexer& lex = m_lexer;
    String stamp;
    lex.readKeyValue("date", false, RcsLexer::kNumber, false, stamp);
    delta->setDate(dateOfStamp(stamp).get());
    lex.readKeyValue("author", false, RcsLexer::kIdentifier, false, delta->m_strAuthor);
    lex.readKeyValue("state", false, RcsLexer::kIdentifier, true, delta->m_strState);
    lex.requireKeyword("branches");
    // The loop ends at the ";", where readRevision finds no number. The first revision of a side
    // branch is tied to its new Branch now, but enters that branch's list when readBranch reaches
    // its node.
    while (Delta* first = readRevision()) {
        SmartObject<Branch> side = SmartObject<Branch>::adopt(new Branch());
        delta->addBranch(side.get());
        first->setParent(side.get());
    }
    lex.requireSemicolon("branches");
}

void RcsTextFile::open(InputStream* in) {
    // An empty tree means that nothing is loaded yet. Otherwise the model is kept with its
    // changes, and the head of the file is merely skipped; both ways end just behind the
    // description.
    if (m_pArchive->getTree()->getDeltaCount() == 0) {
        load(in);
        return;
    }
    m_lexer.setKeepBodyCarriageReturns(m_pArchive->m_nExpand == RcsTextFileLocal::kBinaryMode);
    m_lexer.setInput(in);
    m_lexer.skipToKeyword("desc");
    if (m_lexer.getKind() != RcsLexer::kString) throw new ERcsLex(12, String("desc"));
    m_lexer.skipString();
}

// A log read back loses the one line end that the writer puts after it.
Delta* RcsTextFile::readTextHeader(bool readLog) {
    RcsLexer& lex = m_lexer;
    // Null means that no further section follows. Otherwise the lexer is left on the opening "@"
    // of the text, and the caller must consume that body before the next call.
    if (lex.skipSpace()) return nullptr;
    lex.nextToken();
    Delta* delta = readDeltaNumber();
    if (!delta) throw new ERcsLex(1);
    lex.requireKeywordString("log");
    // A header rewritten from the model needs the log, so a log not read
    // yet is read whatever the caller asked.
    if (readLog || delta->m_strLog.isEmpty()) {
        String log = lex.readString();
        if (log.length() > 0 && log.charAt(log.length() - 1) == '\n') log = log.substring(0, log.length() - 2);
        delta->m_strLog = log;
    } else {
        lex.skipString();
    }
    lex.nextToken();
    lex.ignorePhrases("text");
    lex.requireKeywordString("text");
    return delta;
}

// ---------------------------------------------------------------------------
// RcsTextFile: writing

void checkRcsIdentifier(const String& name) {
    // Applies the lexer's own test for an identifier, so that a name written here reads back as
    // one token of that kind. An empty name and one like "1.2", which would be read as a number,
    // raise ERcsArchive 2.
    bool word = false;
    for (int i = 0; i < name.length(); ++i) {
        const int cls = RcsLexer::charClass(static_cast<unsigned char>(name.charAt(i)));
        if (!RcsTextFileLocal::isWordClass(cls)) throw new ERcsArchive(2, name);
        word = word || cls == 2 || cls == 4 || cls == 5;
    }
    if (!word) throw new ERcsArchive(2, name);
}

void RcsTextFile::writeRaw(const char* text) {
    m_pOutput->write(reinterpret_cast<const unsigned char*>(text), 0, static_cast<int>(std::strlen(text)));
}

void RcsTextFile::writeRaw(const String& text) {
    if (text.length() > 0) m_pOutput->write(reinterpret_cast<const unsigned char*>(text.c_str()), 0, text.length());
}

// Doubles each "@": "a@b" goes out as "a@", "@", "b". No state is carried between calls, so a text
// may be split at any byte.
void RcsTextFile::writeQuotedBytes(const unsigned char* data, int length) {
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (data[i] != '@') continue;
        m_pOutput->write(data, start, i - start + 1);
        m_pOutput->write('@');
        start = i + 1;
    }
    if (length > start) m_pOutput->write(data, start, length - start);
}

void RcsTextFile::writeQuoted(const String& text) {
    m_pOutput->write('@');
    writeQuotedBytes(reinterpret_cast<const unsigned char*>(text.c_str()), text.length());
    m_pOutput->write('@');
}

// Archives are written with LF line ends, the form other RCS tools read.
void RcsTextFile::writeAdmin() {
    DeltaArchive* archive = m_pArchive;
    Delta* head = archive->getTree()->getHeadDelta();
    writeRaw("head\t");
    if (head) writeRaw(head->getNumber().toString());
    writeRaw(";\n");
    if (!archive->m_strDefaultBranch.isEmpty()) {
        writeRaw("branch\t");
        writeRaw(archive->m_strDefaultBranch);
        writeRaw(";\n");
    }
    writeRaw("access");
    if (LinkedListString* access = archive->getAccessList())
        for (__Position* pos = access->getFirstEntry(); pos;) {
            const String name = access->getNext(pos);
            checkRcsIdentifier(name);
            writeRaw("\n\t");
            writeRaw(name);
        }
    writeRaw(";\nsymbols");
    for (__Position* pos = archive->getSymbols()->getFirstAssoc(); pos;) {
        String name, number;
        archive->getSymbols()->getNextAssoc(pos, &name, &number);
        checkRcsIdentifier(name);
        writeRaw("\n\t");
        writeRaw(name);
        writeRaw(":");
        writeRaw(number);
    }
    writeRaw(";\nlocks");
    for (__Position* pos = archive->getLocks()->getFirstAssoc(); pos;) {
        void* delta = nullptr;
        String user;
        archive->getLocks()->getNextAssoc(pos, &delta, &user);
        checkRcsIdentifier(user);
        writeRaw("\n\t");
        writeRaw(user);
        writeRaw(":");
        writeRaw(static_cast<Delta*>(delta)->getNumber().toString());
    }
    // Written before the closing ";" of the locks, so that "strict" becomes a phrase of its own:
    // "locks; strict;".
    if (archive->m_nStrictLocks) writeRaw("; strict");
    writeRaw(";\n");
    if (!archive->m_strComment.isEmpty()) {
        writeRaw("comment\t");
        writeQuoted(archive->m_strComment);
        writeRaw(";\n");
    }
    // Mode 0 (kv) is left out, so an archive in that mode has no "expand" phrase.
    if (archive->m_nExpand > 0 && archive->m_nExpand <= RcsTextFileLocal::kBinaryMode) {
        writeRaw("expand\t");
        writeQuoted(String(RcsTextFileLocal::nameOfMode(archive->m_nExpand)));
        writeRaw(";\n");
    }
    writeRaw(archive->m_strIgnored);
    writeRaw("\n");
}

namespace RcsTextFileLocal {
namespace {

void appendText(std::string& out, const String& text) { out.append(text.c_str(), static_cast<size_t>(text.length())); }

}  // namespace
}  // namespace RcsTextFileLocal

// A node is put together first and written in one piece: an archive
// writes one per revision on every change.
void RcsTextFile::writeNode(Delta* delta, Delta* next) {
    // Both names are checked before the node is put together, so a bad one raises before a byte of
    // this node is written.
    checkRcsIdentifier(delta->m_strAuthor);
    if (!delta->m_strState.isEmpty()) checkRcsIdentifier(delta->m_strState);
    std::string node = "\n";
    RcsTextFileLocal::appendText(node, delta->getNumber().toString());
    node += "\ndate\t";
    char stamp[32];
    formatDateStamp(delta->getDate(), stamp);
    node += stamp;
    node += ";\tauthor ";
    RcsTextFileLocal::appendText(node, delta->m_strAuthor);
    node += ";\tstate ";
    RcsTextFileLocal::appendText(node, delta->m_strState);
    node += ";\nbranches";
    if (LinkedListObject* branches = delta->getBranches())
        for (__Position* pos = branches->getFirstEntry(); pos;) {
            Delta* first = static_cast<Branch*>(branches->getNext(pos))->getTailDelta();
            if (!first) continue;
            node += "\n\t";
            RcsTextFileLocal::appendText(node, first->getNumber().toString());
        }
    node += ";\nnext\t";
    if (next) RcsTextFileLocal::appendText(node, next->getNumber().toString());
    node += ";\n";
    RcsTextFileLocal::appendText(node, delta->m_strIgnored);
    m_pOutput->write(reinterpret_cast<const unsigned char*>(node.data()), 0, static_cast<int>(node.size()));
}

// The RCS order: the trunk from its head down, a side branch from its
// first revision up; then the side branches of each chain from its last
// node back to its first.
void RcsTextFile::writeBranch(Branch* branch) {
    std::vector<Delta*> chain;
    LinkedListObject* deltas = branch->getDeltas();
    for (__Position* pos = deltas->getFirstEntry(); pos;) chain.push_back(static_cast<Delta*>(deltas->getNext(pos)));
    // A branch without a parent is the trunk and stays newest first. A side branch is turned
    // round, so "next" points to the older revision on the trunk but to the newer one on a side
    // branch.
    if (branch->getParent()) std::reverse(chain.begin(), chain.end());
    for (size_t i = 0; i < chain.size(); ++i) writeNode(chain[i], i + 1 < chain.size() ? chain[i + 1] : nullptr);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (LinkedListObject* branches = (*it)->getBranches())
            for (__Position* pos = branches->getFirstEntry(); pos;) writeBranch(static_cast<Branch*>(branches->getNext(pos)));
}

void RcsTextFile::writeDescription() {
    writeRaw("\n\ndesc\n");
    writeQuoted(m_pArchive->m_strDescription);
    writeRaw("\n");
}

void RcsTextFile::writeTextHeader(Delta* delta) {
    // The header ends with the text's opening "@", so the caller owes the body, with "@" doubled,
    // and the closing one. An empty log is written without the extra line end.
    m_bAfterText = false;
    writeRaw("\n\n");
    writeRaw(delta->getNumber().toString());
    writeRaw("\nlog\n");
    const String& log = delta->m_strLog;
    writeQuoted(log.isEmpty() ? log : log + String("\n"));
    writeRaw("\ntext\n@");
}

namespace RcsTextFileLocal {
namespace {

StreamByteArray* inMemory(OutputStream* out) {
    return out ? dynamic_cast<StreamByteArray*>(CodeObject::cast(out)) : nullptr;
}

}  // namespace
}  // namespace RcsTextFileLocal

void RcsTextFile::writeText(Delta* delta, InputStream* text, bool isEditScript) {
    StreamByteArray* bytes = RcsTextFileLocal::inMemory(m_pOutput);
    const int start = bytes ? bytes->getLength() : -1;
    writeTextHeader(delta);
    // Remembers where the header lies in memory and which log it carries, so that emitTexts can
    // replace it if the log changes later. Other outputs are not tracked.
    if (bytes) m_written.push_back(WrittenHeader{SmartObject<Delta>(delta), start, bytes->getLength(), delta->m_strLog});
    if (!isEditScript) {
        unsigned char block[RcsTextFileLocal::kReadBlock];
        for (int n; (n = text->read(block, 0, static_cast<int>(sizeof block))) > 0;) writeQuotedBytes(block, n);
    } else {
        StreamLineReader* lines = new StreamLineReader(text);
        // Releases the reader on a throw as well, since a bad script raises ERcsEdit from inside
        // the loop.
        struct Release {
            StreamLineReader* p;
            ~Release() { p->Release(); }
        } release{lines};
        String line;
        while (!lines->isEOF()) {
            lines->readLine(line);
            // Being at the end after a readLine means that the line had no line end. An empty one
            // is the regular end of the script; a command cut off like this raises ERcsEdit 1.
            if (lines->isEOF()) {
                if (line.isEmpty()) break;
                throw new ERcsEdit(1);
            }
            EditCommand command;
            const bool insertion = EditScriptApplier::parseCommand(line, command);
            writeRaw(line);
            writeRaw("\n");
            for (int i = 1; insertion && i <= command.count; ++i) {
                lines->readLine(line);
                const bool ended = lines->isEOF();
                // Just the last inserted line may lack its line end, and then it must not be
                // empty. For "a3 2" with "x" and an unfinished "y", the "y" is written without a
                // line end and the text is closed right behind it.
                if (ended && (i < command.count || line.isEmpty())) throw new ERcsEdit(1);
                writeQuotedBytes(reinterpret_cast<const unsigned char*>(line.c_str()), line.length());
                if (!ended) writeRaw("\n");
            }
        }
    }
    writeRaw("@\n");
    m_bAfterText = true;
}

// Borrows out without taking a reference, so the former m_pOutput has to be back in place on a
// throw too: setOutput and the destructor release whatever stands there.
void RcsTextFile::writeHead(OutputStream* out) {
    OutputStream* saved = m_pOutput;
    m_pOutput = out;
    try {
        writeAdmin();
        writeBranch(m_pArchive->getTree());
        writeDescription();
    } catch (...) {
        m_pOutput = saved;
        throw;
    }
    m_pOutput = saved;
}

// Hands on the written bytes with outdated headers replaced. If the header at bytes 10 to 40 of
// 100 has a new log, emit gets bytes 0 to 10, the new header, and bytes 40 to 100. The list is
// cleared at the end, so a second call would pass the bytes on unchanged.
void RcsTextFile::emitTexts(StreamByteArray* written, const ByteSink& emit) {
    const unsigned char* data = written->getData();
    const int length = written->getLength();
    int copied = 0;
    for (const WrittenHeader& header : m_written) {
        // A header whose log is unchanged stays part of the next stretch copied. The two position
        // tests keep the stretches ascending and inside the data.
        if (header.delta->m_strLog.equals(header.log) || header.start < copied || header.end > length) continue;
        emit(data + copied, static_cast<size_t>(header.start - copied));
        SmartObject<StreamByteArray> renewed = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        OutputStream* saved = m_pOutput;
        m_pOutput = static_cast<OutputStream*>(renewed.get());
        // This also clears m_bAfterText, which copyRest reads, so copyRest belongs before
        // emitTexts.
        writeTextHeader(header.delta.get());
        m_pOutput = saved;
        emit(renewed->getData(), static_cast<size_t>(renewed->getLength()));
        copied = header.end;
    }
    emit(data + copied, static_cast<size_t>(length - copied));
    m_written.clear();
}

// Ends the writing: the unread part of the old file follows what was written, then the output is
// flushed and released. writeText closes with "@" and a line end, and the old text left its own
// line end as look-ahead, so one of the two is dropped.
void RcsTextFile::copyRest() {
    if (m_lexer.getInput() && m_pOutput) {
        m_lexer.setEcho(nullptr);
        // A text written here ended its line; the rest of the old file
        // starts with the line end of the text it replaced.
        m_lexer.copyRemaining(m_pOutput, m_bAfterText);
    }
    if (m_pOutput) m_pOutput->flush();
    setOutput(nullptr);
    m_lexer.setEcho(nullptr);
}
