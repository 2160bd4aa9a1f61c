// The record tree of type libraries that widl compiled from the tests' own
// IDL (data/), and the record templates it reads the descriptions through.
#include <gtest/gtest.h>

#include <cstring>

#include "PropertyDump.h"
#include "TlbTestSupport.h"
#include "props/ObjectProperties.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "winbin/typelib/ParserTlb.h"
#include "winbin/typelib/TlbRecords.h"
#include "winbin/typelib/TypeLibrary.h"

namespace ParserTlbTestLocal {

namespace {

// Compiles two IDL files to type libraries once for the suite, parses them with a new ParserTlb
// per call and compares the resulting record tree as lines of text. The fixture tests share the
// compiled paths in static pointers and reach nested groups by name, from the top group through a
// kind group to its functions, variables or interfaces. Two of them feed the parser damaged,
// absent or patched files, and one goes to TypeLibrary directly to compare two builds of the
// standard library. The TlbRecordsTest cases use no fixture: they construct a ParserTlb for its
// templates and check these on their own.
class ParserTlbTest : public ::testing::Test {
protected:
    // Registration has to precede the first parse. The results are kept behind pointers, so they
    // are created here and destroyed in TearDownTestSuite instead of during static initialisation
    // and exit.
    static void SetUpTestSuite() {
        registerTlbTestClasses();
        s_libraries = new CompiledLibraries();
        s_sample = new std::string(s_libraries->compileData("sample.idl"));
        s_empty = new std::string(s_libraries->compileData("empty.idl"));
    }
    static void TearDownTestSuite() {
        delete s_sample;
        delete s_empty;
        delete s_libraries;
    }

    // The parser is gone when this returns, so the tree must stand on its own. Callers keep the
    // returned SmartObject for as long as they use the raw pointers that childrenOf and groupNamed
    // take out of it.
    static SmartObject<ObjectVector> parse(const std::string& path) {
        ParserTlb parser;
        parser.m_strPath = String(path.c_str());
        return parser.parse();
    }

    // The kind groups of the top group, by their names.
    static std::vector<std::string> kindNames(ObjectVector* top) {
        std::vector<std::string> out;
        // The class is compared exactly, not with isKindOf, so the source file and the
        // documentation lines drop out. TlibAttr is a plain ObjectVector as well and can only be
        // told apart by its name.
        for (Object* child : childrenOf(top))
            if (child->getClass() == &ObjectVector::s_class && text(static_cast<ObjectVector*>(child)->m_name) != "TlibAttr")
                out.push_back(text(static_cast<ObjectVector*>(child)->m_name));
        return out;
    }

