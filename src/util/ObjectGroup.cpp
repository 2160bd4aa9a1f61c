/*
 * Keeps a group of objects in one pointer that is null, a single object or a VectorObject, and
 * vector() tells the last two apart by class on each call. Adding a second object turns the single
 * one into a vector; removing elements does not turn it back, which is left to compact. The group
 * owns one reference to its content, and the methods that replace the content release the old one
 * last. A VectorObject given as content is read as the list of elements, not as one element.
 */
#include "util/ObjectGroup.h"

#include "lang/StringBuffer.h"

ObjectGroup::ObjectGroup(const SmartObject<Object>& object) : m_pContent(object.get()) {
    if (m_pContent) m_pContent->AddRef();
}

ObjectGroup::ObjectGroup(const ObjectGroup& other) : m_pContent(other.m_pContent) {
    if (m_pContent) m_pContent->AddRef();
}

ObjectGroup& ObjectGroup::operator=(const ObjectGroup& other) {
    hold(other.m_pContent);
    return *this;
}

ObjectGroup& ObjectGroup::operator=(Object* object) {
    hold(object);
    return *this;
}

// The new content is taken before the old one goes: the old content may be
// what holds the new one.
void ObjectGroup::hold(Object* p) {
    // The reference already held is enough, which also covers assigning a group to itself.
    if (p == m_pContent) return;
    if (p) p->AddRef();
    Object* old = m_pContent;
    m_pContent = p;
    if (old) old->Release();
}

// The order of the arguments is the order in the vector: add(p) passes the old content first,
// add(0, p) passes it second. The old content is one of the two, so it is released after the
// vector has been given it.
void ObjectGroup::holdVectorOf(Object* first, Object* second) {
    VectorObject* v = new VectorObject;
    v->add(first);
    v->add(second);
    Object* old = m_pContent;
    m_pContent = v;  // takes the creation reference
    if (old) old->Release();
}

VectorObject* ObjectGroup::vector() const {
    if (m_pContent && VectorObject::s_class.isKindOf(m_pContent)) return static_cast<VectorObject*>(m_pContent);
    return nullptr;
}

// Can be 0 with m_pContent set, when the content is a vector that has been emptied.
int ObjectGroup::size() const {
    if (VectorObject* v = vector()) return v->size();
    return m_pContent ? 1 : 0;
}

bool ObjectGroup::hasChildren() const {
    if (VectorObject* v = vector()) return !v->isEmpty();
    return m_pContent != nullptr;
}

// An index out of range gives null, as does a null element in a vector.
Object* ObjectGroup::get(int i) const {
    if (VectorObject* v = vector()) return i >= 0 && i < v->size() ? static_cast<Object*>(v->get(i)) : nullptr;
    return i == 0 ? m_pContent : nullptr;
}

Object* ObjectGroup::getLast() const {
    if (VectorObject* v = vector()) return v->isEmpty() ? nullptr : static_cast<Object*>(v->get(v->size() - 1));
    return m_pContent;
}

int ObjectGroup::indexOf(Object* p) const {
    if (VectorObject* v = vector()) return v->indexOf(p);
    return m_pContent && m_pContent == p ? 0 : -1;
}

// Compares the content with p itself, so an empty group equals null. Two or more elements need a
// vector of the same size with equal elements in the same order, where null matches just null.
bool ObjectGroup::equals(Object* p) const {
    if (m_pContent == p) return true;
    if (!m_pContent) return false;
    VectorObject* v = vector();
    if (v && v->size() > 1) {
        if (!p || !VectorObject::s_class.isKindOf(p)) return false;
        VectorObject* other = static_cast<VectorObject*>(p);
        if (other->size() != v->size()) return false;
        for (int i = 0; i < v->size(); ++i) {
            Object* element = static_cast<Object*>(v->get(i));
            Object* theirs = static_cast<Object*>(other->get(i));
            if (element ? !element->equals(theirs) : theirs != nullptr) return false;
        }
        return true;
    }
    if (v && v->isEmpty()) return false;
    return m_pContent->equals(p);
}

