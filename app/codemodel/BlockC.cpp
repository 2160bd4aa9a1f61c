/*
 * Builds, searches, prints and archives the declaration containers of the code model. ClassC::add
 * is where members come in: it routes an object by its kind to the current scope, the friends, the
 * field table or the child list. A label stays in force through m_currentScope until the next one,
 * so members have to be added in source order. Method look-ups run through findMethodWhere, which
 * uses a lazily grown index for large blocks and a plain scan otherwise. Members point back to
 * their container through m_namespace, and the destructors clear those pointers for members that
 * live on.
 */
#include "codemodel/BlockC.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "archive/Archive.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/StatementC.h"
#include "codemodel/TokenKey.h"
#include "codemodel/VariableC.h"
#include "lang/StringBuffer.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"

// The second argument is the base class. The kinds declared with the DATA_OBJECT form each define
// a getFields table below; InterfaceC, EnumClassC and UnionC add no archived fields of their own
// and use the plain form.
LARK_IMPLEMENT_DATA_OBJECT(BlockC, ObjectNamedBlock)
LARK_IMPLEMENT_DATA_OBJECT(NamespaceC, BlockC)
LARK_IMPLEMENT_DATA_OBJECT(ClassC, NamespaceC)
LARK_IMPLEMENT_CLASS(InterfaceC, ClassC)
LARK_IMPLEMENT_CLASS(EnumClassC, ClassC)
LARK_IMPLEMENT_DATA_OBJECT(StructC, ClassC)
LARK_IMPLEMENT_CLASS(UnionC, StructC)
LARK_IMPLEMENT_DATA_OBJECT(TemplateClassC, ClassC)
LARK_IMPLEMENT_DATA_OBJECT(ClassInterfaceC, ObjectNamedBlock)

using codemodel::asKind;
using codemodel::flagsFieldType;
using codemodel::tokenFieldType;

// Access scope

int scopeFromKeyword(const Token& keyword) {
    // Any token that is not a keyword gives scopeNone before its id is looked at. The results run
    // from 0 to 4, so they fit the three scope bits, and the masks with 7 at the callers lose
    // nothing.
    if (!keyword.isKeyword()) return scopeNone;
    switch (keyword.id()) {
        case KeywordId::kPublic: return scopePublic;
        case KeywordId::kProtected: return scopeProtected;
        case KeywordId::kPrivate: return scopePrivate;
        case KeywordId::kInternal: return scopeInternal;
        default: return scopeNone;
    }
}

// The reverse of scopeFromKeyword. The local and parameter scopes, 5 and 6, have no keyword and
// give an empty string, as scopeNone does.
String scopeToString(int scope) {
    switch (scope) {
        case scopePublic: return CodeKeyword::getName(KeywordId::kPublic);
        case scopeProtected: return CodeKeyword::getName(KeywordId::kProtected);
        case scopePrivate: return CodeKeyword::getName(KeywordId::kPrivate);
        case scopeInternal: return CodeKeyword::getName(KeywordId::kInternal);
        default: return String();
    }
}

// BlockC

// Its table is empty: a block's records hold its bases' fields only.
void BlockC::getFields(ObjectFields*) {}

namespace {

// Below this many children a scan costs less than an index.
constexpr int kIndexedFrom = 64;

// Shared by all blocks and threads of the process, hence atomic. It is only a tally and orders no
// other memory, so relaxed access is enough.
std::atomic<uint64_t> s_nMethodLookupWork{0};

void countLookupWork(uint64_t children) { s_nMethodLookupWork.fetch_add(children, std::memory_order_relaxed); }

}  // namespace

// The children from 0 to indexed - 1 have been entered in positions. Children that are not methods
// count as indexed but have no entry.
struct BlockC::MethodIndex {
    int indexed = 0;
    std::unordered_map<size_t, std::vector<int>> positions;  // by name key, ascending
};

// Defined here because MethodIndex is complete only in this file; the header merely declares it,
// and deleting it there would not run its destructor.
BlockC::MethodIndexHolder::~MethodIndexHolder() { delete m_pIndex; }

// The positions describe the children the block held before the assignment, so the index is
// dropped and the next look-up makes a new one.
BlockC::MethodIndexHolder& BlockC::MethodIndexHolder::operator=(const MethodIndexHolder&) {
    delete m_pIndex;
    m_pIndex = nullptr;
    return *this;
}

