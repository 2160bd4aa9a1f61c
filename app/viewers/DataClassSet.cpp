/*
 * Walks parsed source models and sorts what they declare into lists, counters, a dependency forest
 * and a class graph. One model goes through build, which clears, collects, attaches members and
 * keeps the roots; for many files, listSources finds the sources and collectParsed takes each
 * parse result, with one builder carrying the forest between calls. In both cases collect recurses
 * through collectChild, which hands each child to the method for its kind. Members written outside
 * their class wait in m_pUnresolved until attachMembers runs, which has to come after the classes
 * are collected, because it looks them up in the builder by name.
 */
#include "DataClassSet.h"

#include <utility>

#include "filesets/FolderDescent.h"

#include "filesets/FileType.h"
#include "actions/ObjectActions.h"
#include "actions/SlicedRelease.h"
#include "codemodel/BlockC.h"
#include "codemodel/MethodC.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "filesets/FileSet.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(DataClassSet, CodeObject)

namespace {

const char kInclude[] = "Include";
const char kSystemInclude[] = "System Include";
const char kTypedef[] = "typedef";
const char kTypes[] = "Types";

// Marks an object as being walked for as long as the scope lasts; false
// when the walk is inside it already.
class WalkGuard {
public:
    // The set holds the objects on the current path, not those ever visited, so an object reached
    // again after its scope has ended is walked again.
    WalkGuard(std::unordered_set<Object*>& walking, Object* object)
        : m_walking(walking), m_pObject(object), m_bEntered(walking.insert(object).second) {}
    ~WalkGuard() {
        // Only the guard that made the entry removes it. A refused inner guard that erased it
        // would unmark an object the outer walk is still inside.
        if (m_bEntered) m_walking.erase(m_pObject);
    }
    bool entered() const { return m_bEntered; }

private:
    std::unordered_set<Object*>& m_walking;
    Object* m_pObject;
    bool m_bEntered;
};

// The name a class, a base or a type is known by: a template's own name
// for a template group.
String nameOfToken(const ObjectTokenized* holder, const Token& token) {
    if (token.isGroupType(tokenTemplate)) {
        TokenArray* group = token.getTokenGroup();
        // For Base<int> the group's first token gives "Base", so different instances of a template
        // share one name. An empty group gives an empty name.
        return group && group->size() > 0 ? holder->tokenToString(group->get(0)) : String();
    }
    return holder->tokenToString(token);
}

bool isLibraryTypeName(const String& name) {
    return name.equals(TypeString::s_name) || name.equals(TypeDate::s_name) || name.equals(TypeTime::s_name) ||
           name.equals(TypeTimestamp::s_name);
}

String dataTypeText(const DataTypeC* type, const Token& token) {
    TokenDictionary* dictionary = type->getDictionary();
    return dictionary ? dictionary->toString(token) : String();
}

// The type a field depends on: a named (not basic, not library) source
// type, or the class a reference type names; empty for anything else.
String fieldTypeName(TypeBase* type) {
    if (DataTypeC* data = asKind<DataTypeC>(type)) {
        // A field of type int stops here, since its token is not an identifier; a field of type
        // Foo goes on and yields "Foo" unless that is a library type's name.
        if (!data->m_type.isIdentifier()) return String();
        String name = dataTypeText(data, data->m_type);
        return isLibraryTypeName(name) ? String() : name;
    }
    if (asKind<TypeReference>(type)) return type->toString();
    return String();
}

// A new list in the slot, made before the old one goes, so that a heap
// that runs out leaves the old one in place; the old one goes a slice at a
// time.
template <class T>
void renew(T*& slot, SmartObject<T> fresh) {
    // The exchange puts the new list in the slot and hands the old pointer, with its reference, to
    // SlicedRelease. The slot must therefore hold null or an owned object beforehand.
    SlicedRelease::add(SmartObject<Object>::adopt(std::exchange(slot, fresh.detach())));
}

}  // namespace