    // Matches whole lines, so indentation counts: dumpProperties puts two spaces before a field,
    // as in "  cFuncs = 0x5", while childTexts gives the bare "cParams = 2".
    static bool contains(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static CompiledLibraries* s_libraries;
    static std::string* s_sample;
    static std::string* s_empty;
};

CompiledLibraries* ParserTlbTest::s_libraries = nullptr;
std::string* ParserTlbTest::s_sample = nullptr;
std::string* ParserTlbTest::s_empty = nullptr;

}  // namespace

// The source file first, then the library's documentation and TLIBATTR as
// the IDL declares them, then one group per type named by its kind.
TEST_F(ParserTlbTest, TopGroupFollowsTheIdl) {
    SmartObject<ObjectVector> top = parse(*s_sample);
    EXPECT_EQ(text(top->m_name), *s_sample);
    std::vector<Object*> children = childrenOf(top);
    ASSERT_GE(children.size(), 5u);
    EXPECT_EQ(children[0]->getClass(), &ObjectFileC::s_class);
    EXPECT_EQ(text(children[1]), "Name = SampleLib");
    EXPECT_EQ(text(children[2]), "Description = Mirovex sample library");
    EXPECT_EQ(text(children[3]), "Help Context = 0x4d");  // helpcontext(77)
    // Index 4 holds only because the sample has a name, a description and a help context before
    // the attributes. The eight lines are one heading, six fields and one extra row for the bytes
    // of the guid.
    std::vector<std::string> attr = dumpProperties(children[4]);
    ASSERT_EQ(attr.size(), 8u);
    // Four spaces of indent, eight characters of "0x0000  " and sixteen bytes of three characters
    // each, less the last space: 4 + 8 + 47 = 59. The same 59 cuts the guid row of TypeAttr in the
    // next test.
    attr[2] = attr[2].substr(0, 4 + 8 + 3 * 16 - 1);  // the bytes, without their characters
    const std::vector<std::string> expected = {
        "TlibAttr (6)",
        "  guid = 0x0 - 0x10   16",
        "    0x0000  41 0c 3a 5b 2e 7d 10 4f 9a 61 3c 2b 1d 0e 4f 51",
        "  lcid = 0x409",
        "  syskind = SYS_WIN32",
        "  wMajorVerNum = 0x1",
        "  wMinorVerNum = 0x2",
        "  wLibFlags = 0x0",
    };
    EXPECT_EQ(attr, expected);
    EXPECT_EQ(kindNames(top),
              (std::vector<std::string>{"enum", "record", "alias", "interface", "dispatch", "CoClass", "module"}));
}

TEST_F(ParserTlbTest, MembersShowTheirNamesAndDescriptions) {
    SmartObject<ObjectVector> top = parse(*s_sample);
    ObjectVector* shape = groupNamed(top, "interface");
    ASSERT_TRUE(shape);
    EXPECT_EQ(childTexts(shape)[0], "Name = IShape");
    EXPECT_EQ(childTexts(shape)[1], "Description = Shapes that know their neighbours");
    // cFuncs counts the interface's own five functions and leaves out the three it inherits from
    // IUnknown. A memidConstructor of -1 goes with the missing Constructor group checked below.
    std::vector<std::string> typeAttr = dumpProperties(groupNamed(shape, "TypeAttr"));
    for (const char* line : {"  typekind = TKIND_INTERFACE", "  cFuncs = 0x5", "  cImplTypes = 0x1",
                             "  memidConstructor = -1"})
        EXPECT_TRUE(contains(typeAttr, line)) << line;
    EXPECT_EQ(typeAttr[2].substr(0, 59), "    0x0000  42 0c 3a 5b 2e 7d 10 4f 9a 61 3c 2b 1d 0e 4f 51");
    EXPECT_FALSE(groupNamed(shape, "Constructor"));
    ObjectVector* functions = groupNamed(shape, "Functions");
    ASSERT_TRUE(functions);
    ObjectVector* area = groupNamed(functions, "Area");
    ASSERT_TRUE(area);
    // Parameter names come before the fields of the function description, so cParams = 2 agrees
    // with the two lines in front. oVft = 12 is the fourth slot of a 32-bit table: the three
    // IUnknown methods take offsets 0, 4 and 8.
    std::vector<std::string> lines = childTexts(area);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "scale");
    EXPECT_EQ(lines[1], "result");
    for (const char* line : {"funckind = FUNC_PUREVIRTUAL", "invkind = INVOKE_FUNC", "callconv = CC_STDCALL",
                             "cParams = 2", "oVft = 12", "cScodes = 0"})
        EXPECT_TRUE(contains(lines, line)) << line;
    ObjectVector* shapeInterfaces = groupNamed(shape, "Interfaces");
    ASSERT_TRUE(shapeInterfaces);
    // Under Interfaces a group starts with its ImplTypeFlags line, which moves the name to index
    // 1. For a type directly below the top group the name is at index 0.
    EXPECT_EQ(childTexts(groupNamed(shapeInterfaces, "interface"))[1], "Name = IUnknown");