// Returns whether the index could answer, not whether a method was found: true with *found null is
// a definite no, and false sends the caller to the scan.
template <class Matches>
bool BlockC::findIndexedMethod(const Token& name, Matches matches, MethodC** found) const {
    int count = m_objects.size();
    if (count < kIndexedFrom) return false;
    MethodIndex*& index = m_methodIndex.m_pIndex;
    if (!index) index = new MethodIndex();
    // Fewer children than were indexed means some were removed and the positions no longer fit, so
    // indexing starts again from 0. This also keeps the difference on the next line from going
    // negative.
    if (count < index->indexed) *index = MethodIndex();
    // Only children added since the last look-up are entered. With 100 children of which 90 are
    // indexed, the loop visits positions 90 to 99 and the work grows by 10.
    countLookupWork(count - index->indexed);
    for (; index->indexed < count; index->indexed++)
        if (auto* method = asKind<MethodC>(m_objects.get(index->indexed)))
            index->positions[tokenEqualityKey(method->m_name)].push_back(index->indexed);
    *found = nullptr;
    auto named = index->positions.find(tokenEqualityKey(name));
    // No method has this name key, so the answer is final and the caller need not scan.
    if (named == index->positions.end()) return true;
    // Positions were appended in ascending order, so the first match here is also the first in the
    // block, the same one the scan would return. The key only narrows the candidates; matches
    // still decides.
    for (int position : named->second) {
        countLookupWork(1);
        auto* method = asKind<MethodC>(m_objects.get(position));
        // The child at this position is no longer a method. The whole index is emptied, the caller
        // scans this time, and the next look-up indexes the block anew.
        if (!method) {
            *index = MethodIndex();
            return false;
        }
        if (matches(method)) {
            *found = method;
            return true;
        }
    }
    // Methods with this name key exist but none matched, for instance overloads with other
    // signatures. That is an answer too, with *found still null.
    return true;
}

// Both findMethod overloads come through here. The name must be the one that matches tests for,
// since the index looks only at methods under that name's key, while the scan tests every method.
template <class Matches>
MethodC* BlockC::findMethodWhere(const Token& name, Matches matches) const {
    MethodC* found = nullptr;
    if (findIndexedMethod(name, matches, &found)) return found;
    int count = m_objects.size();
    for (int i = 0; i < count; i++) {
        countLookupWork(1);
        MethodC* method = asKind<MethodC>(m_objects.get(i));
        if (method && matches(method)) return method;
    }
    return nullptr;
}

// The count covers children entered in an index, candidates tested through it and children visited
// by scans, over all blocks.
uint64_t BlockC::methodLookupWork() { return s_nMethodLookupWork.load(std::memory_order_relaxed); }

MethodC* BlockC::findMethod(const Token& name) const {
    return findMethodWhere(name, [&](MethodC* method) { return method->m_name.equals(name); });
}

// The name is compared before the signature, so hasSameSignature is asked only about methods of
// the same name.
MethodC* BlockC::findMethod(const MethodC* wanted) const {
    return findMethodWhere(wanted->m_name, [&](MethodC* method) {
        return method->m_name.equals(wanted->m_name) && wanted->hasSameSignature(method);
    });
}

// NamespaceC

void NamespaceC::getFields(ObjectFields* table) {
    FieldTable<NamespaceC>(table).addField("m_flags", flagsFieldType("byte", {{"m_declarationOnly", 1}}),
                                           &NamespaceC::m_flags);
}

// A virtual call in a destructor reaches this class's own unlinkChild even when a derived object
// is being destroyed. The fields of a class are not children, so ~ClassC has already dealt with
// them by then.
NamespaceC::~NamespaceC() {
    for (int i = 0, n = getChildCount(); i < n; i++) unlinkChild(getChild(i));
}

// Clears the back pointer only when it names this namespace. A member that was handed to another
// container meanwhile, as takeOver does, keeps its new owner.
void NamespaceC::unlinkChild(Object* child) {
    if (auto* method = asKind<MethodC>(child); method && method->m_namespace == this) method->m_namespace = nullptr;
    if (auto* variable = asKind<VariableC>(child); variable && variable->m_namespace == this)
        variable->m_namespace = nullptr;
    BlockC::unlinkChild(child);
}

// An unnamed namespace gives the keyword alone, without a trailing blank.
String NamespaceC::toString() const {
    String keyword = CodeKeyword::getName(KeywordId::kNamespace);
    if (!m_name.isValid()) return keyword;
    StringBuffer text(128);
    text.append(keyword);
    text.append(' ');
    text.append(getName());
    return text.toString();
}

