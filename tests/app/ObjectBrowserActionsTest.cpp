// The object-browser handlers of data objects, hash tables, field tables,
// property objects, tokenized files and object pools: what they answer
// through the dispatcher, and a real record (the local header of a ZIP
// file that Python's zipfile wrote) shown in the tree viewer offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameShow.h"
#include "Registration.h"
#include "resources/ProgramModule.h"
#include "SystemZip.h"
#include "resources/ProgramResources.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "actions/ObjectWithUI.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "containers/ZipRecords.h"
#include "io/ByteArray.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "larkwin/Frame.h"
#include "larkwin/Menu.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Toolkit.h"
#include "larkwin/Tree.h"
#include "memory/FixedMemory.h"
#include "props/ObjectCollection.h"
#include "props/ObjectProperties.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "token/TokenDictionary.h"
#include "token/Tokenizer.h"
#include "util/HashTable.h"
#include "util/Vector.h"
#include "viewers/DataObjectActions.h"
#include "viewers/ObjectHashTable.h"
#include "viewers/ObjectTableViewer.h"
#include "viewers/ObjectTreeViewer.h"
#include "viewers/PropertyObjectActions.h"
#include "viewers/TokenObjectActions.h"

namespace ObjectBrowserActionsTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// Checks the object browser's handlers by putting questions and commands to one ObjectActions
// dispatcher and comparing the answers as plain strings. The fixture builds a new dispatcher for
// each test and registers four groups of handlers with it; its helpers wrap an object, and
// sometimes its parent, in a fresh ObjectActionContext per question. Commands on a child, such as
// Delete, travel through the dispatcher to the handler of the parent, which reports back in the
// context's flags. Later tests put the same dispatcher behind a tree viewer and a table viewer.
// The text helper turns a String without characters into "".
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// A null list gives an empty result, and a null element gives "(none)" instead of being dropped.
// Tests that compare names and values by index need that, since a dropped entry would shift the
// ones after it.
std::vector<std::string> texts(VectorObject* objects) {
    std::vector<std::string> out;
    for (int i = 0; objects && i < objects->size(); ++i) {
        // The cast is unchecked, so the list must hold Object pointers.
        Object* object = static_cast<Object*>(objects->get(i));
        out.push_back(object ? text(object->toString()) : "(none)");
    }
    return out;
}

// A container whose handler deletes its children: the parent every Delete
// and Copy Project of a child is handed to.
class Shelf : public ObjectVector {
public:
    // The name becomes the root label in the tree test, where two children make it "shelf (2)".
    Shelf() : ObjectVector(String("shelf")) {}
};

// Plays the parent's side of a forwarded command: it enables Delete and Copy Project when the
// context names a child, but carries out Delete alone.
class ShelfActions : public ObjectActionHandler {
public:
    int getCommandState(const String& command, ObjectActionContext* ctx) override {
        int id = Integer::parseInt(command);
        // Without m_pChild the question is about the shelf itself, and the answer is 0 as for an
        // unknown command.
        if ((id == kCommandDelete || id == kCommandCopyProject) && ctx->m_pChild) return 1;
        return 0;
    }
    void performCommand(ObjectActionContext* ctx, int command) override {
        // Returning before the flags are touched leaves the command unconsumed for the caller to
        // see.
        if (command != kCommandDelete || !ctx->m_pChild) return;
        // The cast relies on the tests giving this handler no parent but a Shelf.
        static_cast<Shelf*>(ctx->m_pObject)->removeObject(ctx->m_pChild);
        // kConsumed says the command was handled and kRemoved that the child is gone. They are
        // or-ed in, so flags set earlier in the context survive.
        ctx->m_flags |= ObjectActionContext::kConsumed | ObjectActionContext::kRemoved;
        ++deletes;
    }
    // Lets a test tell one deletion from two, which the size of the list alone would not show.
    int deletes = 0;
};

// A class whose pool records the file and line of each object.
class TrackedClass : public ClassHelper {
public:
    // Returns whatever pool the test has set, and null before that.
    FixedMemory* getAllocator() const override { return pool; }
    FixedMemory* pool = nullptr;
};

// An int property whose class record is chosen at run time. The record and its pool are locals of
// one test, so cls has to be set before an object is asked for its class and reset before they go
// out of scope.
class Tracked : public ObjectPropInt {
public:
    using ObjectPropInt::ObjectPropInt;
    IClass* getClass() const override { return cls; }
    static TrackedClass* cls;
};
TrackedClass* Tracked::cls = nullptr;

// An object that answers the handler questions itself.
class SelfDescribed : public ObjectWithUI {
public:
    SelfDescribed() : ObjectWithUI(String("self")) {}
    void getName(String& name, ObjectActionContext*) override { name = String("described"); }
    bool hasChildren(ObjectActionContext*) override { return true; }
    // Replaces the caller's list with a new one holding a single child.
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext*) override {
        children = makeObject<VectorObject>();
        children->add(makeObject<ObjectString>(String("inner")).get());
    }
    // Ignores the open state, so the icon is 77 for an open and a closed node alike.
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 77; }
};

class ObjectBrowserActionsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        // A new dispatcher per test keeps a handler that one test puts in, such as ShelfActions,
        // from answering in the next.
        m_actions = makeObject<ObjectActions>();
        registerPropertyObjectActions(m_actions.get());
        registerDataObjectActions(m_actions.get());
        registerTokenObjectActions(m_actions.get());
        registerObjectPoolActions(m_actions.get());
        // Scripted dialog answers and the log are shared through one Script object, so they are
        // cleared before a test as well as after it.
        Script::get().clear();
    }
    void TearDown() override {
        // Frames are closed before their references are dropped, and the events this causes are
        // drained while the dispatcher still exists, because the fixture's members are destroyed
        // after TearDown.
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
        drainEvents();
        Script::get().clear();
    }
    // Asks for the display name in a new context, with the parent set as a browser row would have
    // it.
    std::string name(Object* object, Object* parent = nullptr) {
        ObjectActionContext ctx(object, m_actions.get());
        ctx.m_pParent = parent;
        return text(m_actions->getDisplayName(&ctx));
    }
    // Names each child with the object itself as its parent. A null list from the dispatcher gives
    // an empty result, so a test cannot tell it from an empty list.
    std::vector<std::string> children(Object* object) {
        ObjectActionContext ctx(object, m_actions.get());
        SmartObject<VectorObject> list = m_actions->getChildren(&ctx);
        std::vector<std::string> out;
        for (int i = 0; list && i < list->size(); ++i) out.push_back(name(static_cast<Object*>(list->get(i)), object));
        return out;
    }
    // The second argument is the open state: collections in these tests answer 0 when closed and 1
    // when open, while leaves and fields have one icon for both.
    int image(Object* object, int open = 0) {
        ObjectActionContext ctx(object, m_actions.get());
        return m_actions->getImageIndex(&ctx, open);
    }
    // The command id goes in as decimal text. In the answers 1 is enabled, 3 is disabled and 0
    // means the handler does not know the command.
    int state(Object* object, Object* parent, int command) {
        ObjectActionContext ctx(object, m_actions.get());
        ctx.m_pParent = parent;
        return m_actions->getCommandState(&ctx, String::valueOf(command));
    }
    // Calls writeAsText directly, without the dispatcher, and collects what it writes in memory.
    std::string viewText(Object* object) {
        OutputStreamPtr out = newByteArrayStream();
        ObjectActionContext ctx(object, m_actions.get());
        DataObjectActions::writeAsText(&ctx, out.get());
        ByteArrayPtr bytes(static_cast<IUnknown*>(out.get()));
        // The string is built from the length, so a zero byte in the output would not cut it
        // short.
        return std::string(reinterpret_cast<const char*>(bytes->getData()), static_cast<size_t>(bytes->getLength()));
    }
    // The frame is kept in m_frames so that it stays open until TearDown closes it.
    void showInFrame(Component* component, int width, int height) {
        m_frames.push_back(showInNewFrame(component, width, height));
    }
    // Gives the visible rows as text, indented two spaces per level: a child of a top-level node
    // at level 1 reads "  first".
    static std::vector<std::string> rows(ITreeControl* tree) {
        std::vector<std::string> out;
        // Row texts come from the concrete control, so the interface has to belong to a
        // JTreeControl.
        JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
        for (int row = 0; row < tree->getRowCount(); ++row) {
            // These two are filled by rowText along with the text and are not used here.
            int index = -1;
            Image* picture = nullptr;
            out.push_back(std::string(tree->getRowLevel(row) * 2, ' ') + text(control->rowText(row, &index, &picture)));
        }
        return out;
    }

    SmartObject<ObjectActions> m_actions;
    std::vector<SmartObject<Object>> m_frames;
};

// Builds a field with its flags set directly. A null type leaves the field without one, which the
// untyped case needs.
SmartObject<ClassFieldInfo> field(const char* type, const char* fieldName, uint32_t flags) {
    SmartObject<ClassFieldInfo> made = makeObject<ClassFieldInfo>();
    made->m_name = String(fieldName);
    if (type) made->setType(TypeBase::getBasicType(String(type), true));
    made->m_flags = flags;
    return made;
}

}  // namespace

// --- Field tables and fields ---------------------------------------------------------------

TEST_F(ObjectBrowserActionsTest, FieldTextsShowTheKeyFlagsThatApply) {
    // Bits 0x20, 0x01 and 0x02 compete, and the first one set in that order is shown: 0x03 reads
    // NOT NULL without UNIQUE. Bit 0x04 adds TRANSIENT unless 0x20 is set, so 0x24 reads just
    // PRIMARY. Bit 0x10 adds PARENT in any case, as 0x30 and 0x15 show.
    struct Case {
        uint32_t flags;
        const char* expected;
    } cases[] = {
        {0x00, "int m_id"},
        {0x01, "int m_id NOT NULL"},
        {0x02, "int m_id UNIQUE"},
        {0x03, "int m_id NOT NULL"},
        {0x04, "int m_id TRANSIENT"},
        {0x06, "int m_id UNIQUE TRANSIENT"},
        {0x10, "int m_id PARENT"},
        {0x24, "int m_id PRIMARY"},
        {0x27, "int m_id PRIMARY"},
        {0x30, "int m_id PRIMARY PARENT"},
        {0x15, "int m_id NOT NULL TRANSIENT PARENT"},
        {0x08, "int m_id"},  // archived: not a key flag
    };
    for (const Case& c : cases) {
        SmartObject<ClassFieldInfo> f = field("int", "m_id", c.flags);
        EXPECT_EQ(name(f.get()), c.expected) << "flags " << c.flags;
        EXPECT_EQ(image(f.get()), 20);
    }
    // Without a type the text starts at the name, with no blank in front of it.
    EXPECT_EQ(name(field(nullptr, "untyped", 0x01).get()), "untyped NOT NULL");
}

TEST_F(ObjectBrowserActionsTest, AFieldTableListsItsFieldsUnderItsRecordName) {
    // Called before FileHeader is read, as in the other tests that use the record tables.
    ZipRecords::ensureRegistered();
    ObjectFields* header = ZipRecords::FileHeader;
    EXPECT_EQ(name(header), "FileHeader");
    EXPECT_EQ(image(header), 25);
    std::vector<std::string> fields = children(header);
    ASSERT_EQ(fields.size(), 12u);
    EXPECT_EQ(fields[0], "dword signature");
    EXPECT_EQ(fields[1], "word version_needed_to_extract");
    // rfind with position 0 can match at the start alone, so this is a prefix test; the same form
    // is used further down.
    EXPECT_EQ(fields[11].rfind("char", 0), 0u) << fields[11];
    EXPECT_NE(fields[11].find("file_name"), std::string::npos);

    SmartObject<ObjectFields> empty = makeObject<ObjectFields>();
    // An empty table must answer no, or the tree would offer to open a node with nothing in it.
    ObjectActionContext ctx(empty.get(), m_actions.get());
    EXPECT_FALSE(m_actions->hasChildren(&ctx));

    // A table read from a file may hold other objects among its fields.
    SmartObject<ObjectFields> mixed = makeObject<ObjectFields>();
    mixed->addDword(String("a"), 0);
    // Adding to m_fields directly puts in an object that is no field. The listing has to skip it,
    // not treat it as a ClassFieldInfo.
    mixed->m_fields.add(makeObject<ObjectString>(String("stray")).get());
    EXPECT_EQ(children(mixed.get()), (std::vector<std::string>{"dword a"}));
}

// --- Hash tables -------------------------------------------------------------------------------

TEST_F(ObjectBrowserActionsTest, AHashTableNodeCountsItsEntriesAndListsObjectValues) {
    SmartObject<HashTableString> identifiers = makeObject<HashTableString>();
    identifiers->setType(0);
    SmartObject<ObjectHashTable> node = makeObject<ObjectHashTable>(String("Identifiers"), identifiers.get());
    EXPECT_EQ(text(node->toString()), "Identifiers");
    // While the table is empty, the node shows its bare name without "(0)" and has nothing to
    // open.
    EXPECT_FALSE(node->hasChildren());
    EXPECT_EQ(node->getChildren()->size(), 0);
    // detach gives up the smart pointer's reference, so the table is left holding the value.
    for (const char* word : {"alpha", "beta", "gamma"})
        identifiers->put(String(word), makeObject<ObjectString>(String(word)).detach());
    // The same node now counts three entries, so it reads the table when asked and keeps no copy
    // from its construction.
    EXPECT_EQ(text(node->toString()), "Identifiers (3)");
    EXPECT_TRUE(node->hasChildren());
    std::vector<std::string> values = texts(node->getChildren());
    // The order of a hash table's entries is no part of the contract, so the values are sorted
    // before the comparison.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"alpha", "beta", "gamma"})) << "String keys are not listed";

    // A node without a table has to answer too: an empty text and no children.
    SmartObject<ObjectHashTable> none = makeObject<ObjectHashTable>();
    EXPECT_EQ(text(none->toString()), "");
    EXPECT_FALSE(none->hasChildren());
}

