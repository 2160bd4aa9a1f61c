#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lang/PrivateString.h"
#include "lang/String.h"
#include "memory/GlobalMemory.h"

namespace StringTestLocal {

static std::string strString(const String& s) { return std::string(s.c_str(), s.length()); }

TEST(StringTest, EmptyStrings) {
    String a, b(static_cast<const char*>(nullptr));
    EXPECT_EQ(a.length(), 0);
    EXPECT_STREQ(b.c_str(), "");
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(strString(a + static_cast<const char*>(nullptr)), "");
}

TEST(StringTest, EqualTextsShareOneBuffer) {
    const char* shared;
    {
        String a("abc"), b(std::string("abc").c_str());
        EXPECT_EQ(a.data(), b.data());
        shared = a.data();
        String c(a);
        EXPECT_EQ(c.data(), shared);
    }
    String d("abc");
    EXPECT_TRUE(d.equals(String("abc")));
    // Texts with NUL bytes inside are told apart by their full length.
    String x("ab\0c", 4), y("ab\0d", 4);
    EXPECT_NE(x.data(), y.data());
    EXPECT_FALSE(x.equals(y));
}

// Far more texts than the intern table starts with: every one stays shared
// while held, and a dropped text leaves no entry behind that a new buffer of
// the same text would have to share.
TEST(StringTest, ManyTextsStaySharedAndDroppedTextsGo) {
    std::vector<String> held;
    char text[32];
    for (int i = 0; i < 200000; ++i) {
        std::snprintf(text, sizeof text, "intern-%d", i);
        held.emplace_back(text);
    }
    for (int i = 0; i < 200000; i += 997) {
        std::snprintf(text, sizeof text, "intern-%d", i);
        String again(text);
        EXPECT_EQ(again.data(), held[i].data()) << text;
    }
    // Dropping every other text keeps the others findable across the holes.
    for (int i = 0; i < 200000; i += 2) held[i] = String();
    for (int i = 1; i < 200000; i += 1000) {
        std::snprintf(text, sizeof text, "intern-%d", i);
        EXPECT_EQ(String(text).data(), held[i].data()) << text;
    }
    String borrowedA = String::borrowConstant("borrowed twice");
    String borrowedB = String::borrowConstant(std::string("borrowed twice").c_str());
    EXPECT_EQ(borrowedA.data(), borrowedB.data());
}

// Threads making and dropping texts at once: a text held throughout is
// shared by every thread that makes it again.
TEST(StringTest, ThreadsShareTextsTheyHoldAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kTexts = 64;
    std::vector<String> anchors;
    char text[32];
    for (int i = 0; i < kTexts; ++i) {
        std::snprintf(text, sizeof text, "shared-%d", i);
        anchors.emplace_back(text);
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            char local[32];
            for (int round = 0; round < 2000; ++round) {
                int i = (round * 7 + t) % kTexts;
                std::snprintf(local, sizeof local, "shared-%d", i);
                String s(local);
                if (s.data() != anchors[i].data()) ++mismatches;
                // Texts nobody else holds are made and dropped on every
                // thread; two threads making one at the same moment may each
                // keep a buffer of their own, but never a wrong text.
                int n = std::snprintf(local, sizeof local, "churn-%d", round % 50);
                String churn(local);
                if (churn.length() != n || std::memcmp(churn.data(), local, n) != 0) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

static int liveStringElements() {
    FixedMemoryPool* pool = globalMemory().getStringHeap();
    int count = 0;
    for (int i = 0; i < FixedMemoryPool::kClassCount; ++i) count += pool->getClassPool(i)->getElementCount();
    return count;
}

// A short text made, dropped and made again may reuse its buffer, but the
// figures count an allocation and a free each time, and pool walks see the
// dropped text's block free.
TEST(StringTest, DroppedTextsReadAsFreedInFiguresAndWalks) {
    GlobalMemory& heap = globalMemory();
    int live = liveStringElements();
    int32_t made = heap.getStringAllocCount(), freed = heap.getStringFreeCount(), size = heap.getStringAllocSize();
    {
        String a("figures of a kept text");
        EXPECT_EQ(heap.getStringAllocCount(), made + 1);
        EXPECT_EQ(liveStringElements(), live + 1);
    }
    EXPECT_EQ(heap.getStringFreeCount(), freed + 1);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    EXPECT_EQ(liveStringElements(), live);
    for (int round = 0; round < 3; ++round) {
        String again("figures of a kept text");
        EXPECT_STREQ(again.c_str(), "figures of a kept text");
        EXPECT_EQ(heap.getStringAllocSize(), size + 36);  // table pointer, count, length, 22 characters, NUL
    }
    EXPECT_EQ(heap.getStringAllocCount(), made + 4);
    EXPECT_EQ(heap.getStringFreeCount(), freed + 4);
    // Far more dropped texts than are ever kept: the rest go back at once.
    char text[32];
    for (int i = 0; i < 5000; ++i) {
        std::snprintf(text, sizeof text, "dropped-%d", i);
        String dropped(text);
        String twice(text);
        EXPECT_EQ(dropped.data(), twice.data());
    }
    EXPECT_EQ(heap.getStringAllocCount(), made + 5004);
    EXPECT_EQ(heap.getStringFreeCount(), freed + 5004);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    EXPECT_EQ(liveStringElements(), live);
}

// Many texts dropped at once stay entered for reuse, a bounded number of
// them, and come back in any order: each made again is its own text and
// shared by every String of it, and the figures and walks balance, whether
// a text came back from the kept ones or was copied anew.
TEST(StringTest, TextsDroppedInBulkComeBackInAnyOrderWithTheirFigures) {
    GlobalMemory& heap = globalMemory();
    int live = liveStringElements();
    int32_t made = heap.getStringAllocCount(), freed = heap.getStringFreeCount(), size = heap.getStringAllocSize();
    constexpr int kTexts = 30000;  // more than are ever kept
    auto textOf = [](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "bulk-%d-%s", i, i % 3 ? "name" : "line of a file");
        return std::string(text);
    };
    for (int round = 0; round < 3; ++round) {
        std::vector<String> held;
        held.reserve(kTexts);
        // A different order each round, so texts leave the kept ones from
        // every place of their list.
        for (int k = 0; k < kTexts; ++k) {
            int i = static_cast<int>((static_cast<int64_t>(k) * (round * 2 + 7919)) % kTexts);
            std::string text = textOf(i);
            held.emplace_back(text.c_str(), static_cast<int>(text.size()));
            ASSERT_EQ(strString(held.back()), text);
        }
        for (int k = 0; k < kTexts; k += 97) {
            int i = static_cast<int>((static_cast<int64_t>(k) * (round * 2 + 7919)) % kTexts);
            std::string text = textOf(i);
            EXPECT_EQ(String(text.c_str(), static_cast<int>(text.size())).data(), held[k].data()) << text;
        }
        // Dropped in yet another order: every other one first.
        for (int k = 0; k < kTexts; k += 2) held[k] = String();
        held.clear();
        EXPECT_EQ(heap.getStringAllocCount() - made, heap.getStringFreeCount() - freed);
        EXPECT_EQ(heap.getStringAllocSize(), size);
        EXPECT_EQ(liveStringElements(), live);
    }
}

// Private copies equal their interned twins by their characters but share
// nothing with them, are counted in the figures like any text, show their
// text to pool walks, and go back at once when dropped, at every length
// field width.
TEST(StringTest, PrivateCopiesShareNothingAndGoBackWhenDropped) {
    GlobalMemory& heap = globalMemory();
    int live = liveStringElements();
    int32_t made = heap.getStringAllocCount(), freed = heap.getStringFreeCount(), size = heap.getStringAllocSize();
    for (int length : {1, 254, 255, 65534, 65535, 70000}) {
        std::string text(size_t(length), 'p');
        text[0] = 'q';
        String interned(text.c_str(), length);
        String a = privateStringCopy(text.data(), length), b = privateStringCopy(text.data(), length);
        EXPECT_NE(a.data(), interned.data()) << length;
        EXPECT_NE(a.data(), b.data()) << length;
        EXPECT_TRUE(a.equals(interned)) << length;
        EXPECT_EQ(a.length(), length);
        EXPECT_EQ(strString(a), text);
        EXPECT_EQ(a.c_str()[length], '\0');
        EXPECT_STREQ(charArrayText(a.getArray()), text.c_str());
        String c(a);
        EXPECT_EQ(c.data(), a.data());
        // A later interned text of the same characters is the interned one.
        EXPECT_EQ(String(text.c_str(), length).data(), interned.data());
    }
    EXPECT_EQ(privateStringCopy("x", 0).data(), String().data());
    EXPECT_EQ(heap.getStringAllocCount() - made, heap.getStringFreeCount() - freed);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    EXPECT_EQ(liveStringElements(), live);
}

// Texts a thread let go may rest with that thread for a while; whatever
// other threads do meanwhile, the figures read as if every dropped String
// were gone, and a text another thread makes meanwhile is the same buffer.
TEST(StringTest, TextsDroppedOnOtherThreadsReadAsFreedAndStayShared) {
    GlobalMemory& heap = globalMemory();
    int live = liveStringElements();
    int32_t made = heap.getStringAllocCount(), freed = heap.getStringFreeCount(), size = heap.getStringAllocSize();
    auto inUse = [&] { return (heap.getStringAllocCount() - made) - (heap.getStringFreeCount() - freed); };

    // A thread drops a text and waits; this thread makes it again.
    std::atomic<int> step{0};
    const char* dropped = nullptr;
    std::thread holder([&] {
        {
            String s("text left on another thread");
            dropped = s.data();
        }
        step = 1;
        while (step.load() != 2) std::this_thread::yield();
        String again("text left on another thread");
        EXPECT_EQ(again.data(), dropped);
    });
    while (step.load() != 1) std::this_thread::yield();
    EXPECT_EQ(inUse(), 0);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    {
        String mine("text left on another thread");
        EXPECT_EQ(mine.data(), dropped);
        EXPECT_EQ(inUse(), 1);
        EXPECT_EQ(heap.getStringAllocSize(), size + 44);  // table pointer, count, length, 27 characters, NUL
        EXPECT_EQ(liveStringElements(), live + 1);
        step = 2;
        holder.join();
    }
    EXPECT_EQ(inUse(), 0);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    EXPECT_EQ(liveStringElements(), live);

    // Threads making and dropping the same texts while the figures are read
    // over and over: every text is right and, once they are done, everything
    // reads as freed.
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            char text[32];
            for (int round = 0; round < 20000; ++round) {
                int n = std::snprintf(text, sizeof text, "resting-%d", (round * 3 + t) % 40);
                String a(text);
                String b(a);
                String c(text);
                if (a.data() != c.data() || c.length() != n || std::memcmp(c.data(), text, n) != 0) ++wrong;
            }
        });
    std::thread reader([&] {
        while (!done.load()) heap.getStringAllocSize();
    });
    for (auto& thread : threads) thread.join();
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(inUse(), 0);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    EXPECT_EQ(liveStringElements(), live);
}

// A text of 1 to 64 characters met once in a long stream, as a tokenizer
// meets the words of a big file.
static std::string streamText(int i) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string text = "s" + std::to_string(i) + "_";
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
    for (int n = static_cast<int>(x % 56); n > 0; --n, x = x * 1103515245u + 12345u) text += kChars[(x >> 16) % 63];
    return text;
}