DataClassSet::DataClassSet()
    : m_bIncludeVariables(false), m_bIncludeMethodParameters(false), m_bShowInterfaces(false),
      m_bShowIncludeFiles(false), m_pRoots(nullptr), m_pClassGraph(nullptr), m_pClasses(nullptr),
      m_pInterfaces(nullptr), m_pTypedefs(nullptr), m_pGlobalMethods(nullptr), m_pGlobalVariables(nullptr),
      m_pNativeMethods(nullptr), m_pUnresolved(nullptr) {
    // The pointers have to be null by now: clear() reaches renew, which hands whatever each slot
    // holds to SlicedRelease as an owned object.
    clear();
}

// The lists of a big set go a slice at a time (SlicedRelease), here and
// whenever they start anew.
DataClassSet::~DataClassSet() {
    Object* owned[] = {m_pRoots, m_pClassGraph, m_pClasses, m_pInterfaces, m_pTypedefs,
                       m_pGlobalMethods, m_pGlobalVariables, m_pNativeMethods, m_pUnresolved};
    for (Object* object : owned) SlicedRelease::add(SmartObject<Object>::adopt(object));
}

// The four option switches keep their values, so a new collection runs under the same settings as
// the last.
void DataClassSet::clear() {
    m_nPackages = m_nFiles = m_nLinesOfCode = 0;
    m_nClassMethods = m_nClassVariables = m_nInterfaceMethods = 0;
    m_nComments = m_nCommentLines = m_nImports = m_nIncludes = m_nDefines = 0;
    resetLists();
}

void DataClassSet::resetLists() {
    renew(m_pClasses, makeObject<ObjectVector>(String("Classes")));
    renew(m_pInterfaces, makeObject<ObjectVector>(String("Interfaces")));
    renew(m_pTypedefs, makeObject<ObjectVector>(String("Typedefs")));
    renew(m_pGlobalMethods, makeObject<ObjectVector>(String("Global Methods")));
    renew(m_pGlobalVariables, makeObject<ObjectVector>(String("Global Variables")));
    renew(m_pNativeMethods, makeObject<ObjectVector>(String("Native Methods")));
    renew(m_pUnresolved, makeObject<VectorObject>());
    renew(m_pClassGraph, makeObject<GraphModel>());
}

void DataClassSet::build(Object* object) {
    // An unsuitable object is turned away before clear(), which leaves the previous collection as
    // it was.
    if (!object || FileSet::s_class.isKindOf(object) || !ObjectTokenized::s_class.isKindOf(object)) return;
    clear();
    ObjectDependencyBuilder builder;
    collect(object, builder);
    // Runs after the whole walk, since a member's definition may stand ahead of its class among
    // the children.
    attachMembers(builder);
    SmartObject<VectorObject> roots = builder.getRoots();
    // The builder is local and ends with this call; the reference held in m_pRoots keeps the roots
    // beyond it.
    holdReference(m_pRoots, roots.get());
}

// Source files, and compiled Java classes, whose parse gives the same
// class model.
bool DataClassSet::holdsClasses(const FileType* type) {
    // Bits 3 to 6 of the flags hold the category: flags of 0x0C shift to 1 and match
    // kSourceCategory, while 0x10 shifts to 2 and does not. The type code is the other way in,
    // whatever the category.
    return ((type->getFlags() >> 3) & 0x0f) == kSourceCategory || type->m_typeCode == kJavaClassCode;
}

void DataClassSet::gatherSources(FileSet* fileSet, bool recursive, std::vector<SmartObject<DataFile>>& sources) {
    // Adds to the count, so gathering several sets in turn sums their packages until clear().
    m_nPackages += listSources(fileSet, recursive, sources);
}

namespace {

// The state one listing shares across its recursion. It lives on the caller's stack and touches no
// DataClassSet member, which lets listSources be static and run beside a collection.
struct SourceListing {
    explicit SourceListing(FileSet* top, std::vector<SmartObject<DataFile>>& found) : walk(top), sources(found) {}