    // The dispatch interface: a property-put without a name for its value,
    // an optional argument, a dispatch variable.
    ObjectVector* events = groupNamed(top, "dispatch");
    ASSERT_TRUE(events);
    // With no parameter name to show, the list starts straight with the first description field,
    // memid. If a placeholder were put into the tree, it would take index 0 and fail here.
    std::vector<std::string> size = childTexts(groupNamed(groupNamed(events, "Functions"), "Size"));
    EXPECT_EQ(size[0], "memid = 3");
    EXPECT_TRUE(contains(size, "invkind = INVOKE_PROPERTYPUT"));
    std::vector<std::string> changed = childTexts(groupNamed(groupNamed(events, "Functions"), "Changed"));
    EXPECT_EQ(changed[0], "what");
    EXPECT_EQ(changed[1], "times");
    EXPECT_TRUE(contains(changed, "funckind = FUNC_DISPATCH"));
    EXPECT_TRUE(contains(changed, "cParamsOpt = 1"));
    std::vector<std::string> count = childTexts(groupNamed(groupNamed(events, "Variables"), "Count"));
    EXPECT_TRUE(contains(count, "varkind = VAR_DISPATCH"));
}

// IDispatch, from the standard library, is expanded under the dispatch
// interface with its own functions and, below it, IUnknown.
TEST_F(ParserTlbTest, ImplementedInterfacesAreExpanded) {
    SmartObject<ObjectVector> top = parse(*s_sample);
    ObjectVector* interfaces = groupNamed(groupNamed(top, "dispatch"), "Interfaces");
    ASSERT_TRUE(interfaces);
    // Only the direct base is listed at this level. IUnknown has to be looked up one level further
    // down, inside the group of IDispatch.
    ASSERT_EQ(interfaces->size(), 1);
    ObjectVector* dispatch = groupNamed(interfaces, "interface");
    std::vector<std::string> lines = childTexts(dispatch);
    // The number in brackets is the group's child count, so "Functions (4)" stands for the four
    // methods of IDispatch. In the IUnknown list below, AddRef has its 12 description fields
    // alone, and QueryInterface reaches 14 through its two named parameters.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "ImplTypeFlags = 0x0");
    EXPECT_EQ(lines[1], "Name = IDispatch");
    EXPECT_EQ(lines[2], "TypeAttr (18)");
    EXPECT_EQ(lines[3], "Functions (4)");
    EXPECT_EQ(lines[4], "Interfaces (1)");
    ObjectVector* unknown = groupNamed(groupNamed(dispatch, "Interfaces"), "interface");
    EXPECT_EQ(childTexts(unknown)[1], "Name = IUnknown");
    EXPECT_EQ(childTexts(groupNamed(unknown, "Functions")),
              (std::vector<std::string>{"QueryInterface (14)", "AddRef (12)", "Release (12)"}));

    // The coclass: one group per interface with the IDL's flags, the
    // dispatch interface ([default, source]) too.
    ObjectVector* coclass = groupNamed(top, "CoClass");
    ObjectVector* implemented = groupNamed(coclass, "Interfaces");
    // Both references are in groups called "interface", even the one to a dispatch interface, so
    // the third argument of groupNamed picks them by position. The flags are bits: 0x1 marks the
    // default interface and 0x2 a source, hence 0x3 for DShapeEvents.
    ASSERT_EQ(implemented->size(), 2);
    EXPECT_EQ(childTexts(groupNamed(implemented, "interface", 0))[0], "ImplTypeFlags = 0x1");
    EXPECT_EQ(childTexts(groupNamed(implemented, "interface", 0))[1], "Name = IShape");
    EXPECT_EQ(childTexts(groupNamed(implemented, "interface", 1))[0], "ImplTypeFlags = 0x3");
    EXPECT_EQ(childTexts(groupNamed(implemented, "interface", 1))[1], "Name = DShapeEvents");
}

TEST_F(ParserTlbTest, LibraryWithoutTypes) {
    SmartObject<ObjectVector> top = parse(*s_empty);
    std::vector<std::string> lines = childTexts(top);
    // Documentation that the library lacks gives no line at all. Without description and help
    // context the attributes move up from index 4 to index 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(childrenOf(top)[0]->getClass(), &ObjectFileC::s_class);
    EXPECT_EQ(lines[1], "Name = EmptyLib");
    EXPECT_EQ(lines[2], "TlibAttr (6)");
    EXPECT_TRUE(contains(dumpProperties(childrenOf(top)[2]), "  wMajorVerNum = 0x3"));
}

// A file that cannot be loaded keeps only the (empty) source file.
TEST_F(ParserTlbTest, UnloadableFileKeepsOnlyTheSourceFile) {
    TempDir dir;
    // Only the signature matters here, the zeros just give the file some length. The second path,
    // missing.tlb, is deliberately not written, so the loop covers both an unsupported format and
    // an absent file.
    TempDir::write(dir / "sltg.tlb", std::string("SLTG") + std::string(200, '\0'));
    for (const std::string& path : {dir / "sltg.tlb", dir / "missing.tlb"}) {
        SmartObject<ObjectVector> top = parse(path);
        ASSERT_EQ(top->size(), 1) << path;
        EXPECT_EQ(top->getObject(0)->getClass(), &ObjectFileC::s_class);
    }
    std::shared_ptr<TypeLibrary> library;
    // The tree looks the same for both failures, so the reason can only be seen in the status that
    // load returns.
    EXPECT_EQ(TypeLibrary::load(String((dir / "sltg.tlb").c_str()), &library), kTlbUnsupportedFormat);
}

// A type whose kind is 8 or more is grouped under "max" and left out of
// the source model.
TEST_F(ParserTlbTest, UnknownKindIsGroupedUnderMax) {
    std::string bytes = TempDir::read(*s_sample);
    // Copies four bytes in the host's order, which has to be little-endian like the file. memcpy
    // avoids a misaligned read; the caller must pass an offset with four bytes left after it.
    auto dword = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    uint32_t count = dword(0x20);
    // The directory follows the 0x54 byte header, one optional dword announced by flag 0x100, and
    // one dword per type. With the sample's seven types that is 0x54 + 28 = 0x70, or 0x74 with the
    // optional dword.
    size_t directory = 0x54 + ((dword(0x14) & 0x100) ? 4 : 0) + 4 * count;
    size_t first = dword(directory);
    // The kind is the low half of this byte, and the high half has to survive for the record to
    // stay readable. A byte of 0x20, for instance, becomes 0x28.
    bytes[first] = static_cast<char>((bytes[first] & 0xF0) | 8);
    TempDir dir;
    TempDir::write(dir / "max.tlb", bytes);
    SmartObject<ObjectVector> top = parse(dir / "max.tlb");
    EXPECT_EQ(kindNames(top)[0], "max");
    // Colour is the library's first type and normally sits under "enum". That its name is still
    // found shows that the patch changed the kind and nothing else.
    EXPECT_EQ(childTexts(groupNamed(top, "max"))[0], "Name = Colour");
}

// The built-in standard library is our IDL compiled: the same types,
// members and GUIDs as the IDL compiled here.
TEST_F(ParserTlbTest, BuiltInStandardLibraryMatchesItsIdl) {
    std::shared_ptr<TypeLibrary> fresh, builtIn = TypeLibrary::standardLibrary();
    ASSERT_TRUE(builtIn);
    ASSERT_GE(TypeLibrary::load(String(s_libraries->standardLibrary().c_str()), &fresh), 0);
    // Fatal, because the loop below uses one index for both libraries. Types are therefore paired
    // by position, and a mere change of order would fail on the names.
    ASSERT_EQ(builtIn->getTypeInfoCount(), fresh->getTypeInfoCount());
    const TlbLibAttr *a = nullptr, *b = nullptr;
    builtIn->getLibAttr(&a);
    fresh->getLibAttr(&b);
    EXPECT_EQ(std::memcmp(a->guid, kStdOleGuid, 16), 0);
    EXPECT_EQ(std::memcmp(b->guid, kStdOleGuid, 16), 0);
    for (int i = 0; i < fresh->getTypeInfoCount(); ++i) {
        TlbDocumentation x, y;
        builtIn->getDocumentation(i, &x);
        fresh->getDocumentation(i, &y);
        EXPECT_EQ(text(x.m_name), text(y.m_name));
        TypeInformation *p = nullptr, *q = nullptr;
        builtIn->getTypeInfo(i, &p);
        fresh->getTypeInfo(i, &q);
        const TlbTypeAttr *s = nullptr, *t = nullptr;
        p->getTypeAttr(&s);
        q->getTypeAttr(&t);
        EXPECT_EQ(std::memcmp(s->guid, t->guid, 16), 0) << text(y.m_name);
        EXPECT_EQ(s->typekind, t->typekind);
        // The function loop indexes both types up to this count, so a difference must stop the
        // test. Variables are only counted, not walked, and a plain EXPECT is enough for them.
        ASSERT_EQ(s->cFuncs, t->cFuncs);
        EXPECT_EQ(s->cVars, t->cVars);
        for (int f = 0; f < t->cFuncs; ++f) {
            const TlbFuncDesc *g = nullptr, *h = nullptr;
            p->getFuncDesc(f, &g);
            q->getFuncDesc(f, &h);
            std::vector<String> n1, n2;
            // Each side looks its names up by its own memid, so the two numbers need not be equal.
            // What has to agree is the list of names found for the function at the same position.
            p->getNames(g->memid, &n1, 40);
            q->getNames(h->memid, &n2, 40);
            ASSERT_EQ(n1.size(), n2.size());
            for (size_t k = 0; k < n1.size(); ++k) EXPECT_EQ(text(n1[k]), text(n2[k]));
        }
    }
}

// ------------------------------------------------------------------ templates

TEST(TlbRecordsTest, TemplatesAreBuiltOnce) {
    registerTlbTestClasses();
    { ParserTlb first; }
    // The first parser is already destroyed, so the templates must not belong to it. The pointers
    // kept here are compared again after a second parser has come and gone.
    ObjectFields* typeDesc = TlbRecords::s_TypeDesc.get();
    Namespace* tlb = Namespace::getNamespace(String("Tlb"), false);
    ASSERT_TRUE(tlb);
    Enum* varType = tlb->getEnum(String("VarType"));
    { ParserTlb second; }
    EXPECT_EQ(TlbRecords::s_TypeDesc.get(), typeDesc);
    EXPECT_EQ(tlb->getEnum(String("VarType")), varType);
    // These are the sizes of the 32-bit layout, whatever the host's pointer size. A TypeDesc is a
    // 4 byte pointer, a 2 byte type word and 2 bytes of padding, so 8; an ElemDesc adds another 8
    // byte part to it and gives 16.
    const std::pair<ObjectFields*, int> sizes[] = {
        {TlbRecords::s_SafeArrayBound, 8}, {TlbRecords::s_SafeArray, 24}, {TlbRecords::s_Decimal, 16},
        {TlbRecords::s_VarRecord, 8},      {TlbRecords::s_Variant, 16},   {TlbRecords::s_TypeDesc, 8},
        {TlbRecords::s_ArrayDesc, 20},     {TlbRecords::s_ParamDescEx, 24}, {TlbRecords::s_ParamDesc, 8},
        {TlbRecords::s_IDLDesc, 8},        {TlbRecords::s_ElemDesc, 16},  {TlbRecords::s_VarDesc, 36},
        {TlbRecords::s_FuncDesc, 52},      {TlbRecords::s_TypeAttr, 76},  {TlbRecords::s_TlibAttr, 32},
    };
    for (const auto& s : sizes) {
        ASSERT_TRUE(s.first);
        EXPECT_EQ(s.first->m_size, s.second) << text(s.first->m_name);
        EXPECT_EQ(s.first->m_ns, tlb);
    }
}

// 0xFFF has two names; the later one, "VT_TYPEMASK", names it. A VARIANT
// shows its type word as a plain number and the low 32 bits of its value.
TEST(TlbRecordsTest, TypeWordsAndVariants) {
    registerTlbTestClasses();
    // Not used by name, but its constructor sets up the templates that the lines below read.
    // Without it this test would depend on another one having run before.
    ParserTlb parser;
    // Applies one template to raw bytes, with no type library involved. The result is a list of
    // strings, so it stays valid after the property list is released.
    auto fields = [](ObjectFields* record, const std::vector<uint8_t>& image) {
        SmartObject<VectorObject> list = makeObject<VectorObject>();
        ObjectProperties::appendObjectFields(list, record, image.data(), false, image.data(),
                                             static_cast<int64_t>(image.size()));
        return dumpList(list);
    };
    // Little-endian: the first four bytes give 0x12, and FF 0F at offset 4 gives 0x0FFF. The last
    // two bytes are padding and appear in no field.
    std::vector<uint8_t> typeDesc = {0x12, 0, 0, 0, 0xFF, 0x0F, 0, 0};
    EXPECT_EQ(fields(TlbRecords::s_TypeDesc, typeDesc),
              (std::vector<std::string>{"lptdesc = 0x12", "vt = VT_TYPEMASK"}));
    // The VARIANT starts at offset 8, after cBytes and four bytes of padding. Its type word is
    // thus at 8, the three reserved words at 10, 12 and 14, and its value at 16. 24 shows as 0x18
    // and 22 as 0x16.
    std::vector<uint8_t> paramDescEx(24, 0);
    paramDescEx[0] = 24;
    paramDescEx[8] = 22;  // VT_INT
    paramDescEx[16] = 5;
    paramDescEx[20] = 0x77;  // past the low 32 bits: not shown
    EXPECT_EQ(fields(TlbRecords::s_ParamDescEx, paramDescEx),
              (std::vector<std::string>{"cBytes = 0x18", "varDefaultValue (5)", "  vt = 0x16", "  wReserved1 = 0x0",
                                        "  wReserved2 = 0x0", "  wReserved3 = 0x0", "  ulVal = 0x5"}));
}

}  // namespace ParserTlbTestLocal
