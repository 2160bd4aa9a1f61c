// Class sets and the class-set viewers. The file-set viewer runs over every
// class of Debian's maven-core jar, read by the class-file reader, and its
// "Statistics" and "Inheritance" must agree with javap's reading of the
// same classes; the single-file collection runs over small models built
// here for what class files cannot hold (includes, typedefs, forward
// declarations, out-of-class definitions, rings).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "AppTestSupport.h"
#include "FrameShow.h"
#include "ClassSetJarSupport.h"
#include "Registration.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "codemodel/BlockC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/VariableC.h"
#include "filesets/FileSetType.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Tree.h"
#include "viewers/ClassSetViewers.h"
#include "viewers/GraphViewer.h"

namespace ClassSetTestLocal {

namespace {

// The tests on this jar need it installed: the statistics test stops at once when no class could
// be read from it.
const char kMavenCore[] = "/usr/share/java/maven-core-3.x.jar";

// A String may hand out a null c_str(), and building a std::string from a null pointer is
// undefined, so null becomes the empty string here.
std::string text(const String& value) { return value.c_str() ? std::string(value.c_str()) : std::string(); }

// The name a forest node stands for: a class's or typedef's name, a
// placeholder's or group's own name.
std::string nodeName(Object* node) {
    // The dependency cast has to come before the vector cast. A class's node also holds children,
    // so the vector branch would report the node's own list name instead of the name of the class
    // it stands for.
    if (ObjectDependencies* dependency = dynamic_cast<ObjectDependencies*>(node)) {
        Object* object = dependency->getObject();
        if (ClassC* cls = dynamic_cast<ClassC*>(object)) return text(cls->getName());
        // A typedef keeps its name as a token, which has no text of its own. The statement turns
        // it into words through its dictionary, so the typedef needs one set, as Model::typedefOf
        // does.
        if (TypedefStatementC* td = dynamic_cast<TypedefStatementC*>(object)) return text(td->tokenGroupToString(td->m_name));
        if (ObjectNamedBlock* block = dynamic_cast<ObjectNamedBlock*>(object)) return text(block->getName());
        return text(object->toString());
    }
    if (ObjectVector* vector = dynamic_cast<ObjectVector*>(node)) return text(vector->m_name);
    return text(node->toString());
}

// A node that is no vector, or a null one, gives an empty list, since the cast then yields null.
// The pointers returned are plain ones and hold nothing alive: use them while the forest they came
// from still exists.
std::vector<Object*> childrenOf(Object* node) {
    std::vector<Object*> out;
    if (ObjectVector* vector = dynamic_cast<ObjectVector*>(node))
        for (int i = 0; i < vector->size(); ++i) out.push_back(vector->getObject(i));
    return out;
}

// Order and repeats are kept, so a comparison with a literal list also checks the order in which
// the collector added the children.
std::vector<std::string> childNames(Object* node) {
    std::vector<std::string> out;
    for (Object* child : childrenOf(node)) out.push_back(nodeName(child));
    return out;
}

// Every forest node below the given ones, each once, by name; the walk
// keeps a set of what it saw, so no ring can keep it going.
std::map<std::string, std::vector<Object*>> nodesByName(const std::vector<Object*>& tops) {
    std::map<std::string, std::vector<Object*>> out;
    std::set<Object*> seen;
    std::vector<Object*> pending(tops.begin(), tops.end());
    while (!pending.empty()) {
        // Taking from the back makes this a depth-first walk that visits the last child first.
        // Nodes sharing one name are therefore listed in visiting order, not in the order the
        // forest shows them.
        Object* node = pending.back();
        pending.pop_back();
        // Nodes are shared between parents: a class C under both its base B and its field type D
        // is reached twice, and the second visit ends here. Comparing pointers rather than names
        // keeps two different nodes of one name apart.
        if (!seen.insert(node).second) continue;
        out[nodeName(node)].push_back(node);
        for (Object* child : childrenOf(node)) pending.push_back(child);
    }
    return out;
}

// How many parent-child links the forest has.
size_t linkCount(const std::vector<Object*>& tops) {
    // The sum runs over distinct nodes but counts their outgoing links, so a class under a base
    // and two interfaces adds three links although it is one node. That makes the number sensitive
    // to the interface option when the names stay the same.
    size_t links = 0;
    for (const auto& entry : nodesByName(tops))
        for (Object* node : entry.second) links += childrenOf(node).size();
    return links;
}

std::vector<Object*> topItems(ObjectTreeViewer* viewer) {
    std::vector<Object*> out;
    ITree* tree = viewer->getModel();
    // A viewer without a tree model gives an empty list rather than a crash, which lets a test
    // check for "shows nothing" in the same way as for names.
    for (int i = 0; tree && i < tree->getRootCount(); ++i) out.push_back(tree->getNodeObject(tree->getRoot(i)));
    return out;
}

std::vector<std::string> topNames(ObjectTreeViewer* viewer) {
    std::vector<std::string> out;
    for (Object* item : topItems(viewer)) out.push_back(nodeName(item));
    return out;
}

// "name=value" for the integer properties, the list name for the lists.
std::vector<std::string> statisticsLines(Object* statistics) {
    std::vector<std::string> out;
    for (Object* item : childrenOf(statistics)) {
        // A list is reduced to its name and size, so a list "Classes" of five entries reads
        // "Classes[5]". Other items give their own text, which has spaces around the sign, as in
        // "Packages = 1".
        if (ObjectVector* list = dynamic_cast<ObjectVector*>(item))
            out.push_back(text(list->m_name) + "[" + std::to_string(list->size()) + "]");
        else
            out.push_back(text(item->toString()));
    }
    return out;
}

bool hasChild(Object* parent, Object* child) {
    // The copy is kept in a variable because begin() and end() must come from the same vector; two
    // calls of childrenOf would give iterators of two. The search compares pointers and looks at
    // direct children, not at deeper ones.
    std::vector<Object*> children = childrenOf(parent);
    return std::find(children.begin(), children.end(), child) != children.end();
}

// Small models made as a C++ parser would make them.
class Model {
public:
    // The dictionary is created by its registered name, so registration has to come first; the
    // fixture's SetUpTestSuite sees to that.
    Model() : m_d(createObjectAs<TokenDictionary>(String("TokenDictionaryCpp"))) {}

