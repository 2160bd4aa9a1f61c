#include "ObjectDependencies.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "actions/ObjectActions.h"
#include "actions/SlicedRelease.h"
#include "larkwin/Menu.h"
#include "util/HashTable.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(ObjectDependencies, ObjectVector)
LARK_IMPLEMENT_CLASS(ObjectVectorUnknown, ObjectVector)
LARK_IMPLEMENT_CLASS(ObjectDepGroup, ObjectVector)

ObjectDependencies::ObjectDependencies(Object* object) : m_object(object) {
    if (m_object) m_object->AddRef();
}

ObjectDependencies::~ObjectDependencies() {
    if (m_object) m_object->Release();
    m_object = nullptr;
}

String ObjectDependencies::toString() const { return m_object ? m_object->toString() : String(); }

ObjectVectorUnknown::~ObjectVectorUnknown() = default;
ObjectDepGroup::~ObjectDepGroup() = default;

namespace ObjectDependenciesLocal {
namespace {

bool isUnknown(Object* node) { return node && ObjectVectorUnknown::s_class.isKindOf(node); }
bool isGroup(Object* node) { return node && ObjectDepGroup::s_class.isKindOf(node); }
ObjectVector* asVector(Object* node) {
    return node && ObjectVector::s_class.isKindOf(node) ? static_cast<ObjectVector*>(node) : nullptr;
}

// A container is the roots vector or a group.
int sizeOf(Object* container) {
    if (ObjectVector* group = asVector(container)) return group->size();
    return static_cast<VectorObject*>(container)->size();
}

Object* entryOf(Object* container, int index) {
    if (ObjectVector* group = asVector(container)) return group->getObject(index);
    return static_cast<Object*>(static_cast<VectorObject*>(container)->get(index));
}

void setIn(Object* container, int index, Object* object) {
    if (ObjectVector* group = asVector(container))
        group->set(index, object);
    else
        static_cast<VectorObject*>(container)->set(index, object);
}

void removeFrom(Object* container, int index) {
    if (ObjectVector* group = asVector(container))
        group->remove(index);
    else
        static_cast<VectorObject*>(container)->remove(index, 1);
}

}  // namespace
}  // namespace ObjectDependenciesLocal

ObjectDependencyBuilder::ObjectDependencyBuilder()
    : m_pIndex(makeObject<HashTableString>().detach()), m_pRoots(makeObject<VectorObject>().detach()) {
    m_pIndex->setType(0);
    m_pIndex->setHashSize(kIndexBuckets);
}

// A builder of a big set holds the last references to its nodes once the
// tree that showed them has gone (a run no longer shown): they go a slice
// at a time, the roots first, each node with the last list that holds it.
ObjectDependencyBuilder::~ObjectDependencyBuilder() {
    std::vector<SmartObject<Object>> nodes;
    nodes.reserve(static_cast<size_t>(m_pIndex->size()));
    for (__Position* pos = m_pIndex->getFirstAssoc(); pos;) {
        void* node = nullptr;
        m_pIndex->getNextAssoc(pos, nullptr, &node);
        nodes.emplace_back(static_cast<Object*>(node));
    }
    m_pIndex->Release();
    SlicedRelease::add(SmartObject<Object>::adopt(m_pRoots));
    SlicedRelease::add(nodes);
}

ObjectVector* ObjectDependencyBuilder::find(const String& name) const {
    return static_cast<ObjectVector*>(static_cast<Object*>(m_pIndex->get(name)));
}

SmartObject<VectorObject> ObjectDependencyBuilder::getRoots() { return SmartObject<VectorObject>(m_pRoots); }

Object* ObjectDependencyBuilder::getPlacement(Object* object) const {
    auto found = m_placements.find(object);
    return found == m_placements.end() ? nullptr : found->second.container;
}

// The buckets grow with the names, so chains stay short however many
// classes and files a set has.
void ObjectDependencyBuilder::index(const String& name, Object* node) {
    m_pIndex->put(name, node);
    uint32_t count = static_cast<uint32_t>(m_pIndex->size());
    if (count > 2 * m_pIndex->getHashTableSize()) m_pIndex->setHashSize(4 * count + 1);
}

// Put last into the container unless an index is given.
void ObjectDependencyBuilder::place(Object* object, Object* container, int index) {
    m_placements[object] = Placement{container, index >= 0 ? index : ObjectDependenciesLocal::sizeOf(container) - 1};
}

template <class T>
ObjectVector* ObjectDependencyBuilder::addRootNode(const String& name) {
    SmartObject<T> node = makeObject<T>(name);
    m_pRoots->add(node.get());
    place(node.get(), m_pRoots);
    index(name, node.get());
    return node.get();
}

ObjectVector* ObjectDependencyBuilder::getUnknown(const String& name) {
    ObjectVector* node = find(name);
    return node ? node : addRootNode<ObjectVectorUnknown>(name);
}

