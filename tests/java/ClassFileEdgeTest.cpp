// Class files made byte by byte for what javac never writes: cycles of pool
// references, unknown tags, truncation, huge pools, a root class. Each must
// read without a fault and give what the bytes hold.
#include <gtest/gtest.h>

#include <cstring>

#include "codemodel/BlockC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/VariableC.h"
#include "java/ClassFileParser.h"
#include "java/JavaNodes.h"
#include "lang/Number.h"
#include "props/ObjectCollection.h"
#include "text/TokenizerCode.h"

#include "codemodel/ModelHelpers.h"

namespace ClassFileEdgeTestLocal {

using codemodel::asKind;

namespace {

struct ClassBytes {
    std::vector<uint8_t> bytes{0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 52, 0, 0};
    int entries = 0;  // pool slots used, from 1

    ClassBytes& u1(int v) { bytes.push_back(static_cast<uint8_t>(v)); return *this; }
    ClassBytes& u2(int v) { return u1(v >> 8).u1(v); }
    ClassBytes& u4(uint32_t v) { return u2(static_cast<int>(v >> 16)).u2(static_cast<int>(v & 0xFFFF)); }
    int utf8(const std::string& text) {
        u1(1).u2(static_cast<int>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return ++entries;
    }
    int ref(int tag, int a, int b = -1) {
        u1(tag).u2(a);
        if (b >= 0) u2(b);
        return ++entries;
    }
    int wide(int tag, uint32_t high, uint32_t low) {
        u1(tag).u4(high).u4(low);
        entries += 2;
        return entries - 1;
    }
    // Closes the pool: its count goes into the header.
    ClassBytes& endPool() {
        bytes[8] = static_cast<uint8_t>((entries + 1) >> 8);
        bytes[9] = static_cast<uint8_t>(entries + 1);
        return *this;
    }
    // access, this, super, no interfaces, fields, methods or attributes.
    ClassBytes& emptyClass(int thisClass, int superClass) { return u2(0x21).u2(thisClass).u2(superClass).u2(0).u2(0).u2(0).u2(0); }
};

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerJavaNodeClasses();
}

template <class Reader>
SmartObject<Object> readBytes(const std::vector<uint8_t>& bytes) {
    registerOnce();
    SmartObject<Reader> reader = makeObject<Reader>();
    reader->setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return reader->parse(String("Edge.class"));
}

std::string text(const String& value) { return std::string(value.c_str(), static_cast<size_t>(value.length())); }

std::vector<Object*> childrenOf(Object* node) {
    std::vector<Object*> out;
    if (!node || !ObjectCollection::s_class.isKindOf(node)) return out;
    SmartObject<VectorObject> list = static_cast<ObjectCollection*>(node)->getChildren();
    for (int i = 0; list && i < list->size(); ++i) out.push_back(static_cast<Object*>(list->get(i)));
    return out;
}

ObjectVector* group(Object* node, const std::string& name) {
    for (Object* child : childrenOf(node))
        if (ObjectVector::s_class.isKindOf(child) && text(static_cast<ObjectVector*>(child)->m_name) == name)
            return static_cast<ObjectVector*>(child);
    return nullptr;
}

ClassC* classOf(Object* file) {
    for (Object* child : childrenOf(file))
        if (ClassC::s_class.isKindOf(child)) return static_cast<ClassC*>(child);
    return nullptr;
}

// Pool indexes of the entries an index group shows.
std::vector<int> indexes(ObjectVector* list) {
    std::vector<int> out;
    for (Object* child : childrenOf(list)) out.push_back(static_cast<ObjectPropIndex*>(child)->m_index);
    return out;
}

struct NotAClass {
    const char* what;
    std::vector<uint8_t> bytes;
};

TEST(ClassFileEdges, NoResultWithoutMagicOrHeader) {
    for (const NotAClass& c : {NotAClass{"empty", {}}, NotAClass{"magic only", {0xCA, 0xFE, 0xBA, 0xBE}},
                               NotAClass{"nine header bytes", {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 52, 0}},
                               NotAClass{"wrong magic", {0xCA, 0xFE, 0xBA, 0xBF, 0, 0, 0, 52, 0, 1, 0, 0}}}) {
        EXPECT_FALSE(readBytes<ParserCLASS>(c.bytes)) << c.what;
        EXPECT_FALSE(readBytes<ViewerCLASS>(c.bytes)) << c.what;
    }
}

// References that lead back to themselves end as entries that resolve to
// nothing instead of recursing.
TEST(ClassFileEdges, ReferenceCyclesResolveToNothing) {
    ClassBytes c;
    c.ref(9, 1, 1);   // #1 Fieldref naming itself as class and name-and-type
    c.ref(10, 3, 4);  // #2 Methodref whose class is #3 ...
    c.ref(7, 2);      // #3 ... a Class whose name is #2 (no text)
    c.ref(12, 4, 4);  // #4 NameAndType naming itself
    int name = c.utf8("A");
    int cls = c.ref(7, name);
    c.endPool().emptyClass(cls, 0);
    SmartObject<Object> file = readBytes<ParserCLASS>(c.bytes);
    ASSERT_TRUE(file);
    // #1 ends at itself; #4 has neither name nor descriptor text and #3 no
    // name text, so they stand with the indexes as texts.
    EXPECT_EQ(indexes(group(file, "Fields")), (std::vector<int>{2, 4}));
    EXPECT_EQ(indexes(group(file, "Methods")), std::vector<int>{});
    EXPECT_EQ(indexes(group(file, "Classes")), (std::vector<int>{3, cls}));
    ClassC* a = classOf(file);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(text(a->getName()), "A");
    EXPECT_EQ(text(a->getBaseClassName()), "");  // super_class 0: the root class
}

// 8-byte constants decode exactly and leave their second slot empty.
TEST(ClassFileEdges, WideConstantsTakeTwoSlots) {
    ClassBytes c;
    int f = c.ref(4, 0x3FC0, 0x0000);           // 1.5f
    int d = c.wide(6, 0xC0020000u, 0);          // -2.25
    int l = c.wide(5, 1, 0);                    // 4294967296
    int i = c.ref(3, 0xFFFF, 0xFFFE);           // -2
    int name = c.utf8("p/Q");
    int cls = c.ref(7, name);
    c.endPool().emptyClass(cls, 0);
    SmartObject<Object> file = readBytes<ParserCLASS>(c.bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(indexes(group(file, "Constants")), (std::vector<int>{f, d, l, i}));
    std::vector<Object*> values;
    for (Object* child : childrenOf(group(file, "Constants"))) values.push_back(static_cast<ObjectPropIndex*>(child)->m_entry);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(static_cast<float>(*static_cast<Float*>(values[0])), 1.5f);
    EXPECT_EQ(static_cast<double>(*static_cast<Double*>(values[1])), -2.25);
    EXPECT_EQ(static_cast<int64_t>(*static_cast<Long*>(values[2])), 4294967296LL);
    EXPECT_EQ(static_cast<int32_t>(*static_cast<Integer*>(values[3])), -2);
    EXPECT_EQ(text(classOf(file)->getName()), "Q");
    // The structure view steps the pool the same way and finds the class part.
    SmartObject<Object> tree = readBytes<ViewerCLASS>(c.bytes);
    ASSERT_TRUE(tree);
    std::vector<Object*> fields = childrenOf(tree);
    std::string shown;
    for (Object* field : fields) shown += text(field->toString()) + "\n";
    // Empty lists are not shown; the class header is bound after the pool.
    ASSERT_EQ(fields.size(), 10u) << shown;
    EXPECT_EQ(text(fields[5]->toString()), "class_header (3)");
    std::string header;
    for (Object* field : childrenOf(fields[5])) header += text(field->toString()) + ";";
    EXPECT_NE(header.find("this_class = 0x" + std::to_string(cls)), std::string::npos) << header;
}

// A tag no compiler writes stops the pool walk; the file still opens.
TEST(ClassFileEdges, UnknownTagStopsThePoolWalk) {
    ClassBytes c;
    int name = c.utf8("A");
    int cls = c.ref(7, name);
    c.u1(2).u1(6).u2(1);  // tag 2 is no entry of any class file
    ++c.entries;
    c.endPool().emptyClass(cls, 0);
    EXPECT_TRUE(readBytes<ParserCLASS>(c.bytes));
    EXPECT_TRUE(readBytes<ViewerCLASS>(c.bytes));
}

// A pool of more than 32767 entries resolves the indexes above it.
TEST(ClassFileEdges, LargePoolResolvesHighIndexes) {
    ClassBytes c;
    for (int i = 0; i < 40000; ++i) c.utf8("");
    int name = c.utf8("Big");
    int cls = c.ref(7, name);
    c.endPool().emptyClass(cls, 0);
    SmartObject<Object> file = readBytes<ParserCLASS>(c.bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(text(classOf(file)->getName()), "Big");
    EXPECT_EQ(indexes(group(file, "Classes")), std::vector<int>{cls});
}

// Cut anywhere, a class file gives no tree or what was read before the cut,
// and never a read past its end (the sanitizer build checks that).
TEST(ClassFileEdges, EveryTruncationReadsSafely) {
    ClassBytes c;
    int name = c.utf8("T");
    int cls = c.ref(7, name);
    int code = c.utf8("Code");
    int method = c.utf8("m");
    int descriptor = c.utf8("(I[JLjava/lang/String;)V");
    c.endPool();
    c.u2(0x21).u2(cls).u2(0).u2(0).u2(0);
    c.u2(1).u2(9).u2(method).u2(descriptor).u2(1);               // one method with one attribute
    c.u2(code).u4(8 + 1 + 4).u2(1).u2(4).u4(1).u1(0xB1);        // Code: return
    c.u2(0).u2(0);                                               // no exceptions, no attributes
    c.u2(0);
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        std::vector<uint8_t> part(c.bytes.begin(), c.bytes.begin() + static_cast<long>(cut));
        SmartObject<Object> file = readBytes<ParserCLASS>(part);
        EXPECT_EQ(bool(file), cut >= 10) << cut;
        if (cut > 70) {
            EXPECT_NE(classOf(file), nullptr) << cut;
        }
        readBytes<ViewerCLASS>(part);
    }
    SmartObject<Object> whole = readBytes<ParserCLASS>(c.bytes);
    ClassC* t = classOf(whole);
    ASSERT_NE(t, nullptr);
    std::vector<Object*> children = childrenOf(t);
    ASSERT_FALSE(children.empty());
    MethodC* m = static_cast<MethodC*>(children[0]);
    ASSERT_TRUE(MethodC::s_class.isKindOf(m));
    EXPECT_EQ(m->getParameterCount(), 3);
    EXPECT_EQ(text(m->getModifiersString()).find("static") != std::string::npos, true) << text(m->getModifiersString());
}

// A method that throws its own class and a field whose ConstantValue names
// the class must not make the class hold itself: after the result goes,
// no class of the model stays alive.
TEST(ClassFileEdges, ClassThatThrowsItselfIsFreed) {
    ClassBytes c;
    int name = c.utf8("p/Oops");
    int cls = c.ref(7, name);
    int exceptions = c.utf8("Exceptions");
    int constant = c.utf8("ConstantValue");
    int method = c.utf8("fail");
    int descriptor = c.utf8("()V");
    int field = c.utf8("self");
    int fieldType = c.utf8("Lp/Oops;");
    c.endPool();
    c.u2(0x21).u2(cls).u2(0).u2(0);
    c.u2(1).u2(0x19).u2(field).u2(fieldType).u2(1).u2(constant).u4(2).u2(cls);     // field, ConstantValue -> class
    c.u2(1).u2(0x401).u2(method).u2(descriptor).u2(1).u2(exceptions).u4(4).u2(1).u2(cls);  // throws Oops
    c.u2(0);
    registerOnce();
    const int before = ClassC::s_class.getObjectCount();
    {
        SmartObject<Object> file = readBytes<ParserCLASS>(c.bytes);
        ClassC* oops = classOf(file);
        ASSERT_NE(oops, nullptr);
        std::string shown;
        for (Object* child : childrenOf(oops))
            for (Object* item : childrenOf(child))
                for (Object* entry : childrenOf(item)) shown += text(entry->toString()) + ";";
        EXPECT_NE(shown.find("Oops"), std::string::npos) << shown;  // the thrown class by its name
        EXPECT_GT(ClassC::s_class.getObjectCount(), before);
    }
    EXPECT_EQ(ClassC::s_class.getObjectCount(), before);
}

// Entries that name one another down the whole pool (each Class naming the
// next Class, each Methodref naming the next as its class and name-and-type)
// resolve each by itself: none reaches down the chain, so the depth of the
// walk does not grow with the pool.
TEST(ClassFileEdges, ChainsOfReferencesDoNotRecurseDownThePool) {
    ClassBytes c;
    const int chain = 32766;
    for (int i = 1; i <= chain; ++i) c.ref(7, i + 1);       // #i Class naming #i+1
    for (int i = 1; i <= chain; ++i) c.ref(10, chain + i + 1, chain + i + 1);  // Methodref naming the next
    int name = c.utf8("Last");
    int cls = c.ref(7, name);
    c.endPool().emptyClass(cls, 0);
    ASSERT_LE(c.entries, 65535);
    SmartObject<Object> file = readBytes<ParserCLASS>(c.bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(text(classOf(file)->getName()), "Last");
    // A Class naming no text stands with its index; the chain adds no member.
    std::vector<int> classes = indexes(group(file, "Classes"));
    EXPECT_EQ(classes.size(), static_cast<size_t>(chain + 1));
    EXPECT_EQ(indexes(group(file, "Methods")), std::vector<int>{});
    EXPECT_EQ(indexes(group(file, "Fields")), std::vector<int>{});
}

// A pool of tens of thousands of distinct types: each type is interned once
// against all the types alive, so the pool reads in near-linear time (it
// took minutes when every type was compared with every one before it), and
// equal types are still one shared object.
TEST(ClassFileEdges, AHugePoolOfDistinctTypesInternsEachTypeOnce) {
    ClassBytes c;
    const int count = 20000;
    int name = c.utf8("m");
    int owner = c.ref(7, c.utf8("p/Owner"));
    std::vector<int> methodrefs;
    for (int i = 0; i < count; ++i) {
        int descriptor = c.utf8("(Lp/T" + std::to_string(i) + ";[Lp/T" + std::to_string(i) + ";)Lp/R" + std::to_string(i) + ";");
        methodrefs.push_back(c.ref(10, owner, c.ref(12, name, descriptor)));
    }
    int again = c.ref(10, owner, c.ref(12, name, c.utf8("(Lp/T7;[Lp/T7;)Lp/R7;")));
    c.endPool().emptyClass(owner, 0);
    ASSERT_LE(c.entries, 65535);
    SmartObject<Object> file = readBytes<ParserCLASS>(c.bytes);
    ASSERT_TRUE(file);
    // Methods the class file only refers to stand in the class's group of
    // referenced members.
    std::vector<MethodC*> methods;
    for (Object* child : childrenOf(classOf(file))) {
        ObjectVector* referenced = asKind<ObjectVector>(child);
        if (!referenced || text(referenced->m_name) != "Referenced") continue;
        for (int i = 0; i < referenced->size(); ++i)
            if (MethodC* method = asKind<MethodC>(referenced->getObject(i))) methods.push_back(method);
    }
    ASSERT_EQ(methods.size(), static_cast<size_t>(count + 1)) << again;
    MethodC* seventh = methods[7];
    MethodC* repeated = methods.back();
    ASSERT_EQ(seventh->getParameterCount(), 2);
    ASSERT_EQ(repeated->getParameterCount(), 2);
    EXPECT_EQ(text(seventh->m_params->getParameter(0)->getTypeText()), "T7");
    EXPECT_EQ(text(seventh->m_params->getParameter(1)->getTypeText()), "T7[]");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(seventh->m_params->getParameter(i)->m_type, repeated->m_params->getParameter(i)->m_type) << "parameter " << i << " is one shared type";
    EXPECT_EQ(seventh->m_returnType, repeated->m_returnType);
    EXPECT_NE(seventh->m_returnType, methods[8]->m_returnType);
}

}  // namespace

}  // namespace ClassFileEdgeTestLocal