    FolderWalk walk;
    std::unordered_set<Object*> walking;  // the sets the listing is inside
    int32_t sets = 0;
    std::vector<SmartObject<DataFile>>& sources;
};

void listSourcesIn(SourceListing& listing, FileSet* fileSet, bool recursive) {
    // Two separate checks: the FolderWalk decides on the folder, the guard below stops a set
    // object nested inside itself. A set refused by either is not counted, as the increment
    // follows both.
    if (!fileSet || !listing.walk.enter(fileSet)) return;
    WalkGuard guard(listing.walking, fileSet);
    if (!guard.entered()) return;
    ++listing.sets;
    // Copies: a search on the worker may be listing the same folders.
    SmartObject<VectorObject> files = fileSet->copyFiles();
    for (int i = 0; i < files->size(); ++i) {
        DataFile* file = asKind<DataFile>(static_cast<Object*>(files->get(i)));
        if (file && DataClassSet::holdsClasses(getFileType(file))) listing.sources.emplace_back(file);
    }
    if (!recursive) return;
    SmartObject<VectorObject> sets = fileSet->copyFileSets();
    // An entry that is not a FileSet becomes null in the cast and is dropped by the first test of
    // the call. A top set with two accepted subsets, neither holding further sets, makes the count
    // 3; without recursion it is 1.
    for (int i = 0; i < sets->size(); ++i) listSourcesIn(listing, asKind<FileSet>(static_cast<Object*>(sets->get(i))), true);
}

}  // namespace

int32_t DataClassSet::listSources(FileSet* fileSet, bool recursive, std::vector<SmartObject<DataFile>>& sources) {
    // The listing holds the caller's vector by reference, so files are appended after any already
    // in it.
    SourceListing listing(fileSet, sources);
    listSourcesIn(listing, fileSet, recursive);
    return listing.sets;
}

// Unlike build, this neither clears nor attaches members nor sets the roots; those steps stay with
// the caller, around the whole run of files.
void DataClassSet::collectParsed(Object* result, ObjectDependencyBuilder& builder) {
    if (asKind<ObjectTokenized>(result)) ++m_nFiles;
    // The last line counts from zero: a block whose m_lineLast is 99 adds 100 lines.
    if (ObjectFileBlock* block = asKind<ObjectFileBlock>(result)) m_nLinesOfCode += block->m_lineLast + 1;
    collect(result, builder);
}

void DataClassSet::collect(Object* object, ObjectDependencyBuilder& builder) {
    ObjectCollection* collection = asKind<ObjectCollection>(object);
    if (!collection) return;
    WalkGuard guard(m_walking, object);
    if (!guard.entered()) return;
    SmartObject<VectorObject> children = collection->getChildren();
    if (!children) return;
    SmartObject<ObjectVector> fileNode;
    ObjectNamedBlock* named = asKind<ObjectNamedBlock>(object);
    if (m_bShowIncludeFiles && named) {
        // The name is lower-cased here and in collectInclude, so a file and an include of it that
        // differ only in case meet under one name.
        fileNode = builder.addNamed(named->getName().toLowerCase(), object);
        builder.addToGroup(fileNode.get(), String(kInclude));
    }
    for (int i = 0; i < children->size(); ++i)
        collectChild(static_cast<Object*>(children->get(i)), fileNode.get(), builder);
}

void DataClassSet::collectChild(Object* child, ObjectVector* fileNode, ObjectDependencyBuilder& builder) {
    // Classes are tested ahead of namespaces. attachMembers treats a class node's object as a
    // NamespaceC, and a class that reached the namespace branch would be walked without being
    // listed as a class.
    if (ClassC* cls = asKind<ClassC>(child)) {
        collectClass(cls, builder);
    } else if (TypedefStatementC* statement = asKind<TypedefStatementC>(child)) {
        collectTypedef(statement, builder);
    } else if (IncludePre* include = asKind<IncludePre>(child)) {
        collectInclude(include, fileNode, builder);
    } else if (MethodC* method = asKind<MethodC>(child)) {
        // A namespace on the method marks a definition such as A::run, which waits for
        // attachMembers instead of counting as global. Variables below are split the same way.
        if (method->m_namespace)
            m_pUnresolved->add(child);
        else
            m_pGlobalMethods->addObject(child);
    } else if (VariableC* variable = asKind<VariableC>(child)) {
        if (variable->m_namespace)
            m_pUnresolved->add(child);
        else
            m_pGlobalVariables->addObject(child);
    } else if (asKind<NamespaceC>(child) || asKind<BlockIfPre>(child)) {
        collect(child, builder);
    } else if (ConditionalPre* conditional = asKind<ConditionalPre>(child)) {
        collect(conditional->m_defBlock, builder);
    } else if (ObjectComment* comment = asKind<ObjectComment>(child)) {
        countComment(comment);
    } else if (asKind<ImportStatementC>(child)) {
        ++m_nImports;
    } else if (asKind<DefinePre>(child)) {
        ++m_nDefines;
    }
}