// Texts a thread has not made lately are let go a batch at a time: while a
// dropped text waits for its batch it reads as freed, a String of it made
// meanwhile shares its buffer, and the batch leaves every text right, the
// figures balanced and the pool walks clean.
TEST(StringTest, TextsLetGoInBatchesReadAsFreedAndComeBackShared) {
    GlobalMemory& heap = globalMemory();
    int live = liveStringElements();
    int32_t made = heap.getStringAllocCount(), freed = heap.getStringFreeCount(), size = heap.getStringAllocSize();
    auto inUse = [&] { return (heap.getStringAllocCount() - made) - (heap.getStringFreeCount() - freed); };
    constexpr int kTexts = 20000;
    std::vector<String> held;
    held.reserve(kTexts);
    for (int i = 0; i < kTexts; ++i) {
        std::string text = streamText(i);
        held.emplace_back(text.c_str(), static_cast<int>(text.size()));
    }
    // Drops a few, far fewer than a batch, and looks between.
    for (int i = 0; i < 5; ++i) held[i] = String();
    EXPECT_EQ(inUse(), kTexts - 5);
    EXPECT_EQ(liveStringElements(), live + kTexts - 5);
    for (int i = 0; i < 5; ++i) {
        std::string text = streamText(i);
        held[i] = String(text.c_str(), static_cast<int>(text.size()));
        EXPECT_EQ(strString(held[i]), text);
    }
    EXPECT_EQ(inUse(), kTexts);
    // Drops in an order that mixes batches, making some again at once.
    for (int k = 0; k < kTexts; ++k) {
        int i = static_cast<int>((static_cast<int64_t>(k) * 7919) % kTexts);
        held[i] = String();
        if (k % 101 == 0) {
            std::string text = streamText(i);
            String again(text.c_str(), static_cast<int>(text.size()));
            String twice(text.c_str(), static_cast<int>(text.size()));
            EXPECT_EQ(strString(again), text);
            EXPECT_EQ(again.data(), twice.data()) << text;
        }
        if (k % 4999 == 0) {
            EXPECT_EQ(inUse(), kTexts - k - 1);
            EXPECT_EQ(liveStringElements(), live + kTexts - k - 1);
        }
    }
    EXPECT_EQ(inUse(), 0);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    EXPECT_EQ(liveStringElements(), live);
    // Every text comes back right after its buffer went.
    for (int i = 0; i < kTexts; i += 37) {
        std::string text = streamText(i);
        EXPECT_EQ(strString(String(text.c_str(), static_cast<int>(text.size()))), text);
    }
    EXPECT_EQ(inUse(), 0);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    EXPECT_EQ(liveStringElements(), live);
}

