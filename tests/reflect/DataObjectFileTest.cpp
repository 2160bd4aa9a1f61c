// Saving and loading data objects: the archived form follows the field
// tables, graphs come back with their sharing, and failures keep the
// previous file.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>

#include "DataObjectSupport.h"
#include "MessageCapture.h"
#include "TempDir.h"
#include "archive/Archive.h"
#include "io/FileSystem.h"
#include "reflect/Namespace.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"

namespace DataObjectFileTestLocal {

namespace {

template <class T>
SmartObject<T> make() {
    return makeObject<T>();
}

String str(const std::string& s) { return String(s.c_str()); }

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (dir)
        if (struct dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        } else {
            break;
        }
    if (dir) ::closedir(dir);
    return names;
}

// An archive written by hand into a file, for byte comparisons.
template <class Body>
std::string handWritten(const TempDir& dir, Body body) {
    std::string path = dir / "by-hand";
    {
        OutputStreamPtr out = globalFileSystem()->openOutputStream(str(path), 3);
        Archive ar(out.get(), str(path), 0);
        body(ar);
    }
    return TempDir::read(path);
}

class DataObjectFileTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestDataObjects(); }

    TempDir m_dir;
    MessageCapture m_messages;
};

TEST_F(DataObjectFileTest, EveryFieldKindSurvivesARoundTrip) {
    SmartObject<AllKinds> source = make<AllKinds>();
    source->fill();
    std::string path = m_dir / "all.kinds";
    ASSERT_TRUE(DataObject::saveObject(source, str(path)));

    SmartObject<Object> object = DataObject::loadObject(&AllKinds::s_class, str(path));
    ASSERT_TRUE(object);
    ASSERT_EQ(object->getClass(), &AllKinds::s_class);
    AllKinds* loaded = static_cast<AllKinds*>(object.get());
    EXPECT_STREQ(loaded->m_strName.c_str(), "widget");
    EXPECT_EQ(loaded->m_nSize, 12);
    EXPECT_EQ(loaded->m_nCache, 0);  // transient
    EXPECT_EQ(loaded->m_byte, 200);
    EXPECT_EQ(loaded->m_tiny, -100);
    EXPECT_EQ(loaded->m_ascii, 'A');
    EXPECT_EQ(loaded->m_word, 0xBEEF);
    EXPECT_EQ(loaded->m_short, -12345);
    EXPECT_EQ(loaded->m_char, u'\u00e9');
    EXPECT_EQ(loaded->m_dword, 0xDEADBEEFu);
    EXPECT_EQ(loaded->m_int, -2000000000);
    EXPECT_EQ(loaded->m_long, -9000000000000LL);
    EXPECT_EQ(loaded->m_float, 1.5f);
    EXPECT_EQ(loaded->m_double, -2.25e300);
    EXPECT_TRUE(loaded->m_bool);
    ASSERT_TRUE(loaded->m_pDate);
    EXPECT_EQ(loaded->m_pDate->getTimeT(), 1105785000);
    EXPECT_STREQ(loaded->m_str.c_str(), "text with\nlines");
    EXPECT_STREQ(loaded->m_fixed.c_str(), "ABCDEFGH");
    EXPECT_STREQ(loaded->m_decimal.c_str(), "1234.50");
    EXPECT_STREQ(loaded->m_numeric.c_str(), "42");
    EXPECT_EQ(loaded->m_time->getTimeT(), 3600);
    EXPECT_EQ(loaded->m_stamp->getTimeT(), -3600);
    EXPECT_EQ(loaded->m_pMethods, nullptr);  // an interface: not archived
    EXPECT_EQ(loaded->m_raw[0], 0);          // no method set: not archived
    EXPECT_EQ(loaded->m_nUnsaved, -7);       // the constructor's value

    // The graph keeps its sharing: one inner widget, reached four ways.
    ASSERT_TRUE(loaded->m_pObject);
    EXPECT_EQ(loaded->m_pObject->getClass(), &Widget::s_class);
    EXPECT_STREQ(static_cast<Widget*>(loaded->m_pObject)->m_strName.c_str(), "inner");
    EXPECT_EQ(loaded->m_pWeak, loaded->m_pObject);
    ASSERT_EQ(loaded->m_pVector->size(), 2);
    EXPECT_EQ(static_cast<Widget*>(loaded->m_pVector->get(0))->m_nSize, 3);
    EXPECT_EQ(loaded->m_pVector->get(1), loaded->m_pObject);
    EXPECT_EQ(loaded->m_pList->getFirst(), loaded->m_pObject);
    EXPECT_EQ(static_cast<ObjectRefCount*>(loaded->m_pObject)->getRefCount(), 3);
    EXPECT_EQ(loaded->getRefCount(), 1);

    // Equal but for the field the archive leaves out and the collections,
    // which compare by identity.
    loaded->m_nUnsaved = source->m_nUnsaved;
    EXPECT_FALSE(loaded->equals(source));
    source->copy(loaded);
    EXPECT_TRUE(loaded->equals(source));
    EXPECT_TRUE(m_messages.shown().empty());
}