// ClassC

void ClassC::getFields(ObjectFields* table) {
    // The names and widths repeat the bit-fields in the header and have to change with them.
    // m_currentScope and m_memberSections are left out, since they matter only while a class is
    // being built.
    FieldTable<ClassC>(table)
        .addField("m_qualifiers", tokenFieldType(), &ClassC::m_qualifiers)
        .addField("m_other", tokenFieldType(), &ClassC::m_other)
        .addField("m_baseClass", tokenFieldType(), &ClassC::m_baseClass)
        .addObject("m_fields", "ObjectFields", &ClassC::m_fields)
        .addVector("m_interfaces", "ClassInterfaceC", &ClassC::m_interfaces)
        .addVector("m_friends", "ClassInterfaceC", &ClassC::m_friends)
        .addField("m_flags",
                  flagsFieldType("byte", {{"m_scope", 3}, {"m_final", 1}, {"m_abstract", 1}, {"m_static", 1},
                                          {"m_strict", 1}}),
                  &ClassC::m_flags)
        .addField("m_flagsExtra",
                  flagsFieldType("byte", {{"m_dataObject", 1}, {"m_codeObject", 1}, {"m_comObject", 1},
                                          {"m_objectFieldsObject", 1}}),
                  &ClassC::m_flagsExtra);
}

// Others may still hold the table or its variables after this class lets go, so each variable that
// names this class is cut loose before the table's reference is released.
ClassC::~ClassC() {
    for (int i = 0; m_fields && i < m_fields->getFieldCount(); i++)
        if (auto* field = asKind<VariableC>(m_fields->getField(i)); field && field->m_namespace == this)
            field->m_namespace = nullptr;
    if (m_fields) m_fields->Release();
}

// The order matters: a UnionC is also a StructC, so asking for the struct first would report a
// union as one. Enum and template classes fall through to the class keyword.
int ClassC::getKindKeyword() const {
    if (UnionC::s_class.isKindOf(this)) return KeywordId::kUnion;
    if (StructC::s_class.isKindOf(this)) return KeywordId::kStruct;
    if (InterfaceC::s_class.isKindOf(this)) return KeywordId::kInterface;
    return KeywordId::kClass;
}

// Each entry adds a separator, even one that has no name to print, so there are always two
// characters to cut at the end: "A, B, " becomes "A, B".
String ClassC::getInterfacesString() const {
    int count = m_interfaces.size();
    if (count == 0) return String();
    StringBuffer text(128);
    for (int i = 0; i < count; i++) {
        if (ObjectNamedBlock* entry = asKind<ObjectNamedBlock>(m_interfaces.get(i))) text.append(entry->getName(m_d));
        text.append(", ");
    }
    text.setLength(text.length() - 2);
    return text.toString();
}

// The scope comes first, then the keywords of the set flags in the order listed. A class without a
// scope starts with an empty string.
String ClassC::getModifiersString() const {
    StringBuffer text(128);
    text.append(scopeToString(m_scope));
    codemodel::appendKeywordFlags(text, {{m_static != 0, KeywordId::kStatic},
                                         {m_abstract != 0, KeywordId::kAbstract},
                                         {m_final != 0, KeywordId::kFinal},
                                         {m_strict != 0, KeywordId::kStrictfp}});
    return text.toString();
}

// The kind keyword and the name.
void ClassC::appendHead(StringBuffer& text) const {
    text.append(CodeKeyword::getName(getKindKeyword()));
    text.append(' ');
    text.append(getName());
}

// " : " and the base class, " - " and the interfaces, each when present.
void ClassC::appendBases(StringBuffer& text) const {
    if (m_baseClass.isValid()) {
        text.append(" : ");
        text.append(getBaseClassName());
    }
    if (m_interfaces.hasChildren()) {
        text.append(" - ");
        text.append(getInterfacesString());
    }
}

String ClassC::toString() const {
    StringBuffer text(128);
    appendHead(text);
    appendBases(text);
    return text.toString();
}

// The table is searched by text, so the token is turned into its string first. Without a table the
// class has had no data member yet.
ClassFieldInfo* ClassC::findField(const Token& name) const {
    if (!m_fields) return nullptr;
    return m_fields->getField(tokenToString(name));
}