// Threads stream texts they make once while others hold some of the same
// texts and the figures are read throughout: every String has its text,
// a text held by one thread is the buffer every other thread gets for it,
// and once all is dropped the figures and walks balance.
TEST(StringTest, ThreadsStreamingNewTextsShareHeldOnesAndBalance) {
    GlobalMemory& heap = globalMemory();
    int live = liveStringElements();
    int32_t made = heap.getStringAllocCount(), freed = heap.getStringFreeCount(), size = heap.getStringAllocSize();
    constexpr int kThreads = 4;
    constexpr int kRounds = 6;
    constexpr int kPerRound = 3000;
    // Texts this thread holds throughout, among those the others stream.
    std::vector<String> anchors;
    for (int i = 0; i < kPerRound; i += 50) {
        std::string text = streamText(i);
        anchors.emplace_back(text.c_str(), static_cast<int>(text.size()));
    }
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, unshared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<String> kept;
            for (int round = 0; round < kRounds; ++round) {
                // Each thread streams the same texts, shifted, so that the
                // last String of a text goes on one thread while another
                // makes it.
                for (int k = 0; k < kPerRound; ++k) {
                    int i = (k + t * 700 + round * 131) % kPerRound;
                    std::string text = streamText(i);
                    kept.emplace_back(text.c_str(), static_cast<int>(text.size()));
                    if (strString(kept.back()) != text) ++wrong;
                    if (i % 50 == 0 && kept.back().data() != anchors[i / 50].data()) ++unshared;
                }
                kept.clear();
                // Texts of this thread alone, made once.
                for (int k = 0; k < kPerRound; ++k) {
                    std::string text = streamText(1000000 * (t + 1) + round * kPerRound + k);
                    String once(text.c_str(), static_cast<int>(text.size()));
                    if (strString(once) != text) ++wrong;
                }
            }
        });
    std::thread reader([&] {
        while (!done.load()) {
            heap.getStringAllocSize();
            liveStringElements();
        }
    });
    for (auto& thread : threads) thread.join();
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(unshared.load(), 0);
    anchors.clear();
    EXPECT_EQ(heap.getStringAllocCount() - made, heap.getStringFreeCount() - freed);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    EXPECT_EQ(liveStringElements(), live);
}