// The object's class record, then its own fields, then its base's.
TEST_F(DataObjectFileTest, FieldsGoOutMostDerivedClassFirst) {
    SmartObject<Keyed> keyed = make<Keyed>();
    keyed->m_nId = 300;
    keyed->m_nOther = -2;
    keyed->m_strName = String("key");
    keyed->m_nSize = 7;
    keyed->m_nCache = 55;
    std::string path = m_dir / "keyed";
    ASSERT_TRUE(DataObject::saveObject(keyed, str(path)));
    std::string expected = handWritten(m_dir, [](Archive& ar) {
        ar.writeClass(&Keyed::s_class);
        ar.writeInt(300);
        ar.writeInt(-2);
        ar.writeString(String("key"));
        ar.writeInt(7);
    });
    EXPECT_EQ(TempDir::read(path), expected);

    SmartObject<Scratch> scratch = make<Scratch>();
    scratch->m_nValue = 9;
    ASSERT_TRUE(DataObject::saveObject(scratch, str(path)));
    EXPECT_EQ(TempDir::read(path), handWritten(m_dir, [](Archive& ar) { ar.writeClass(&Scratch::s_class); }));
    SmartObject<Object> back = DataObject::loadObject(&Scratch::s_class, str(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<Scratch*>(back.get())->m_nValue, 0);
}

TEST_F(DataObjectFileTest, DatesKeepWholeSecondsOfTheThirtyTwoBitRange) {
    std::string path = m_dir / "date";
    Date precise(static_cast<int64_t>(1500));
    ASSERT_TRUE(DataObject::saveObject(&precise, str(path)));
    std::string expected = handWritten(m_dir, [](Archive& ar) {
        ar.writeClass(&Date::s_class);
        ar.writeDword(1);
    });
    EXPECT_EQ(TempDir::read(path), expected);
    SmartObject<Object> back = DataObject::loadObject(&Date::s_class, str(path));
    EXPECT_EQ(static_cast<Date*>(back.get())->getTime(), 1000);

    Date early(static_cast<int64_t>(-2000000000) * 1000);  // 1906
    ASSERT_TRUE(DataObject::saveObject(&early, str(path)));
    EXPECT_TRUE(static_cast<Date*>(DataObject::loadObject(nullptr, str(path)).get())->equals(&early));

    Date ancient(static_cast<int64_t>(-3000000000LL) * 1000);  // 1874: outside 32-bit seconds
    ASSERT_TRUE(DataObject::saveObject(&ancient, str(path)));
    EXPECT_FALSE(static_cast<Date*>(DataObject::loadObject(nullptr, str(path)).get())->equals(&ancient));
}

TEST_F(DataObjectFileTest, SpansAndCalendarsHaveArchiveForms) {
    std::string path = m_dir / "forms";
    Calendar calendar(2005, 1, 15, 10, 30, 0, 0);
    std::string bytes = handWritten(m_dir, [&](Archive& ar) {
        ar << TimeSpan(-2) << calendar;
        ar << calendar;
    });
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
    TempDir::write(path, bytes);
    InputStreamPtr in = globalFileSystem()->openInputStream(str(path));
    Archive ar(in.get(), str(path), 1);
    TimeSpan span;
    Calendar first, second;
    ar >> span >> first >> second;
    EXPECT_EQ(span.GetTotalSeconds(), -2);
    ASSERT_TRUE(first.getDate());
    EXPECT_EQ(first.getDate()->getTime(), 1105785000000LL);
    EXPECT_EQ(first.getDate().get(), second.getDate().get());
}

TEST_F(DataObjectFileTest, FailuresShowAMessageAndGiveNothing) {
    SmartObject<Widget> widget = make<Widget>();
    EXPECT_FALSE(DataObject::saveObject(widget, str(m_dir / "no/such/folder/file")));
    EXPECT_FALSE(DataObject::loadObject(nullptr, str(m_dir / "missing")));

    std::string path = m_dir / "widget";
    ASSERT_TRUE(DataObject::saveObject(widget, str(path)));
    EXPECT_FALSE(DataObject::loadObject(&Keyed::s_class, str(path)));  // another class
    std::string bytes = TempDir::read(path);
    TempDir::write(path, bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(DataObject::loadObject(&Widget::s_class, str(path)));  // cut short
    // Each names the file and the cause.
    const std::vector<std::string>& shown = m_messages.shown();
    ASSERT_EQ(shown.size(), 4u);
    std::string unsaved = m_dir / "no/such/folder/file";
    EXPECT_EQ(shown[0].rfind("Cannot save " + unsaved + ": File contains an invalid path", 0), 0u) << shown[0];
    EXPECT_EQ(shown[1].rfind("Cannot load " + (m_dir / "missing") + ": File not found", 0), 0u) << shown[1];
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(shown[i].rfind("Cannot load " + path + ": ", 0), 0u) << shown[i];
        EXPECT_GT(shown[i].size(), ("Cannot load " + path + ": ").size()) << shown[i];
    }
    EXPECT_EQ(filesIn(m_dir.path()), (std::set<std::string>{"widget"}));
}

// A field table read back holds field descriptors only: a damaged file that
// puts something else among the fields is refused, so no reader of the
// table meets a stranger where a field belongs.
TEST_F(DataObjectFileTest, AFieldTableWithAStrangerAmongItsFieldsIsRefused) {
    SmartObject<ObjectFields> table = makeObject<ObjectFields>();
    table->m_name = String("Pair");
    table->addInteger(String("first"), 0);
    table->m_fields.add(makeObject<ObjectFields>().get());
    std::string path = m_dir / "stranger";
    ASSERT_TRUE(DataObject::saveObject(table, str(path)));
    EXPECT_FALSE(DataObject::loadObject(&ObjectFields::s_class, str(path)));
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.shown()[0].rfind("Cannot load " + path + ": ", 0), 0u) << m_messages.shown()[0];
}