    // Names, base names and type names of one Model come from the same dictionary. That is what
    // lets a base "B" and a typedef "B" meet in the ring test, so nodes of two Models should not
    // be mixed in one file.
    Token token(const char* word) const { return m_d->getToken(String(word)); }
    SmartObject<ObjectFileC> file(const char* name) const {
        SmartObject<ObjectFileC> made = makeObject<ObjectFileC>();
        made->setDictionary(m_d.get());
        made->setName(String(name));
        return made;
    }
    SmartObject<ClassC> cls(const char* name, const char* base = nullptr) const {
        SmartObject<ClassC> made = makeObject<ClassC>();
        made->setDictionary(m_d.get());
        made->m_name = token(name);
        // Zero marks a definition. The forward declaration test sets this to 1 afterwards, and the
        // collector then passes the class over.
        made->m_declarationOnly = 0;
        if (base) made->m_baseClass = token(base);
        return made;
    }
    SmartObject<DataTypeC> type(std::initializer_list<const char*> words) const {
        SmartObject<DataTypeC> made = makeObject<DataTypeC>();
        made->setDictionary(m_d.get());
        // A single word is stored as its own token, while several words are first joined into a
        // group with one token. So {"Widget"} gives the token of Widget, and {"unsigned", "int"}
        // gives one token that reads "unsigned int".
        if (words.size() == 1) {
            made->m_type = token(*words.begin());
        } else {
            SmartObject<TokenArray> array = makeObject<TokenArray>();
            for (const char* word : words) array->add(token(word));
            made->m_type = m_d->addTokenGroup(array.get(), 0);
        }
        return made;
    }
    SmartObject<VariableC> field(const char* typeName, const char* name, bool isStatic = false) const {
        SmartObject<VariableC> made = makeObject<VariableC>();
        // A variable's name is a String here, unlike the names of classes and typedefs, which are
        // tokens. The field's type still goes through the dictionary, as a type of one word.
        made->m_name = String(name);
        made->setType(type({typeName}).get());
        made->m_static = isStatic;
        return made;
    }
    SmartObject<IncludePre> include(const char* fileName, bool isSystem) const {
        SmartObject<IncludePre> made = makeObject<IncludePre>();
        made->setDictionary(m_d.get());
        // The flag picks the group the header ends up in: true for "System Include", false for
        // "Include".
        made->setFileName(token(fileName), isSystem);
        return made;
    }
    // The arguments stand in the order of the C declaration: {"unsigned", "int"} and "UINT" make
    // what "typedef unsigned int UINT;" would.
    SmartObject<TypedefStatementC> typedefOf(std::initializer_list<const char*> typeWords, const char* alias) const {
        SmartObject<TypedefStatementC> made = makeObject<TypedefStatementC>();
        made->setDictionary(m_d.get());
        made->setDataType(type(typeWords).get());
        made->m_name = token(alias);
        return made;
    }

private:
    SmartObject<TokenDictionary> m_d;
};

class ClassSetTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    template <class V>
    SmartObject<V> viewer(ObjectActions* actions) {
        SmartObject<V> made = makeObject<V>();
        // The dispatcher must be set before setObject, because setObject collects at once and gets
        // its models by running the dispatcher's "parse" on the source files.
        made->setObjectActions(actions);
        return made;
    }
    // The forest of one file collected with the options of the set.
    static std::map<std::string, std::vector<Object*>> forest(DataClassSet& set, Object* file) {
        // The returned map points at nodes of the set's forest, which is why the caller passes the
        // set in and keeps it while reading the map. A set that has no root list gives an empty
        // map.
        set.build(file);
        std::vector<Object*> roots;
        for (int i = 0; set.getRoots() && i < set.getRoots()->size(); ++i)
            roots.push_back(static_cast<Object*>(set.getRoots()->get(i)));
        return nodesByName(roots);
    }
};

}  // namespace

