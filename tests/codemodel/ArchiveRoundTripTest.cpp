// A file tree saved to an archive file and read back: the same texts, the
// same sharing of objects, and the dictionary handed down to every node.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ArchiveBytes.h"
#include "CodeModelTestSupport.h"
#include "archive/Archive.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/StatementC.h"
#include "codemodel/UnnamedBlockC.h"

namespace ArchiveRoundTripTestLocal {

namespace {

// A small C++ file: a namespace with a class whose method is defined out of
// the class, a struct, a typedef, an enum, a free function with locals and
// an assembler block, all registered with the file's pool.
SmartObject<ObjectFileC> buildFile(const ModelBuilder& m) {
    SmartObject<ObjectFileC> file = makeObject<ObjectFileC>();
    file->setDictionary(m.dictionary());
    file->setName(String("shapes.cpp"));
    file->setLineCount(40);
    // The pool belongs to the file and is its first child, so what is added below starts at child
    // 1.
    ObjectPoolC* pool = file->getObjectPool();

    SmartObject<NamespaceC> geo = m.named<NamespaceC>("geo");
    geo->m_declarationOnly = 0;
    file->add(geo);
    // The namespace now hangs in the tree and in the pool. Such double references are what the
    // sharing test looks for after loading. The order of registration matters too: geo is
    // namespace 0 and Point is namespace 1.
    pool->addNamespace(geo);

    SmartObject<ClassC> point = m.named<ClassC>("Point");
    point->m_declarationOnly = 0;
    // The base class is held as a name token, so no class called Shape has to exist in the tree.
    point->m_baseClass = m.token("Shape");
    point->m_interfaces.add(m.named<ClassInterfaceC>("Printable"));
    point->m_scope = scopePublic;
    point->m_dataObject = 1;
    geo->add(point);
    pool->addNamespace(point);

    point->add(m.label(KeywordId::kPublic));
    SmartObject<MethodC> constructor = makeObject<MethodC>();
    // Built directly and not through m.method(), so the dictionary has to be set by hand.
    constructor->setDictionary(m.dictionary());
    constructor->m_constructor = 1;
    point->add(constructor);
    SmartObject<MethodC> move = m.method("move", m.type("void"));
    move->addParameter(m.variable(m.type("int"), "d"));
    move->m_virtual = 1;
    point->add(move);
    // Only move and main are registered as methods, in that order, which gives them the indexes 0
    // and 1 that the sharing test uses.
    pool->addMethod(move);
    SmartObject<MethodC> origin = m.method("origin", m.type("Point", 0, true));
    origin->m_static = 1;
    point->add(origin);
    point->add(m.label(KeywordId::kPrivate));
    point->add(m.variable(m.type("int"), "m_x"));
    SmartObject<VariableC> count = m.variable(m.type("int"), "s_count");
    count->m_static = 1;
    point->add(count);

    // Point::move(int dx) { int n = 5; }
    SmartObject<MethodC> definition = m.method("move", m.type("void"));
    // The parameter is called dx here and d in the declaration; TextsComeBack looks for the text
    // with dx.
    definition->addParameter(m.variable(m.type("int"), "dx"));
    definition->m_declarationOnly = 0;
    // The namespace ties the definition to its class and is set before the method is added to it.
    definition->setNamespace(point);
    SmartObject<VariableInitializerC> local = makeObject<VariableInitializerC>();
    local->setVariable(m.variable(m.type("int"), "n"));
    local->setExpression(pool->getConstantInteger(5));
    definition->add(local);
    point->add(definition);

    SmartObject<StructC> rect = m.named<StructC>("RECT");
    // Tag and name differ, so a mix-up of the two while saving or loading would show in the text.
    rect->m_tag = m.token("tagRECT");
    SmartObject<DataTypeC> corners = m.type("long");
    corners->addArray(m.token("4"));
    rect->add(m.variable(corners, "corners"));
    file->add(rect);

    SmartObject<TypedefStatementC> alias = m.named<TypedefStatementC>("PPOINT");
    alias->setDataType(m.type("Point", 1));
    file->add(alias);

    SmartObject<EnumC> color = m.named<EnumC>("Color");
    // One value without an expression and one with, so both a null and a set reference go through
    // the archive.
    color->addValue(m.token("red"), nullptr);
    color->addValue(m.token("green"), pool->getConstantInteger(7));
    file->add(color);

    SmartObject<MethodC> main = m.method("main", m.type("int"));
    main->m_declarationOnly = 0;
    SmartObject<VariableStatementC> p = makeObject<VariableStatementC>();
    p->setVariable(m.variable(m.type("Point"), "p"));
    main->add(p);
    SmartObject<AsmBlockC> code = makeObject<AsmBlockC>();
    SmartObject<UnknownAsm> mov = m.named<UnknownAsm>("mov");
    mov->setOperands(m.tokens({"eax", ",", "[", "ebx", "]"}));
    code->add(mov);
    main->add(code);
    file->add(main);
    pool->addMethod(main);

    SmartObject<VariableC> global = m.variable(m.type("int"), "g_total");
    // This variable is not added to the file's tree; the pool alone leads to it, and the sharing
    // test expects it as the pool's single field.
    pool->addField(global);
    // A reference to a name not declared yet, held by a statement of main.
    SmartObject<KeywordExpressionStatementC> use =
        makeObject<KeywordExpressionStatementC>();
    use->setExpression(pool->getIdentifier(m.token("later")));
    main->add(use);
    // The record points at an expression, a method and a statement that the tree also holds. After
    // loading, its block must be the same object as method 1 of the pool.
    pool->addUnresolved(use->m_expression, main)->m_holder = use;
    // Several statements and blocks above were made without a dictionary, so it is set again now
    // that they are part of the tree.
    file->setDictionary(m.dictionary());
    return file;
}

// Every node's class and text, depth first, with the members and
// parameters classes and methods keep outside their children.
void describe(Object* object, int depth, std::vector<std::string>& out) {
    if (!object) {
        // A null is written as a line of its own, so an object lost in the archive changes the
        // list instead of vanishing from it.
        out.push_back(std::string(depth, ' ') + "<null>");
        return;
    }
    out.push_back(std::string(depth, ' ') + text(object->getClass()->getClassName()) + ": " + text(object));
    if (ClassC* cls = codemodel::asKind<ClassC>(object)) {
        // Fields are listed before the children. A class may have no field list, hence the test in
        // the loop condition.
        for (int i = 0; cls->m_fields && i < cls->m_fields->getFieldCount(); i++)
            describe(cls->m_fields->getField(i), depth + 2, out);
        out.push_back(std::string(depth + 2, ' ') + text(cls->getModifiersString()));
    }
    if (MethodC* method = codemodel::asKind<MethodC>(object))
        out.push_back(std::string(depth + 2, ' ') + text(method->getModifiersString()));
    if (ObjectCollection* node = codemodel::asKind<ObjectCollection>(object)) {
        // Leaves end here; otherwise each level adds two blanks, so file, geo, Point and its
        // methods stand at 0, 2, 4 and 6.
        if (!node->hasChildren()) return;
        SmartObject<VectorObject> children = node->getChildren();
        for (int i = 0; i < children->size(); i++) describe(static_cast<Object*>(children->get(i)), depth + 2, out);
    }
}

std::vector<std::string> describe(Object* root) {
    std::vector<std::string> lines;
    describe(root, 0, lines);
    return lines;
}

// Every token-carrying node below the root, depth first.
void collectNodes(Object* object, std::vector<ObjectTokenized*>& out) {
    // The object passed in is put into the list too. An object that is not an ObjectTokenized ends
    // the walk on its branch, so nothing below it is collected. The list holds raw pointers that
    // are good only while the tree is alive.
    ObjectTokenized* node = codemodel::asKind<ObjectTokenized>(object);
    if (!node) return;
    out.push_back(node);
    if (node->hasChildren()) {
        SmartObject<VectorObject> children = node->getChildren();
        for (int i = 0; i < children->size(); i++) collectNodes(static_cast<Object*>(children->get(i)), out);
    }
}

std::string save(Object* root) {
    // The archive lives in an inner block and is destroyed before the string is returned, so
    // whatever it writes while closing still reaches the bytes.
    std::string bytes;
    {
        Archive ar(new BytesMedium(&bytes), String("shapes.obj"), 0);
        ar.writeObject(root);
    }
    return bytes;
}

// The bytes come by value because the medium takes a pointer to a string it may change; the
// caller's copy stays as it was.
SmartObject<ObjectFileC> load(std::string bytes) {
    Archive ar(new BytesMedium(&bytes), String("shapes.obj"), Archive::kLoading);
    // adopt() takes over the reference that readObject() hands out. The cast itself is unchecked;
    // the class passed to readObject() states what is expected.
    return SmartObject<ObjectFileC>::adopt(static_cast<ObjectFileC*>(ar.readObject(&ObjectFileC::s_class)));
}

class ArchiveRoundTripTest : public testing::Test {
protected:
    // The order of these three members matters: the tree is built with m, and the bytes are made
    // from the tree. Each test gets its own set.
    ModelBuilder m;
    SmartObject<ObjectFileC> saved = buildFile(m);
    std::string bytes = save(saved);