TEST_F(ObjectBrowserActionsTest, ObjectKeysAreListedBeforeTheirValuesAndMissingValuesAreSkipped) {
    SmartObject<HashTable> table = makeObject<HashTable>();
    table->setTypes(0, 0);
    SmartObject<Integer> key = makeObject<Integer>(7);
    SmartObject<ObjectString> value = makeObject<ObjectString>(String("seven"));
    table->put(key.detach(), value.detach());
    // An entry with a key and a null value. It adds "8" and nothing else, so two entries give
    // three listed objects.
    table->put(makeObject<Integer>(8).detach(), nullptr);
    SmartObject<ObjectHashTable> listed = makeObject<ObjectHashTable>(String("Integers"), table.get(), true);
    EXPECT_TRUE(listed->m_bListKeys);
    std::vector<std::string> shown = texts(listed->getChildren());
    // The sorted copy checks which objects are listed; the loop below checks their order on an
    // unsorted list.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"7", "8", "seven"}));
    SmartObject<VectorObject> ordered = listed->getChildren();
    // Which pair comes first depends on the buckets, so the value is searched for and its direct
    // neighbour before it must be its own key.
    for (int i = 0; i < ordered->size(); ++i) {
        if (text(static_cast<Object*>(ordered->get(i))->toString()) == "seven") {
            EXPECT_EQ(text(static_cast<Object*>(ordered->get(i - 1))->toString()), "7") << "the key comes first";
        }
    }
    EXPECT_FALSE(makeObject<ObjectHashTable>(String("Integers"), table.get(), false)->m_bListKeys);

    // Word keys and word values are never taken for objects.
    SmartObject<HashTable> words = makeObject<HashTable>();
    // The node below is asked to list keys, but with these types it turns the request down and
    // m_bListKeys stays false.
    words->setTypes(3, 3);
    // Taken for object pointers, 5 and 6 would be followed as addresses. The entry is counted but
    // not listed.
    words->put(reinterpret_cast<void*>(5), reinterpret_cast<void*>(6));
    SmartObject<ObjectHashTable> plain = makeObject<ObjectHashTable>(String("Dwords"), words.get(), true);
    EXPECT_FALSE(plain->m_bListKeys);
    EXPECT_EQ(text(plain->toString()), "Dwords (1)");
    EXPECT_EQ(plain->getChildren()->size(), 0);
}

TEST_F(ObjectBrowserActionsTest, TheBucketViewShowsTheDeclaredFieldsThenEveryBucket) {
    SmartObject<HashTable> table = makeObject<HashTable>();
    table->setTypes(4, 5);  // int keys, String values: buckets 1 and 2
    struct Entry {
        intptr_t key;
        String value;
    } entries_[] = {{1, String("one")}, {18, String("eighteen")}, {2, String("two")}};
    for (Entry& e : entries_) {
        // The inner table's put takes the addresses of key and value, unlike the put of HashTable
        // used above.
        void* key = reinterpret_cast<void*>(e.key);
        table->getImpl().put(&key, &e.value);
    }
    // The bucket numbers below depend on this size: 18 % 17 is 1, so key 18 shares bucket 1 with
    // key 1, and key 2 goes to bucket 2.
    ASSERT_EQ(table->getHashTableSize(), 17u);

    ObjectActionContext ctx(table.get(), m_actions.get());
    EXPECT_TRUE(m_actions->hasChildren(&ctx));
    std::vector<std::string> entries = texts(m_actions->getChildren(&ctx));
    SmartObject<VectorObject> names = DataObjectActions::getPropertyNames(&HashTable::s_class);
    // The list is the declared fields followed by 17 bucket entries, so bucket n is at
    // names->size() + n.
    ASSERT_EQ(entries.size(), static_cast<size_t>(names->size()) + 17);
    std::vector<std::string> fieldNames = texts(names);
    EXPECT_EQ(fieldNames[0], "m_pHashTable");
    EXPECT_EQ(entries[1], "m_nHashTableSize = 17");
    EXPECT_EQ(entries[2], "m_nCount = 3");
    int empty = 0;
    for (size_t i = names->size(); i < entries.size(); ++i) {
        std::string label = "[" + std::to_string(i - names->size()) + "]";
        EXPECT_EQ(entries[i].rfind(label, 0), 0u) << entries[i];
        // An empty bucket reads "[n] = 0".
        if (entries[i] == label + " = 0") ++empty;
    }
    // Three entries fill two buckets, since two of them collide, and 17 - 2 leaves 15.
    EXPECT_EQ(empty, 15);

    SmartObject<VectorObject> buckets = m_actions->getChildren(&ctx);
    Object* first = static_cast<Object*>(buckets->get(names->size() + 1));
    // The kind is checked before the cast below: a bucket in use is a collection node that can be
    // opened.
    ASSERT_TRUE(ObjectVector::s_class.isKindOf(first));
    // Key 18 was put in after key 1 but comes first, so a new entry goes to the front of its
    // bucket's chain.
    EXPECT_EQ(texts(static_cast<ObjectVector*>(first)->getChildren()), (std::vector<std::string>{"18 = eighteen", "1 = one"}));
    // The bucket's own label starts with the first entry of the chain, here key 18.
    EXPECT_EQ(text(first->toString()).rfind("[1] = 18", 0), 0u) << text(first->toString());
}

// --- Object pools --------------------------------------------------------------------------------