// --- The file-set viewer over a real jar -----------------------------------------------------

TEST_F(ClassSetTest, MavenCoreStatisticsAndInheritanceAgreeWithJavap) {
    JarFileSet jar(kMavenCore);
    ASSERT_FALSE(jar.classes.empty());
    JavapHeaders javap = jar.javap();
    // A javap run that fails yields no headers, so this line also stops the test when the tool is
    // missing, before the later loops could pass by having nothing to check.
    ASSERT_EQ(javap.size(), jar.classes.size());
    // Short names that two classes share: the first definition wins the
    // name, so those are left out of the checks by name.
    std::map<std::string, int> uses;
    for (const auto& entry : javap) ++uses[entry.first];
    SmartObject<CppJavaClassSetViewer> view = viewer<CppJavaClassSetViewer>(jar.actions.get());
    view->setObject(jar.fileSet.get());

    std::vector<std::string> tops = topNames(view.get());
    ASSERT_GE(tops.size(), 2u);
    EXPECT_EQ(tops.front(), "Statistics");
    EXPECT_EQ(tops.back(), "Inheritance");

    size_t interfaces = 0;
    for (const auto& entry : javap) interfaces += entry.second.isInterface ? 1 : 0;
    std::vector<std::string> lines = statisticsLines(topItems(view.get()).front());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Packages = 1");
    EXPECT_EQ(lines[1], "Files = " + std::to_string(jar.classes.size()));
    // The first two lines are checked by position; the remaining ones are looked up by content, so
    // further statistics may be added between them.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // The class-file reader makes an interface an interface node, so the
    // classes and interfaces counted are those javap names.
    EXPECT_GT(interfaces, 0u);
    // Namesakes from different packages count here like other classes; they are left out of the
    // checks by name further down. With 10 classes of which 3 are interfaces, the expected lines
    // are "Classes[7]" and "Interfaces[3]".
    EXPECT_TRUE(has("Classes[" + std::to_string(jar.classes.size() - interfaces) + "]")) << testing::PrintToString(lines);
    EXPECT_TRUE(has("Interfaces[" + std::to_string(interfaces) + "]")) << testing::PrintToString(lines);
    DataClassSet& set = view->getClassSet();
    // javapHeaders drops the indented member lines, so there is no exact number of methods or
    // imports to compare with, and the check stops at "some were found".
    EXPECT_GT(set.m_nClassMethods, 0);
    EXPECT_GT(set.m_nImports, 0);

    // Every class under its base, every class and interface under what it
    // implements or extends, as javap reads them.
    std::map<std::string, std::vector<Object*>> nodes = nodesByName(topItems(view.get()));
    // One name can stand for several nodes, so all pairs of parent and child are tried. The child
    // must be a dependency node, which rules out a plain group that happens to carry the class's
    // name. An unknown name gets an empty entry from the map and leads to false.
    auto under = [&](const std::string& parent, const std::string& child) {
        for (Object* p : nodes[parent])
            for (Object* c : nodes[child])
                if (dynamic_cast<ObjectDependencies*>(c) && hasChild(p, c)) return true;
        return false;
    };
    int checked = 0;
    for (const auto& [name, header] : javap) {
        if (uses[name] > 1) continue;
        if (!header.isInterface) {
            // For a class whose header has no "extends", javapHeaders fills in "Object", so such
            // classes are checked here too and need the Object node to exist.
            EXPECT_TRUE(under(header.base, name)) << name << " under " << header.base;
            ++checked;
        }
        for (const std::string& parent : header.interfaces) {
            if (parent == name) continue;  // a namesake in another package
            EXPECT_TRUE(under(parent, name)) << name << " under " << parent;
            ++checked;
        }
    }
    // A class adds at most one check for its base, so base checks alone cannot exceed the number
    // of classes. Passing this limit proves that interface links were checked as well.
    EXPECT_GT(checked, static_cast<int>(jar.classes.size()));
    // The classes without a base in the jar sit in "Inheritance" under a
    // placeholder for java.lang.Object.
    std::vector<std::string> inheritance = childNames(topItems(view.get()).back());
    EXPECT_NE(std::find(inheritance.begin(), inheritance.end(), "Object"), inheritance.end());

    // The class graph: one node per class, an edge of 100 to each base.
    GraphModel* graph = set.getClassGraph();
    for (const auto& [name, header] : javap) {
        if (uses[name] > 1) continue;
        int index = graph->indexOf(String(name.c_str()));
        // This has to be an ASSERT: the index is compared with edge ends below, and a negative one
        // would only show up as a misleading "edge not found".
        ASSERT_GE(index, 0) << name;
        if (header.isInterface) continue;
        bool found = false;
        for (int e = 0; e < graph->getEdgeCount(); ++e) {
            GraphEdge* edge = graph->edgeAt(e);
            // Edges run from the class to its base. The length is compared exactly, which is fine
            // for a value such as 100.0 that a double holds without rounding. If there were
            // several edges to the base, the last would decide.
            if (edge->from == index && text(graph->nodeAt(edge->to)->name) == header.base) found = edge->length == 100.0;
        }
        EXPECT_TRUE(found) << name << " -> " << header.base;
    }
}

