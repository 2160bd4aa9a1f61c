// The class-file readers against javac's classes and javap's reading of
// them: the structure view and the source model of a fixture must name the
// classes, members, flags, constants, exception tables and code javap
// shows; every class of Debian's commons-cli, jansi and maven-core jars
// must go through both readers with javap's member counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "JarClasses.h"
#include "JavapVerbose.h"
#include "ListingCompare.h"
#include "PeerCache.h"
#include "codemodel/BlockC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "io/MemoryFile.h"
#include "java/ClassFileParser.h"
#include "java/JavaNodes.h"
#include "lang/Number.h"
#include "text/TokenizerCode.h"
#include "token/TokenDictionary.h"

namespace ClassFileParserTestLocal {

namespace {

// Fills the class registries that the readers and the isKindOf tests work from, so it has to run
// before a reader is made. The static flag makes later calls return at once. readClass calls it,
// and so do the tests that build a reader themselves.
void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerJavaNodeClasses();
}

// The length is passed along with the pointer, so a zero byte inside the text doesn't cut it
// short.
std::string text(const String& value) { return std::string(value.c_str(), static_cast<size_t>(value.length())); }
std::string text(const Object* object) { return object ? text(object->toString()) : std::string("<none>"); }

// Runs one reader, ParserCLASS or ViewerCLASS, over a whole class file held in memory. The root is
// given the name "Sample.class" whatever class the bytes hold, and two fixture tests below compare
// that name. The reader is let go on return, so what the caller gets must stand without it.
template <class Reader>
SmartObject<Object> readClass(const std::vector<uint8_t>& bytes) {
    registerOnce();
    SmartObject<Reader> reader = makeObject<Reader>();
    reader->setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return reader->parse(String("Sample.class"));
}

// Lists a node's direct children in order. A null node or one that isn't a collection gives an
// empty list, which lets callers chain lookups and check once at the end. The pointers are plain
// ones that keep nothing alive: the caller has to hold the root in a SmartObject while using them.
std::vector<Object*> childrenOf(Object* node) {
    std::vector<Object*> out;
    if (!node || !ObjectCollection::s_class.isKindOf(node)) return out;
    SmartObject<VectorObject> list = static_cast<ObjectCollection*>(node)->getChildren();
    for (int i = 0; list && i < list->size(); ++i) out.push_back(static_cast<Object*>(list->get(i)));
    return out;
}

// Narrows childrenOf to one type and keeps the order, which the tests rely on when they pair the
// i-th method with javap's i-th. Grandchildren aren't searched, so a nested class's members stay
// out of its outer class's count.
template <class T>
std::vector<T*> childrenOfKind(Object* node) {
    std::vector<T*> out;
    for (Object* child : childrenOf(node))
        if (T::s_class.isKindOf(child)) out.push_back(static_cast<T*>(child));
    return out;
}

// Finds the first direct child list with exactly this name, or null. Because a null node has no
// children, group(group(x, "A"), "B") is null when either step is missing. Where a node holds
// several lists of one name, this gives only the first.
ObjectVector* group(Object* node, const std::string& name) {
    for (ObjectVector* child : childrenOfKind<ObjectVector>(node))
        if (text(child->m_name) == name) return child;
    return nullptr;
}

// Gives the class only when the file holds exactly one; none, several or a null file all give
// null. A test can therefore write theClass(asFile(result)) and check a single pointer.
ClassC* theClass(ObjectFileC* file) {
    std::vector<ClassC*> classes = childrenOfKind<ClassC>(file);
    return classes.size() == 1 ? classes[0] : nullptr;
}

// Null when the reader returned some other kind of object. The result is a borrowed pointer, valid
// as long as the SmartObject it came from.
ObjectFileC* asFile(const SmartObject<Object>& object) {
    return ObjectFileC::s_class.isKindOf(object.get()) ? static_cast<ObjectFileC*>(object.get()) : nullptr;
}


// -------------------------------------------------------------- fixture

const char* kSampleSource = R"(package demo.pkg;
import java.util.List;
import java.util.Map;
public class Sample extends java.util.AbstractList<String> implements java.io.Serializable, Runnable {
  public static final long BIG = 4294967296L;
  public static final double NEG = -2.25;
  public static final float HALF = 1.5f;
  private transient int count;
  protected volatile String name;
  static int shared;
  public Sample() { count = 1; }
  public Sample(int c) { this(); count = c; }
  public String get(int i) { return name + i; }
  public int size() { return count; }
  public synchronized void run() {
    try { count++; } catch (IllegalStateException e) { count--; } finally { shared++; }
    helper(null, null, 0);
    List<String> list = helper(null, null, 1).get("x") == null ? null : null;
  }
  private static Map<String, List<Object>> helper(List<String> a, Map<String, String> b, long c) { return null; }
  static String[][] grid(int[] sizes) { return new String[sizes[0]][2]; }
  static { shared = 3; }
  class Inner { int v() { return count; } }
  abstract static class Base { abstract void f(); native void g(); strictfp double h() { return 1; } }
}
)";

// One fixture class seen from both sides. The javap text is kept beside its parsed form because
// the instruction listings are parsed from the text separately, in the test of the Code
// attributes.
struct Compiled {
    std::vector<uint8_t> bytes;
    JavapClass javap;
    std::string javapText;
};