TEST_F(ObjectBrowserActionsTest, PoolCategoriesShowGroupsWithEntriesAndEveryCacheThatExists) {
    SmartObject<TokenDictionary> dictionary = createObjectAs<TokenDictionary>(String("TokenDictionaryCpp"));
    ASSERT_TRUE(dictionary);
    SmartObject<ObjectFileC> file = makeObject<ObjectFileC>();
    file->setDictionary(dictionary.get());
    ObjectPoolC* pool = file->getObjectPool();
    EXPECT_EQ(children(pool), std::vector<std::string>{}) << "a new pool has no categories";

    // Asking for an identifier the pool does not have yet creates it, so three words make
    // "Identifiers (3)".
    for (const char* word : {"count", "total", "index"}) pool->getIdentifier(dictionary->getToken(String(word)));
    // This cache exists but is empty. It is listed all the same, by its name without a count,
    // while an empty group is left out.
    pool->m_expressions = makeObject<HashTableString>().detach();
    pool->m_expressions->setType(0);
    std::vector<std::string> categories = children(pool);
    EXPECT_EQ(categories, (std::vector<std::string>{"Identifiers (3)", "Expressions"}));
    EXPECT_EQ(image(pool, 0), 0);
    EXPECT_EQ(image(pool, 1), 1);

    pool->getConstant(dictionary->getToken(String("0x10")));
    categories = children(pool);
    // Constants were made last but stand in the middle, so the order of the categories is fixed
    // and does not follow their creation.
    EXPECT_EQ(categories, (std::vector<std::string>{"Identifiers (3)", "Constants (1)", "Expressions"}));
    EXPECT_EQ(std::count(categories.begin(), categories.end(), "Methods"), 0);
}

// --- Data objects --------------------------------------------------------------------------------

TEST_F(ObjectBrowserActionsTest, DataObjectColumnsAreTheDeclaredFieldsMostDerivedFirst) {
    SmartObject<ObjectPropInt> prop = makeObject<ObjectPropInt>(String("width"), 1234);
    ObjectActionContext ctx(prop.get(), m_actions.get());
    SmartObject<VectorObject> columns = m_actions->getColumnNames(&ctx);
    SmartObject<Object> row = m_actions->getObjectProperty(&ctx);
    ASSERT_TRUE(columns);
    // getObjectProperty returns a plain Object, so its kind is checked before it is read as a list
    // of values.
    ASSERT_TRUE(row && VectorObject::s_class.isKindOf(row.get()));
    std::vector<std::string> names = texts(columns);
    std::vector<std::string> values = texts(static_cast<VectorObject*>(row.get()));
    // Names and values are parallel lists, matched by index.
    ASSERT_EQ(names.size(), values.size());
    ASSERT_GE(names.size(), 2u);
    // m_value is declared by the int property itself and m_name by a base class, so the derived
    // class comes first.
    EXPECT_EQ(names[0], "m_value");
    EXPECT_EQ(values[0], "1234");
    EXPECT_EQ(names[1], "m_name");
    EXPECT_EQ(values[1], "width");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Pointer"), 0) << "class pools keep no tracking records";

    ObjectActionContext tableOnly(nullptr, m_actions.get());
    SmartObject<VectorObject> none;
    // The handler is fetched by class, because this context has no object to find one by.
    m_actions->getHandler(&DataObject::s_class)->getColumnNames(none, &tableOnly);
    EXPECT_FALSE(none) << "without a row there is no class to name columns of";
}

// A table's columns are the fields whose values read as text: the v-table
// every object declares, a block's pointer to its bytes (declared an open
// array) and a weak link would show an address or the object's own bytes,
// and are no columns; the properties keep every field.
TEST_F(ObjectBrowserActionsTest, TableColumnsLeaveOutFieldsThatHoldAddresses) {
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SmartObject<ObjectBinaryVector> block = makeObject<ObjectBinaryVector>();
    // Offset 2 and size 4 select the bytes 3, 4, 5, 6. The two numbers are read back as cells at
    // the end.
    block->init(bytes, 2, 4);
    block->m_name = String("Data");
    fs::path folder = fs::path(MIROVEX_TEST_OUTPUT) / "object-browser";
    fs::create_directories(folder);
    String path((folder / "columns.src").string().c_str());
    SmartObject<ObjectFields> fields = makeObject<ObjectFields>();
    fields->m_name = String("Rec");
    ASSERT_TRUE(DataObject::saveObject(fields.get(), path));
    // The table goes through a file because the weak m_ns link under test is that of a loaded
    // object.
    SmartObject<Object> loaded = DataObject::loadObject(nullptr, path);
    ASSERT_TRUE(loaded);
    struct Case {
        Object* row;
        std::vector<std::string> shown;  // columns that must be there
        std::vector<std::string> left;   // declared, no column
    } cases[] = {
        {block.get(), {"m_offset", "m_size", "m_name", "m_dwRef"}, {"m_base", "v-table"}},
        {loaded.get(), {"m_name"}, {"m_ns", "v-table"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.row->toString()));
        ObjectActionContext ctx(c.row, m_actions.get());
        std::vector<std::string> columns = texts(m_actions->getColumnNames(&ctx));
        SmartObject<Object> row = m_actions->getObjectProperty(&ctx);
        ASSERT_TRUE(row && VectorObject::s_class.isKindOf(row.get()));
        auto* values = static_cast<VectorObject*>(row.get());
        // Columns and values are filtered by separate calls, and both must drop the same fields.
        // If one kept a field the other drops, each later cell would stand under the wrong
        // heading.
        ASSERT_EQ(static_cast<size_t>(values->size()), columns.size());
        std::vector<std::string> all = texts(DataObjectActions::getPropertyNames(c.row->getClass()));
        for (const std::string& name : c.shown) EXPECT_NE(std::find(columns.begin(), columns.end(), name), columns.end()) << name;
        for (const std::string& name : c.left) {
            EXPECT_EQ(std::find(columns.begin(), columns.end(), name), columns.end()) << name;
            // Tells a field that is held back as a column from one that was not declared at all.
            EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name << " stays a property";
        }
        for (int i = 0; i < values->size(); ++i) {
            Object* value = static_cast<Object*>(values->get(i));
            // References and binary blocks are the value kinds that would show an address or raw
            // bytes. A null value is allowed.
            EXPECT_FALSE(value && ObjectReference::s_class.isKindOf(value)) << columns[i];
            EXPECT_FALSE(value && ObjectBinary::s_class.isKindOf(value)) << columns[i];
        }
    }
    ObjectActionContext ctx(block.get(), m_actions.get());
    std::vector<std::string> columns = texts(m_actions->getColumnNames(&ctx));
    // The temporary row lives until the end of this statement, and texts has copied the strings by
    // then.
    std::vector<std::string> values = texts(static_cast<VectorObject*>(m_actions->getObjectProperty(&ctx).get()));
    // Looks a value up by its column's name. The name has to be among the columns, because the
    // position found is used as the index without a check.
    auto cell = [&](const std::string& name) { return values[std::find(columns.begin(), columns.end(), name) - columns.begin()]; };
    EXPECT_EQ(cell("m_offset"), "2");
    EXPECT_EQ(cell("m_size"), "4");
    EXPECT_EQ(cell("m_name"), "Data");
}

