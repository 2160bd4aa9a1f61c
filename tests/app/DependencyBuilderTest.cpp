// The dependency builder: names registered in any order, placeholders
// replaced by their definitions, groups, the first definition winning, and
// rings caught at any length; and the object actions that make a node show
// through the object it stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Registration.h"
#include "actions/ObjectActions.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"
#include "viewers/ObjectDependencies.h"

namespace DependencyBuilderTestLocal {

namespace {

String name(const char* text) { return String(text); }
std::string text(const String& value) { return value.c_str() ? value.c_str() : ""; }

SmartObject<Object> thing(const char* label) { return SmartObject<Object>(makeObject<ObjectVector>(name(label)).get()); }

std::vector<Object*> rootsOf(ObjectDependencyBuilder& builder) {
    std::vector<Object*> out;
    SmartObject<VectorObject> roots = builder.getRoots();
    for (int i = 0; i < roots->size(); ++i) out.push_back(static_cast<Object*>(roots->get(i)));
    return out;
}

std::vector<Object*> children(ObjectVector* node) {
    std::vector<Object*> out;
    for (int i = 0; i < node->size(); ++i) out.push_back(node->getObject(i));
    return out;
}

}  // namespace

TEST(DependencyBuilderTest, ADerivedNodeGoesUnderItsRegisteredBase) {
    ObjectDependencyBuilder builder;
    SmartObject<ObjectVector> b = builder.addNamed(name("B"), thing("b").get());
    SmartObject<ObjectVector> a = builder.addNamed(name("A"), thing("a").get());
    builder.addUnderName(a.get(), name("B"));
    EXPECT_EQ(children(b.get()), std::vector<Object*>{a.get()});
    EXPECT_TRUE(rootsOf(builder).empty()) << "registering puts nothing into the roots";
    EXPECT_EQ(builder.find(name("B")), b.get());
    EXPECT_EQ(text(b->toString()), "b") << "a node shows its object's text";
}

TEST(DependencyBuilderTest, APlaceholderIsReplacedInPlaceByTheDefinition) {
    ObjectDependencyBuilder builder;
    SmartObject<ObjectVector> first = builder.addRoot(name("first"), thing("1").get());
    SmartObject<ObjectVector> a = builder.addNamed(name("A"), thing("a").get());
    builder.addUnderName(a.get(), name("B"));
    std::vector<Object*> roots = rootsOf(builder);
    ASSERT_EQ(roots.size(), 2u);
    ObjectVector* placeholder = static_cast<ObjectVector*>(roots[1]);
    EXPECT_TRUE(ObjectVectorUnknown::s_class.isKindOf(placeholder));
    EXPECT_EQ(text(placeholder->m_name), "B");
    EXPECT_EQ(children(placeholder), std::vector<Object*>{a.get()});
    SmartObject<Object> keep(placeholder);

    SmartObject<ObjectVector> b = builder.addNamed(name("B"), thing("b").get());
    EXPECT_EQ(rootsOf(builder), (std::vector<Object*>{first.get(), b.get()})) << "same place in the roots";
    EXPECT_EQ(children(b.get()), std::vector<Object*>{a.get()});
    EXPECT_EQ(placeholder->size(), 0) << "the placeholder is left empty";
    EXPECT_EQ(builder.getPlacement(b.get()), static_cast<Object*>(builder.getRoots().get()));
    EXPECT_EQ(builder.getPlacement(placeholder), nullptr);

    SmartObject<ObjectVector> again = builder.addRoot(name("B"), thing("other").get());
    EXPECT_EQ(again.get(), b.get()) << "the first definition wins";
    EXPECT_EQ(text(again->toString()), "b");
    EXPECT_EQ(rootsOf(builder).size(), 2u);
}

TEST(DependencyBuilderTest, LinksRefuseSelfAndRepeatsAndMarkRingsOfAnyLength) {
    ObjectDependencyBuilder builder;
    SmartObject<ObjectVector> x = builder.addNamed(name("x"), thing("x").get());
    EXPECT_FALSE(builder.link(x.get(), x.get()));
    SmartObject<ObjectVector> a = builder.addNamed(name("a"), thing("a").get());
    SmartObject<ObjectVector> b = builder.addNamed(name("b"), thing("b").get());
    SmartObject<ObjectVector> c = builder.addNamed(name("c"), thing("c").get());
    EXPECT_TRUE(builder.link(b.get(), a.get()));
    EXPECT_FALSE(builder.link(b.get(), a.get())) << "the pair is linked already";

    // a holds b: b under... a would close a ring of two.
    EXPECT_TRUE(builder.link(a.get(), b.get()));
    ASSERT_EQ(b->size(), 1);
    EXPECT_TRUE(ObjectVectorUnknown::s_class.isKindOf(b->getObject(0)));
    EXPECT_EQ(text(static_cast<ObjectVector*>(b->getObject(0))->m_name), "a");

    // a -> b -> c, then a under c would close a ring of three.
    EXPECT_TRUE(builder.link(c.get(), b.get()));
    EXPECT_TRUE(builder.link(a.get(), c.get()));
    ASSERT_EQ(c->size(), 1);
    EXPECT_TRUE(ObjectVectorUnknown::s_class.isKindOf(c->getObject(0)));
}

TEST(DependencyBuilderTest, ARingMarkerLeavesTheChildInItsContainer) {
    ObjectDependencyBuilder builder;
    SmartObject<ObjectVector> a = builder.addRoot(name("a"), thing("a").get());
    SmartObject<ObjectVector> b = builder.addNamed(name("b"), thing("b").get());
    builder.addDependency(b.get(), a.get());
    builder.addDependency(a.get(), b.get());
    EXPECT_EQ(rootsOf(builder), std::vector<Object*>{a.get()}) << "the ring does not drop a from the roots";
}

TEST(DependencyBuilderTest, RootsAndGroupsHoldANodeOnce) {
    ObjectDependencyBuilder builder;
    SmartObject<ObjectVector> node = builder.addNamed(name("n"), thing("n").get());
    builder.addUnderName(node.get(), String());
    builder.addUnderName(node.get(), String());
    EXPECT_EQ(rootsOf(builder), std::vector<Object*>{node.get()});

    ObjectVector* header = builder.addNameToGroup(name("stdio.h"), name("System Include"));
    EXPECT_EQ(builder.addNameToGroup(name("stdio.h"), name("System Include")), header);
    ObjectVector* group = builder.find(name("System Include"));
    ASSERT_TRUE(group);
    EXPECT_TRUE(ObjectDepGroup::s_class.isKindOf(group));
    EXPECT_EQ(children(group), std::vector<Object*>{header});
    EXPECT_EQ(builder.getPlacement(header), static_cast<Object*>(group));

    // A node put into a group leaves the roots.
    builder.addToGroup(node.get(), name("System Include"));
    EXPECT_EQ(rootsOf(builder), std::vector<Object*>{group});
    EXPECT_EQ(children(group).size(), 2u);
}

// Many nodes linked the ways a big class view links them: the entries the
// builder looks at grow linearly with the nodes (a search of a parent's
// children per link would look at about n*n/2), and the forest is the one
// those links make.
namespace {

struct LinkShape {
    const char* name;
    // Links node i of n; what the forest must then hold is checked below.
    void (*link)(ObjectDependencyBuilder& builder, int i, int n, std::vector<SmartObject<Object>>& kept);
    void (*check)(ObjectDependencyBuilder& builder, int n);
};

String numbered(const char* stem, int i) { return String((stem + std::to_string(i)).c_str()); }

ObjectVector* only(ObjectDependencyBuilder& builder, const char* nodeName) { return builder.find(name(nodeName)); }

// Java classes that all implement one interface: each becomes a root, then
// moves under the interface.
void implementRunnable(ObjectDependencyBuilder& builder, int i, int, std::vector<SmartObject<Object>>& kept) {
    kept.push_back(thing("class"));
    SmartObject<ObjectVector> node = builder.addNamed(numbered("Job", i), kept.back().get());
    builder.addUnderName(node.get(), String());
    builder.addUnderName(node.get(), name("Runnable"));
    builder.addUnderName(node.get(), name("Runnable"));  // said twice: linked once
}
void checkRunnable(ObjectDependencyBuilder& builder, int n) {
    ASSERT_TRUE(only(builder, "Runnable"));
    EXPECT_EQ(only(builder, "Runnable")->size(), n);
    EXPECT_EQ(rootsOf(builder).size(), 1u);
}

// C files that each include <stdio.h> and declare a struct of their own:
// the file leaves the "Include" group for the header's node, the struct
// stays a root.
void includeStdio(ObjectDependencyBuilder& builder, int i, int, std::vector<SmartObject<Object>>& kept) {
    kept.push_back(thing("file"));
    SmartObject<ObjectVector> file = builder.addNamed(numbered("unit", i), kept.back().get());
    builder.addToGroup(file.get(), name("Include"));
    builder.addDependency(file.get(), builder.addNameToGroup(name("stdio.h"), name("System Include")));
    kept.push_back(thing("struct"));
    builder.addUnderName(builder.addNamed(numbered("rec", i), kept.back().get()).get(), String());
}
void checkStdio(ObjectDependencyBuilder& builder, int n) {
    ASSERT_TRUE(only(builder, "stdio.h"));
    EXPECT_EQ(only(builder, "stdio.h")->size(), n);
    EXPECT_EQ(only(builder, "Include")->size(), 0);
    EXPECT_EQ(rootsOf(builder).size(), static_cast<size_t>(n) + 2);  // the structs and the two groups
}

// Classes whose bases are defined only after all of them: each base's
// placeholder, a root, is replaced in place by its definition.
void basesDefinedLater(ObjectDependencyBuilder& builder, int i, int n, std::vector<SmartObject<Object>>& kept) {
    kept.push_back(thing("class"));
    if (i < n / 2) {
        SmartObject<ObjectVector> node = builder.addNamed(numbered("Derived", i), kept.back().get());
        builder.addUnderName(node.get(), numbered("Base", i));
    } else {
        builder.addRoot(numbered("Base", i - n / 2), kept.back().get());
    }
}
void checkBases(ObjectDependencyBuilder& builder, int n) {
    std::vector<Object*> roots = rootsOf(builder);
    ASSERT_EQ(roots.size(), static_cast<size_t>(n / 2));
    for (int i = 0; i < n / 2; ++i) {
        EXPECT_EQ(roots[i], builder.find(numbered("Base", i)));
        EXPECT_FALSE(ObjectVectorUnknown::s_class.isKindOf(roots[i]));
        ASSERT_EQ(static_cast<ObjectVector*>(roots[i])->size(), 1);
    }
}

const LinkShape kShapes[] = {
    {"Runnable", implementRunnable, checkRunnable},
    {"stdio.h", includeStdio, checkStdio},
    {"bases defined later", basesDefinedLater, checkBases},
};

}  // namespace

TEST(DependencyBuilderTest, LinkingManyNodesLooksAtEntriesLinearInTheirNumber) {
    constexpr int kNodes = 4000;
    constexpr uint64_t kEntriesPerNode = 8;
    for (const LinkShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        ObjectDependencyBuilder builder;
        std::vector<SmartObject<Object>> kept;
        for (int i = 0; i < kNodes; ++i) shape.link(builder, i, kNodes, kept);
        EXPECT_LE(builder.getEntriesExamined(), kEntriesPerNode * kNodes);
        shape.check(builder, kNodes);
    }
}

// --- Object actions ------------------------------------------------------------------------

namespace {

class PictureActions : public ObjectActionHandler {
public:
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 17; }
    int getCommandState(const String& command, ObjectActionContext*) override { return command.equals(String("1234")) ? 1 : 0; }
    void performCommand(ObjectActionContext* ctx, int command) override {
        commands.push_back(command);
        ctx->setConsumed();
    }
    std::vector<int> commands;
};

}  // namespace

TEST(DependencyBuilderTest, NodesShowThroughTheirObjectsAndPlaceholdersByName) {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    PictureActions pictures;
    actions->put(&ObjectString::s_class, &pictures);
    registerDependencyActions(actions.get());

    ObjectDependencyBuilder builder;
    SmartObject<ObjectString> picture = makeObject<ObjectString>(name("picture"));
    SmartObject<ObjectVector> node = builder.addNamed(name("p"), picture.get());
    ObjectActionContext ctx(node.get(), actions.get());
    EXPECT_EQ(text(actions->getDisplayName(&ctx)), "picture");
    EXPECT_EQ(actions->getImageIndex(&ctx), 17);
    EXPECT_EQ(actions->performCommand(&ctx, 1234) & ObjectActionContext::kConsumed, ObjectActionContext::kConsumed);
    EXPECT_EQ(pictures.commands, std::vector<int>{1234});

    ObjectVector* unknown = builder.getUnknown(name("Missing"));
    ObjectActionContext unknownCtx(unknown, actions.get());
    EXPECT_EQ(text(actions->getDisplayName(&unknownCtx)), "Missing");
    EXPECT_EQ(actions->getImageIndex(&unknownCtx), 49);
}

}  // namespace DependencyBuilderTestLocal