// Sample.class (or a nested class) with javap's verbose reading of it.
const Compiled& compiled(const std::string& className) {
    // Filled for all three classes on the first call and kept for the process. References into a
    // std::map stay valid as entries are added, so callers may hold what this function returns.
    // The names must be among the three listed below: the lookup at the end would add an empty
    // entry for another.
    static std::map<std::string, Compiled> s_classes;
    if (s_classes.empty()) {
        // One javap for the three classes; each reading begins "Classfile ".
        const std::vector<std::string> names{"Sample", "Sample$Inner", "Sample$Base"};
        // The lambda makes the files and returns true only when both programs succeeded.
        // Everything needed later has to be written under dir, since the class files and javap.txt
        // are read back from the folder that sharedPeerOutput returns.
        std::string folder = sharedPeerOutput(kSampleSource, {"javac", "javap"}, [&](const std::string& dir) {
            TempDir::write(dir + "/Sample.java", kSampleSource);
            // Several checks depend on these options. Release 8 sets the major version to 52,
            // which the structure view test expects, and keeps the strictfp flag that newer class
            // files no longer carry. With -g javac writes the LocalVariableTable rows that the
            // Code test counts.
            ProgramResult javac = runProgram({"javac", "--release", "8", "-g", "-d", dir, dir + "/Sample.java"},
                                             ProgramErrors::merged);
            EXPECT_TRUE(javac.ok()) << javac.output;
            // Private members are listed only with -p; without it javap's member lists would be
            // shorter than the class file's, and pairing by position would break.
            std::vector<std::string> args{"javap", "-v", "-p", "-c"};
            for (const std::string& name : names) args.push_back(dir + "/demo/pkg/" + name + ".class");
            ProgramResult javap = runProgram(args);
            EXPECT_TRUE(javap.ok());
            TempDir::write(dir + "/javap.txt", javap.output);
            return javac.ok() && javap.ok();
        });
        std::string javap = TempDir::read(folder + "/javap.txt");
        size_t start = javap.find("Classfile ");
        for (const std::string& name : names) {
            Compiled& entry = s_classes[name];
            std::string bytes = TempDir::read(folder + "/demo/pkg/" + name + ".class");
            entry.bytes.assign(bytes.begin(), bytes.end());
            // The search begins on the current "Classfile ", whose own newline lies before start,
            // so it finds the next heading. With headings at 0 and 500 the newline is at 499: this
            // part is the first 500 characters, newline included, and the next starts at 500. The
            // last class finds no further heading and takes the rest.
            size_t end = javap.find("\nClassfile ", start);
            entry.javapText = javap.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
            entry.javap = javapv::parse(entry.javapText);
            start = end == std::string::npos ? javap.size() : end + 1;
        }
    }
    return s_classes[className];
}

// Cuts the package from an internal name: "java/util/AbstractList" gives "AbstractList". A nested
// class keeps its outer part, so "demo/pkg/Sample$Inner" gives "Sample$Inner", the form in which
// the model names it. A name without a slash comes back whole.
std::string shortName(const std::string& internal) {
    size_t slash = internal.rfind('/');
    std::string name = slash == std::string::npos ? internal : internal.substr(slash + 1);
    return name;
}

// Splits javap's members into methods or fields without reordering them, so positions still follow
// the class file.
std::vector<JavapMember> javapMembers(const JavapClass& cls, bool methods) {
    std::vector<JavapMember> out;
    for (const JavapMember& member : cls.members)
        if (member.isMethod() == methods) out.push_back(member);
    return out;
}

// The method's name as javap declares it: "<init>" for constructors.
std::string javapMethodName(const JavapMember& member) {
    // The static initializer is handled first because its declaration has no "(" for the steps
    // below to find.
    if (member.declaration == "static {};") return "<clinit>";
    size_t open = member.declaration.find('(');
    // The name lies between the last space before "(" and the "(" itself. In "public
    // java.lang.String get(int);" that is "get". Searching back from "(" keeps spaces in the
    // parameter list out of it.
    size_t start = member.declaration.rfind(' ', open);
    std::string name = member.declaration.substr(start + 1, open - start - 1);
    // javap declares a constructor by the qualified class name, as in "public
    // demo.pkg.Sample(int);", while a method's name can't hold a dot. The dot thus tells the two
    // apart for a class that has a package.
    return name.find('.') != std::string::npos ? "<init>" : name;
}

// Pool indexes of the entries an index group shows.
std::vector<int> indexesOf(ObjectVector* list) {
    std::vector<int> out;
    for (Object* child : childrenOf(list))
        out.push_back(ObjectPropIndex::s_class.isKindOf(child) ? static_cast<ObjectPropIndex*>(child)->m_index : -1);
    return out;
}