// A long stream of texts that never come back, then texts that do: the
// texts that come back are still shared while held and the figures of
// the kept ones balance, however long the shards stopped keeping.
TEST(StringTest, TextsComingBackAfterALongStreamAreKeptAgain) {
    GlobalMemory& heap = globalMemory();
    int live = liveStringElements();
    int32_t made = heap.getStringAllocCount(), freed = heap.getStringFreeCount(), size = heap.getStringAllocSize();
    for (int i = 0; i < 400000; ++i) {
        std::string text = streamText(2000000 + i);
        String once(text.c_str(), static_cast<int>(text.size()));
        ASSERT_EQ(once.length(), static_cast<int>(text.size()));
    }
    for (int round = 0; round < 200; ++round) {
        std::vector<String> held;
        for (int i = 0; i < 500; ++i) {
            std::string text = streamText(i);
            held.emplace_back(text.c_str(), static_cast<int>(text.size()));
            String twice(text.c_str(), static_cast<int>(text.size()));
            ASSERT_EQ(twice.data(), held.back().data()) << text;
            ASSERT_EQ(strString(twice), text);
        }
    }
    EXPECT_EQ(heap.getStringAllocCount() - made, heap.getStringFreeCount() - freed);
    EXPECT_EQ(heap.getStringAllocSize(), size);
    EXPECT_EQ(liveStringElements(), live);
}