ObjectVector* ObjectDependencyBuilder::getGroup(const String& name) {
    ObjectVector* node = find(name);
    return node ? node : addRootNode<ObjectDepGroup>(name);
}

SmartObject<ObjectVector> ObjectDependencyBuilder::addNamed(const String& name, Object* object) {
    return registerNamed(name, object, false);
}

SmartObject<ObjectVector> ObjectDependencyBuilder::addRoot(const String& name, Object* object) {
    return registerNamed(name, object, true);
}

// A placeholder hands its children to the definition, which then takes its
// place in the placeholder's container.
SmartObject<ObjectVector> ObjectDependencyBuilder::registerNamed(const String& name, Object* object, bool asRoot) {
    ObjectVector* existing = find(name);
    if (existing && !ObjectDependenciesLocal::isUnknown(existing)) return SmartObject<ObjectVector>(existing);
    SmartObject<ObjectVector> node = makeObject<ObjectDependencies>(object);
    if (existing) {
        node->addVector(existing);
        for (int i = 0; i < existing->size(); ++i) {
            Object* child = existing->getObject(i);
            m_links.erase(Link(existing, child));
            m_links.insert(Link(node.get(), child));
        }
        m_nExamined += static_cast<uint64_t>(existing->size());
        existing->clear();
        replace(existing, node.get());
    }
    index(name, node.get());
    // A node that took over a root placeholder is a root already.
    if (asRoot && getPlacement(node.get()) != m_pRoots) {
        m_pRoots->add(node.get());
        place(node.get(), m_pRoots);
    }
    return node;
}

void ObjectDependencyBuilder::replace(Object* old, Object* replacement) {
    Object* container = getPlacement(old);
    if (!container) return;
    int index = lastIndexIn(container, old);
    if (index >= 0) {
        ObjectDependenciesLocal::setIn(container, index, replacement);
        forgetLink(container, old);
        if (ObjectDependenciesLocal::asVector(container)) m_links.insert(Link(container, replacement));
    }
    m_placements.erase(old);
    place(replacement, container, index);
}

void ObjectDependencyBuilder::detach(Object* object) {
    Object* container = getPlacement(object);
    if (!container) return;
    int index = lastIndexIn(container, object);
    if (index >= 0) {
        ObjectDependenciesLocal::removeFrom(container, index);
        forgetLink(container, object);
    }
    m_placements.erase(object);
}

// A group is a parent too: what leaves it may be linked under it again.
void ObjectDependencyBuilder::forgetLink(Object* container, Object* child) {
    if (ObjectDependenciesLocal::asVector(container)) m_links.erase(Link(container, child));
}

// Entries only ever leave a container or are replaced in place, and new
// ones go last, so an object sits at or before the index it was put at:
// the search goes down from there (a miss looks at the rest too).
int ObjectDependencyBuilder::lastIndexIn(Object* container, Object* object) {
    int size = ObjectDependenciesLocal::sizeOf(container);
    auto placed = m_placements.find(object);
    int hint = placed != m_placements.end() ? placed->second.index : -1;
    int start = hint >= 0 && hint < size ? hint : size - 1;
    for (int i = start; i >= 0; --i) {
        ++m_nExamined;
        if (ObjectDependenciesLocal::entryOf(container, i) == object) return i;
    }
    for (int i = size - 1; i > start; --i) {
        ++m_nExamined;
        if (ObjectDependenciesLocal::entryOf(container, i) == object) return i;
    }
    return -1;
}

// Walks the nodes below once each, so a ring already in the forest cannot
// keep the walk going. A node without children (the usual child) is
// answered without the walk's sets.
bool ObjectDependencyBuilder::reaches(Object* node, Object* target) {
    ++m_nExamined;
    if (node == target) return true;
    ObjectVector* top = ObjectDependenciesLocal::asVector(node);
    if (!top || top->size() == 0) return false;
    std::unordered_set<Object*> seen;
    std::vector<Object*> pending{node};
    while (!pending.empty()) {
        Object* current = pending.back();
        pending.pop_back();
        if (current == target) return true;
        ObjectVector* vector = ObjectDependenciesLocal::asVector(current);
        if (!vector || !seen.insert(current).second) continue;
        m_nExamined += static_cast<uint64_t>(vector->size());
        for (int i = 0; i < vector->size(); ++i) pending.push_back(vector->getObject(i));
    }
    return false;
}

// A child that already holds the parent (at any depth) would close a ring:
// a placeholder named after the child goes under the parent instead.
ObjectDependencyBuilder::LinkResult ObjectDependencyBuilder::linkChild(Object* child, ObjectVector* parent) {
    if (!child || !parent || child == parent || m_links.count(Link(parent, child))) return kNotLinked;
    if (reaches(child, parent)) {
        SmartObject<ObjectVectorUnknown> marker = makeObject<ObjectVectorUnknown>(child->toString());
        parent->addObject(marker.get());
        m_links.insert(Link(parent, marker.get()));
        return kMarked;
    }
    parent->addObject(child);
    m_links.insert(Link(parent, child));
    return kLinked;
}