// The name a method's line shows after its pool index: the text before
// "(", past a "Class::" that a static method of another class carries.
std::string shownMethodName(const std::string& line) {
    // Cutting at "(" comes before the search for "::", so a scope inside the parameter list can't
    // be taken for the method's own.
    std::string name = line.substr(0, line.find('('));
    size_t scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

// The pool's groups hold javap -v's entries by index: "Methods" every
// method reference and every name and type of a method, "Fields" every
// field reference and name and type of a field, "Classes" every class.
// Each method line is its index, padded to five, then the method by its
// name: a referenced constructor by its class's short name, as the class
// names its own, a name and type's constructor by the pool's "<init>". A
// method of the class that its own code calls is the declared one.
void expectPoolGroupsAsJavap(ObjectFileC* file, const JavapClass& theirs, const std::string& where) {
    // The three lists take indexes in javap's order and are compared whole, so a missing, extra or
    // misplaced entry shows. The map keeps what javap says of each method entry, for the line by
    // line check further down.
    std::vector<int> methods, fields, classes;
    std::map<int, javapv::PoolMember> named;
    for (const JavapPoolEntry& entry : theirs.pool) {
        const bool reference = entry.tag == "Methodref" || entry.tag == "InterfaceMethodref" || entry.tag == "Fieldref";
        // Only member references and NameAndType entries go on to be parsed as members. A Class
        // entry is noted here, and other tags are passed over.
        if (!reference && entry.tag != "NameAndType") {
            if (entry.tag == "Class") classes.push_back(entry.index);
            continue;
        }
        javapv::PoolMember member = javapv::poolMember(entry.comment, reference);
        // The descriptor decides the kind: "()V" begins with "(" and is a method's, "I" is a
        // field's. A NameAndType entry has nothing else to tell them apart.
        const bool method = !member.descriptor.empty() && member.descriptor[0] == '(';
        // Checks the parsed comment against the tag. A Methodref or InterfaceMethodref must have a
        // method's descriptor and a Fieldref must not; for a NameAndType both sides reduce to the
        // same value, so it passes either way.
        EXPECT_EQ(method, entry.tag != "Fieldref" && (reference || method)) << where << " #" << entry.index;
        (method ? methods : fields).push_back(entry.index);
        if (method) named[entry.index] = member;
    }
    // Each class tested has a constructor that calls its base class's, so the pool has at least
    // one method reference. An empty list would mean javap's output wasn't understood, and the
    // comparisons below would prove nothing.
    ASSERT_FALSE(methods.empty()) << where;
    EXPECT_EQ(indexesOf(group(file, "Methods")), methods) << where;
    EXPECT_EQ(indexesOf(group(file, "Fields")), fields) << where;
    EXPECT_EQ(indexesOf(group(file, "Classes")), classes) << where;

    ClassC* cls = theClass(file);
    ASSERT_NE(cls, nullptr) << where;
    std::vector<MethodC*> declared = childrenOfKind<MethodC>(cls);
    // Name and descriptor together form the key, which keeps overloads apart: "<init>()V" and
    // "<init>(I)V" are two methods of Sample.
    std::set<std::string> ownMethods;
    for (const JavapMember& member : theirs.members)
        if (member.isMethod()) ownMethods.insert(javapMethodName(member) + member.descriptor);
    int constructors = 0;
    for (ObjectPropIndex* entry : childrenOfKind<ObjectPropIndex>(group(file, "Methods"))) {
        const javapv::PoolMember& member = named[entry->m_index];
        ASSERT_TRUE(MethodC::s_class.isKindOf(entry->m_entry)) << where << " #" << entry->m_index;
        const std::string line = text(entry);
        std::string index = std::to_string(entry->m_index);
        // Index 7 becomes "7" and four spaces. Taking the larger of the two sizes means resize can
        // only pad, so a longer index would not be cut.
        index.resize(std::max<size_t>(index.size(), 5), ' ');
        ASSERT_EQ(line.substr(0, index.size()), index) << where;
        const bool constructor = member.name == "<init>";
        // A reference has an owner and a NameAndType has none. A call to AbstractList's
        // constructor is therefore expected as "AbstractList", while the bare name and type behind
        // it is expected as "<init>".
        const std::string wanted = constructor && !member.owner.empty() ? shortName(member.owner) : member.name;
        EXPECT_EQ(shownMethodName(line.substr(index.size())), wanted) << where << " " << line;
        EXPECT_EQ(static_cast<MethodC*>(entry->m_entry)->m_constructor != 0, constructor) << where << " " << line;
        constructors += constructor;
        // Compares object identity, not text. The call this() in Sample(int) refers to "<init>()V"
        // of the class itself, so the pool entry must point at the very MethodC among the class's
        // children; an equal copy would fail.
        if (member.owner == theirs.thisClass && ownMethods.count(member.name + member.descriptor)) {
            EXPECT_NE(std::find(declared.begin(), declared.end(), entry->m_entry), declared.end())
                << where << " " << line << " stands once, as the class declares it";
        }
    }
    // Shows that the constructor branch above was taken at least once.
    EXPECT_GT(constructors, 0) << where;
}

// The parameter is the class name passed to compiled(), so each TEST_P of this suite runs for the
// outer class, the inner class and the abstract static one.
class SampleModel : public testing::TestWithParam<const char*> {};

TEST_P(SampleModel, ClassHeaderAndMemberCountsAgreeWithJavap) {
    const Compiled& sample = compiled(GetParam());
    SmartObject<Object> result = readClass<ParserCLASS>(sample.bytes);
    ObjectFileC* file = asFile(result);
    ASSERT_NE(file, nullptr);
    ClassC* cls = theClass(file);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(text(cls->getName()), shortName(sample.javap.thisClass));
    EXPECT_EQ(text(cls->getBaseClassName()), shortName(sample.javap.superClass));
    EXPECT_EQ(cls->m_interfaces.size(), sample.javap.interfaces);
    // A model without a field list counts as having zero fields. Sample$Base is such a case on
    // javap's side: it declares no field and, being static, has no hidden reference to an outer
    // object.
    EXPECT_EQ(cls->m_fields ? cls->m_fields->getFieldCount() : 0, sample.javap.fields);
    EXPECT_EQ(static_cast<int>(childrenOfKind<MethodC>(cls).size()), sample.javap.methods);
}

TEST_P(SampleModel, FieldsStandOnceWithJavapsAccessFlags) {
    const Compiled& sample = compiled(GetParam());
    SmartObject<Object> result = readClass<ParserCLASS>(sample.bytes);
    ClassC* cls = theClass(asFile(result));
    ASSERT_NE(cls, nullptr);
    std::vector<JavapMember> fields = javapMembers(sample.javap, false);
    // The equal count and the lookup by name work together: with as many fields as javap lists and
    // each of javap's names found, no field can stand twice or be extra.
    ASSERT_EQ(cls->m_fields ? cls->m_fields->getFieldCount() : 0, static_cast<int>(fields.size()));
    // A field that the class's own code names stands where its reference
    // made it; each stands once.
    for (const JavapMember& theirs : fields) {
        // Drops the final ";" and takes the word after the last space, so "private transient int
        // count;" gives "count".
        std::string declared = theirs.declaration.substr(0, theirs.declaration.size() - 1);
        std::string name = declared.substr(declared.rfind(' ') + 1);
        int index = cls->m_fields->findFieldIndex(String(name.c_str()));
        ASSERT_GE(index, 0) << theirs.declaration;
        VariableC* field = static_cast<VariableC*>(cls->m_fields->getField(index));
        const unsigned f = theirs.flags;
        // Turns the access bits into the model's scope numbers: public 1, protected 2, private 3,
        // none of them 0. The field count has flags 0x82, private and transient, and gives 3; name
        // has 0x44, protected and volatile, and gives 2.
        int scope = (f & 1) ? 1 : (f & 4) ? 2 : (f & 2) ? 3 : 0;
        EXPECT_EQ(field->m_scope, scope) << theirs.declaration;
        EXPECT_EQ(field->m_static != 0, (f & 0x08) != 0) << theirs.declaration;
        EXPECT_EQ(field->m_final != 0, (f & 0x10) != 0) << theirs.declaration;
        EXPECT_EQ(field->m_volatile != 0, (f & 0x40) != 0) << theirs.declaration;
        EXPECT_EQ(field->isTransient(), (f & 0x80) != 0) << theirs.declaration;
    }
}

TEST_P(SampleModel, MethodsStandOnceInFileOrderWithJavapsFlagsAndParameters) {
    const Compiled& sample = compiled(GetParam());
    SmartObject<Object> result = readClass<ParserCLASS>(sample.bytes);
    ClassC* cls = theClass(asFile(result));
    ASSERT_NE(cls, nullptr);
    std::vector<MethodC*> ours = childrenOfKind<MethodC>(cls);
    std::vector<JavapMember> theirs = javapMembers(sample.javap, true);
    // Collected only to be printed if the counts differ, so the failure shows which methods the
    // model holds.
    std::string listed;
    for (MethodC* method : ours) listed += text(method) + "\n";
    ASSERT_EQ(ours.size(), theirs.size()) << listed;
    for (size_t i = 0; i < ours.size(); ++i) {
        MethodC* method = ours[i];
        const JavapMember& javap = theirs[i];
        const std::string name = javapMethodName(javap);
        EXPECT_EQ(method->m_constructor != 0, name == "<init>") << javap.declaration;
        // The model names a constructor after its class, "Sample" or "Sample$Inner", where the
        // class file says "<init>". The static initializer keeps "<clinit>".
        EXPECT_EQ(text(method->getName()), name == "<init>" ? text(cls->getName()) : name) << javap.declaration;
        const unsigned f = javap.flags;
        EXPECT_EQ(method->m_scope, (f & 1) ? 1u : (f & 4) ? 2u : (f & 2) ? 3u : 0u) << javap.declaration;
        EXPECT_EQ(method->m_static != 0, (f & 0x08) != 0) << javap.declaration;
        EXPECT_EQ(method->m_synchronized != 0, (f & 0x20) != 0) << javap.declaration;
        EXPECT_EQ(method->m_native != 0, (f & 0x100) != 0) << javap.declaration;
        EXPECT_EQ(method->m_abstract != 0, (f & 0x400) != 0) << javap.declaration;
        EXPECT_EQ(method->m_strict != 0, (f & 0x800) != 0) << javap.declaration;
        // An abstract or native method has no code: it is declared only.
        EXPECT_EQ(method->m_declarationOnly != 0, (f & 0x500) != 0) << javap.declaration;
        // One parameter per descriptor type, named param_1 ...
        int count = 0;
        // Walks the descriptor from after "(" to ")". An array's "[" adds nothing, since its
        // element type is counted, and "L" jumps to its ";" so that letters inside a class name
        // aren't taken for types. The descriptor
        // "(Ljava/util/List;Ljava/util/Map;J)Ljava/util/Map;" gives 3, the long counting once
        // though it fills two local slots. Sample$Inner's constructor has one parameter here, the
        // outer object, which the source doesn't show.
        for (size_t at = 1; at < javap.descriptor.size() && javap.descriptor[at] != ')'; ++at) {
            if (javap.descriptor[at] == '[') continue;
            if (javap.descriptor[at] == 'L') at = javap.descriptor.find(';', at);
            ++count;
        }
        ASSERT_EQ(method->getParameterCount(), count) << javap.declaration;
        for (int p = 0; p < count; ++p)
            EXPECT_EQ(text(method->m_params->getParameter(p)->m_name), "param_" + std::to_string(p + 1));
        // A descriptor ends in "V" only when it returns void, because a class type ends in ";".
        // Constructors and the static initializer are included.
        EXPECT_EQ(method->m_returnType == nullptr, javap.descriptor.back() == 'V') << javap.declaration;
    }
}

TEST_P(SampleModel, PoolGroupsHoldJavapsEntriesByIndex) {
    const Compiled& sample = compiled(GetParam());
    SmartObject<Object> result = readClass<ParserCLASS>(sample.bytes);
    ASSERT_NE(asFile(result), nullptr);
    // Stops here if javap's pool wasn't parsed, as there would be nothing to compare with.
    ASSERT_FALSE(sample.javap.pool.empty());
    expectPoolGroupsAsJavap(asFile(result), sample.javap, GetParam());
}

// Each Code attribute lists javap's instructions and shows javap's
// exception table; each LocalVariableTable row adds a name and a type.
TEST_P(SampleModel, CodeAttributesListJavapsInstructionsAndExceptionTables) {
    const Compiled& sample = compiled(GetParam());
    SmartObject<Object> result = readClass<ParserCLASS>(sample.bytes);
    ClassC* cls = theClass(asFile(result));
    ASSERT_NE(cls, nullptr);
    std::vector<std::vector<listing::Line>> javapCode = listing::parseJavap(sample.javapText);
    std::vector<MethodC*> ours = childrenOfKind<MethodC>(cls);
    std::vector<JavapMember> theirs = javapMembers(sample.javap, true);
    // Counts the listings used so far apart from the method index, because methods without code
    // have no listing. In Sample$Base the constructor takes listing 0, f and g take none, and h
    // takes listing 1.
    size_t nextCode = 0;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        ObjectVector* attributes = group(ours[i], "Attributes");
        std::vector<JavaAsmBlockC*> blocks = attributes ? childrenOfKind<JavaAsmBlockC>(attributes)
                                                        : std::vector<JavaAsmBlockC*>();
        // 0x500 joins abstract (0x400) and native (0x100). Such methods must have no instruction
        // block; the others must have exactly one.
        const bool hasCode = (theirs[i].flags & 0x500) == 0;
        ASSERT_EQ(blocks.size(), hasCode ? 1u : 0u) << theirs[i].declaration;
        if (!hasCode) continue;
        ASSERT_LT(nextCode, javapCode.size());
        const std::vector<listing::Line>& javapLines = javapCode[nextCode++];
        std::vector<Object*> instructions = childrenOf(blocks[0]);
        ASSERT_EQ(instructions.size(), javapLines.size()) << theirs[i].declaration;
        // An empty result means that the two lines agree; otherwise the difference itself is
        // printed. The sizes were asserted equal just before, so indexing javap's lines by k stays
        // in range.
        for (size_t k = 0; k < instructions.size(); ++k)
            EXPECT_EQ(listing::difference(listing::normaliseOurLine(text(instructions[k])), javapLines[k],
                                          "demo/pkg/" + std::string(GetParam())),
                      "")
                << theirs[i].declaration;

        ObjectVector* code = group(attributes, "Code");
        ASSERT_NE(code, nullptr);
        bool byteCode = false;
        for (Object* child : childrenOf(code)) byteCode |= text(child).rfind("ByteCode", 0) == 0;
        EXPECT_TRUE(byteCode) << text(code);
        // The group is missing, not empty, when a method has no handlers. childrenOfKind accepts
        // the null, and the check after the loop requires that the group is absent exactly when
        // javap shows no rows.
        ObjectVector* exceptions = group(code, "Exceptions");
        std::vector<std::string> handlers;
        for (ObjectVector* handler : childrenOfKind<ObjectVector>(exceptions)) handlers.push_back(text(handler->m_name));
        std::vector<std::string> expected;
        // javap writes "any" for a handler without a class, which is what a finally block compiles
        // to, as in run(). The model shows that handler as "Exception"; the other types are
        // compared as they are, in table order.
        for (const std::string& type : theirs[i].exceptionTypes) expected.push_back(type == "any" ? "Exception" : type);
        EXPECT_EQ(handlers, expected) << theirs[i].declaration;
        EXPECT_EQ(exceptions == nullptr, expected.empty());

        ObjectVector* codeAttributes = group(code, "Attributes");
        ASSERT_NE(codeAttributes, nullptr);
        ObjectVector* locals = group(codeAttributes, "LocalVariableTable");
        // A method without local variables, such as the static initializer, has no such group.
        EXPECT_EQ(locals != nullptr, theirs[i].localVariables > 0) << theirs[i].declaration;
        // The names and types are counted as strings lying directly in the attribute list, not
        // inside the LocalVariableTable group. For get(int) the rows are this and i, so four
        // strings are expected.
        int texts = 0;
        for (Object* child : childrenOf(codeAttributes))
            if (ObjectString::s_class.isKindOf(child)) ++texts;
        EXPECT_EQ(texts, 2 * theirs[i].localVariables) << theirs[i].declaration;
        EXPECT_NE(group(codeAttributes, "LineNumberTable"), nullptr);
    }
    // Each of javap's listings must have been matched with a method; a leftover one would mean
    // that a method with code was missed.
    EXPECT_EQ(nextCode, javapCode.size());
}