void DataClassSet::collectClass(ClassC* cls, ObjectDependencyBuilder& builder) {
    // A forward declaration has no members or base to collect, and would otherwise list the class
    // a second time beside its definition.
    if (cls->m_declarationOnly) return;
    if (asKind<InterfaceC>(cls))
        m_pInterfaces->addObject(cls);
    else
        m_pClasses->addObject(cls);
    String name = cls->getName();
    String base = nameOfToken(cls, cls->m_baseClass);
    // The result is dropped; the call is made for the graph's sake, since a class without a base
    // or field types adds no edge that would name it.
    m_pClassGraph->getNode(name);
    SmartObject<ObjectVector> node = builder.addNamed(name, cls);
    builder.addUnderName(node.get(), base);
    if (!base.isEmpty()) m_pClassGraph->addEdge(name, base, kBaseClassLength);
    if (m_bShowInterfaces)
        for (int i = 0; i < cls->m_interfaces.size(); ++i)
            if (Object* entry = cls->m_interfaces.get(i)) builder.addUnderName(node.get(), entry->toString());
    collectFieldTypes(node.get(), builder);
    countMembers(node.get());
}

void DataClassSet::collectFieldTypes(ObjectVector* classNode, ObjectDependencyBuilder& builder) {
    ObjectDependencies* dependencies = asKind<ObjectDependencies>(classNode);
    ClassC* cls = dependencies ? asKind<ClassC>(dependencies->getObject()) : nullptr;
    if (!cls || !cls->m_fields) return;
    ObjectFields* fields = cls->m_fields;
    // Counted before the switch is tested, so the statistic covers the fields, static ones
    // included, even when their types are left out of the forest and graph.
    m_nClassVariables += fields->getFieldCount();
    if (!m_bIncludeVariables) return;
    String className = cls->getName();
    for (int i = 0; i < fields->getFieldCount(); ++i) {
        ClassFieldInfo* field = fields->getField(i);
        VariableC* variable = asKind<VariableC>(field);
        if (!field || !field->m_type || (variable && variable->m_static)) continue;
        String type = fieldTypeName(field->m_type);
        if (type.isEmpty()) continue;
        ObjectVector* typeNode = builder.addNameToGroup(type, String(kTypes));
        builder.link(classNode, typeNode);
        m_pClassGraph->addEdge(className, type, kFieldTypeLength);
    }
}

void DataClassSet::countMembers(ObjectVector* classNode) {
    ObjectDependencies* dependencies = asKind<ObjectDependencies>(classNode);
    ClassC* cls = dependencies ? asKind<ClassC>(dependencies->getObject()) : nullptr;
    if (!cls) return;
    bool isInterface = asKind<InterfaceC>(cls) != nullptr;
    for (int i = 0; i < cls->getChildCount(); ++i) {
        Object* child = cls->getChild(i);
        if (MethodC* method = asKind<MethodC>(child)) {
            // This counts the children present when the class is collected; methods that
            // attachMembers adds later do not change the totals.
            ++(isInterface ? m_nInterfaceMethods : m_nClassMethods);
            if (method->m_native) m_pNativeMethods->addObject(method);
        } else if (ObjectComment* comment = asKind<ObjectComment>(child)) {
            countComment(comment);
        }
    }
}

void DataClassSet::countComment(ObjectComment* comment) {
    ++m_nComments;
    for (int i = 0; i < comment->m_comments.getCount(); ++i) {
        Token token = comment->m_comments.get(i);
        TokenArray* group = token.getTokenGroup();
        // A token group counts one line per token, a lone token one line: a group of four and two
        // single tokens add 6 lines to one comment.
        m_nCommentLines += group ? group->size() : 1;
    }
}