// A table exists only once a field was added, so a non-null m_fields rules the class out. Children
// that are not methods are passed over, and a class without methods is not an interface, which is
// why sawMethod is tracked.
bool ClassC::isAbstractInterface() const {
    if (m_interfaces.hasChildren() || m_fields) return false;
    bool sawMethod = false;
    int count = m_objects.size();
    for (int i = 0; i < count; i++) {
        MethodC* method = asKind<MethodC>(m_objects.get(i));
        if (!method) continue;
        if (!method->m_abstract) return false;
        sawMethod = true;
    }
    return sawMethod;
}

void ClassC::add(Object* object) {
    // Neither a label nor a friend statement becomes a child: the label only changes the scope for
    // what follows, and of the friend statement just the befriended object is kept.
    if (ScopeStatementC* label = asKind<ScopeStatementC>(object)) {
        m_currentScope = label->m_keyword;
    } else if (FriendStatementC* friendStatement = asKind<FriendStatementC>(object)) {
        if (Object* befriended = friendStatement->getFriend()) m_friends.add(befriended);
    } else if (MethodC* method = asKind<MethodC>(object)) {
        addMethod(method);
    } else if (VariableC* variable = asKind<VariableC>(object)) {
        addField(variable);
    } else if (VariableInitializerC* initializer = asKind<VariableInitializerC>(object)) {
        // The variable goes into the field table and the initializer stays a child. The field is
        // added first so that its recorded position is that of the initializer: with 3 children it
        // records 3, and the initializer then becomes child 3.
        if (initializer->m_var) addField(initializer->m_var);
        addChild(object);
    } else if (ClassC* nested = asKind<ClassC>(object)) {
        // A member class stands in the access section it was declared in.
        if (m_currentScope.isValid() && nested->m_d == m_d) nested->setScope(m_currentScope);
        addChild(object);
    } else {
        // Other kinds have no scope of their own to set, so their section is noted beside them. A
        // null object is not noted.
        if (m_currentScope.isValid() && object)
            m_memberSections[object] = {SmartObject<Object>(object), scopeFromKeyword(m_currentScope) & 7};
        addChild(object);
    }
}

// A result of -1 means no label was in force, while 0 means the label was a token that
// scopeFromKeyword does not know.
int ClassC::memberSection(Object* member) const {
    auto found = m_memberSections.find(member);
    return found == m_memberSections.end() ? -1 : found->second.second;
}

// Either merges the method into a declaration already here, in which case it does not become a
// child, or binds it to this class and appends it.
void ClassC::addMethod(MethodC* method) {
    // A method of another file is kept as it is.
    if (method->m_d == m_d) {
        // Only a method that already names a namespace is taken as a possible later definition. If
        // the first method with its signature is more than a declaration, the new one is added as
        // a further child.
        if (method->m_namespace) {
            MethodC* declaration = findMethod(method);
            if (declaration && declaration->m_declarationOnly) {
                declaration->mergeDefinition(method);
                return;
            }
        }
        method->setNamespace(this);
        if (m_currentScope.isValid()) method->setScope(m_currentScope);
        // A constructor or destructor that came without a name takes the class's. This has to
        // happen before the method is a child, because the index files a method under the name it
        // has when indexed and does not follow later changes.
        if (!method->m_name.isValid() && (method->m_constructor || method->m_destructor)) method->m_name = m_name;
    }
    addChild(method);
}

// The cast is unchecked, so callers must pass a VariableC.
void ClassC::addField(ClassFieldInfo* field) {
    VariableC* variable = static_cast<VariableC*>(field);
    if (!m_fields) {
        m_fields = new ObjectFields();
        m_fields->m_name = String("Fields");
    }
    variable->m_namespace = this;
    // Fields are kept apart from the children, and this count is what records where among them the
    // field was declared. A field added after two methods records 2.
    variable->m_nClassChildrenBefore = getChildCount();
    if (m_currentScope.isValid()) variable->setScope(m_currentScope);
    m_fields->addField(variable);
}

namespace {

// The classes whose parent is being passed down on this thread. A loaded
// class whose interfaces lead back to itself would otherwise pass it round
// for ever.
thread_local std::vector<const ClassC*> t_classesBeingParented;

// Marks a class as in progress for the lifetime of the guard. Guards are locals of nested calls
// and end in reverse order, so pop_back removes the guard's own entry; a guard that found its
// class already listed pushed nothing and removes nothing.
class ParentingGuard {
public:
    explicit ParentingGuard(const ClassC* cls)
        : m_bEntered(std::find(t_classesBeingParented.begin(), t_classesBeingParented.end(), cls) ==
                     t_classesBeingParented.end()) {
        if (m_bEntered) t_classesBeingParented.push_back(cls);
    }
    ~ParentingGuard() {
        if (m_bEntered) t_classesBeingParented.pop_back();
    }
    bool entered() const { return m_bEntered; }

private:
    bool m_bEntered;
};

}  // namespace

