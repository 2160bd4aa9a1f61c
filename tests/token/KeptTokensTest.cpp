// A tokenized text keeps its tokens and dictionary, not the scanner's look-
// up cache nor spare token slots: results kept for a whole tree of files
// must fit the heap. Checked on real headers of the system.
#include <gtest/gtest.h>

#include <string>

#include "io/FileStream.h"
#include "memory/GlobalMemory.h"
#include "token/TokenDictionary.h"
#include "token/Tokenizer.h"

namespace KeptTokensTestLocal {

namespace {

// Heap sections made for the word cache, by their tag.
int wordCacheSections() {
    GlobalMemory& heap = globalMemory();
    int count = 0;
    for (auto* section = heap.getFirstSection(); section; section = heap.getNextSection(section)) {
        if (MemoryPool::isFree(section) || !MemoryPool::hasTrackData(section)) continue;
        const char* file = MemoryPool::getTrackData(section)->file;
        if (file && std::string(file) == "TokenWordCache") ++count;
    }
    return count;
}

TEST(KeptTokensTest, ATokenizedFileKeepsNoScannerCacheAndNoSpareSlots) {
    registerTokenizerClasses();
    int before = wordCacheSections();
    for (const char* path : {"/usr/include/stdio.h", "/usr/include/stdlib.h", "/usr/include/string.h"}) {
        SmartObject<TokenizerDefault> tokenizer = makeObject<TokenizerDefault>();
        SmartObject<TokenizeObject> kept = makeObject<TokenizeObject>();
        SmartObject<FileInputStream> in = makeObject<FileInputStream>(String(path));
        int lines = kept->tokenizeFile(in.get(), tokenizer.get());
        ASSERT_GT(lines, 10) << path;
        TokenArray* tokens = kept->getTokenArray();
        ASSERT_NE(tokens, nullptr);
        EXPECT_GT(tokens->size(), 100) << path;
        EXPECT_EQ(tokens->getCapacity(), tokens->size()) << path;
        EXPECT_EQ(wordCacheSections(), before) << path;
        // The dictionary still answers the words it met.
        EXPECT_TRUE(kept->getDictionary()->findToken(String("include")).isIdentifier()) << path;
    }
}

}  // namespace

}  // namespace KeptTokensTestLocal