TEST(StringTest, CharPointersAreCopiedUnlessBorrowed) {
    char text[] = "mutable";
    String copied(text);
    text[0] = 'M';
    EXPECT_EQ(strString(copied), "mutable");
    static const char literal[] = "borrowed literal";
    String borrowed = String::borrowConstant(literal);
    EXPECT_EQ(borrowed.data(), literal);
    EXPECT_EQ(String::borrowConstant(literal).data(), literal);
}

TEST(StringTest, LengthFieldWidths) {
    for (int n : {1, 254, 255, 65534, 65535, 70000}) {
        String s('q', n);
        EXPECT_EQ(s.length(), n);
        EXPECT_EQ(s.charAt(n), '\0');
        EXPECT_EQ(s.charAt(n - 1), 'q');
    }
}

TEST(StringTest, SubstringIsInclusive) {
    String abc("abc"), letters("abcdefg");
    EXPECT_EQ(letters.substring(0, 6).data(), letters.data());
    struct Case { const String& s; int begin, end; const char* expected; };
    for (Case c : {Case{letters, 2, 4, "cde"}, Case{abc, -3, 1, "ab"}, Case{abc, 5, 9, ""}, Case{abc, 2, 1, ""},
                   Case{abc, 1, 99, "bc"}})
        EXPECT_EQ(strString(c.s.substring(c.begin, c.end)), c.expected) << c.begin << "," << c.end;
    EXPECT_EQ(strString(abc.substring(1)), "bc");
}

TEST(StringTest, Searches) {
    EXPECT_EQ(String("abc").indexOf('c', 3), -1);
    EXPECT_EQ(String("aba").indexOf('a', 1), 2);
    EXPECT_EQ(String("abca").lastIndexOf('a', 1), 3);
    EXPECT_EQ(String("aaa").lastIndexOf(String("aa")), 0);
    EXPECT_EQ(String("xaxbxa").lastIndexOf(String("xa")), 4);
    EXPECT_EQ(String("hello world").indexOf(String("o w")), 4);
    EXPECT_EQ(String("a.b/c").indexOfFirstOf(String("/.")), 1);
    EXPECT_FALSE(String().startsWith(String()));
    EXPECT_FALSE(String("ab").endsWith(String("abc")));
    EXPECT_TRUE(String("abc").endsWith(String("bc")));
    EXPECT_TRUE(String("abc").startsWith(String("b"), 1));
}