// --- The viewers' behaviour ------------------------------------------------------------------

TEST_F(ClassSetTest, AFileSetWithoutSourcesShowsOnlyThePackageCount) {
    JarFileSet empty("/nonexistent.jar");
    empty.fileSet->addFile(makeObject<DataFile>(String("notes.txt")).get());
    SmartObject<CppJavaClassSetViewer> view = viewer<CppJavaClassSetViewer>(empty.actions.get());
    view->setObject(empty.fileSet.get());
    EXPECT_EQ(topNames(view.get()), std::vector<std::string>{"Statistics"});
    EXPECT_EQ(statisticsLines(topItems(view.get()).front()), std::vector<std::string>{"Packages = 1"});
    // The fixture's action accepts every DataFile and counts the call before it looks for bytes,
    // so even a parse of notes.txt that led to nothing would show here. Zero means that the file
    // was turned away before the dispatcher was asked.
    EXPECT_EQ(empty.parse.parses, 0) << "only source files are parsed";

    SmartObject<DataClassSetViewer> plain = viewer<DataClassSetViewer>(empty.actions.get());
    plain->setObject(empty.fileSet.get());
    EXPECT_TRUE(topNames(plain.get()).empty()) << "the single-file viewer collects no file set";
}

// The class view of a folder gathers the sources below it, each disk folder
// once: links back up and to the folder itself end the descent, and links
// out of the folder (to "/" as well) are not followed.
TEST_F(ClassSetTest, GatheringSourcesFollowsNoLinkOutOfTheFolder) {
    TempDir dir;
    // The order matters: create_directory makes one level at a time, so "src" must exist before
    // "src/lib".
    for (const char* folder : {"src", "src/lib", "other"}) std::filesystem::create_directory(dir / folder);
    for (const char* file : {"src/a.c", "src/lib/b.c", "other/c.c"}) TempDir::write(dir / file, "int x;\n");
    struct Link {
        const char* target;
        const char* at;
    };
    // Link holds bare character pointers, so the path needs a variable that outlives the loop; a
    // temporary would be gone before the first symlink call.
    const std::string other = dir / "other";
    // Relative targets are resolved from the folder that holds the link: ".." in src/lib leads to
    // src, and "." in src to src itself. The other two lead out, one to the file system's root and
    // one to a sibling folder with a source of its own.
    for (const Link& link : {Link{"/", "src/root"}, Link{other.c_str(), "src/out"}, Link{"..", "src/lib/up"},
                             Link{".", "src/self"}})
        ASSERT_EQ(::symlink(link.target, (dir / link.at).c_str()), 0) << link.at;
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String((dir / "src").c_str()), driver.get());
    DataClassSet set;
    std::vector<SmartObject<DataFile>> sources;
    set.gatherSources(root.get(), true, sources);
    // A multiset keeps repeats, so a file gathered a second time through src/self or src/lib/up
    // would fail the comparison, where a plain set would hide it. Finding other/c.c would fail it
    // too.
    std::multiset<std::string> names;
    for (const SmartObject<DataFile>& file : sources) names.insert(file->getPath().c_str());
    EXPECT_EQ(names, (std::multiset<std::string>{dir / "src/a.c", dir / "src/lib/b.c"}));
}