    // Each call reads a separate tree, so a test can change or save one without touching the
    // original.
    SmartObject<ObjectFileC> roundTrip() { return load(bytes); }
};

TEST_F(ArchiveRoundTripTest, TextsComeBack) {
    SmartObject<ObjectFileC> loaded = roundTrip();
    ASSERT_TRUE(loaded);
    std::vector<std::string> before = describe(saved), after = describe(loaded);
    EXPECT_EQ(after, before);
    // Compared with the number set in buildFile(), as a value apart from the list of node texts.
    EXPECT_EQ(loaded->getLineCount(), 40);
    // Spot checks of what the model is for.
    EXPECT_NE(std::find(after.begin(), after.end(), "      MethodC: move(int dx)"), after.end());
    // The six blanks are part of the check: they place the method below file, namespace and class.
    EXPECT_NE(std::find(after.begin(), after.end(), "      MethodC: Point::origin()"), after.end());
}

TEST_F(ArchiveRoundTripTest, SharedObjectsStayShared) {
    SmartObject<ObjectFileC> loaded = roundTrip();
    ASSERT_TRUE(loaded);
    ObjectPoolC* pool = loaded->getObjectPool();
    ASSERT_NE(pool, nullptr);
    // Equality of pointers is meant from here on: the object reached through the tree and the one
    // reached through the pool must be one, not two equal copies.
    EXPECT_EQ(loaded->getChild(0), pool);
    EXPECT_EQ(pool->getParent(), loaded.get());

    // The casts rest on the order in buildFile(): the pool is child 0, geo comes next, and Point
    // is the first child of geo.
    NamespaceC* geo = static_cast<NamespaceC*>(loaded->getChild(1));
    ClassC* point = static_cast<ClassC*>(geo->getChild(0));
    EXPECT_EQ(pool->getNamespaceAt(0), geo);
    EXPECT_EQ(pool->getNamespaceAt(1), point);
    MethodC* move = point->findMethod(m.token("move"));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->m_namespace, point);
    EXPECT_EQ(move->getParent(), point);
    EXPECT_EQ(static_cast<Object*>(pool->m_methods->get(0)), move);
    // The back reference of a field must lead to the loaded class, as it does for the method
    // above.
    EXPECT_EQ(static_cast<VariableC*>(point->m_fields->getField(String("m_x")))->m_namespace, point);
    ASSERT_EQ(pool->getFieldCount(), 1);
    ASSERT_EQ(pool->m_unresolved.size(), 1);
    UnresolvedObjectC* record = static_cast<UnresolvedObjectC*>(pool->m_unresolved.get(0));
    // Method 1 is main, where the unresolved name is used.
    EXPECT_EQ(record->m_block, static_cast<Object*>(pool->m_methods->get(1)));
    // Caches are rebuilt on demand.
    EXPECT_EQ(pool->m_identifiers, nullptr);
    EXPECT_EQ(pool->m_nsMap, nullptr);
}

TEST_F(ArchiveRoundTripTest, EveryNodeGetsTheLoadedDictionary) {
    SmartObject<ObjectFileC> loaded = roundTrip();
    ASSERT_TRUE(loaded);
    TokenDictionary* dictionary = loaded->getDictionary();
    ASSERT_NE(dictionary, nullptr);
    // The loaded tree must bring its own dictionary and not hold on to the one of the model
    // builder.
    EXPECT_NE(dictionary, m.dictionary());
    std::vector<ObjectTokenized*> nodes;
    collectNodes(loaded, nodes);
    // Without a lower bound the loop below would also pass on a nearly empty list, for example if
    // the walk stopped at the root.
    EXPECT_GE(nodes.size(), 15u);
    for (ObjectTokenized* node : nodes) EXPECT_EQ(node->getDictionary(), dictionary) << text(node);
}

// Stricter than comparing texts: a changed order, a shared object written twice or a field lost on
// loading would alter the bytes even where the texts agree.
TEST_F(ArchiveRoundTripTest, SavingTheLoadedTreeGivesTheSameBytes) {
    SmartObject<ObjectFileC> loaded = roundTrip();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(save(loaded), bytes);
}

}  // namespace

}  // namespace ArchiveRoundTripTestLocal