TEST(StringTest, Comparison) {
    EXPECT_EQ(String("abc").compareTo(String("ab")), 1);
    EXPECT_GT(String("abd").compareTo(String("abc")), 0);
    EXPECT_LT(String("ABC").compareTo(String("abc")), 0);
    EXPECT_EQ(String("ABC").compareToIgnoreCase(String("abc")), 0);
    EXPECT_TRUE(String("Hello").equalsIgnoreCase(String("hELLO")));
    EXPECT_TRUE(String("xxabc").regionMatches(true, 2, String("ABC"), 0, 3));
}

TEST(StringTest, HashCode) {
    EXPECT_EQ(String().hashCode(), 0);
    EXPECT_EQ(String("ab").hashCode(), 3299);
    EXPECT_EQ(String("\xff").hashCode(), -1);  // bytes count as signed
    // Every length, with high bytes, against the formula one byte a step;
    // a borrowed text is hashed up to its NUL, past its counted length.
    std::string text;
    for (int n = 0; n < 40; ++n) {
        uint32_t expected = 0;
        for (unsigned char c : text) expected = expected * 33 + static_cast<uint32_t>(static_cast<signed char>(c));
        EXPECT_EQ(String(text.c_str()).hashCode(), static_cast<int32_t>(expected)) << n;
        EXPECT_EQ(hashChars(text.data(), n), static_cast<int32_t>(expected)) << n;
        text += static_cast<char>(n * 37 + 1);
    }
    static const char kBorrowed[] = "abcdef";
    EXPECT_EQ(String::borrowConstant(kBorrowed, 3).hashCode(), String("abcdef").hashCode());
}

TEST(StringTest, TrimAndCase) {
    EXPECT_EQ(strString(String("  a b  ").trim()), "a b");
    EXPECT_EQ(strString(String("   ").trim()), "");
    String ab("ab");
    EXPECT_EQ(ab.trimRight().data(), ab.data());
    EXPECT_EQ(strString(String(" \tx ").trimLeft()), "x ");
    EXPECT_EQ(strString(String("  ").trimRight()), "");
    EXPECT_EQ(strString(String("MiXed\xe9").toUpperCase()), "MIXED\xe9");
    EXPECT_EQ(strString(String("MiXed").toLowerCase()), "mixed");
}

TEST(StringTest, ConcatenationAndValues) {
    EXPECT_EQ(strString(String("ab") + 'c'), "abc");
    EXPECT_EQ(strString(String("n=") + 5), "n=5");
    EXPECT_EQ(strString(String::valueOf(-5)), "-5");
    EXPECT_EQ(strString(String::valueOf(0.5)), "0.5");
    EXPECT_EQ(String::valueOf(true).data(), String::valueOf(true).data());
    EXPECT_EQ(strString(String::valueOf(false)), "false");
    char buffer[8];
    String::valueOf(42, buffer);
    EXPECT_STREQ(buffer, "42");

    String s("one");
    String before(s);
    s += " two";
    EXPECT_EQ(strString(s), "one two");
    EXPECT_EQ(strString(before), "one");
    String empty;
    empty += before;
    EXPECT_EQ(empty.data(), before.data());
}

TEST(StringTest, GetCharsCopiesLikeStrncpy) {
    char out[8] = "#######";
    String("abcdef").getChars(1, 4, out, 2);
    EXPECT_EQ(std::string(out, 7), "##bcd##");
    String("abc").getChars(2, 1, out, 0);  // bad range: nothing
    EXPECT_EQ(out[0], '#');
}

}  // namespace StringTestLocal