TEST_F(ClassSetTest, RefreshCollectsAgainAndOptionsToggleBack) {
    JarFileSet jar(kMavenCore);
    SmartObject<CppJavaClassSetViewer> view = viewer<CppJavaClassSetViewer>(jar.actions.get());
    view->setObject(jar.fileSet.get());
    int parses = jar.parse.parses;
    ASSERT_EQ(parses, static_cast<int>(jar.classes.size()));
    std::vector<std::string> first = topNames(view.get());
    size_t firstLinks = linkCount(topItems(view.get()));

    EXPECT_TRUE(view->handleViewerCommand(DataClassSetViewer::kRefresh));
    // A refresh must read every class file again instead of reusing the models of the first
    // collection, so the count of parses doubles exactly.
    EXPECT_EQ(jar.parse.parses, 2 * parses);
    EXPECT_EQ(topNames(view.get()), first);

    EXPECT_TRUE(view->handleViewerCommand(DataClassSetViewer::kShowInterfaces));
    EXPECT_FALSE(view->getClassSet().m_bShowInterfaces);
    // The names at the top could stay the same with interfaces switched off, so the links are
    // counted: a class with a base and two interfaces keeps one of its three.
    EXPECT_LT(linkCount(topItems(view.get())), firstLinks) << "no class goes under its interfaces";
    EXPECT_TRUE(view->handleViewerCommand(DataClassSetViewer::kShowInterfaces));
    EXPECT_EQ(topNames(view.get()), first);
    EXPECT_EQ(linkCount(topItems(view.get())), firstLinks);
    // The menu offers "Options...", yet the viewer reports this command as not handled, just as it
    // does for an id that is not in the menu.
    EXPECT_FALSE(view->handleViewerCommand(DataClassSetViewer::kOptions));
    EXPECT_FALSE(view->handleViewerCommand(4711));
}

TEST_F(ClassSetTest, RecurseIsOneSwitchForEveryUserOfTheDispatcher) {
    JarFileSet jar("/nonexistent.jar");
    for (const char* name : {"a", "b"}) {
        SmartObject<FileSet> nested = makeObject<FileSet>(String(name));
        jar.fileSet->addFileSet(nested.get());
    }
    SmartObject<CppJavaClassSetViewer> one = viewer<CppJavaClassSetViewer>(jar.actions.get());
    SmartObject<CppJavaClassSetViewer> other = viewer<CppJavaClassSetViewer>(jar.actions.get());
    one->setObject(jar.fileSet.get());
    EXPECT_EQ(one->getClassSet().m_nPackages, 1);
    // The command changes the dispatcher's switch and collects again at once, so the package count
    // can be read right after it without another setObject.
    EXPECT_TRUE(one->handleViewerCommand(DataClassSetViewer::kRecurse));
    EXPECT_TRUE(jar.actions->isRecursive());
    EXPECT_EQ(one->getClassSet().m_nPackages, 3) << "the set and its two nested sets";
    SmartObject<PopupMenu> menu = other->getViewerMenu();
    MenuHelper helper(menu.get());
    // This viewer was given neither an object nor a command, so the mark in its menu can only come
    // from the dispatcher that both share.
    EXPECT_TRUE(helper.findItem(DataClassSetViewer::kRecurse)->getState());
    EXPECT_FALSE(helper.findItem(DataClassSetViewer::kIncludeVariables)->getState());
}

TEST_F(ClassSetTest, TheContextMenuListsTheOptionsInOrder) {
    JarFileSet jar("/nonexistent.jar");
    SmartObject<CppJavaClassSetViewer> view = viewer<CppJavaClassSetViewer>(jar.actions.get());
    SmartObject<PopupMenu> menu = view->getViewerMenu();
    MenuHelper helper(menu.get());
    // The text is the order on screen, not the order of the ids: Refresh is 1204 but stands after
    // 1205. A "-" is a separator, and the last one closes the menu.
    EXPECT_EQ(describeMenu(menu.get()),
              "Recurse=1200\nInclude Variables=1201\nInclude Method Parameters=1202\nShow Interfaces=1203\n"
              "Show Include Files=1205\nRefresh=1204\n-\nOptions...=58112\n-\n");
    EXPECT_TRUE(helper.findItem(DataClassSetViewer::kShowInterfaces)->getState());
    // The viewer switches include files on, while a DataClassSet used alone starts with them off,
    // as the include test relies on.
    EXPECT_TRUE(helper.findItem(DataClassSetViewer::kShowIncludeFiles)->getState());
    EXPECT_FALSE(helper.findItem(DataClassSetViewer::kIncludeMethodParameters)->getState());
    EXPECT_FALSE(helper.findItem(DataClassSetViewer::kRecurse)->getState());
}

TEST_F(ClassSetTest, TheClassGraphComesOnlyFromClassSetViewers) {
    JarFileSet jar("/nonexistent.jar");
    SmartObject<DataClassSetViewer> view = viewer<DataClassSetViewer>(jar.actions.get());
    // The pointers must be equal: the function hands out the set's own graph, not a copy, and does
    // so even before the viewer has an object. Another kind of viewer, or null, gives an empty
    // result.
    EXPECT_EQ(getClassGraph(view.get()).get(), view->getClassSet().getClassGraph());
    SmartObject<ObjectTreeViewer> tree = makeObject<ObjectTreeViewer>();
    EXPECT_FALSE(getClassGraph(tree.get()));
    EXPECT_FALSE(getClassGraph(nullptr));
}

