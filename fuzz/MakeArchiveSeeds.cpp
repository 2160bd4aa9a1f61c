// Writes the seed corpus of the archive fuzz target: each file is one
// program byte (see ArchiveFuzz.cpp) followed by an archive made by the
// real writer. Usage: MakeArchiveSeeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzClasses.h"
#include "lang/Character.h"
#include "lang/Number.h"
#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/Vector.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Byte sink behind an Archive: whatever is written is appended to a vector that the caller owns
// and that must outlive the sink. Reading yields 0 bytes, so the medium serves for storing alone.
class SinkMedium final : public IMedium {
public:
    explicit SinkMedium(Bytes* bytes) : m_pBytes(bytes) {}
    // The sink deletes itself here, so it must come from new, be closed once and not be touched
    // afterwards. The collected bytes stay with their owner.
    void close() override { delete this; }
    uint32_t read(void*, uint32_t) override { return 0; }
    void write(const void* buffer, uint32_t n) override {
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        m_pBytes->insert(m_pBytes->end(), p, p + n);
    }
    void flush() override {}

private:
    Bytes* m_pBytes;
};

// Program bytes: bits 0-5 pick the items (0 object, 1 string, 2 int and
// count, 3 FuzzNode object), bit 7 the swapped byte order.
constexpr uint8_t kObjects = 0x00;
// Read in pairs of bits from the low end, 0x24 is 0, 1, 2: object, then string, then int and
// count. Seeds with this program must write their items in that order.
constexpr uint8_t kMixed = 0x24;  // object, string, int and count
constexpr uint8_t kSwapped = 0x80;

// Collects one seed in memory and then saves it in one go. The program byte serves twice: it
// becomes the first byte of the file, and its bit 7 decides whether the archive swaps bytes, so
// the two cannot disagree.
template <class Body>
void writeSeed(const std::string& folder, const char* name, uint8_t program, Body body) {
    // The braces matter: they make a vector of one element holding the program. With parentheses,
    // 0x24 would be taken as a length and give 36 zero bytes.
    Bytes bytes{program};
    {
        // The inner scope destroys the archive before the bytes are saved, so anything it still
        // puts out at its end reaches the file as well.
        Archive ar(new SinkMedium(&bytes), String(name), (program & kSwapped) ? Archive::kSwapBytes : 0);
        body(ar);
    }
    std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    // fopen creates the file but not the folder, which must exist beforehand. A seed that cannot
    // be opened is skipped and the following ones are still tried.
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Derives each numeric field from one value so that widths and signs vary. For -70000, m_nLong is
// 70000000490000, multiplied in 64 bits because of the LL, and m_nWord wraps modulo 65536 to
// 61072.
SmartObject<FuzzNode> node(const char* name, int value) {
    SmartObject<FuzzNode> n = makeObject<FuzzNode>();
    n->m_strName = name;
    n->m_nValue = value;
    n->m_nLong = -value * 1000000007LL;
    n->m_dValue = value / 3.0;
    n->m_fValue = value * 1.5f;
    n->m_nWord = static_cast<unsigned short>(value);
    return n;
}

// Three nodes sharing one child and closing a cycle through the root.
void writeGraph(Archive& ar) {
    SmartObject<FuzzNode> root = node("root", 1), left = node("left", 300), shared = node("shared", -70000);
    root->m_first = left.get();
    root->m_second = shared.get();
    left->m_first = shared.get();
    left->m_second = root.get();
    // By now shared can be reached through left and through root, and it is also written as a
    // second top-level item.
    ar << root.get() << shared.get();
    // The cycle is cut only after writing. Nodes that hold counted references to each other would
    // otherwise never be freed.
    left->m_second = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeArchiveSeeds <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    registerFuzzClasses();

    writeSeed(folder, "graph", kObjects, writeGraph);
    writeSeed(folder, "graph-swapped", kObjects | kSwapped, writeGraph);
    writeSeed(folder, "numbers", kObjects, [](Archive& ar) {
        Object* values[] = {new Boolean(true), new Byte(7), new Short(-3), new Integer(65024), new Long(int64_t(-5)),
                            new Float(2.5f), new Double(1e-300), new Character(u'A')};
        for (Object* v : values) ar << v;
        // The second pass writes the same eight pointers, so each object turns up again after its
        // first writing; hence the releases wait until both passes are done.
        for (Object* v : values) ar << v;
        for (Object* v : values) v->Release();
    });
    writeSeed(folder, "mixed", kMixed, [](Archive& ar) {
        SmartObject<FuzzNode> n = node("n", 5);
        for (int i = 0; i < 3; ++i) {
            // The rounds write -1, 69999 and 139999 with counts 0, 65024 and 130048; the node and
            // "text" recur.
            ar << n.get() << String(i == 1 ? "again" : "text") << (i * 70000 - 1);
            ar.writeCount(static_cast<uint32_t>(i * 65024));
        }
    });
    writeSeed(folder, "evolving", kObjects, [](Archive& ar) {
        SmartObject<FuzzEvolving> e = makeObject<FuzzEvolving>();
        e->m_strText = "current";
        e->m_nOld = 254;
        ar << e.get();
    });
    writeSeed(folder, "collections", kObjects, [](Archive& ar) {
        SmartObject<FuzzNode> a = node("a", 1), b = node("b", 2);
        SmartObject<VectorString> names = makeObject<VectorString>();
        names->add(String("x"));
        names->add(String("y"));
        SmartObject<VectorObject> nodes = makeObject<VectorObject>();
        nodes->add(a.get());
        nodes->add(nullptr);
        nodes->add(b.get());
        nodes->add(a.get());
        // The vector now holds itself at index 4, after a, null, b and a again.
        nodes->add(nodes.get());
        SmartObject<Vector> words = makeObject<Vector>();
        words->setType(4);
        // The element is the number -2 carried in the pointer itself, not an address to follow.
        words->add(reinterpret_cast<void*>(intptr_t(-2)));
        SmartObject<HashTableStringString> texts = makeObject<HashTableStringString>();
        texts->put(String("a"), String("b"));
        SmartObject<HashTableString> owners = makeObject<HashTableString>();
        owners->setType(0);
        owners->put(String("a"), a.get());
        SmartObject<HashTable> byObject = makeObject<HashTable>();
        byObject->setTypes(0, 5);
        Object* key = b.get();
        String value("valued");
        // put takes the addresses of key and value, so both are named locals rather than
        // temporaries.
        byObject->getImpl().put(&key, &value);
        SmartObject<LinkedListObject> list = makeObject<LinkedListObject>();
        list->addLast(a.get());
        list->addLast(names.get());
        ar << names.get() << nodes.get() << words.get() << texts.get() << owners.get() << byObject.get() << list.get();
        // Takes the vector out of itself again, at the index filled above, so that it does not
        // keep itself alive.
        nodes->set(4, nullptr);
    });
    writeSeed(folder, "wide-text", kMixed, [](Archive& ar) {
        ar.writeObject(nullptr);
        // The 16-bit form that readers accept: FF, the marker FFFE, a count, units.
        const uint8_t wide[] = {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42, 0x00};
        // Raw bytes stand where the string item belongs, between the null object and the int. The
        // count is 2 and the units, low byte first, are 0x0041 and 0x0042: "AB".
        ar.write(wide, sizeof wide);
        ar << -70000;
        ar.writeCount(65024);
    });
    return 0;
}
