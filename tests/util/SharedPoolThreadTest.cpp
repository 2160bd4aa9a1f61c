#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "util/HashTable.h"
#include "util/LinkedList.h"

namespace SharedPoolThreadTestLocal {

// Tables and lists on different threads share the two entry pools; each
// thread's collection must come out exactly as it was filled.
TEST(SharedPoolThreadTest, CollectionsOnSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<int> errors(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &errors] {
            for (int round = 0; round < 20; ++round) {
                HashTableStringString table;
                LinkedList list;
                for (int i = 0; i < 500; ++i) {
                    String key = String::valueOf(t * 100000 + i);
                    table.put(key, key);
                    list.addLast(reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
                }
                if (table.size() != 500 || list.size() != 500) ++errors[t];
                int expected = 1;
                for (__Position* p = list.getFirstEntry(); p;)
                    if (reinterpret_cast<intptr_t>(list.getNext(p)) != expected++) ++errors[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int e : errors) EXPECT_EQ(e, 0);
}

}  // namespace SharedPoolThreadTestLocal
