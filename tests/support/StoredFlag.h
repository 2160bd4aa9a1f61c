// Stored objects whose boolean field holds a byte other than 0 or 1, as a
// damaged or foreign file may: the object is saved with the flag clear and
// set, and the one byte where the two files differ is the flag's.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TempDir.h"
#include "reflect/DataObject.h"

namespace storedflag {

inline std::string saved(Object* object, const TempDir& dir, const char* name) {
    std::string path = dir / name;
    if (!DataObject::saveObject(object, String(path.c_str()))) return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Saves the object with flag false and true, loads the true form with the
// flag's byte made `stored`, and expects the loaded object to hold true
// and to save exactly as the true form.
template <class T>
void expectAnyNonZeroByteReadsAsTrue(T* object, bool T::*flag, unsigned char stored) {
    TempDir dir;
    object->*flag = false;
    std::string clear = saved(object, dir, "clear.obj");
    object->*flag = true;
    std::string set = saved(object, dir, "set.obj");
    ASSERT_FALSE(set.empty());
    ASSERT_EQ(clear.size(), set.size());
    size_t at = std::string::npos;
    for (size_t i = 0; i < set.size(); ++i) {
        if (clear[i] == set[i]) continue;
        ASSERT_EQ(at, std::string::npos) << "the flag is one byte";
        at = i;
    }
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(set[at], 1);
    std::string damaged = set;
    damaged[at] = static_cast<char>(stored);
    TempDir::write(dir / "damaged.obj", damaged);
    SmartObject<Object> loaded = DataObject::loadObject(&T::s_class, String((dir / "damaged.obj").c_str()));
    ASSERT_TRUE(loaded);
    T* read = static_cast<T*>(loaded.get());
    unsigned char held = 0;
    std::memcpy(&held, &(read->*flag), 1);
    EXPECT_EQ(held, 1) << "the field holds a true bool";
    EXPECT_EQ(saved(read, dir, "again.obj"), set) << "and is stored back as 1";
}

}  // namespace storedflag
