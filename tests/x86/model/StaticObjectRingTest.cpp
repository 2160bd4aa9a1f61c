// Static objects whose relocated words name each other: in the model's tree
// a word's child is the object it names, so two such objects make a ring
// that any walk of the tree must meet once. The image built here is kept in
// the model fuzz target's corpus, whose replay walks every static object.
#include "ModelTestSupport.h"

#include <fstream>
#include <iterator>

#include "x86/model/PEImageModel.h"

namespace StaticObjectRingTestLocal {

namespace {

constexpr uint32_t kImageBase = 0x400000;
constexpr uint32_t kWords = 64;
constexpr uint32_t kFirst = 0x1000;   // 64 words, each naming the second
constexpr uint32_t kSecond = 0x1100;  // 64 words, each naming the first
constexpr uint32_t kRelocations = 0x1200;
constexpr uint32_t kRelocationsSize = 8 + 2 * 2 * kWords;

void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A PE32 DLL of one ".data" section (address 0x1000, file offset 0x200).
// The resource and exception directories are the two static objects; the
// base relocations mark all their words. A walk that read each word's
// object anew would meet 64 to the power of half its depth.
std::vector<uint8_t> ringImage() {
    std::vector<uint8_t> bytes(0x600, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put16(bytes, 24, 0x40);  // where the new header's relocations would be
    put32(bytes, 60, 0x40);  // the new header
    put32(bytes, 0x40, 0x00004550);
    const size_t coff = 0x44;
    put16(bytes, coff, 0x14C);
    put16(bytes, coff + 2, 1);
    put16(bytes, coff + 16, 0xE0);
    put16(bytes, coff + 18, 0x2102);
    const size_t optional = coff + 20;
    put16(bytes, optional, 0x10B);
    put32(bytes, optional + 28, kImageBase);
    put32(bytes, optional + 32, 0x1000);  // section alignment
    put32(bytes, optional + 36, 0x200);   // file alignment
    put32(bytes, optional + 56, 0x2000);  // image size
    put32(bytes, optional + 60, 0x200);   // header size
    put32(bytes, optional + 92, 16);
    auto directory = [&](int index, uint32_t address, uint32_t size) {
        put32(bytes, optional + 96 + 8 * index, address);
        put32(bytes, optional + 100 + 8 * index, size);
    };
    directory(2, kFirst, 4 * kWords);
    directory(3, kSecond, 4 * kWords);
    directory(5, kRelocations, kRelocationsSize);
    const size_t section = optional + 0xE0;
    std::memcpy(&bytes[section], ".data", 5);
    put32(bytes, section + 8, 0x400);
    put32(bytes, section + 12, 0x1000);
    put32(bytes, section + 16, 0x400);
    put32(bytes, section + 20, 0x200);
    put32(bytes, section + 36, 0xC0000040);
    auto at = [](uint32_t address) { return static_cast<size_t>(address - 0x1000 + 0x200); };
    put32(bytes, at(kRelocations), 0x1000);
    put32(bytes, at(kRelocations + 4), kRelocationsSize);
    for (uint32_t word = 0; word < kWords; ++word) {
        put32(bytes, at(kFirst + 4 * word), kImageBase + kSecond);
        put32(bytes, at(kSecond + 4 * word), kImageBase + kFirst);
        // Entries in address order, as linkers write them.
        put16(bytes, at(kRelocations + 8 + 2 * word), static_cast<uint16_t>(0x3000 | (kFirst - 0x1000 + 4 * word)));
        put16(bytes, at(kRelocations + 8 + 2 * (kWords + word)),
              static_cast<uint16_t>(0x3000 | (kSecond - 0x1000 + 4 * word)));
    }
    return bytes;
}

// The objects the words of a static object's bytes show as children.
std::vector<Object*> wordTargets(StaticObjectPE* object) {
    std::vector<Object*> targets;
    SmartObject<VariableDataPE> data = object->getData();
    if (!data) return targets;
    SmartObject<VectorObject> children = data->getChildren();
    for (int i = 0; children && i < children->size(); ++i) targets.push_back(static_cast<Object*>(children->get(i)));
    return targets;
}

}  // namespace

TEST(StaticObjectRingTest, WordsNamingEachOtherMakeARingThatTheFuzzCorpusHolds) {
    registerModelTestClasses();
    std::vector<uint8_t> image = ringImage();
    SmartObject<ObjectFilePE> model = PEImageModel::build(image.data(), image.size(), false);
    ASSERT_TRUE(model);
    StaticObjectPE* first = model->findStaticObject(kImageBase + kFirst);
    StaticObjectPE* second = model->findStaticObject(kImageBase + kSecond);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(wordTargets(first), std::vector<Object*>(kWords, second));
    EXPECT_EQ(wordTargets(second), std::vector<Object*>(kWords, first));

    std::ifstream kept(std::string(MIROVEX_SOURCE_DIR) + "/fuzz/corpus/pemodel/static-objects-naming-each-other",
                       std::ios::binary);
    std::vector<uint8_t> corpus((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(corpus, image) << "the model fuzz target's corpus keeps this image";
}

}  // namespace StaticObjectRingTestLocal
