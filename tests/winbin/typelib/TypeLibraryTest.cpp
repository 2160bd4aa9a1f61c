// The loader over damaged libraries: the sample compiled by widl with one
// structure bent at a time. Every bent reference must end in a refusal, a
// cut-off or an unresolved type, never in a loop or a read past the end.
#include <gtest/gtest.h>

#include <cstring>

#include "TlbTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/VariableC.h"
#include "winbin/typelib/ParserTlb.h"
#include "winbin/typelib/TlbModelBuilder.h"
#include "winbin/typelib/TypeLibrary.h"

namespace TypeLibraryTestLocal {

using codemodel::asKind;

namespace {

// The sample's bytes with the places of its tables.
class SampleBytes {
public:
    explicit SampleBytes(const std::string& bytes) : m_bytes(bytes) {}

    uint32_t dword(size_t at) const {
        uint32_t v = 0;
        std::memcpy(&v, m_bytes.data() + at, 4);
        return v;
    }
    void setDword(size_t at, uint32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
    uint32_t count() const { return dword(0x20); }
    size_t directory() const { return 0x54 + ((dword(0x14) & 0x100) ? 4 : 0) + 4 * count(); }
    uint32_t segment(int i) const { return dword(directory() + 16 * i); }
    uint32_t segmentLength(int i) const { return dword(directory() + 16 * i + 4); }
    size_t typeInfo(int i) const { return segment(0) + 0x64 * i; }
    // The first entry of the type-description table with that VARTYPE.
    size_t typeDescOf(uint16_t vt) const {
        for (uint32_t at = 0; at + 8 <= segmentLength(9); at += 8)
            if ((dword(segment(9) + at) & 0xFFFF) == vt) return at;
        return SIZE_MAX;
    }

    std::string m_bytes;
};

class TypeLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerTlbTestClasses();
        s_libraries = new CompiledLibraries();
        std::string path = s_libraries->compileData("sample.idl");
        s_sample = new std::string(path.empty() ? std::string() : TempDir::read(path));
    }
    static void TearDownTestSuite() {
        delete s_sample;
        delete s_libraries;
    }
    void SetUp() override { ASSERT_FALSE(s_sample->empty()); }

    std::string write(const SampleBytes& bytes) {
        std::string path = m_dir / ("bent" + std::to_string(m_count++) + ".tlb");
        TempDir::write(path, bytes.m_bytes);
        return path;
    }

    SmartObject<ObjectFileC> model(const std::string& path) {
        m_builder = TlbModelBuilder(String(path.c_str()));
        return m_builder.build();
    }

    // The type index of the sample's types, as the IDL orders them.
    enum { colour, point, handle, shape, events, coclass };

    static CompiledLibraries* s_libraries;
    static std::string* s_sample;
    TempDir m_dir;
    int m_count = 0;
    TlbModelBuilder m_builder;
};

CompiledLibraries* TypeLibraryTest::s_libraries = nullptr;
std::string* TypeLibraryTest::s_sample = nullptr;

}  // namespace

// Counts and table places beyond the file are refused or read as empty.
TEST_F(TypeLibraryTest, CountsAndOffsetsAreBoundedByTheFile) {
    struct Case {
        const char* what;
        void (*bend)(SampleBytes&);
        bool loads;
    } cases[] = {
        {"type count", [](SampleBytes& b) { b.setDword(0x20, 0x7FFFFFFF); }, false},
        {"type segment", [](SampleBytes& b) { b.setDword(b.directory() + 4, 0x10); }, false},
        {"name segment", [](SampleBytes& b) { b.setDword(b.directory() + 16 * 7, 0xFFFFFF00); }, true},
        {"member block", [](SampleBytes& b) { b.setDword(b.typeInfo(shape) + 4, 0x7FFFFFF0); }, true},
        {"member count", [](SampleBytes& b) { b.setDword(b.typeInfo(shape) + 0x18, 0xFFFFFFFF); }, true},
        {"reference table", [](SampleBytes& b) { b.setDword(b.typeInfo(coclass) + 0x54, 0x7FFFFFF0); }, true},
        {"guid", [](SampleBytes& b) { b.setDword(b.typeInfo(shape) + 0x2C, 0x7FFFFFF0); }, true},
    };
    for (const Case& c : cases) {
        SampleBytes bytes(*s_sample);
        c.bend(bytes);
        std::shared_ptr<TypeLibrary> library;
        HRESULT hr = TypeLibrary::loadBytes(reinterpret_cast<const uint8_t*>(bytes.m_bytes.data()), bytes.m_bytes.size(),
                                            &library);
        EXPECT_EQ(hr >= 0, c.loads) << c.what;
        SmartObject<ObjectVector> top = SmartObject<ObjectVector>(
            static_cast<ObjectVector*>(TlbParseAction::parseFile(String(write(bytes).c_str())).get()));
        ASSERT_TRUE(top) << c.what;
        EXPECT_EQ(top->size() > 1, c.loads) << c.what;
    }
}

