// libFuzzer target for the token layer. The first byte picks the test:
//   even: the rest is a text; it is tokenized by a C tokenizer, written back
//         as rows, stored through the archive and read back, and written
//         again. Both writings must give the text as the line reader reads
//         it, every line ending in CR LF.
//   odd:  the rest is an archived keyword dictionary; once loaded, a word is
//         added and the vocabulary searched, as an editor would.
// A refused archive or text (any Throwable) is clean; a crash, a sanitizer
// report, a hang or a changed text is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CTokenizer.h"
#include "archive/Archive.h"
#include "io/ByteArray.h"
#include "io/MemoryFile.h"
#include "io/LineNumberReader.h"
#include "token/Tokenizer.h"

namespace {

typedef SmartInterface<IGrowableByteArray, &IID_IGrowableByteArray> GrowablePtr;

InputStreamPtr streamOf(const uint8_t* data, size_t size) {
    OutputStreamPtr out = newByteArrayStream();
    if (size) out->write(data, 0, static_cast<int>(size));
    return InputStreamPtr(out.get());
}

std::string bytesOf(OutputStream* out) {
    GrowablePtr bytes(out);
    if (bytes->getLength() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes->getData()), bytes->getLength());
}

// The text as rows give it back: the line reader's lines, each with CR LF;
// an empty last line (the text's own final line end) is not written.
std::string expectedText(const uint8_t* data, size_t size) {
    SmartObject<LineNumberReader> reader = makeObject<LineNumberReader>(streamOf(data, size).get());
    std::string text;
    while (!reader->isEndOfFile()) {
        String line = reader->readLine(false);
        if (reader->isEndOfFile() && line.isEmpty()) break;
        text.append(line.data(), line.length());
        text += "\r\n";
    }
    return text;
}

std::string writeRows(TokenizeObject* object) {
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokens(object);
    OutputStreamPtr out = newByteArrayStream();
    rows->writeStream(out);
    return bytesOf(out);
}

SmartObject<TokenizeObject> storeAndLoad(TokenizeObject* object, TokenDictionary* words) {
    OutputStreamPtr out = newByteArrayStream();
    {
        Archive ar(out.get(), String("tokens.arc"), 0);
        ar.writeObject(object);
    }
    std::string bytes = bytesOf(out);
    Archive ar(streamOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).get(), String("tokens.arc"),
               Archive::kLoading);
    SmartObject<TokenizeObject> back = SmartObject<TokenizeObject>::adopt(TokenizeObject::readObject(ar));
    // The language's constructor sets its tables again.
    back->getDictionary()->setKeywords(words->getKeywords());
    back->getDictionary()->setOperators(words->getOperators());
    return back;
}

void checkSame(const std::string& written, const std::string& expected) {
    if (written != expected) std::abort();
}

void roundTripText(const uint8_t* data, size_t size) {
    std::string expected;
    try {
        expected = expectedText(data, size);
    } catch (Throwable* e) {
        Throwable::Delete(e);  // a control character: the text is refused
        return;
    }
    SmartObject<CTokenizer> tokenizer = makeObject<CTokenizer>();
    SmartObject<TokenizeObject> object = makeObject<TokenizeObject>();
    object->tokenizeFile(streamOf(data, size), tokenizer);
    checkSame(writeRows(object), expected);
    SmartObject<TokenizeObject> back = storeAndLoad(object, tokenizer->getDictionary());
    checkSame(writeRows(back), expected);
}

void loadDictionary(const uint8_t* data, size_t size) {
    SmartObject<KeywordDictionary> dictionary = makeObject<KeywordDictionary>();
    {
        Archive ar(streamOf(data, size).get(), String("words.arc"), Archive::kLoading);
        dictionary->serialize(ar);
    }
    dictionary->addKeyword(String("added"));
    SmartObject<TokenDictionary> words = makeObject<TokenDictionary>();
    words->setKeywords(dictionary);
    words->findTokens(String("a"), true, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    try {
        if (data[0] & 1) loadDictionary(data + 1, size - 1);
        else roundTripText(data + 1, size - 1);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}