TEST_F(ObjectBrowserActionsTest, ObjectsOfATrackingPoolGetFileLineAndPointerColumns) {
    TrackedClass cls;
    cls.init(String("TrackedProp"), String("ObjectPropInt"), sizeof(Tracked), nullptr);
    // The slot size has to be that of Tracked, since the object is constructed right in the pool's
    // storage.
    FixedMemory pool("TrackedProp", sizeof(Tracked), 4, true, true);
    cls.pool = &pool;
    // Class record and pool are tied together before the first Tracked is made, so that getClass
    // and getAllocator have something to return.
    Tracked::cls = &cls;
    // The pool notes this path and line for the slot, and the columns below read them back.
    void* storage = pool.alloc("/work/src/viewers/Tracked.cpp", 42);
    // alloc gives raw storage, so the object is constructed in place. That is why the end of the
    // test calls the destructor itself before it frees the slot.
    Tracked* tracked = new (storage) Tracked(String("depth"), 9);
    // Same class, but on the stack, so the pool has no record of it.
    Tracked outside(String("static"), 3);

    std::vector<std::string> names = texts(DataObjectActions::getPropertyNames(&cls));
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), (std::vector<std::string>{"File Name", "Line", "Pointer"}));
    std::vector<std::string> values = texts(DataObjectActions::getFieldValues(tracked));
    ASSERT_EQ(values.size(), names.size());
    // The column shows the file name without its folders.
    EXPECT_EQ(values[values.size() - 3], "Tracked.cpp");
    EXPECT_EQ(values[values.size() - 2], "42");
    EXPECT_EQ(values.back(), text(ObjectReference::toString(tracked)));
    // The class still names the three tracking columns, but this object gives no values for them,
    // so its list is three shorter than the names.
    EXPECT_EQ(texts(DataObjectActions::getFieldValues(&outside)).size(), names.size() - 3)
        << "an object outside the pool has no tracking values";

    tracked->~Tracked();
    pool.free(storage);
    // The class record is about to go out of scope, and the static pointer must not outlive it.
    Tracked::cls = nullptr;
}

// A field table read back from an object file keeps a weak link to a
// namespace that only the archive held: the browser shows the address and
// never follows it.
TEST_F(ObjectBrowserActionsTest, WeakReferencesOfALoadedObjectAreShownNotFollowed) {
    fs::path folder = fs::path(MIROVEX_TEST_OUTPUT) / "object-browser";
    fs::create_directories(folder);
    String path((folder / "fields.src").string().c_str());
    SmartObject<ObjectFields> fields = makeObject<ObjectFields>();
    fields->m_name = String("Rec");
    fields->addDword(String("a"), 0);
    ASSERT_TRUE(DataObject::saveObject(fields.get(), path));
    SmartObject<Object> loaded = DataObject::loadObject(nullptr, path);
    ASSERT_TRUE(loaded);
    std::vector<std::string> names = texts(DataObjectActions::getPropertyNames(loaded->getClass()));
    std::vector<std::string> values = texts(DataObjectActions::getFieldValues(loaded.get()));
    ASSERT_EQ(names.size(), values.size());
    auto at = std::find(names.begin(), names.end(), "m_ns");
    ASSERT_NE(at, names.end());
    // The position of m_ns among the names picks its value from the parallel list.
    std::string shown = values[at - names.begin()];
    // The value is an address in hexadecimal, so it came from the pointer itself and not from the
    // namespace's text.
    EXPECT_EQ(shown.rfind("0x", 0), 0u) << shown;
    EXPECT_EQ(values[0], "Rec");
    // The loaded table's own fields are still listed, since they do not depend on the weak link.
    EXPECT_EQ(children(loaded.get()), (std::vector<std::string>{"dword a"}));
}