// Imports: one per class that a descriptor names with a package, "/" kept.
TEST_P(SampleModel, ImportsNameEachDescriptorClassOnce) {
    const Compiled& sample = compiled(GetParam());
    SmartObject<Object> result = readClass<ParserCLASS>(sample.bytes);
    ObjectFileC* file = asFile(result);
    ASSERT_NE(file, nullptr);
    std::vector<std::string> imports;
    for (ImportStatementC* statement : childrenOfKind<ImportStatementC>(file)) imports.push_back(text(statement->getName()));
    std::set<std::string> unique(imports.begin(), imports.end());
    // Repeated imports would make the set smaller than the list.
    EXPECT_EQ(unique.size(), imports.size());
    for (const JavapMember& member : sample.javap.members) {
        const std::string& d = member.descriptor;
        // Steps from one class name in the descriptor to the next. The search for the following
        // "L" starts at the ";" that ends the current name, so the capital in "java/util/List"
        // isn't mistaken for a new type.
        for (size_t at = d.find('L'); at != std::string::npos; at = d.find('L', d.find(';', at))) {
            size_t end = d.find(';', at);
            // An array of two or more dimensions isn't required to give an import. In grid's
            // "([I)[[Ljava/lang/String;" both characters before the "L" are "[", so that return
            // type is passed over. A single "[" doesn't exempt the class.
            bool multiDimensional = at >= 2 && d[at - 1] == '[' && d[at - 2] == '[';
            std::string name = d.substr(at + 1, end - at - 1);
            // A class without a package needs no import. The check goes one way: each remaining
            // descriptor class must be imported, but further imports aren't refused.
            if (!multiDimensional && name.find('/') != std::string::npos) {
                EXPECT_TRUE(unique.count(name)) << name << " of " << member.declaration;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(JavacClasses, SampleModel, testing::Values("Sample", "Sample$Inner", "Sample$Base"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The test framework takes only letters, digits and underscores in a
                             // parameter's name, so "Sample$Inner" runs as "Sample_Inner".
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '$') c = '_';
                             return name;
                         });

// The byte blocks under a node, nested classes' too; none inside a block.
void collectBlocks(Object* node, int depth, std::vector<ObjectBinaryMem*>* blocks) {
    // Bounds the recursion, so a very deep tree, or one that linked back to itself, would still
    // end the walk.
    if (depth > 32) return;
    for (Object* child : childrenOf(node)) {
        if (ObjectBinaryMem::s_class.isKindOf(child)) blocks->push_back(static_cast<ObjectBinaryMem*>(child));
        else collectBlocks(child, depth + 1, blocks);
    }
}

// A class read with the class files of its nested classes keeps every
// byte block readable after the reader and all the bytes it was handed
// have gone: each block holds the file it shows, javac's bytes.
TEST(ClassFileParser, NestedClassFilesBlocksHoldTheirBytes) {
    registerOnce();
    SmartObject<ParserCLASS> reader = makeObject<ParserCLASS>();
    // Stands in for a folder of class files: the reader asks by internal name and gets the bytes
    // of the two nested classes. Other names get an empty vector, meaning there is no such file.
    reader->setClassSource([](const std::string& internalName) {
        const std::string name = shortName(internalName);
        return name == "Sample$Inner" || name == "Sample$Base" ? compiled(name).bytes : std::vector<uint8_t>();
    });
    {
        // The inner scope ends the test's own hold on the byte array before parse runs. From then
        // on the reader has to keep the array alive itself.
        const std::vector<uint8_t>& sample = compiled("Sample").bytes;
        SmartObject<StreamByteArray> own = makeObject<StreamByteArray>();
        own->write(sample.data(), 0, static_cast<int>(sample.size()));
        reader->setByteArray(own.get());
    }
    SmartObject<Object> result = reader->parse(String("Sample.class"));
    // Lets go of the reader before any block is looked at. The blocks found below may then depend
    // only on what the result tree holds.
    reader = SmartObject<ParserCLASS>();
    std::vector<ObjectBinaryMem*> blocks;
    collectBlocks(result.get(), 0, &blocks);
    std::set<std::string> filesShown;
    for (ObjectBinaryMem* block : blocks) {
        ASSERT_NE(block->m_pBytes, nullptr) << text(block);
        // Copies the whole array behind the block, not just the part shown, so it can be compared
        // with a complete class file below.
        const std::vector<uint8_t> held(block->m_pBytes->getData(), block->m_pBytes->getData() + block->m_pBytes->getLength());
        // The block's base must point into the array that it holds, and its range must end within
        // it. A base pointing elsewhere could outlive the memory it refers to.
        ASSERT_EQ(block->m_base, block->m_pBytes->getData()) << text(block);
        ASSERT_LE(block->m_offset + static_cast<size_t>(block->size()), held.size()) << text(block);
        for (const char* name : {"Sample", "Sample$Inner", "Sample$Base"})
            if (compiled(name).bytes == held) filesShown.insert(name);
    }
    // All three files must turn up, which shows that blocks of the nested classes were reached as
    // well as those of the outer one.
    EXPECT_EQ(filesShown, (std::set<std::string>{"Sample", "Sample$Inner", "Sample$Base"}));
}

TEST(ClassFileParser, FixtureGroupsConstantsAndAttributes) {
    const Compiled& sample = compiled("Sample");
    SmartObject<Object> result = readClass<ParserCLASS>(sample.bytes);
    ObjectFileC* file = asFile(result);
    ASSERT_NE(file, nullptr);
    std::vector<std::string> names;
    // Compares names and order together, with "Uft8" spelled as the reader writes it; the lookups
    // below use the same spelling.
    for (ObjectVector* child : childrenOfKind<ObjectVector>(file)) names.push_back(text(child->m_name));
    EXPECT_EQ(names, (std::vector<std::string>{"FileHeader", "ConstantPool", "Uft8", "Constants", "Methods", "Fields",
                                                "Classes"}));
    // Every group but the pool itself pairs pool indexes with what they
    // resolved to; methods stand in "Methods" alone.
    for (const char* pooled : {"Uft8", "Constants", "Methods", "Fields", "Classes"}) {
        ASSERT_NE(group(file, pooled), nullptr) << pooled;
        // Equal counts mean that each child of the group is an index entry, so the loop that
        // follows leaves none out.
        EXPECT_EQ(childrenOfKind<ObjectPropIndex>(group(file, pooled)).size(), childrenOf(group(file, pooled)).size())
            << pooled;
        for (ObjectPropIndex* entry : childrenOfKind<ObjectPropIndex>(group(file, pooled)))
            EXPECT_EQ(MethodC::s_class.isKindOf(entry->m_entry), std::string(pooled) == "Methods")
                << pooled << " " << text(entry);
    }
    // Float, double and long constants decode exactly.
    bool big = false, neg = false, half = false;
    for (ObjectPropIndex* entry : childrenOfKind<ObjectPropIndex>(group(file, "Constants"))) {
        if (Long::s_class.isKindOf(entry->m_entry)) {
            big |= static_cast<int64_t>(*static_cast<Long*>(entry->m_entry)) == 4294967296LL;
        }
        if (Double::s_class.isKindOf(entry->m_entry)) neg |= static_cast<double>(*static_cast<Double*>(entry->m_entry)) == -2.25;
        if (Float::s_class.isKindOf(entry->m_entry)) half |= static_cast<float>(*static_cast<Float*>(entry->m_entry)) == 1.5f;
    }
    EXPECT_TRUE(big && neg && half);
    // The file's own name, the inner classes and the source file.
    EXPECT_EQ(text(file->getName()), "Sample.class");
    // The class's own list comes after its fields' lists.
    ObjectVector* attributes = nullptr;
    // Keeps the last list named "Attributes", where group() would return the first and so could
    // give a field's list.
    for (ObjectVector* child : childrenOfKind<ObjectVector>(theClass(file)))
        if (text(child->m_name) == "Attributes") attributes = child;
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(group(attributes, "InnerClasses") != nullptr, sample.javap.innerClasses);
    bool source = false;
    // The source file's name is looked for as a plain text among the attributes; for this fixture
    // it is Sample.java.
    for (Object* child : childrenOf(attributes)) source |= text(child) == sample.javap.sourceFile;
    EXPECT_TRUE(source) << sample.javap.sourceFile;
}

TEST(ClassFileParser, StructureViewShowsJavapsHeader) {
    const Compiled& sample = compiled("Sample");
    SmartObject<Object> result = readClass<ViewerCLASS>(sample.bytes);
    ASSERT_TRUE(ObjectByteArray::s_class.isKindOf(result.get()));
    ObjectByteArray* tree = static_cast<ObjectByteArray*>(result.get());
    EXPECT_EQ(text(tree->m_name), "Sample.class");
    std::vector<std::string> fields;
    for (Object* child : childrenOf(tree)) {
        std::string line = text(child);
        // Keeps only the label of each line: "major_version = 52" becomes "major_version".
        fields.push_back(line.substr(0, line.find_first_of(" =:")));
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"magic", "minor_version", "major_version", "constant_pool_count",
                                                 "constants", "class_header", "interfaces_count", "interfaces",
                                                 "field_count", "fields", "method_count", "methods",
                                                 "attributes_count", "attributes"}))
        << text(tree);
    // Takes the number after the last space or "=" of a line. Base 0 lets strtol read "0x" forms
    // as well as decimal ones. The index is a position in the list of names just compared, so 2 is
    // major_version, 6 interfaces_count, 8 field_count and 10 method_count.
    auto valueOf = [&](int index) {
        std::string line = text(childrenOf(tree)[index]);
        return std::strtol(line.substr(line.find_last_of(" =") + 1).c_str(), nullptr, 0);
    };
    // 52 is the class file version of Java 8, as set by the release option in compiled().
    EXPECT_EQ(valueOf(2), 52);
    EXPECT_EQ(valueOf(6), sample.javap.interfaces);
    EXPECT_EQ(valueOf(8), sample.javap.fields);
    EXPECT_EQ(valueOf(10), sample.javap.methods);
}

// Texts past Latin-1 as javac writes them: three-byte forms, and a character
// past 0xFFFF as its two surrogates. The 16-bit decoding gives back the
// source's units; the 8-bit text keeps one '?' for each such character.
TEST(ClassFileParser, TextsPastLatin1DecodeToTheirUnits) {
    TempDir dir;
    // The doubled backslashes hand javac its own Unicode escapes, so the source file is plain
    // ASCII and its meaning doesn't depend on the encoding javac assumes.
    TempDir::write(dir / "Texts.java",
                   "public class Texts { static final String S = \"Z\\u00e9\\u20acZ\\ud83d\\ude00.\";\n"
                   "  static String s() { return S; } }\n");
    ProgramResult javac = runProgram({"javac", "--release", "8", "-d", dir.path(), dir / "Texts.java"}, ProgramErrors::merged);
    ASSERT_TRUE(javac.ok()) << javac.output;
    std::string read = TempDir::read(dir / "Texts.class");
    std::vector<uint8_t> bytes(read.begin(), read.end());
    registerOnce();
    // The parser is made here instead of through readClass because the test reads its pool offsets
    // and asks it for texts after parsing.
    SmartObject<ParserCLASS> parser = makeObject<ParserCLASS>();
    parser->setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(parser->parse(String("Texts.class")));
    // The last character before the dot takes two 16-bit units, so the string has seven. In the
    // class file they fill 14 bytes: 1, 2, 3 and 1 for the first four, 3 for each surrogate and 1
    // for the dot.
    const std::u16string expected = u"Z\u00E9\u20ACZ\U0001F600.";
    int found = 0;
    for (size_t i = 0; i < parser->m_poolOffsets.size(); ++i) {
        // Offsets count from the start of the pool, and slot i belongs to pool index i + 1, as the
        // getUtf8Text call below shows.
        const size_t at = size_t(parser->m_poolStart) + size_t(parser->m_poolOffsets[i]);
        // Passes over slots with a negative offset, entries too near the end to hold a tag and a
        // length, and tags other than 1, which marks a Utf8 entry. The sign is tested first, since
        // a negative offset makes the sum above meaningless.
        if (parser->m_poolOffsets[i] < 0 || at + 3 > bytes.size() || bytes[at] != 1) continue;
        // The length is two bytes, high one first, and counts bytes, not characters: 0x00 0x0E is
        // 14.
        const int length = bytes[at + 1] << 8 | bytes[at + 2];
        // Must come before the decoding, which reads that many bytes after the three-byte head.
        ASSERT_LE(at + 3 + size_t(length), bytes.size());
        if (ParserByteArray::decodeModifiedUtf8Text16(length, bytes.data() + at + 3) != expected) continue;
        ++found;
        EXPECT_EQ(text(parser->getUtf8Text(static_cast<int>(i) + 1)), "Z\xE9?Z?.");
    }
    EXPECT_EQ(found, 1) << "the constant's units, decoded";
}

// javac's own release puts method handles and invokedynamic entries into the
// pool (string concatenation, lambdas): both readers step over them and read
// the class part after the pool as javap does.
TEST(ClassFileParser, NewerPoolEntriesAreSteppedOver) {
    TempDir dir;
    TempDir::write(dir / "Hello.java",
                   "public class Hello { int x; String s = \"hi\";\n"
                   "  public static void main(String[] a) { Runnable r = () -> {}; r.run();\n"
                   "    System.out.println(\"hello \" + a.length); } }\n");
    // No release is given, so the classes have the version of the installed javac. With release 8
    // the string concatenation would use a StringBuilder and no call site.
    ProgramResult javac = runProgram({"javac", "-d", dir.path(), dir / "Hello.java"}, ProgramErrors::merged);
    ASSERT_TRUE(javac.ok()) << javac.output;
    std::string path = dir / "Hello.class";
    // The body of the lambda becomes a private method of the class, so -p is needed for javap's
    // count to include it.
    ProgramResult javap = runProgram({"javap", "-v", "-p", path});
    ASSERT_TRUE(javap.ok());
    // These two checks make sure that the class really holds the entries the test is about.
    ASSERT_NE(javap.output.find("= InvokeDynamic"), std::string::npos) << "javac wrote no newer entries";
    ASSERT_NE(javap.output.find("= MethodHandle"), std::string::npos);
    JavapClass theirs = javapv::parse(javap.output);
    std::string read = TempDir::read(path);
    std::vector<uint8_t> bytes(read.begin(), read.end());

    SmartObject<Object> result = readClass<ParserCLASS>(bytes);
    ClassC* cls = theClass(asFile(result));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(text(cls->toString()), "class Hello : Object");
    // The fields are x and s. The methods should be the default constructor, main and the method
    // made for the lambda's body.
    EXPECT_EQ(cls->m_fields ? cls->m_fields->getFieldCount() : 0, theirs.fields);
    // Methods the class only refers to stand apart from its own.
    EXPECT_EQ(static_cast<int>(childrenOfKind<MethodC>(cls).size()), theirs.methods);
    // Lambdas add method handles and call sites to the pool; its groups
    // still hold javap's references by index.
    expectPoolGroupsAsJavap(asFile(result), theirs, "Hello");

    SmartObject<Object> tree = readClass<ViewerCLASS>(bytes);
    ASSERT_TRUE(ObjectByteArray::s_class.isKindOf(tree.get()));
    // Empty lists are not shown: each count is found by its name.
    auto valueOf = [&](const std::string& name) {
        for (Object* field : childrenOf(tree.get())) {
            std::string line = text(field);
            if (line.rfind(name + " = ", 0) == 0) return std::strtol(line.substr(name.size() + 3).c_str(), nullptr, 0);
        }
        return -1L;
    };
    EXPECT_EQ(valueOf("interfaces_count"), theirs.interfaces);
    EXPECT_EQ(valueOf("field_count"), theirs.fields);
    EXPECT_EQ(valueOf("method_count"), theirs.methods);
}

}  // namespace

