/*
 * Holds a tree of workspaces, projects, groups, source files and targets in memory and reads a
 * project back from its saved archive. Each node has an ordered property list whose entries may be
 * shared between nodes, so edits go through changeProperty, which swaps in a changed copy. The add
 * methods sort incoming objects by kind into typed lists and leave other kinds to the block base,
 * while the keepLoadedKinds chain drops foreign kinds from those lists. loadBuildProject drives
 * the archive, and BuildProject::serialize then restores what depends on where the project was
 * read from.
 */
#include "build/BuildModel.h"

#include <cerrno>

#include "archive/Archive.h"
#include "archive/LoadedKinds.h"
#include "codemodel/ModelHelpers.h"
#include "io/FileException.h"
#include "io/FileSystem.h"
#include "io/Path.h"
#include "reflect/ObjectFields.h"

// Classes with a field table of their own use the DATA_OBJECT form. BuildSourceFile and
// BuildTarget add no fields to BuildC, so they use the plain form here and registerClass below;
// giving one a saved field means changing both.
LARK_IMPLEMENT_DATA_OBJECT(BuildDependency, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(BuildC, ObjectBlock)
LARK_IMPLEMENT_CLASS(BuildSourceFile, BuildC)
LARK_IMPLEMENT_DATA_OBJECT(BuildGroup, BuildC)
LARK_IMPLEMENT_CLASS(BuildTarget, BuildC)
LARK_IMPLEMENT_DATA_OBJECT(BuildProject, BuildC)
LARK_IMPLEMENT_DATA_OBJECT(BuildWorkspace, BuildC)

namespace {

// A vector member read from an archive holds only the kind it declares.
bool keepVectorOf(SmartObject<VectorObject>& member, IClass* kind) {
    // The reference is lent out as a raw pointer and handed back by attach, so the count stays
    // balanced. Returning between the two would leave the member null and the vector without an
    // owner.
    VectorObject* vector = member.detach();
    bool kept = keepElements(vector, {kind});
    member.attach(vector);
    return kept;
}

}  // namespace

// BuildDependency

void BuildDependency::getFields(ObjectFields* table) {
    FieldTable<BuildDependency>(table)
        .addString("m_strProject", &BuildDependency::m_strProject)
        .addString("m_strFileName", &BuildDependency::m_strFileName);
}

// BuildC

void BuildC::getFields(ObjectFields* table) {
    // setTransient acts on the entry added just before it, so it has to stay directly behind
    // m_isModified; a new saved field belongs above that pair.
    FieldTable<BuildC>(table)
        .addString("m_name", &BuildC::m_name)
        .addObject("m_properties", "Object", &BuildC::m_properties)
        .addBoolean("m_isModified", &BuildC::m_isModified)
        .setTransient();
}

bool BuildC::keepLoadedKinds() {
    // The base result is kept in a variable and tested last. With the operands the other way
    // round, a failure in the base would short-circuit and leave this node's own list unfiltered.
    // The overrides below follow the same order.
    bool kept = ObjectBlock::keepLoadedKinds();
    return keepElements(m_properties, {&BuildProperty::s_class}) && kept;
}

void BuildC::setNameFromPath(const String& path) { m_name = Path::getName(path); }

int BuildC::indexOfProperty(const String& name, bool base) const {
    for (int i = 0; i < m_properties.size(); ++i) {
        BuildProperty* property = getPropertyAt(i);
        if (property && property->isBase() == base && property->m_name.equals(name)) return i;
    }
    return -1;
}

// Answers null for an element of another kind as well as for a missing one, so callers test the
// result even inside a loop bounded by size().
BuildProperty* BuildC::getPropertyAt(int index) const { return asKind<BuildProperty>(m_properties.get(index)); }

BuildProperty* BuildC::getProperty(const String& name, bool base) const {
    int index = indexOfProperty(name, base);
    return index < 0 ? nullptr : getPropertyAt(index);
}

String BuildC::getPropertyValue(const String& name) const {
    BuildProperty* property = getProperty(name, false);
    return property ? property->m_value : String();
}

BuildProperty* BuildC::setPropertyValue(const String& name, const String& value) {
    int index = indexOfProperty(name, false);
    if (index < 0) return nullptr;
    // The value is not assigned to the found property directly, since other nodes may hold the
    // same instance.
    return changeProperty(index, [&](BuildProperty* property) { property->m_value = value; });
}

BuildProperty* BuildC::addProperty(BuildProperty* property) {
    // Interning may answer another instance than the one passed in, so callers go on with the
    // returned pointer and not with their argument.
    SmartObject<BuildProperty> shared = internProperty(property);
    m_properties.add(shared.get());
    return shared.get();
}

BuildProperty* BuildC::changeProperty(int index, const std::function<void(BuildProperty*)>& change) {
    BuildProperty* old = getPropertyAt(index);
    if (!old) return nullptr;
    // The change has to be made before interning: once interned, the instance may be shared and
    // must stay as it is. The list entry is replaced last, so a failed copy leaves the node
    // untouched.
    SmartObject<BuildProperty> copy = old->copyForChange();
    if (!copy) return nullptr;
    change(copy.get());
    SmartObject<BuildProperty> shared = internProperty(copy.get());
    m_properties.set(index, shared.get());
    return shared.get();
}

// BuildSourceFile

String BuildSourceFile::toString() const { return Path::getFileName(m_name); }

// BuildGroup

void BuildGroup::getFields(ObjectFields* table) {
    FieldTable<BuildGroup>(table).addVector("m_files", "BuildSourceFile", &BuildGroup::m_files);
}

BuildGroup::BuildGroup(const String& name) : BuildC(name), m_files(makeObject<VectorObject>()) {}

bool BuildGroup::keepLoadedKinds() {
    bool kept = BuildC::keepLoadedKinds();
    return keepVectorOf(m_files, &BuildSourceFile::s_class) && kept;
}

SmartObject<VectorObject> BuildGroup::getChildren() {
    // Without block children the group's own list is answered, not a copy, so adding to the result
    // adds to the group. It is null for a group that never got a list.
    if (!m_objects.hasChildren()) return m_files;
    SmartObject<VectorObject> children = m_objects.getChildren();
    for (int i = 0; i < getFileCount(); ++i) children->add(m_files->get(i));
    return children;
}

void BuildGroup::add(Object* object) {
    if (!asKind<BuildSourceFile>(object)) {
        BuildC::add(object);
        return;
    }
    if (!m_files) m_files = makeObject<VectorObject>();
    m_files->add(object);
}

BuildSourceFile* BuildGroup::getFile(int index) const {
    // getFileCount is 0 without a list, so the range test also guards the null pointer.
    return index >= 0 && index < getFileCount() ? asKind<BuildSourceFile>(static_cast<Object*>(m_files->get(index)))
                                                : nullptr;
}

// BuildTarget

String BuildTarget::getConfiguration() const {
    int dash = m_name.indexOf('-');
    // The length test keeps the result from being empty: "Hello - " has its dash at 6 and length
    // 8, 6 < 6 fails, and the whole name is answered.
    if (dash >= 0 && dash < m_name.length() - 2) return m_name.substring(dash + 2);
    return m_name;
}

// BuildProject

void BuildProject::getFields(ObjectFields* table) {
    FieldTable<BuildProject>(table)
        .addObject("m_groups", "Object", &BuildProject::m_groups)
        .addObject("m_targets", "Object", &BuildProject::m_targets)
        .addObject("m_dependencies", "Object", &BuildProject::m_dependencies)
        .addString("m_fileName", &BuildProject::m_fileName);
}

bool BuildProject::keepLoadedKinds() {
    bool kept = BuildC::keepLoadedKinds();
    kept = keepElements(m_groups, {&BuildGroup::s_class}) && kept;
    kept = keepElements(m_targets, {&BuildTarget::s_class}) && kept;
    return keepElements(m_dependencies, {&BuildDependency::s_class}) && kept;
}

void BuildProject::add(Object* object) {
    if (asKind<BuildGroup>(object)) {
        m_groups.add(object);
    } else if (BuildTarget* target = asKind<BuildTarget>(object)) {
        m_targets.add(object);
        // Groups and dependencies get no back link here; only targets point to their project.
        target->m_parent = this;
    } else if (asKind<BuildDependency>(object)) {
        m_dependencies.add(object);
    } else {
        BuildC::add(object);
    }
}

void BuildProject::serialize(Archive& ar) {
    BuildC::serialize(ar);
    // m_fileName is itself a saved field, so this has to follow the base call, or the stored name
    // would replace the archive's when loading.
    m_fileName = ar.getName();
    // A project read from the file browser belongs to its data file.
    if (!m_parent) m_parent = ar.getOwner();
    // Needs the target list that the base call fills.
    setTargetParents();
}

void BuildProject::setTargetParents() {
    for (int i = 0; i < m_targets.size(); ++i)
        if (BuildTarget* target = getTarget(i)) target->m_parent = this;
}

void BuildProject::init(Object* parent, const String& path, const String& fileName) {
    setNameFromPath(path);
    m_fileName = fileName;
    // A parent given here stays through a later serialize, which takes the archive's owner only
    // when there is none.
    m_parent = parent;
}

// Null when the parent is something else, such as the data file a project was read from.
BuildWorkspace* BuildProject::getWorkspace() const { return asKind<BuildWorkspace>(m_parent); }

BuildTarget* BuildProject::getTarget(int index) const { return asKind<BuildTarget>(m_targets.get(index)); }

BuildGroup* BuildProject::getGroup(int index) const { return asKind<BuildGroup>(m_groups.get(index)); }

BuildDependency* BuildProject::getDependency(int index) const {
    return asKind<BuildDependency>(m_dependencies.get(index));
}

BuildTarget* BuildProject::findTarget(const String& text) const {
    for (int i = 0; i < m_targets.size(); ++i) {
        BuildTarget* target = getTarget(i);
        // A match anywhere in the name counts, so "Debug" finds "Hello - Win32 Debug"; with
        // several matches, list order decides.
        if (target && target->m_name.indexOf(text) >= 0) return target;
    }
    return nullptr;
}

String BuildProject::getDefaultConfiguration() const {
    String value = getPropertyValue(String("CFG"));
    // For "Hello - Win32 Debug" the separator is at 5 and the text from 8 on is "Win32 Debug". A
    // value without separator is answered whole, and a missing CFG property gives an empty text.
    int separator = value.indexOf(String(" - "));
    return separator < 0 ? value : value.substring(separator + 3);
}

void BuildProject::addDependency(const String& projectName, const String& fileName) {
    String name = projectName.isEmpty() ? Path::getName(fileName) : projectName;
    // Entries are appended without a look at the list, so the same project added twice is listed
    // twice.
    m_dependencies.add(makeObject<BuildDependency>(name, fileName).get());
}

// BuildWorkspace

void BuildWorkspace::getFields(ObjectFields* table) {
    FieldTable<BuildWorkspace>(table)
        .addVector("m_projects", "BuildProject", &BuildWorkspace::m_projects)
        .addString("m_fileName", &BuildWorkspace::m_fileName);
}

BuildWorkspace::BuildWorkspace() : m_projects(makeObject<VectorObject>()) {}

BuildWorkspace::BuildWorkspace(const String& name, const String& fileName)
    : m_projects(makeObject<VectorObject>()), m_fileName(fileName) {
    // Taken as given, while BuildC's path constructor would cut a folder and an extension from it.
    m_name = name;
}

bool BuildWorkspace::keepLoadedKinds() {
    bool kept = BuildC::keepLoadedKinds();
    return keepVectorOf(m_projects, &BuildProject::s_class) && kept;
}

void BuildWorkspace::add(Object* object) {
    if (!asKind<BuildProject>(object)) {
        BuildC::add(object);
        return;
    }
    if (!m_projects) m_projects = makeObject<VectorObject>();
    // The project's parent is left alone, so getWorkspace finds this workspace only when the
    // parent was set separately, as init does.
    m_projects->add(object);
}

BuildProject* BuildWorkspace::getProject(int index) const {
    return index >= 0 && index < getProjectCount() ? asKind<BuildProject>(static_cast<Object*>(m_projects->get(index)))
                                                   : nullptr;
}

BuildProject* BuildWorkspace::findProject(const String& name) const {
    for (int i = 0; i < getProjectCount(); ++i) {
        BuildProject* project = getProject(i);
        if (project && project->m_name.equals(name)) return project;
    }
    return nullptr;
}

// Loading

SmartObject<BuildProject> loadBuildProject(const String& fileName) {
    InputStreamPtr in = globalFileSystem()->openInputStream(fileName);
    // A failed open that left errno at 0 is reported as a missing file, so the exception carries
    // an error code either way.
    if (!in) FileException::ThrowErrno(errno ? errno : ENOENT, fileName);
    // The archive reads through the stream, which is declared first and therefore outlives it.
    Archive ar(in.get(), fileName, Archive::kLoading);
    ar.setLoadParams(4096);
    SmartObject<Object> root;
    // attach takes over the reference readObject hands out, so the object is released even when a
    // later step throws.
    root.attach(ar.readObject(&BuildProject::s_class));
    if (!root) throwArchiveException(EArchive::kBadClass, fileName);
    // The unchecked cast relies on BuildProject's class having been passed to readObject above.
    return SmartObject<BuildProject>(static_cast<BuildProject*>(root.get()));
}

void registerBuildModelClasses() {
    // The nodes' block base brings the fields every node saves first.
    registerTokenObjectClasses();
    registerBuildPropertyClasses();
    // BuildC is registered ahead of the node classes derived from it.
    BuildC::registerDataObject();
    BuildSourceFile::registerClass();
    BuildGroup::registerDataObject();
    BuildTarget::registerClass();
    BuildDependency::registerDataObject();
    BuildProject::registerDataObject();
    BuildWorkspace::registerDataObject();
}