// --- Collecting one file ---------------------------------------------------------------------

TEST_F(ClassSetTest, IncludesPutTheFileUnderEachHeaderInItsGroup) {
    Model m;
    SmartObject<ObjectFileC> app = m.file("App.c");
    app->add(m.include("util.h", false).get());
    app->add(m.include("stdio.h", true).get());
    DataClassSet set;
    set.m_bShowIncludeFiles = true;
    auto nodes = forest(set, app.get());
    EXPECT_EQ(set.m_nIncludes, 2);
    // The node is registered as "app.c" and shows the file's own name.
    ASSERT_EQ(nodes["App.c"].size(), 1u);
    Object* file = nodes["App.c"].front();
    ASSERT_EQ(nodes["util.h"].size(), 1u);
    ASSERT_EQ(nodes["stdio.h"].size(), 1u);
    // The forest is turned round from the source text: what is depended on is the parent, so a
    // file sits under the headers it includes. With two headers the same node hangs under both.
    EXPECT_TRUE(hasChild(nodes["util.h"].front(), file));
    EXPECT_TRUE(hasChild(nodes["stdio.h"].front(), file));
    EXPECT_EQ(childNames(nodes["Include"].front()), std::vector<std::string>{"util.h"});
    EXPECT_EQ(childNames(nodes["System Include"].front()), std::vector<std::string>{"stdio.h"});

    DataClassSet quiet;
    auto without = forest(quiet, app.get());
    EXPECT_EQ(quiet.m_nIncludes, 2) << "includes are counted with the option off";
    EXPECT_TRUE(without.empty());
}

TEST_F(ClassSetTest, BasesAndFieldTypesBecomeEdgesAndDependencies) {
    Model m;
    SmartObject<ObjectFileC> file = m.file("c.h");
    SmartObject<ClassC> c = m.cls("C", "B");
    c->add(m.field("D", "d").get());
    c->add(m.field("String", "text").get());
    c->add(m.field("E", "shared", true).get());
    file->add(c.get());
    DataClassSet set;
    set.m_bIncludeVariables = true;
    auto nodes = forest(set, file.get());
    // Counting comes before filtering: the String field and the static one are in the 3, though D
    // alone of the three field types gets a node and an edge.
    EXPECT_EQ(set.m_nClassVariables, 3);
    ASSERT_EQ(nodes["C"].size(), 1u);
    Object* node = nodes["C"].front();
    EXPECT_TRUE(hasChild(nodes["B"].front(), node));
    EXPECT_TRUE(hasChild(nodes["D"].front(), node));
    EXPECT_EQ(childNames(nodes["Types"].front()), std::vector<std::string>{"D"});
    EXPECT_TRUE(nodes["String"].empty());
    EXPECT_TRUE(nodes["E"].empty()) << "static fields add nothing";
    GraphModel* graph = set.getClassGraph();
    // The two edges are C to B for the base, 100 long, and C to D for the field, 50 long. The base
    // comes first because the checks below read the edges by index.
    ASSERT_EQ(graph->getEdgeCount(), 2);
    EXPECT_EQ(text(graph->nodeAt(graph->edgeAt(0)->to)->name), "B");
    EXPECT_DOUBLE_EQ(graph->edgeAt(0)->length, 100.0);
    EXPECT_EQ(text(graph->nodeAt(graph->edgeAt(1)->to)->name), "D");
    EXPECT_DOUBLE_EQ(graph->edgeAt(1)->length, 50.0);

    DataClassSet plain;
    forest(plain, file.get());
    EXPECT_EQ(plain.m_nClassVariables, 3) << "fields are counted with the option off";
    // With variables off the field edge to D goes away and the base edge to B remains.
    EXPECT_EQ(plain.getClassGraph()->getEdgeCount(), 1);
}

TEST_F(ClassSetTest, AForwardDeclarationAddsNothing) {
    Model m;
    SmartObject<ObjectFileC> file = m.file("a.h");
    SmartObject<ClassC> forward = m.cls("A");
    forward->m_declarationOnly = 1;
    // The declaration is added ahead of the definition on purpose: a collector that took the first
    // A it met would keep the empty one and then treat the real class as a repeat.
    file->add(forward.get());
    file->add(m.cls("A").get());
    DataClassSet set;
    auto nodes = forest(set, file.get());
    EXPECT_EQ(set.getClasses()->size(), 1);
    EXPECT_EQ(nodes["A"].size(), 1u);
}