// The library's own tables archive by their field tables too: a field keeps
// its name, type and flags but not its offset; an enum its name and values.
TEST_F(DataObjectFileTest, FieldTablesAndEnumsRoundTrip) {
    SmartObject<Namespace> ns = makeObject<Namespace>();
    ns->m_name = String("Saved");
    SmartObject<Enum> colours = makeObject<Enum>();
    colours->m_name = String("Colours");
    colours->addValue(String("red"), 1);
    colours->addValue(String("blue"), 4);
    SmartObject<ObjectFields> table = makeObject<ObjectFields>();
    table->m_name = String("Pixel");
    table->m_ns = ns;
    table->m_size = 12;
    table->addByte(String("colour"), 0);
    table->setEnum(String(), colours);
    table->addString(String("label"), 8, 4);
    table->setTransient(String());
    table->addArray(String("data"), String("word"), 3, 12);
    table->addPrimaryKey(String("colour"));
    table->packFields(4);

    std::string path = m_dir / "table";
    ASSERT_TRUE(DataObject::saveObject(table, str(path)));
    SmartObject<Object> object = DataObject::loadObject(&ObjectFields::s_class, str(path));
    ASSERT_TRUE(object);
    ObjectFields* loaded = static_cast<ObjectFields*>(object.get());
    EXPECT_STREQ(loaded->m_name.c_str(), "Pixel");
    EXPECT_EQ(loaded->m_packing, 4);
    EXPECT_EQ(loaded->m_flags, ObjectFields::kPrimaryKey);
    EXPECT_EQ(loaded->m_size, 0);  // transient
    ASSERT_EQ(loaded->getFieldCount(), 3);
    EXPECT_STREQ(loaded->getField(0)->toString().c_str(), "byte colour");
    EXPECT_EQ(loaded->getField(0)->m_flags, 0xA8u);
    EXPECT_EQ(loaded->getField(1)->m_flags, 0x84u);
    EXPECT_EQ(loaded->getFieldOffset(2), 0);  // offsets are not archived
    EXPECT_STREQ(loaded->getField(2)->toString().c_str(), "word[3] data");
    EXPECT_EQ(static_cast<TypeString*>(loaded->getFieldType(1))->m_length, 8);
    // The namespace was written, but its field is weak: only what else
    // holds it keeps it once the archive is gone.
    EXPECT_TRUE(loaded->m_ns);
    Enum* e = loaded->getEnum(String("colour"));
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->m_name.c_str(), "Colours");
    EXPECT_STREQ(e->getFlags(5).c_str(), colours->getFlags(5).c_str());
    EXPECT_EQ(e->getValue(String("blue")), 4);
    EXPECT_TRUE(e->equals(colours));
}

