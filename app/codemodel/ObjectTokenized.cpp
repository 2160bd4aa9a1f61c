/*
 * Links, renders and archives the nodes of a source tree whose text is held as tokens. Each node
 * keeps a counted reference to a dictionary that turns its tokens into text, and an uncounted
 * pointer to its parent. Blocks link children as these are added, while setParent carries both
 * parent and dictionary down a whole subtree. Neither link is archived with the fields: the file
 * root writes the dictionary ahead of them, and after loading it runs setParent over the tree to
 * restore both.
 */
#include "codemodel/ObjectTokenized.h"

#include "archive/Archive.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/VariableC.h"
#include "lang/StringBuffer.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(ObjectTokenized, ObjectCollection)
LARK_IMPLEMENT_DATA_OBJECT(ObjectTokenArray, ObjectTokenized)
LARK_IMPLEMENT_CLASS(ObjectTokenProp, ObjectTokenized)
LARK_IMPLEMENT_DATA_OBJECT(ObjectComment, ObjectTokenized)
LARK_IMPLEMENT_DATA_OBJECT(ObjectBlock, ObjectTokenized)
LARK_IMPLEMENT_DATA_OBJECT(ObjectNamedBlock, ObjectBlock)
LARK_IMPLEMENT_DATA_OBJECT(ObjectFileBlock, ObjectNamedBlock)

// Comments are the most numerous nodes.
static const bool s_commentPoolSize = (ObjectComment::s_class.setElementsPerBlock(256), true);

using codemodel::asKind;
using codemodel::tokenFieldType;

static ObjectTokenized* asTokenized(Object* object) { return asKind<ObjectTokenized>(object); }

// ObjectTokenized

void ObjectTokenized::getFields(ObjectFields* table) {
    // Both links are transient because ObjectFileBlock::serialize rebuilds them through setParent
    // once the tree is loaded.
    FieldTable<ObjectTokenized>(table)
        .addObject("m_d", "TokenDictionary", &ObjectTokenized::m_d)
        .setTransient()
        .addObject("m_parent", "Object", &ObjectTokenized::m_parent)
        .setWeakReference()
        .setTransient();
}

ObjectTokenized::~ObjectTokenized() {
    if (m_d) m_d->Release();
}

void ObjectTokenized::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    DataObject::serialize(ar);
    refuseStrayMembers(ar);
    pass.finish();
}

void ObjectTokenized::refuseStrayMembers(Archive& ar) {
    // keepLoadedKinds runs as the argument, so the wrong members are already dropped when the
    // archive is refused. Storing skips the check.
    if (ar.IsLoading()) codemodel::refuseDropped(ar, keepLoadedKinds());
}

void ObjectTokenized::exchangeDictionary(TokenDictionary* dictionary) { holdReference(m_d, dictionary); }

// Touches this node alone; ObjectBlock overrides it to descend into the children.
void ObjectTokenized::setParent(Object* parent, TokenDictionary* dictionary) {
    m_parent = parent;
    exchangeDictionary(dictionary);
}

String ObjectTokenized::tokenToString(const Token& token) const {
    return m_d ? m_d->toString(token) : String();
}

String ObjectTokenized::tokensToString(const TokenArray* tokens) const {
    if (!m_d || !tokens || tokens->size() == 0) return String();
    // The last index is inclusive: three tokens give the range 0 to 2. An empty array has returned
    // above, as it would give -1.
    return m_d->tokensToString(tokens, 0, tokens->size() - 1, true);
}

// A string of parts (a text kept as written) shows as the dictionary joins
// it, without blanks put between its parts.
String ObjectTokenized::tokenGroupToString(const Token& token) const {
    if (token.isGroupType() && !token.isGroupType(tokenGroupString)) return tokensToString(token.getTokenGroup());
    return tokenToString(token);
}

// The first parent wins: a node that already has one keeps it when another block lists it too.
// Moving a node therefore needs its parent cleared first, as addAll does with detach set.
void ObjectTokenized::adoptChild(Object* child) {
    ObjectTokenized* node = asTokenized(child);
    if (node && !node->m_parent) node->m_parent = this;
}