TEST_F(ObjectBrowserActionsTest, ThePopupHasCopyViewAsTextAndViewDetachedAllEnabled) {
    SmartObject<ObjectPropInt> prop = makeObject<ObjectPropInt>(String("width"), 1);
    ObjectActionContext ctx(prop.get(), m_actions.get());
    SmartObject<Menu> menu = m_actions->getPopupMenu(&ctx);
    ASSERT_TRUE(menu);
    // Building the menu marks the context as consumed.
    EXPECT_TRUE(ctx.isConsumed());
    std::vector<std::string> items;
    for (int i = 0; i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        // The mark for a disabled item goes into the text, so one comparison checks items, order
        // and state together.
        items.push_back(text(item->getText()) + (item->isEnabled() ? "" : " (disabled)"));
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Copy\t(Ctrl+C)", "View As Text", "View Detached"}));
}

TEST_F(ObjectBrowserActionsTest, CommandStatesFollowTheTable) {
    SmartObject<ObjectPropInt> prop = makeObject<ObjectPropInt>(String("width"), 1);
    // Expected states with neither a parent nor a property dialog: Delete and Copy Project need
    // the first and Properties the second, so all three answer 3. The last id, 4242, belongs to no
    // command and gives 0.
    struct Case {
        int command;
        int expected;
    } cases[] = {{kCommandViewAsText, 1}, {kCommandViewDetached, 1}, {kCommandSaveObject, 1}, {kCommandCopy, 1},
                 {kCommandDelete, 3},     {kCommandCopyProject, 3},  {kCommandConvertToTable, 0}, {4242, 0},
                 {kCommandProperties, 3}};
    // The registration hub installs the property dialog; without one the
    // command is disabled.
    EXPECT_EQ(state(prop.get(), nullptr, kCommandProperties), 1);
    // Must come before the loop, because the table expects Properties to be disabled.
    setDataObjectPropertiesDialog(nullptr);
    for (const Case& c : cases) EXPECT_EQ(state(prop.get(), nullptr, c.command), c.expected) << c.command;
    ObjectActionContext ctx(prop.get(), m_actions.get());
    // Commands arrive as text, so the handler also has to answer for text that is no number: it
    // gives 0, as for an unknown id.
    EXPECT_EQ(m_actions->getHandler(&DataObject::s_class)->getCommandState(String("junk"), &ctx), 0);

    // Static, so that the lambda below can count without capturing anything.
    static int s_shown;
    s_shown = 0;  // a repeated run starts the count again
    setDataObjectPropertiesDialog([](DataObject*, Component*) { ++s_shown; });
    EXPECT_EQ(state(prop.get(), nullptr, kCommandProperties), 1);
    m_actions->performCommand(&ctx, kCommandProperties);
    EXPECT_EQ(s_shown, 1);
    setDataObjectPropertiesDialog(nullptr);
}

TEST_F(ObjectBrowserActionsTest, DeleteIsCarriedOutByTheParentAndDisabledAtTopLevel) {
    // A shelf has no class record of its own: its handler is bound to ObjectVector.
    ShelfActions shelfActions;
    SmartObject<Shelf> shelf = makeObject<Shelf>();
    // From here on this dispatcher asks shelfActions about the shelf, which is how a command on
    // the book reaches it.
    m_actions->put(&ObjectVector::s_class, &shelfActions);
    SmartObject<ObjectPropInt> book = makeObject<ObjectPropInt>(String("book"), 1);
    shelf->addObject(book.get());

    // With no parent to hand the command to, Delete is shown but disabled.
    EXPECT_EQ(state(book.get(), nullptr, kCommandDelete), 3);
    ObjectActionContext top(book.get(), m_actions.get());
    // performCommand returns the context's flags. Without a parent kConsumed stays clear.
    EXPECT_EQ(m_actions->performCommand(&top, kCommandDelete) & ObjectActionContext::kConsumed, 0);
    EXPECT_EQ(shelf->size(), 1) << "nothing happens without a parent";

    // The book's handler passes the question to the shelf's, with the shelf as the object and the
    // book as m_pChild, and the answer 1 comes back unchanged.
    EXPECT_EQ(state(book.get(), shelf.get(), kCommandDelete), 1);
    EXPECT_EQ(state(book.get(), shelf.get(), kCommandCopyProject), 1);
    ObjectActionContext child(book.get(), m_actions.get());
    child.m_pParent = shelf.get();
    int flags = m_actions->performCommand(&child, kCommandDelete);
    // The mask picks out the two flags of interest, and both must be set.
    EXPECT_EQ(flags & (ObjectActionContext::kConsumed | ObjectActionContext::kRemoved),
              ObjectActionContext::kConsumed | ObjectActionContext::kRemoved);
    EXPECT_EQ(shelf->size(), 0);
    // The shelf's handler ran exactly once, and the earlier attempt without a parent did not reach
    // it.
    EXPECT_EQ(shelfActions.deletes, 1);

    // A parent that cannot delete leaves the command disabled.
    SmartObject<ObjectPropInt> loose = makeObject<ObjectPropInt>(String("loose"), 2);
    // The holder is a plain property whose handler deletes no children, so having a parent is not
    // enough to enable the command.
    SmartObject<ObjectPropInt> holder = makeObject<ObjectPropInt>(String("holder"), 3);
    EXPECT_EQ(state(loose.get(), holder.get(), kCommandDelete), 3);
}

TEST_F(ObjectBrowserActionsTest, TheDeleteKeyRunsDeleteAndOtherKeysPassThrough) {
    ShelfActions shelfActions;
    m_actions->put(&ObjectVector::s_class, &shelfActions);
    SmartObject<Shelf> shelf = makeObject<Shelf>();
    SmartObject<ObjectPropInt> book = makeObject<ObjectPropInt>(String("book"), 1);
    shelf->addObject(book.get());

    SmartObject<KeyEvent> enter = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, KeyEvent::VK_ENTER, KeyEvent::CHAR_UNDEFINED);
    ObjectActionContext ctx(book.get(), m_actions.get());
    ctx.m_pParent = shelf.get();
    // False tells the caller that the key was not used and may be handled elsewhere.
    EXPECT_FALSE(m_actions->keyPressed(&ctx, enter.get()));
    EXPECT_EQ(shelf->size(), 1);

    SmartObject<KeyEvent> del = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, KeyEvent::VK_DELETE, KeyEvent::CHAR_UNDEFINED);
    // A new context, so that nothing left over from the Enter key can affect the flags checked
    // below.
    ObjectActionContext again(book.get(), m_actions.get());
    again.m_pParent = shelf.get();
    EXPECT_TRUE(m_actions->keyPressed(&again, del.get()));
    EXPECT_EQ(shelf->size(), 0);
    // keyPressed returns just whether the key was used, so the removal is read from the context.
    EXPECT_TRUE(again.m_flags & ObjectActionContext::kRemoved);
}

TEST_F(ObjectBrowserActionsTest, TheDeleteKeyInATreeDeletesTheSelectedChildThroughItsParent) {
    ShelfActions shelfActions;
    m_actions->put(&ObjectVector::s_class, &shelfActions);
    SmartObject<Shelf> shelf = makeObject<Shelf>();
    shelf->addObject(makeObject<ObjectString>(String("first")).get());
    shelf->addObject(makeObject<ObjectString>(String("second")).get());
    SmartObject<ObjectTreeViewer> view = makeObject<ObjectTreeViewer>();
    view->setObjectActions(m_actions.get());
    view->setObject(shelf.get());
    showInFrame(view->getComponent(), 300, 200);
    ITreeControl* tree = view->getTreeControl();
    // The children are visible without a call to expandRow, so the viewer opens its root by
    // itself.
    ASSERT_EQ(rows(tree), (std::vector<std::string>{"shelf (2)", "  first", "  second"}));
    // Row 0 is the shelf and row 1 "first", so this selects "second".
    tree->selectRow(2);
    view->getComponent()->requestFocus();
    // The focus change is let through before the key is sent, since the key goes to the focused
    // component.
    drainEvents();
    ASSERT_TRUE(pressKey(view->getComponent(), KeyEvent::VK_DELETE, 0));
    drainEvents();
    EXPECT_EQ(shelfActions.deletes, 1);
    // Both the row and the count in the root's label have to follow the deletion.
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"shelf (1)", "  first"}));
}