// A file whose field names something other than a type as its type is
// refused: every reader of the field takes its type for a type.
TEST_F(DataObjectFileTest, AFieldWhoseTypeIsNoTypeIsRefused) {
    SmartObject<ObjectFields> table = makeObject<ObjectFields>();
    table->addByte(String("colour"), 0);
    ClassFieldInfo* field = table->getField(0);
    SmartObject<ClassFieldInfo> stray = makeObject<ClassFieldInfo>();
    TypeBase* saved = field->m_type;
    field->m_type = reinterpret_cast<TypeBase*>(stray.get());
    std::string path = m_dir / "stray";
    bool written = DataObject::saveObject(table, str(path));
    field->m_type = saved;
    ASSERT_TRUE(written);

    EXPECT_FALSE(DataObject::loadObject(&ObjectFields::s_class, str(path)));
}

// Types built over others are refused when a file names something else in
// their place: a pointer's base type, a flags type's own type or bit field.
TEST_F(DataObjectFileTest, TypesOverSomethingElseAreRefused) {
    SmartObject<ObjectFields> stray = makeObject<ObjectFields>();
    SmartObject<TypePointer> pointer = makeObject<TypePointer>();
    pointer->setBaseType(TypeBase::getBasicType(String("int")).get());
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String("byte"));
    flags->addBitfield(String("low"), 4);
    struct Case {
        const char* what;
        Object* holder;
        Object** slot;
    } cases[] = {
        {"pointer", pointer, reinterpret_cast<Object**>(&pointer->m_baseType)},
        {"flags type", flags, reinterpret_cast<Object**>(&flags->m_flagsType)},
        {"bit fields", flags, reinterpret_cast<Object**>(&flags->m_flagsFields)},
    };
    for (const Case& c : cases) {
        // Each is sound as saved and read back.
        std::string path = m_dir / c.what;
        ASSERT_TRUE(DataObject::saveObject(c.holder, str(path)));
        EXPECT_TRUE(DataObject::loadObject(nullptr, str(path))) << c.what;
        Object* saved = *c.slot;
        *c.slot = stray.get();
        bool written = DataObject::saveObject(c.holder, str(path));
        *c.slot = saved;
        ASSERT_TRUE(written);
        int tables = ObjectFields::s_class.getObjectCount();
        EXPECT_FALSE(DataObject::loadObject(nullptr, str(path))) << c.what;
        EXPECT_EQ(ObjectFields::s_class.getObjectCount(), tables) << c.what;
    }
}