void ObjectTokenized::releaseChild(Object* child) {
    ObjectTokenized* node = asTokenized(child);
    // A node that belongs to another parent keeps that link, so a block that merely lists it can
    // go without cutting it off.
    if (node && node->m_parent == this) node->m_parent = nullptr;
}

// ObjectTokenArray

void ObjectTokenArray::getFields(ObjectFields* table) {
    FieldTable<ObjectTokenArray>(table).addField("m_tokens", tokenFieldType(), &ObjectTokenArray::m_tokens);
}

String ObjectTokenArray::toString() const { return tokenGroupToString(m_tokens); }

void ObjectTokenArray::setToken(TokenDictionary* dictionary, const Token& token) {
    setDictionary(dictionary);
    m_tokens = token;
}

// ObjectTokenProp

String ObjectTokenProp::toString() const {
    StringBuffer text(128);
    text.append(tokenToString(m_name));
    text.append(" = ");
    text.append(tokenToString(m_value));
    return text.toString();
}

// Fills the name only; m_value is left as it was, and toString shows both as "name = value".
void ObjectTokenProp::setToken(TokenDictionary* dictionary, const Token& token) {
    setDictionary(dictionary);
    m_name = token;
}

// ObjectComment

void ObjectComment::getFields(ObjectFields* table) {
    FieldTable<ObjectComment>(table).addField("m_comments", tokenFieldType(), &ObjectComment::m_comments);
}

String ObjectComment::toString() const { return tokenToString(getToken(0)); }

// A one-line comment is shown by toString alone. With three lines there are three children, the
// first line among them.
bool ObjectComment::hasChildren() { return m_comments.getCount() > 1; }

// The strings are made anew on each call, so changing them leaves the comment's tokens as they
// are.
SmartObject<VectorObject> ObjectComment::getChildren() {
    SmartObject<VectorObject> lines = makeObject<VectorObject>();
    int count = m_comments.getCount();
    for (int i = 0; i < count; i++) {
        SmartObject<ObjectString> line =
            makeObject<ObjectString>(tokenToString(m_comments.get(i)));
        lines->add(line.get());
    }
    return lines;
}

// ObjectBlock

void ObjectBlock::getFields(ObjectFields* table) {
    FieldTable<ObjectBlock>(table)
        .addObject("m_objects", "Object", &ObjectBlock::m_objects)
        .addInteger("m_lineFirst", &ObjectBlock::m_lineFirst)
        .addInteger("m_lineLast", &ObjectBlock::m_lineLast);
}

void ObjectBlock::setParent(Object* parent, TokenDictionary* dictionary) {
    // A block that already has both stops here: nothing below is visited.
    if (parent == m_parent && dictionary == m_d) return;
    ObjectTokenized::setParent(parent, dictionary);
    int count = m_objects.size();
    for (int i = 0; i < count; i++) {
        Object* object = m_objects.get(i);
        // Unlike adoptChild, this takes over a child that has another parent, unless the child
        // stays with its owner; such a child gets the dictionary and keeps its parent.
        if (ObjectTokenized* child = asTokenized(object))
            child->setParent(child->staysWithOwner() ? child->m_parent : this, dictionary);
        else if (VariableC* local = asKind<VariableC>(object))
            local->setDictionary(this, dictionary);  // a local declared in the block
    }
}

ObjectBlock::~ObjectBlock() {
    // Runs before the group member is destroyed, so the children are still held while their links
    // are cleared.
    for (int i = 0, n = m_objects.size(); i < n; i++) releaseChild(m_objects.get(i));
}

void ObjectBlock::handOverChildren(std::vector<Object*>& parts) {
    parts.reserve(parts.size() + static_cast<size_t>(m_objects.size()));
    for (int i = 0, n = m_objects.size(); i < n; i++) {
        Object* child = m_objects.get(i);
        if (!child) continue;
        unlinkChild(child);
        // The group's reference and this one: the group's is the last.
        if (child->AddRef() == 2)
            parts.push_back(child);
        else
            child->Release();
    }
    // Drops the group's references; what joined parts lives on through the reference taken above.
    m_objects.clear();
}