// Every prefix of the file loads or is refused, and what loads answers
// every call.
TEST_F(TypeLibraryTest, CutFilesStayInsideTheirBytes) {
    for (size_t length = 0; length < s_sample->size(); length += 61) {
        std::shared_ptr<TypeLibrary> library;
        if (TypeLibrary::loadBytes(reinterpret_cast<const uint8_t*>(s_sample->data()), length, &library) < 0) continue;
        for (int i = 0; i < library->getTypeInfoCount(); ++i) {
            TypeInformation* info = nullptr;
            ASSERT_GE(library->getTypeInfo(i, &info), 0);
            const TlbTypeAttr* attr = nullptr;
            info->getTypeAttr(&attr);
            std::vector<String> names;
            for (int f = 0; f < attr->cFuncs; ++f) {
                const TlbFuncDesc* desc = nullptr;
                if (info->getFuncDesc(f, &desc) >= 0) info->getNames(desc->memid, &names, 40);
            }
        }
    }
}

// A type description pointing at itself ends at the nesting limit.
TEST_F(TypeLibraryTest, SelfPointingTypeDescriptionEnds) {
    SampleBytes bytes(*s_sample);
    size_t pointer = bytes.typeDescOf(26);
    ASSERT_NE(pointer, SIZE_MAX);
    bytes.setDword(bytes.segment(9) + pointer + 4, static_cast<uint32_t>(pointer));
    SmartObject<ObjectFileC> file = model(write(bytes));
    ASSERT_TRUE(file);
    EXPECT_EQ(text(file->getName()), "SampleLib");
}

// An alias of itself, and an interface deriving from itself: the alias
// becomes "Unresolved", the interface is built once and names itself as
// base, and the record tree shows the self-reference without expanding it.
TEST_F(TypeLibraryTest, SelfReferencesAreBuiltOnce) {
    SampleBytes bytes(*s_sample);
    size_t user = bytes.typeDescOf(29);
    ASSERT_NE(user, SIZE_MAX);
    bytes.setDword(bytes.segment(9) + user + 4, 0x64 * handle);
    bytes.setDword(bytes.typeInfo(handle) + 0x54, static_cast<uint32_t>(user));
    bytes.setDword(bytes.typeInfo(shape) + 0x54, 0x64 * shape);
    std::string path = write(bytes);

    SmartObject<ObjectFileC> file = model(path);
    ASSERT_TRUE(file);
    TypedefStatementC* alias = nullptr;
    ClassC* shapeClass = nullptr;
    int shapes = 0;
    for (int i = 0; i < file->getChildCount(); ++i) {
        if (auto* t = asKind<TypedefStatementC>(file->getChild(i))) alias = t;
        if (auto* c = asKind<InterfaceC>(file->getChild(i)); c && text(c->getName()) == "IShape") shapeClass = c, ++shapes;
    }
    ASSERT_TRUE(alias && alias->m_dataType);
    EXPECT_EQ(text(alias->m_dataType), "Unresolved");
    ASSERT_TRUE(shapeClass);
    EXPECT_EQ(shapes, 1);
    EXPECT_EQ(text(shapeClass->getBaseClassName()), "IShape");

    SmartObject<Object> tree = TlbParseAction::parseFile(String(path.c_str()));
    ObjectVector* shapeGroup = groupNamed(tree.get(), "interface");
    ASSERT_TRUE(shapeGroup);
    ObjectVector* self = groupNamed(groupNamed(shapeGroup, "Interfaces"), "interface");
    ASSERT_TRUE(self);
    EXPECT_EQ(childTexts(self), (std::vector<std::string>{"ImplTypeFlags = 0x0"}));
}

// A reference to a library other than the standard one is not followed:
// the type stays unresolved, the rest of the library is read.
TEST_F(TypeLibraryTest, OtherImportedLibrariesStayUnresolved) {
    SampleBytes bytes(*s_sample);
    // The import file names the standard library by the offset of its GUID;
    // point it at the library's own GUID instead.
    bytes.setDword(bytes.segment(2), bytes.dword(0x08));
    SmartObject<ObjectFileC> file = model(write(bytes));
    ASSERT_TRUE(file);
    ClassC* events = nullptr;
    for (int i = 0; i < file->getChildCount(); ++i)
        if (auto* c = asKind<InterfaceC>(file->getChild(i)); c && text(c->getName()) == "DShapeEvents") events = c;
    ASSERT_TRUE(events);
    EXPECT_TRUE(text(events->getBaseClassName()).empty());
}

}  // namespace TypeLibraryTestLocal