namespace {

// javap -p's members of each class, in the order of the names given: the
// lines of a class body that end in ";", methods being those with "(" and
// the static initializer.
struct MemberCounts {
    // Fields are kept by name because the model may hold more than the class declares, so each is
    // looked up. Methods are compared by number alone.
    std::vector<std::string> fields;
    int methods = 0;
};

// Reads javap's output line by line with one flag, set between a class's opening line and its
// closing brace. Lines outside a body, such as "Compiled from", match no branch and are dropped.
std::vector<MemberCounts> javapMemberCounts(const std::string& output) {
    std::vector<MemberCounts> classes;
    std::istringstream in(output);
    std::string line;
    bool inBody = false;
    while (std::getline(in, line)) {
        // A class header starts in the first column and ends in "{". It opens a new entry, so the
        // result has one entry per class, in output order.
        if (!inBody && !line.empty() && line[0] != ' ' && line.back() == '{') {
            classes.emplace_back();
            inBody = true;
        } else if (line == "}") {
            inBody = false;
        } else if (inBody && line.rfind("  ", 0) == 0 && line[2] != ' ' && line.back() == ';') {
            // A "(" marks a method; the static initializer has none and is named outright.
            // Otherwise the field's name runs from the last space to the ";". In "  private int
            // count;" the length is 20 and the last space is at 13, so 20 - 13 - 2 = 5 characters
            // give "count".
            if (line.find('(') != std::string::npos || line == "  static {};") ++classes.back().methods;
            else classes.back().fields.push_back(line.substr(line.rfind(' ') + 1, line.size() - line.rfind(' ') - 2));
        }
    }
    return classes;
}

// The parameter is the path of a jar, and one test run covers all the classes read from it.
class JarModels : public testing::TestWithParam<const char*> {};

// Both readers take every class. The model declares javap's methods and
// holds javap's fields; members of a base class that the class's own code
// names through the class stand there as references (methods remain
// declarations, fields are added).
TEST_P(JarModels, EveryClassReadsWithJavapsMemberCounts) {
    // Also serves as javap's class path below, so it has to stay in scope until javap has run.
    TempDir dir;
    std::vector<JarClass> classes = readJarClasses(GetParam(), dir);
    ASSERT_FALSE(classes.empty()) << GetParam();
    const std::string jar = GetParam();
    const std::string inputs = "javap -p of the classes of " + jar;
    std::string folder = sharedPeerOutput(inputs, {"javap", jar}, [&](const std::string& out) {
        std::vector<std::string> args{"javap", "-p", "-classpath", dir.path()};
        // The names go to javap in the order of classes, which is what allows counts[i] to be
        // paired with classes[i] later.
        for (const JarClass& cls : classes) args.push_back(cls.name);
        ProgramResult javap = runProgram(args);
        EXPECT_TRUE(javap.ok());
        TempDir::write(out + "/javap.txt", javap.output);
        return javap.ok();
    });
    std::vector<MemberCounts> counts = javapMemberCounts(TempDir::read(folder + "/javap.txt"));
    // The pairing is by position alone, so a class that javap left out would shift those after it.
    // The test stops here in that case.
    ASSERT_EQ(counts.size(), classes.size());
    for (size_t i = 0; i < classes.size(); ++i) {
        SmartObject<Object> tree = readClass<ViewerCLASS>(classes[i].bytes);
        EXPECT_TRUE(ObjectByteArray::s_class.isKindOf(tree.get())) << classes[i].path;
        SmartObject<Object> result = readClass<ParserCLASS>(classes[i].bytes);
        ClassC* cls = theClass(asFile(result));
        ASSERT_NE(cls, nullptr) << classes[i].path;
        // Six characters are the ".class" ending; shortName then removes the folders. A nested
        // class keeps its "$" part.
        EXPECT_EQ(text(cls->getName()), shortName(classes[i].path.substr(0, classes[i].path.size() - 6)));
        std::vector<MethodC*> own = childrenOfKind<MethodC>(cls);
        EXPECT_EQ(static_cast<int>(own.size()), counts[i].methods) << classes[i].path;
        // Every method the pool names shows with a name.
        for (Object* entry : childrenOf(group(asFile(result), "Methods"))) {
            // Anything that isn't an index entry becomes null and fails the assertion on the next
            // line, before its entry could be used.
            ObjectPropIndex* index = ObjectPropIndex::s_class.isKindOf(entry) ? static_cast<ObjectPropIndex*>(entry) : nullptr;
            ASSERT_TRUE(index && MethodC::s_class.isKindOf(index->m_entry)) << classes[i].path;
            EXPECT_FALSE(text(static_cast<MethodC*>(index->m_entry)->getName()).empty())
                << classes[i].path << " " << text(entry);
        }
        // Only presence is asked for, not an equal count, because fields named through references
        // may have been added to the class.
        for (const std::string& field : counts[i].fields)
            EXPECT_TRUE(cls->m_fields && cls->m_fields->findFieldIndex(String(field.c_str())) >= 0)
                << classes[i].path << " " << field;
    }
}

INSTANTIATE_TEST_SUITE_P(DebianJars, JarModels,
                         testing::Values("/usr/share/java/commons-cli.jar", "/usr/share/java/jansi.jar",
                                         "/usr/share/java/maven-core-3.x.jar"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(name.rfind('/') + 1);
                             std::string out;
                             // Keeps letters and digits only, as a parameter's test name requires:
                             // "maven-core-3.x.jar" becomes "mavencore3xjar". The cast to unsigned
                             // char is needed because isalnum is undefined for negative values.
                             for (char c : name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) out += c;
                             return out;
                         });

}  // namespace

}  // namespace ClassFileParserTestLocal