void ObjectBlock::compact() {
    if (m_objects.size() < kCompactLimit) m_objects.compact();
}

void ObjectBlock::insert(int index, Object* object) {
    m_objects.add(index, object);
    adoptChild(object);
}

// Links the parent only: the child's dictionary is not set here and has to come from setDictionary
// or setParent.
void ObjectBlock::add(Object* object) {
    m_objects.add(object);
    adoptChild(object);
}

// The child is let go before the block's reference goes: that reference
// may be its last.
void ObjectBlock::remove(Object* object) {
    releaseChild(object);
    m_objects.remove(object);
}

void ObjectBlock::addAll(ObjectBlock* other, bool detach) {
    // Hold the children while the other block may be changed by add.
    SmartObject<VectorObject> children = other->m_objects.getChildren();
    if (!children) return;
    for (int i = 0; i < children->size(); i++) {
        Object* child = static_cast<Object*>(children->get(i));
        if (detach)
            if (ObjectTokenized* node = asTokenized(child)) node->m_parent = nullptr;
        // Goes through the virtual add, so a derived block's own handling applies. Without detach,
        // a child that still has a parent keeps it.
        add(child);
    }
}

ObjectBlock* ObjectBlock::findChildBlockAtLine(int line) const {
    if (line > m_lineLast) return nullptr;
    int count = m_objects.size();
    for (int i = 0; i < count; i++) {
        Object* child = m_objects.get(i);
        if (!child || !ObjectBlock::s_class.isKindOf(child)) continue;
        ObjectBlock* block = static_cast<ObjectBlock*>(child);
        // Children come in line order: none after this one can hold the line.
        if (block->m_lineFirst > line) return nullptr;
        if (block->m_lineLast >= line) return block;
    }
    return nullptr;
}

// ObjectNamedBlock

void ObjectNamedBlock::getFields(ObjectFields* table) {
    FieldTable<ObjectNamedBlock>(table).addField("m_name", tokenFieldType(), &ObjectNamedBlock::m_name);
}

String ObjectNamedBlock::getName(TokenDictionary* dictionary) const {
    return dictionary ? dictionary->toString(m_name) : String();
}

void ObjectNamedBlock::setName(const String& name) {
    // Without a dictionary the name stays unchanged, so the dictionary has to be set first.
    if (m_d) m_name = m_d->getToken(name);
}

// ObjectFileBlock

void ObjectFileBlock::getFields(ObjectFields* table) {
    FieldTable<ObjectFileBlock>(table).addInteger("m_rowCount", &ObjectFileBlock::m_rowCount);
}

void ObjectFileBlock::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    if (ar.IsStoring()) {
        ar << static_cast<Object*>(m_d);
    } else {
        Object* loaded = ar.readObject(&TokenDictionary::s_class);
        exchangeDictionary(nullptr);
        // Takes over the reference that came with the loaded object, so none is added; the
        // destructor releases it.
        m_d = static_cast<TokenDictionary*>(loaded);
    }
    // Bypasses ObjectTokenized::serialize, which would open and finish a pass of its own inside
    // this one. The member check it makes therefore follows here.
    DataObject::serialize(ar, getClass());
    refuseStrayMembers(ar);
    if (ar.IsLoading()) {
        // Has to come before setParent: in a loop of blocks that walk would make a block the child
        // of its own descendant.
        pass.refuseCycles();
        // Clear the root's dictionary first, or setParent would stop at the
        // root and leave the tree without one.
        SmartObject<TokenDictionary> dictionary = m_d;
        // The local reference keeps the dictionary alive while the root has let go of it.
        exchangeDictionary(nullptr);
        setParent(nullptr, dictionary);
    }
    pass.finish();
}

// Each base class is registered ahead of the classes derived from it; a new class belongs after
// its base.
void registerTokenObjectClasses() {
    ObjectTokenized::registerDataObject();
    ObjectTokenArray::registerDataObject();
    ObjectComment::registerDataObject();
    ObjectBlock::registerDataObject();
    ObjectNamedBlock::registerDataObject();
    ObjectFileBlock::registerDataObject();
    // Made directly by the text parsers, never by name.
    ObjectTokenProp::initClass();
}