// A basic type (unsigned int) gets a node of its own under "typedef"; a
// named type is found or awaited by name. The alias goes under the type.
void DataClassSet::collectTypedef(TypedefStatementC* statement, ObjectDependencyBuilder& builder) {
    // Listed before the type is examined, so a typedef of another kind of type still appears in
    // the list, though not in the forest.
    m_pTypedefs->addObject(statement);
    DataTypeC* type = asKind<DataTypeC>(statement->m_dataType);
    if (!type) return;
    String alias = statement->tokenGroupToString(statement->m_name);
    String typeName = type->m_name.isEmpty() ? dataTypeText(type, type->m_type) : type->m_name;
    ObjectVector* group = builder.getGroup(String(kTypedef));
    SmartObject<ObjectVector> typeNode;
    // For typedef unsigned int UINT, a node "unsigned int" goes under the "typedef" group and
    // "UINT" under that node.
    if (type->isBasicType()) {
        SmartObject<TypedefStatementC> basic = makeObject<TypedefStatementC>();
        // The made-up statement borrows the typedef's dictionary, through which the type token
        // copied below gets its text.
        basic->setDictionary(statement->getDictionary());
        basic->m_name = type->m_type;
        typeNode = builder.addNamed(typeName, basic.get());
        builder.addDependency(typeNode.get(), group);
    } else {
        // For a template only the leading token names the node, so an alias of List<int> goes
        // under "List", matching how nameOfToken names a template base.
        if (type->m_type.isGroupType(tokenTemplate)) {
            TokenArray* tokens = type->m_type.getTokenGroup();
            typeName = tokens && tokens->size() > 0 ? dataTypeText(type, tokens->get(0)) : String();
        }
        typeNode = builder.addNameUnder(typeName, group);
    }
    SmartObject<ObjectVector> aliasNode = builder.addNamed(alias, statement);
    builder.addDependency(aliasNode.get(), typeNode.get());
}

void DataClassSet::collectInclude(IncludePre* include, ObjectVector* fileNode, ObjectDependencyBuilder& builder) {
    ++m_nIncludes;
    // Without a file node, as when include files are not shown, the include is counted but adds
    // nothing to the forest.
    if (!fileNode) return;
    String fileName = include->getFileName().toLowerCase();
    ObjectVector* includeNode = builder.addNameToGroup(fileName, String(include->m_isSystem ? kSystemInclude : kInclude));
    builder.addDependency(fileNode, includeNode);
}

// A member defined outside its class moves into the class collected under
// its namespace's name from the same file (same dictionary).
void DataClassSet::attachMembers(ObjectDependencyBuilder& builder) {
    for (int i = 0; i < m_pUnresolved->size();) {
        Object* member = static_cast<Object*>(m_pUnresolved->get(i));
        MethodC* method = asKind<MethodC>(member);
        VariableC* variable = asKind<VariableC>(member);
        NamespaceC* ns = method ? method->m_namespace : variable ? variable->m_namespace : nullptr;
        ObjectDependencies* node = ns ? asKind<ObjectDependencies>(builder.find(ns->getName())) : nullptr;
        NamespaceC* owner = node ? asKind<NamespaceC>(node->getObject()) : nullptr;
        // A class of the same name from another file has another dictionary, and tokens are turned
        // into text through their holder's dictionary. Such a member stays in m_pUnresolved, as
        // does one whose class was not found.
        if (!owner || owner->getDictionary() != ns->getDictionary()) {
            ++i;
            continue;
        }
        // Keeps the member alive while it leaves its old parent and the unresolved list.
        SmartObject<Object> held(member);
        if (method)
            if (ObjectBlock* parent = asKind<ObjectBlock>(method->getParent())) parent->remove(member);
        owner->add(member);
        // The index stays put, because removal moves the next entry into this position; advancing
        // it as well would skip that entry.
        m_pUnresolved->remove(i, 1);
    }
}