TEST_F(ClassSetTest, ABasicTypedefGetsANodeForItsTypeInTheTypedefGroup) {
    Model m;
    SmartObject<ObjectFileC> file = m.file("t.h");
    file->add(m.typedefOf({"unsigned", "int"}, "UINT").get());
    file->add(m.typedefOf({"Widget"}, "WidgetAlias").get());
    DataClassSet set;
    auto nodes = forest(set, file.get());
    EXPECT_EQ(set.getTypedefs()->size(), 2);
    ASSERT_EQ(nodes["typedef"].size(), 1u);
    std::vector<std::string> kinds = childNames(nodes["typedef"].front());
    // Widget is not defined in this file, so its type gets a node in the group just as the basic
    // type does. The order follows the typedefs in the file.
    EXPECT_EQ(kinds, (std::vector<std::string>{"unsigned int", "Widget"}));
    ASSERT_EQ(nodes["unsigned int"].size(), 1u);
    EXPECT_EQ(childrenOf(nodes["unsigned int"].front()).size(), 1u);
    EXPECT_EQ(childrenOf(nodes["Widget"].front()).size(), 1u) << "the alias waits under the named type";
}

TEST_F(ClassSetTest, AMethodDefinedOutsideItsClassMovesIntoIt) {
    Model m;
    SmartObject<ObjectFileC> file = m.file("a.cpp");
    SmartObject<ClassC> a = m.cls("A");
    file->add(a.get());
    SmartObject<MethodC> f = makeObject<MethodC>();
    f->setDictionary(file->getDictionary());
    f->m_name = m.token("f");
    f->m_declarationOnly = 0;
    // The namespace is what makes this read as "A::f" although the method stands at file level;
    // the collector uses it to find the class to move the method into.
    f->setNamespace(a.get());
    file->add(f.get());
    SmartObject<MethodC> lost = makeObject<MethodC>();
    lost->setDictionary(file->getDictionary());
    lost->m_name = m.token("g");
    // Z is never added to the file, so the set has no class Z and the method g finds no place to
    // go.
    SmartObject<ClassC> elsewhere = m.cls("Z");
    lost->setNamespace(elsewhere.get());
    file->add(lost.get());
    DataClassSet set;
    forest(set, file.get());
    EXPECT_NE(a->findMethod(f->m_name), nullptr);
    EXPECT_EQ(file->m_objects.indexOf(f.get()), -1) << "the definition left the file level";
    ASSERT_EQ(set.getUnresolved()->size(), 1) << "a member of a class not collected stays";
    // The list holds void pointers to the Object part. The cast to Object* must come first,
    // because a void pointer is compared as a bare address and the Object part need not lie at the
    // start of a MethodC.
    EXPECT_EQ(set.getUnresolved()->get(0), static_cast<void*>(static_cast<Object*>(lost.get())));
}

TEST_F(ClassSetTest, RingsInTheModelEndTheWalk) {
    Model m;
    // A class that is its own base through a typedef, and a namespace that
    // holds itself.
    SmartObject<ObjectFileC> file = m.file("ring.h");
    file->add(m.cls("A", "B").get());
    file->add(m.typedefOf({"A"}, "B").get());
    SmartObject<NamespaceC> ns = makeObject<NamespaceC>();
    ns->setDictionary(file->getDictionary());
    ns->m_name = m.token("N");
    ns->m_declarationOnly = 0;
    ns->m_objects.add(m.cls("Inner").get());
    file->add(ns.get());
    ns->m_objects.add(ns.get());  // a ring the walk must not follow
    DataClassSet set;
    auto nodes = forest(set, file.get());
    // The two are A and Inner. Inner is counted once although the namespace can be entered again
    // through itself, and the namespace is not counted as a class.
    EXPECT_EQ(set.getClasses()->size(), 2);
    // The list keeps what is added to it alive, so a namespace that holds itself would never be
    // freed. The ring is opened before the next ASSERT, which could leave the test early.
    ns->m_objects.remove(ns.get());
    ASSERT_EQ(nodes["A"].size(), 1u);
    // The typedef B took over B's placeholder (holding A); putting it under
    // A would close a ring, so A holds a marker instead and B stays a root.
    ASSERT_EQ(nodes["B"].size(), 1u);
    EXPECT_TRUE(hasChild(nodes["B"].front(), nodes["A"].front()));
    std::vector<Object*> below = childrenOf(nodes["A"].front());
    ASSERT_EQ(below.size(), 1u);
    EXPECT_TRUE(dynamic_cast<ObjectVectorUnknown*>(below.front()));
    EXPECT_EQ(set.getRoots()->indexOf(nodes["B"].front()), 0);
}