// When the interfaces lead back to this class, the inner call returns at once and the outer one
// finishes the work. Of the fields, only the types are given the dictionary here.
void ClassC::setParent(Object* parent, TokenDictionary* dictionary) {
    ParentingGuard guard(this);
    if (!guard.entered()) return;
    ObjectBlock::setParent(parent, dictionary);
    if (m_fields) {
        m_fields->m_name = String("Fields");
        int count = m_fields->getFieldCount();
        for (int i = 0; i < count; i++)
            if (DataTypeC* type = asKind<DataTypeC>(m_fields->getField(i)->m_type)) type->setDictionary(dictionary);
    }
    // Unlike the friends, the interface entries belong to this class and get it as their parent.
    int count = m_interfaces.size();
    for (int i = 0; i < count; i++)
        if (ObjectTokenized* entry = asKind<ObjectTokenized>(m_interfaces.get(i))) entry->setParent(this, dictionary);
    // Friends keep their own parents; a tree read from an archive gives
    // them the dictionary their names are read with.
    for (int i = 0; i < m_friends.size(); i++)
        if (ObjectTokenized* befriended = asKind<ObjectTokenized>(m_friends.get(i))) befriended->setDictionary(dictionary);
}

void ClassC::compact() {
    ObjectBlock::compact();
    if (m_fields) m_fields->m_fields.compact();
    m_qualifiers.compact();
    m_other.compact();
    m_baseClass.compact();
    m_interfaces.compact();
    m_friends.compact();
}

// The class's own members follow the generic part by hand. Storing and loading walk the same
// sequence, so a member added to one direction needs the same place in the other.
void ClassC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    DataObject::serialize(ar, &NamespaceC::s_class);
    m_qualifiers.serialize(ar);
    m_other.serialize(ar);
    m_baseClass.serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<Object*>(m_fields);
    } else {
        // The table is read before the old one is released, so a read that throws leaves the old
        // table in place. The reference that comes with the read is kept as the class's own.
        ObjectFields* fields = static_cast<ObjectFields*>(ar.readObject(&ObjectFields::s_class));
        if (m_fields) m_fields->Release();
        m_fields = fields;
        // The table names the namespace it resolves names in without holding
        // it, and the archive's copy goes with the archive: resolve in the
        // global namespace, as a table made by add does.
        if (m_fields) m_fields->m_ns = Namespace::s_global;
    }
    m_interfaces.serialize(ar);
    m_friends.serialize(ar);
    if (ar.IsStoring()) {
        ar << m_flags << m_flagsExtra;
    } else {
        ar >> m_flags >> m_flagsExtra;
    }
    refuseStrayMembers(ar);
    pass.finish();
}

// InterfaceC

String InterfaceC::toString() const {
    // Prints only the base; the interface entries are not shown, unlike in ClassC::toString.
    StringBuffer text(128);
    text.append(CodeKeyword::getName(KeywordId::kInterface));
    text.append(' ');
    text.append(tokenToString(m_name));
    if (m_baseClass.isValid()) {
        text.append(" : ");
        text.append(getBaseClassName());
    }
    return text.toString();
}

// The flag is set first because ClassC::add may merge the method into an earlier declaration
// instead of keeping it.
void InterfaceC::add(Object* object) {
    if (MethodC* method = asKind<MethodC>(object)) method->m_abstract = 1;
    ClassC::add(object);
}

// The interface replaces the class: a member taken over names the
// interface as its parent and owner, since the class goes away with it.
static void takeOver(InterfaceC* interface, Object* child, ClassC* source) {
    // Only pointers to the source are changed. The parent is cleared before add so that no child
    // goes on naming a class that is about to go away.
    if (auto* node = asKind<ObjectTokenized>(child); node && node->m_parent == source) node->m_parent = nullptr;
    // With m_namespace set, ClassC::addMethod first looks for a declaration with the same
    // signature, so a definition taken over can still be merged.
    if (auto* method = asKind<MethodC>(child); method && method->m_namespace == source) method->m_namespace = interface;
    if (auto* variable = asKind<VariableC>(child); variable && variable->m_namespace == source)
        variable->m_namespace = interface;
    interface->add(child);
}