bool ObjectDependencyBuilder::link(Object* child, ObjectVector* parent) { return linkChild(child, parent) != kNotLinked; }

void ObjectDependencyBuilder::addDependency(Object* child, ObjectVector* parent) {
    LinkResult result = linkChild(child, parent);
    if (result == kNotLinked) return;
    if (result == kMarked) return;
    detach(child);
    if (ObjectDependenciesLocal::isGroup(parent)) place(child, parent);
}

ObjectVector* ObjectDependencyBuilder::addNameUnder(const String& name, ObjectVector* parent) {
    ObjectVector* node = find(name);
    if (node) {
        if (!ObjectDependenciesLocal::isGroup(parent)) addDependency(node, parent);
        return node;
    }
    SmartObject<ObjectVectorUnknown> unknown = makeObject<ObjectVectorUnknown>(name);
    index(name, unknown.get());
    addDependency(unknown.get(), parent);
    return unknown.get();
}

void ObjectDependencyBuilder::addToGroup(Object* object, const String& group) { addDependency(object, getGroup(group)); }

void ObjectDependencyBuilder::addUnderName(Object* object, const String& name) {
    if (!object) return;
    if (!name.isEmpty()) {
        addDependency(object, getUnknown(name));
        return;
    }
    if (getPlacement(object) == m_pRoots) return;
    m_pRoots->add(object);
    place(object, m_pRoots);
}

ObjectVector* ObjectDependencyBuilder::addNameToGroup(const String& name, const String& group) {
    return addNameUnder(name, getGroup(group));
}

// --- Object actions -------------------------------------------------------------------

namespace ObjectDependenciesLocal {
namespace {

constexpr int kUnknownImage = 49;

// A dependency node answers as the object it stands for.
class DependencyActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override { name = ctx->m_pObject->toString(); }
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override {
        Object* object = target(ctx);
        if (!object) return;
        ObjectActionContext copy(object, *ctx);
        index = ctx->m_pActions->getImageIndex(&copy, extra);
    }
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override {
        Object* object = target(ctx);
        if (!object) return;
        ObjectActionContext copy(object, *ctx);
        menu = ctx->m_pActions->getPopupMenu(&copy);
    }
    void getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) override {
        Object* object = target(ctx);
        if (object) viewer = ctx->m_pActions->getViewerFor(object);
    }
    // The dispatcher hands a command only to a handler that enables it.
    int getCommandState(const String& command, ObjectActionContext* ctx) override {
        Object* object = target(ctx);
        if (!object) return 0;
        ObjectActionContext copy(object, *ctx);
        return ctx->m_pActions->getCommandState(&copy, command);
    }
    void performCommand(ObjectActionContext* ctx, int command) override {
        Object* object = target(ctx);
        if (!object) return;
        ObjectActionContext copy(object, *ctx);
        ctx->m_pActions->performCommand(&copy, command);
        if (copy.isConsumed()) ctx->setConsumed();
    }
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override {
        Object* object = target(ctx);
        if (!object) return;
        ObjectActionContext copy(object, *ctx);
        ctx->m_pActions->keyPressed(&copy, event);
        if (copy.isConsumed()) ctx->setConsumed();
    }

private:
    static Object* target(ObjectActionContext* ctx) {
        if (!ctx->m_pActions || !ctx->m_pObject) return nullptr;
        return static_cast<ObjectDependencies*>(ctx->m_pObject)->getObject();
    }
};

class UnknownActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override { name = ctx->m_pObject->toString(); }
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kUnknownImage; }
};

}  // namespace
}  // namespace ObjectDependenciesLocal

void registerDependencyActions(ObjectActions* actions) {
    static ObjectDependenciesLocal::DependencyActions* s_dependencies = new ObjectDependenciesLocal::DependencyActions();
    static ObjectDependenciesLocal::UnknownActions* s_unknown = new ObjectDependenciesLocal::UnknownActions();
    if (!actions) return;
    actions->put(&ObjectDependencies::s_class, s_dependencies);
    actions->put(&ObjectVectorUnknown::s_class, s_unknown);
}

void registerDependencyClasses() {
    ObjectDependencies::s_class.setElementsPerBlock(32);
    ObjectVectorUnknown::s_class.setElementsPerBlock(32);
    ObjectDepGroup::s_class.setElementsPerBlock(32);
    // Their destructors need none of their children: a big group is let go
    // of a slice of children at a time. A file's node gives its model too,
    // to be opened in turn.
    SlicedRelease::addListClass(&ObjectDependencies::s_class, [](Object* list, std::vector<Object*>& parts) {
        auto* node = static_cast<ObjectDependencies*>(list);
        if (node->m_object) parts.push_back(std::exchange(node->m_object, nullptr));
    });
    for (IClass* list : {&ObjectVectorUnknown::s_class, &ObjectDepGroup::s_class}) SlicedRelease::addListClass(list);
}