// A type whose base loops back to itself is refused, and nothing of the
// loop stays behind.
TEST_F(DataObjectFileTest, TypesOverThemselvesAreRefused) {
    SmartObject<TypePointer> pointer = makeObject<TypePointer>();
    SmartObject<TypeArray> array = makeObject<TypeArray>();
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String("word"));
    struct Case {
        const char* what;
        Object* holder;
        TypeBase** slot;
        TypeBase* loop;
    } cases[] = {
        {"pointer over itself", pointer, &pointer->m_baseType, pointer},
        {"array over a pointer over it", array, &array->m_baseType, pointer},
        {"flags over itself", flags, &flags->m_flagsType, flags},
    };
    for (const Case& c : cases) {
        // The array's loop goes through the pointer.
        TypeBase* pointerBase = pointer->m_baseType;
        if (c.holder == array.get()) pointer->m_baseType = array;
        TypeBase* saved = *c.slot;
        *c.slot = c.loop;
        std::string path = m_dir / c.what;
        bool written = DataObject::saveObject(c.holder, str(path));
        *c.slot = saved;
        pointer->m_baseType = pointerBase;
        ASSERT_TRUE(written) << c.what;
        int pointers = TypePointer::s_class.getObjectCount(), arrays = TypeArray::s_class.getObjectCount();
        int flagTypes = TypeFlags::s_class.getObjectCount();
        EXPECT_FALSE(DataObject::loadObject(nullptr, str(path))) << c.what;
        EXPECT_EQ(TypePointer::s_class.getObjectCount(), pointers) << c.what;
        EXPECT_EQ(TypeArray::s_class.getObjectCount(), arrays) << c.what;
        EXPECT_EQ(TypeFlags::s_class.getObjectCount(), flagTypes) << c.what;
    }
}

// A save that fails half-way leaves the file of the previous save, and no
// partial file beside it.
TEST_F(DataObjectFileTest, InterruptedSaveKeepsThePreviousFile) {
    std::string path = m_dir / "state";
    SmartObject<Widget> good = make<Widget>();
    good->m_strName = String("good");
    ASSERT_TRUE(DataObject::saveObject(good, str(path)));
    std::string before = TempDir::read(path);

    SmartObject<Exploding> bad = make<Exploding>();
    bad->m_strName = String("half written");
    EXPECT_FALSE(DataObject::saveObject(bad, str(path)));
    EXPECT_EQ(m_messages.shown(), std::vector<std::string>{"Cannot save " + path + ": disk gone"});
    EXPECT_EQ(TempDir::read(path), before);
    EXPECT_EQ(filesIn(m_dir.path()), (std::set<std::string>{"state"}));
    SmartObject<Object> loaded = DataObject::loadObject(&Widget::s_class, str(path));
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(static_cast<Widget*>(loaded.get())->m_strName.c_str(), "good");
}

// Replacing keeps the file's permissions and writes through a link to the
// file it leads to.
TEST_F(DataObjectFileTest, ReplacingKeepsModeAndLinks) {
    std::string real = m_dir / "real";
    std::string link = m_dir / "link";
    SmartObject<Widget> widget = make<Widget>();
    ASSERT_TRUE(DataObject::saveObject(widget, str(real)));
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    widget->m_nSize = 77;
    ASSERT_TRUE(DataObject::saveObject(widget, str(link)));
    struct stat info;
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    SmartObject<Object> loaded = DataObject::loadObject(&Widget::s_class, str(real));
    EXPECT_EQ(static_cast<Widget*>(loaded.get())->m_nSize, 77);
}

}  // namespace

}  // namespace DataObjectFileTestLocal