TEST_F(ObjectBrowserActionsTest, ViewAsTextWritesOneLevelOnly) {
    SmartObject<ObjectString> leaf = makeObject<ObjectString>(String("lonely"));
    // The object's text, its line end and an empty line. A leaf has nothing after that.
    EXPECT_EQ(viewText(leaf.get()), "lonely\r\n\r\n");

    // A list that holds itself is written once, one level deep.
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(String("list"));
    list->addString(String("a"));
    // Puts the list inside itself, so a writer that went down into children would not come to an
    // end.
    list->addObject(list.get());
    std::string written = viewText(list.get());
    // The inner list appears as one tabbed line with its label; its own children are not written.
    EXPECT_EQ(written, "list (2)\r\n\r\n\ta\r\n\tlist (2)\r\n");
    // The list holds a reference to itself, and without this step its count would not reach zero
    // and it would not be freed.
    list->removeObject(list.get());

    ZipRecords::ensureRegistered();
    // Thirty bytes are the fixed part of a ZIP local header. The first four, read as a
    // little-endian dword, give 0x04034b50, which is printed without the leading zero.
    uint8_t zeros[30] = {0x50, 0x4b, 3, 4};
    SmartObject<ObjectProperties> header = makeObject<ObjectProperties>(ZipRecords::FileHeader.get(), zeros);
    // Tells the record where its bytes end; they are an array on the stack.
    header->setBounds(zeros, sizeof zeros);
    std::string fields = viewText(header.get());
    EXPECT_NE(fields.find("\tsignature = 0x4034b50\r\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("\r\n\t\r\n"), std::string::npos) << "the properties end with an empty line";

    ObjectActionContext ctx(leaf.get(), m_actions.get());
    // The same command once more, this time through the dispatcher; just its being consumed is
    // checked.
    EXPECT_TRUE(m_actions->performCommand(&ctx, kCommandViewAsText) & ObjectActionContext::kConsumed);
    drainEvents();
}

TEST_F(ObjectBrowserActionsTest, CopyPutsTheDisplayNameOnTheClipboard) {
    // Flag 0x20 adds PRIMARY to the display name, so the clipboard text shows that the whole label
    // is copied and not the field's bare name.
    SmartObject<ClassFieldInfo> f = field("int", "m_id", 0x20);
    ObjectActionContext ctx(f.get(), m_actions.get());
    EXPECT_TRUE(m_actions->performCommand(&ctx, kCommandCopy) & ObjectActionContext::kConsumed);
    drainEvents();
    EXPECT_EQ(text(getDefaultToolkit()->getClipboardText()), "int m_id PRIMARY");
}

TEST_F(ObjectBrowserActionsTest, SaveAsObjectFileProposesTheTextAndWritesTheArchive) {
    fs::path folder = fs::path(MIROVEX_TEST_OUTPUT) / "object-browser";
    fs::create_directories(folder);
    fs::path path = folder / "width.src";
    // Removes what an earlier run may have left, since the checks below rest on whether the file
    // exists.
    fs::remove(path);
    SmartObject<ObjectPropInt> prop = makeObject<ObjectPropInt>(String("width"), 1234);
    ObjectActionContext ctx(prop.get(), m_actions.get());

    // An empty answer stands for a cancelled dialog. The command still counts as consumed.
    Script::get().answerFileDialog(String(""));
    EXPECT_TRUE(m_actions->performCommand(&ctx, kCommandSaveObject) & ObjectActionContext::kConsumed);
    EXPECT_FALSE(fs::exists(path)) << "a cancelled prompt saves nothing";

    Script::get().answerFileDialog(String(path.string().c_str()));
    ObjectActionContext again(prop.get(), m_actions.get());
    m_actions->performCommand(&again, kCommandSaveObject);
    ASSERT_TRUE(fs::exists(path));
    // The log records what the dialog was given, here the object's text as the proposed name and
    // then the file filter.
    std::string log = Script::get().getLog();
    EXPECT_NE(log.find("width = 1234"), std::string::npos) << log;
    EXPECT_NE(log.find("Object File (*.src)|*.src|All Files (*.*)|*.*||"), std::string::npos) << log;
    // Loading the file again shows that it is a readable archive and not just that something was
    // written.
    SmartObject<Object> loaded = DataObject::loadObject(nullptr, String(path.string().c_str()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(text(loaded->toString()), "width = 1234");
}

// --- Property objects ----------------------------------------------------------------------------

TEST_F(ObjectBrowserActionsTest, PropertyNodesTakeTheirAnswersFromTheNodes) {
    SmartObject<ObjectString> leaf = makeObject<ObjectString>(String("leaf"));
    uint8_t bytes[4] = {1, 2, 3, 4};
    SmartObject<ObjectBinary> binary = makeObject<ObjectBinary>(bytes, 4);
    SmartObject<ObjectPropInt> prop = makeObject<ObjectPropInt>(String("n"), 1);
    EXPECT_EQ(image(leaf.get()), 49);
    EXPECT_EQ(image(binary.get()), 49);
    EXPECT_EQ(image(prop.get()), 20);

    SmartObject<VectorObject> vector = makeObject<VectorObject>();
    ObjectActionContext empty(vector.get(), m_actions.get());
    // Whether a plain vector can be opened depends on what it holds at the time of the question.
    EXPECT_FALSE(m_actions->hasChildren(&empty));
    vector->add(leaf.get());
    ObjectActionContext full(vector.get(), m_actions.get());
    EXPECT_TRUE(m_actions->hasChildren(&full));
    // The pointers are compared: the dispatcher returns the vector itself, not a copy.
    EXPECT_EQ(m_actions->getChildren(&full).get(), vector.get()) << "the vector is its own list of children";
    EXPECT_EQ(image(vector.get(), 1), 1);

    SmartObject<ObjectVector> list = makeObject<ObjectVector>(String("list"));
    list->addString(String("x"));
    EXPECT_EQ(children(list.get()), std::vector<std::string>{"x"});
    EXPECT_EQ(image(list.get(), 0), 0);

    // An ObjectWithUI is asked directly, so its name, its children and even its icon number come
    // back as the object gives them.
    SmartObject<SelfDescribed> self = makeObject<SelfDescribed>();
    EXPECT_EQ(name(self.get()), "described");
    EXPECT_EQ(children(self.get()), std::vector<std::string>{"inner"});
    EXPECT_EQ(image(self.get()), 77);
}

TEST_F(ObjectBrowserActionsTest, AnAggregateShowsItsOwnChildrenThenThoseOfWhatItStandsFor) {
    // The aggregate's handler is asked directly here, so the results are its own and not what the
    // dispatcher makes of them.
    ObjectActionHandler* handler = m_actions->getHandler(&ObjectAggregate::s_class);
    ASSERT_TRUE(handler);
    SmartObject<ObjectAggregateWeak> alone = makeObject<ObjectAggregateWeak>(nullptr);
    ObjectActionContext ctx(alone.get(), m_actions.get());
    // Starts at a value that is not expected, so -1 has to have been written by the handler.
    int index = 5;
    handler->getImageIndex(index, &ctx, 0);
    EXPECT_EQ(index, -1);
    SmartObject<Object> viewer;
    handler->getViewer(viewer, &ctx);
    EXPECT_FALSE(viewer);
    EXPECT_FALSE(handler->hasChildren(&ctx));

    SmartObject<ObjectVector> target = makeObject<ObjectVector>(String("target"));
    target->addString(String("one"));
    target->addString(String("two"));
    SmartObject<ObjectAggregateStrong> standing = makeObject<ObjectAggregateStrong>(target.get());
    // The aggregate has no children of its own, so the list is just the target's.
    EXPECT_EQ(children(standing.get()), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(image(standing.get(), 1), 1) << "the aggregate's icon";

    // Aggregates that stand for themselves or for each other end.
    SmartObject<ObjectAggregateWeak> self = makeObject<ObjectAggregateWeak>(nullptr);
    // Stands for itself. Following m_object without a stop would not end, and the answer must be
    // an empty list.
    self->m_object = self.get();
    EXPECT_EQ(children(self.get()), std::vector<std::string>{});
    SmartObject<ObjectAggregateWeak> a = makeObject<ObjectAggregateWeak>(nullptr);
    SmartObject<ObjectAggregateWeak> b = makeObject<ObjectAggregateWeak>(a.get());
    // Closes a ring of two: a stands for b, and b stands for a.
    a->m_object = b.get();
    ObjectActionContext loop(a.get(), m_actions.get());
    EXPECT_FALSE(m_actions->hasChildren(&loop));
    EXPECT_EQ(image(a.get()), 0) << "the walk ends, and the collection's icon answers";
}

TEST_F(ObjectBrowserActionsTest, ATokenizedFileOpensOntoItsDictionary) {
    SmartObject<TokenizeObject> tokens = makeObject<TokenizeObject>();
    ObjectActionContext ctx(tokens.get(), m_actions.get());
    // Even a tokenized object with no text can be opened, because its dictionary is one of its
    // nodes.
    EXPECT_TRUE(m_actions->hasChildren(&ctx));
    SmartObject<VectorObject> nodes = m_actions->getChildren(&ctx);
    ASSERT_TRUE(nodes);
    EXPECT_GE(nodes->size(), 1);
    EXPECT_EQ(image(tokens.get(), 1), 1);
    EXPECT_EQ(image(tokens.get(), 0), 0);
    SmartObject<ObjectComment> comment = makeObject<ObjectComment>();
    EXPECT_EQ(image(comment.get()), 49);
}

// --- A real record in the tree viewer ------------------------------------------------------------

TEST_F(ObjectBrowserActionsTest, TheLocalHeaderOfAZipFromPythonShowsInTheTreeViewer) {
    std::vector<uint8_t> zip = zipMadeBySystemTools();
    // Thirty bytes is the fixed length of a local header, so anything longer has room for the file
    // name after it.
    ASSERT_GT(zip.size(), 30u) << "python3 made no archive";
    ZipRecords::ensureRegistered();
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    bytes->write(zip.data(), 0, static_cast<int>(zip.size()));
    // Lays the header's field table over the archive's bytes, so the rows below are read from the
    // real file.
    SmartObject<ObjectBinaryFile> header =
        makeObject<ObjectBinaryFile>(String("hello.zip"), ZipRecords::FileHeader.get(), static_cast<IByteArray*>(bytes.get()));
    SmartObject<VectorObject> shown = makeObject<VectorObject>();
    shown->add(header.get());
    shown->add(ZipRecords::FileHeader.get());
    // The node keeps a temporary, empty table, which gives a last row that cannot be opened.
    shown->add(makeObject<ObjectHashTable>(String("Identifiers"), makeObject<HashTableString>().get()).get());

    // The module has to be initialised before the icon strip is loaded from it.
    globalCodeModule().init(nullptr);  // the program's icons, for the picture
    m_actions->initMenusAndImages(-1, kImageStripId);
    SmartObject<ObjectTreeViewer> view = makeObject<ObjectTreeViewer>();
    view->setObjectActions(m_actions.get());
    view->setObject(shown.get());
    showInFrame(view->getComponent(), 420, 560);
    ITreeControl* tree = view->getTreeControl();
    tree->expandRow(0);
    drainEvents();
    std::vector<std::string> lines = rows(tree);
    // The record's own row and its 12 fields.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "hello.zip");
    EXPECT_EQ(lines[1], "  signature = 0x4034b50");
    // Row 0 is the record, so row n is its n-th field; the fourth is the compression method, and 8
    // is deflate.
    EXPECT_EQ(lines[4], "  compression_method = 0x8") << "deflated";
    EXPECT_EQ(lines[9], "  uncompressed_size = 0x11");
    EXPECT_EQ(lines[10], "  file_name_length = 0x9");
    // The name has nine characters, which agrees with file_name_length = 0x9 two rows above.
    EXPECT_EQ(lines[12], "  file_name = hello.txt");
    // Counted from the end, so the place of the last two nodes does not depend on how many rows
    // the record opened into.
    int fieldsRow = static_cast<int>(lines.size()) - 2;
    EXPECT_EQ(lines[fieldsRow], "FileHeader");
    EXPECT_EQ(lines.back(), "Identifiers") << "an empty table shows its name alone";
    EXPECT_FALSE(tree->isRowExpandable(static_cast<int>(lines.size()) - 1));
    tree->expandRow(fieldsRow);
    drainEvents();
    lines = rows(tree);
    // The field table lists declared types and names in the same order in which the record above
    // lists its values.
    EXPECT_EQ(lines[fieldsRow + 1], "  dword signature");
    EXPECT_EQ(lines[fieldsRow + 4], "  word compression_method");
    std::string picture = grab(view->getComponent(), "object-browser-zip-header");
    EXPECT_FALSE(picture.empty());

    // Its menu is the data-object menu: the record is a data object.
    tree->selectRow(1);
    ObjectActionContext ctx(tree->getRowObject(1), m_actions.get());
    // The selected row is a field value inside the record, so the record is its parent.
    ctx.m_pParent = header.get();
    SmartObject<Menu> menu = m_actions->getPopupMenu(&ctx);
    ASSERT_TRUE(menu);
    // The same number of items as the popup of a plain data object has in the test above.
    EXPECT_EQ(menu->getItemCount(), 3);
}

TEST_F(ObjectBrowserActionsTest, ATableOfDataObjectsShowsTheirFieldsAsColumns) {
    SmartObject<VectorObject> rowsOf = makeObject<VectorObject>();
    rowsOf->add(makeObject<ObjectPropInt>(String("width"), 1234).get());
    rowsOf->add(makeObject<ObjectPropInt>(String("height"), 5).get());
    SmartObject<ObjectTableViewer> table = makeObject<ObjectTableViewer>();
    table->setObjectActions(m_actions.get());
    SmartObject<VectorObject> names = DataObjectActions::getPropertyNames(&ObjectPropInt::s_class);
    SmartObject<VectorString> columns = makeObject<VectorString>();
    // The property names come as objects, while the viewer takes its columns as strings, so they
    // are converted one by one.
    for (int i = 0; i < names->size(); ++i) columns->add(static_cast<Object*>(names->get(i))->toString());
    table->setColumnNames(columns.get());
    table->setObject(rowsOf.get());
    VectorObjectTable* model = table->getTable();
    ASSERT_TRUE(model);
    IBrowseRecord* record = model->getRow(0);
    ASSERT_TRUE(record);
    // Column 1 is the first declared field, m_value. A table cell groups the digits, so 1234 reads
    // "1,234" here but "1234" in the property list.
    EXPECT_EQ(text(record->getText(1)), "1,234");
    EXPECT_EQ(text(record->getText(2)), "width");
    // The headings use the same numbering as the cells.
    EXPECT_EQ(text(model->getText(1)), "m_value");
}

}  // namespace ObjectBrowserActionsTestLocal