// A vector is handed out as it is, so changes made to the result show in the group. For a single
// object the result is a new vector, and changes to it do not reach the group. An empty group
// gives null.
SmartObject<VectorObject> ObjectGroup::getChildren() const {
    if (!m_pContent) return SmartObject<VectorObject>();
    if (VectorObject* v = vector()) return SmartObject<VectorObject>(v);
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    children->add(m_pContent);
    return children;
}

String ObjectGroup::toString(const String& s) const {
    int n = size();
    // "Parts" with three objects gives "Parts (3)"; with none it stays "Parts".
    if (n < 1) return s;
    StringBuffer text(128);
    text.append(s).append(" (").append(n).append(")");
    return text.toString();
}

// A null added to an empty group leaves it empty, while one added to a single object becomes the
// second element.
void ObjectGroup::add(Object* p) {
    if (VectorObject* v = vector())
        v->add(p);
    else if (m_pContent)
        holdVectorOf(m_pContent, p);
    else
        hold(p);
}

void ObjectGroup::add(int i, Object* p) {
    // Appending is settled first, so with a single object index 1 goes to add(p), and index 0
    // reaches holdVectorOf below and puts p in front.
    if (i == size()) {
        add(p);
    } else if (VectorObject* v = vector()) {
        v->add(i, p);
    } else if (m_pContent) {
        holdVectorOf(p, m_pContent);
    }
}

void ObjectGroup::addVector(VectorObject* v) {
    if (!v) return;
    // n is fixed before the loop: if v is this group's own vector, it grows with each add, and a
    // fresh size() would keep the loop from ending.
    for (int i = 0, n = v->size(); i < n; ++i) add(static_cast<Object*>(v->get(i)));
}

void ObjectGroup::addAll(const ObjectGroup& other) {
    // Counted first: other may be this group, or share its vector.
    for (int i = 0, n = other.size(); i < n; ++i) add(other.get(i));
}

void ObjectGroup::set(int i, Object* p) {
    if (i < 0 || i >= size()) return;
    if (VectorObject* v = vector())
        v->set(i, p);
    else
        hold(p);
}

void ObjectGroup::remove(int i) {
    if (VectorObject* v = vector())
        v->remove(i, 1);
    else if (i == 0)
        clear();
}

void ObjectGroup::remove(Object* p) {
    if (VectorObject* v = vector()) {
        // Removes the first match; later duplicates stay.
        int index = v->indexOf(p);
        if (index >= 0) v->remove(index, 1);
    } else if (m_pContent && m_pContent == p) {
        clear();
    }
}

void ObjectGroup::removeLast() {
    if (VectorObject* v = vector())
        v->remove(v->size() - 1, 1);
    else
        clear();
}

void ObjectGroup::clear() {
    Object* old = m_pContent;
    // Emptied before the release, so code run by the old content's destruction finds an empty
    // group. Other groups that share a vector keep it.
    m_pContent = nullptr;
    if (old) old->Release();
}

// A vector of one is unpacked to its element. A longer one is held itself, not copied, so the
// group and the caller share it.
void ObjectGroup::init(VectorObject* v) {
    if (!v || v->isEmpty())
        clear();
    else if (v->size() == 1)
        hold(static_cast<Object*>(v->get(0)));
    else
        hold(v);
}

void ObjectGroup::setSize(int n) {
    if (n <= 0) {
        clear();
        return;
    }
    VectorObject* v = vector();
    if (!v) {
        // One object already is a group of size 1. Any other positive size needs a vector: one
        // object set to size 3 becomes element 0 of a vector of 3.
        if (m_pContent && n == 1) return;
        v = new VectorObject;
        if (m_pContent) v->add(m_pContent);
        Object* old = m_pContent;
        m_pContent = v;  // takes the creation reference
        if (old) old->Release();
    }
    v->setSize(n);
}

void ObjectGroup::compact() {
    VectorObject* v = vector();
    if (!v) return;
    // hold takes its reference to the element before it releases the vector, which may be the
    // element's last owner.
    if (v->size() == 1)
        hold(static_cast<Object*>(v->get(0)));
    else if (v->isEmpty())
        clear();
    else
        v->trimToSize();
}