void InterfaceC::copyFromClass(ClassC* source) {
    // The dictionary and the name have to be in place before the members come over: addMethod
    // leaves a method alone when its dictionary differs from the class's, and it gives unnamed
    // constructors the class's name.
    setDictionary(source->m_d);
    m_name = source->m_name;
    m_lineFirst = source->m_lineFirst;
    m_lineLast = source->m_lineLast;
    m_declarationOnly = source->m_declarationOnly;
    m_baseClass = source->m_baseClass;
    m_friends = source->m_friends;
    // Scope, final, abstract, static and strict.
    m_flags = static_cast<uint8_t>(source->m_flags & 0x7F);
    int count = source->m_objects.size();
    for (int i = 0; i < count; i++) {
        Object* child = source->m_objects.get(i);
        // Methods that are neither static nor abstract are not taken over, nor are variables that
        // are not static. Everything else is, and a VariableInitializerC brings its variable into
        // the interface's field table through add.
        if (MethodC* method = asKind<MethodC>(child)) {
            if (method->m_static || method->m_abstract) takeOver(this, method, source);
        } else if (VariableC* variable = asKind<VariableC>(child)) {
            if (variable->m_static) takeOver(this, variable, source);
        } else {
            takeOver(this, child, source);
        }
    }
}

// StructC

void StructC::getFields(ObjectFields* table) {
    FieldTable<StructC>(table).addField("m_tag", tokenFieldType(), &StructC::m_tag);
}

String StructC::getName() const {
    if (m_name.isValid()) return tokenToString(m_name);
    return tokenToString(m_tag);
}

// A struct may have a name, a tag or both. With the name Point and the tag tagPoint the text is
// "Point tag = tagPoint"; with only one of them it is that one alone.
String StructC::toString() const {
    if (!m_name.isValid()) return tokenToString(m_tag);
    if (!m_tag.isValid()) return getName();
    StringBuffer text(128);
    text.append(tokenToString(m_name));
    text.append(" tag = ");
    text.append(tokenToString(m_tag));
    return text.toString();
}

// The tag follows everything ClassC writes. UnionC has no serialize of its own and is archived by
// this one.
void StructC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    ClassC::serialize(ar);
    m_tag.serialize(ar);
    pass.finish();
}

// TemplateClassC

void TemplateClassC::getFields(ObjectFields* table) {
    FieldTable<TemplateClassC>(table)
        .addObject("m_templateArguments", "TemplateArgumentsC", &TemplateClassC::m_templateArguments);
}

// The list is made here and never replaced, which is why the other methods and the destructor use
// it without a null test.
TemplateClassC::TemplateClassC() : m_templateArguments(new TemplateArgumentsC()) {}

TemplateClassC::~TemplateClassC() { m_templateArguments->Release(); }

String TemplateClassC::getTemplateArgumentsString() const { return m_templateArguments->toString(m_d); }

// Each optional part brings its own leading blank, so a missing one leaves no gap. The order is
// keyword, name, template arguments, qualifiers, other tokens, then the bases.
String TemplateClassC::toString() const {
    StringBuffer text(128);
    text.append(CodeKeyword::getName(getKindKeyword()));
    if (m_name.isValid()) {
        text.append(' ');
        text.append(tokenToString(m_name));
    }
    if (m_templateArguments->getCount() > 0) {
        text.append(" template<");
        text.append(getTemplateArgumentsString());
        text.append('>');
    }
    if (m_qualifiers.isValid()) {
        text.append(' ');
        text.append(getQualifiersString());
    }
    if (m_other.isValid()) {
        text.append(' ');
        text.append(getOtherString());
    }
    appendBases(text);
    return text.toString();
}

void TemplateClassC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    ClassC::serialize(ar);
    // Embedded: the list's fields without an object header, read back into
    // the list the constructor made.
    m_templateArguments->serialize(ar);
    pass.finish();
}

// ClassInterfaceC

void ClassInterfaceC::getFields(ObjectFields* table) {
    FieldTable<ClassInterfaceC>(table).addByte("m_flags", &ClassInterfaceC::m_flags);
}

// Replaces the scope and the virtual bit and keeps the upper four bits. Private and virtual on
// 0x01 gives 3 | 8 = 0x0B. The overload that takes an int leaves the virtual bit as it was.
void ClassInterfaceC::setScope(const Token& keyword, bool isVirtual) {
    uint8_t kept = m_flags & 0xF0;
    m_flags = static_cast<uint8_t>(kept | (scopeFromKeyword(keyword) & kScopeMask) | (isVirtual ? kVirtualBase : 0));
}