TEST_F(ClassSetTest, TheSingleFileViewerGroupsRootsUnderInheritance) {
    Model m;
    SmartObject<ObjectFileC> file = m.file("shapes.h");
    file->add(m.cls("Shape").get());
    file->add(m.cls("Colour").get());
    file->add(m.cls("Circle", "Ellipse").get());
    file->add(m.typedefOf({"unsigned", "int"}, "UINT").get());
    // No registry and no "parse" action are needed, because the object shown is already a source
    // model and not a file to be read.
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    SmartObject<DataClassSetViewer> view = viewer<DataClassSetViewer>(actions.get());
    view->setObject(file.get());
    EXPECT_EQ(topNames(view.get()), (std::vector<std::string>{"typedef", "Inheritance"}));
    Object* inheritance = topItems(view.get()).back();
    // Ellipse is not defined in the file, so a placeholder takes its place among the roots and
    // holds Circle. It is not counted as a class, which leaves three: Shape, Colour and Circle.
    EXPECT_EQ(childNames(inheritance), (std::vector<std::string>{"Shape", "Colour", "Ellipse"}));
    EXPECT_TRUE(ObjectVectorUnknown::s_class.isKindOf(childrenOf(inheritance)[2]));
    EXPECT_EQ(childNames(childrenOf(inheritance)[2]), std::vector<std::string>{"Circle"});
    EXPECT_EQ(view->getClassSet().getClasses()->size(), 3);
}

// --- A folder of class files on disk ---------------------------------------------------------

// Debian's commons-cli jar unzipped: the folder of its class files, read by
// the program's own "parse" of class files, shows every class, and the
// class graph the Diagram tab draws has a node for each.
TEST_F(ClassSetTest, AFolderOfClassFilesShowsItsClassesAndTheirGraph) {
    const std::string jar = "/usr/share/java/commons-cli.jar";
    TempDir dir;
    ASSERT_TRUE(runProgram({"unzip", "-q", jar, "-d", dir.path()}).ok());
    const std::string folder = dir / "org/apache/commons/cli";
    int classFiles = 0;
    std::vector<std::string> javapArgs{"javap"};
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The iterator stays in this one folder, and whatever is not a class file is passed over,
        // so the count matches what javap is given.
        if (entry.path().extension() != ".class") continue;
        ++classFiles;
        javapArgs.push_back(entry.path().string());
    }
    ASSERT_GT(classFiles, 20);
    ProgramResult javap = runProgram(javapArgs);
    ASSERT_TRUE(javap.ok()) << javap.output;
    JavapHeaders headers = javapHeaders(javap.output);
    // A nested class has a file of its own and javap prints a header for it, so there must be one
    // header per file. A lower number would mean that javapHeaders missed a line, and the counts
    // below would be wrong.
    ASSERT_EQ(static_cast<int>(headers.size()), classFiles);
    int interfaces = 0;
    for (const auto& entry : headers) interfaces += entry.second.isInterface ? 1 : 0;
    ASSERT_GT(interfaces, 0);

    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(folder.c_str()), static_cast<IFileSetActions*>(driver.get()));
    // The global dispatcher is used here instead of a JarFileSet's, so the real "parse" action has
    // to find the reader for class files by itself.
    SmartObject<CppJavaClassSetViewer> view = viewer<CppJavaClassSetViewer>(globalObjectActions());
    view->setObject(root.get());
    std::vector<std::string> lines = statisticsLines(topItems(view.get()).front());
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("Files = " + std::to_string(classFiles))) << testing::PrintToString(lines);
    EXPECT_TRUE(has("Classes[" + std::to_string(classFiles - interfaces) + "]")) << testing::PrintToString(lines);
    EXPECT_TRUE(has("Interfaces[" + std::to_string(interfaces) + "]")) << testing::PrintToString(lines);
    GraphModel* graph = view->getClassSet().getClassGraph();
    ASSERT_TRUE(graph);
    // The graph may have more nodes than there are files, since bases from outside the folder,
    // such as Object, get nodes too.
    EXPECT_GE(graph->getNodeCount(), classFiles);
    EXPECT_GT(graph->getEdgeCount(), 0);
    for (const char* name : {"Option", "Options", "DefaultParser", "ParseException"})
        EXPECT_GE(graph->indexOf(String(name)), 0) << name;

    // The Diagram tab's viewer draws the graph.
    SmartObject<GraphViewer> diagram = makeObject<GraphViewer>();
    diagram->setModel(graph);
    SmartObject<Object> frame = showInNewFrame(static_cast<JComponent*>(diagram.get()), 900, 700);
    // The viewer works in passes while events are handled, so the test waits for more than 20 of
    // them before taking the picture; grabbing at once would catch an early state.
    ASSERT_TRUE(larkwin::testing::waitFor([&] { return diagram->getPassCount() > 20; }));
    larkwin::testing::drainEvents();
    larkwin::testing::grab(static_cast<JComponent*>(diagram.get()), "class-diagram-commons-cli");
    queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
    // The events left by closing the frame are handled here, while the diagram and the graph it
    // draws still exist.
    larkwin::testing::drainEvents();
    view->setObject(nullptr);
}

}  // namespace ClassSetTestLocal
