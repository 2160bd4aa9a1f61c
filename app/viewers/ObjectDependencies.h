// A forest of objects by what depends on what, built while a caller walks
// its objects in any order: objects are registered under a name,
// dependencies are stated by name, a name used before it is defined gets a
// placeholder that its definition later replaces, and named groups collect
// nodes of one kind. A node's children are what depends on it.
//
// The first definition of a name wins. An object sits in at most one
// container (the roots or a group) but may be a child of any number of
// nodes. A link that would close a cycle puts a placeholder named after the
// child under the parent instead, so no node is ever its own descendant and
// nodes never hold each other in a ring.
//
// Building is linear in the nodes and links handled: whether a child is
// under a parent already is a look-up, not a search of the parent's
// children, and a node leaving its container is sought down from where it
// was put, which only removals before it move it from.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "props/ObjectCollection.h"

class ObjectActions;
class HashTable;
class HashTableString;
class VectorObject;

// The node of one named object; its text is the object's text.
class ObjectDependencies : public ObjectVector {
    LARK_DECLARE_CLASS(ObjectDependencies)
public:
    ObjectDependencies() : m_object(nullptr) {}
    explicit ObjectDependencies(Object* object);
    ~ObjectDependencies() override;

    String toString() const override;
    Object* getObject() const { return m_object; }

    Object* m_object;  // one reference
};

// A name used before its definition, or the marker of a cycle.
class ObjectVectorUnknown : public ObjectVector {
    LARK_DECLARE_CLASS(ObjectVectorUnknown)
public:
    ObjectVectorUnknown() {}
    explicit ObjectVectorUnknown(const String& name) : ObjectVector(name) {}
    ~ObjectVectorUnknown() override;
};

// A named group collecting nodes of one kind ("Inheritance", "Include",
// "System Include", "typedef", "Types").
class ObjectDepGroup : public ObjectVector {
    LARK_DECLARE_CLASS(ObjectDepGroup)
public:
    ObjectDepGroup() {}
    explicit ObjectDepGroup(const String& name) : ObjectVector(name) {}
    ~ObjectDepGroup() override;
};

class ObjectDependencyBuilder {
public:
    static constexpr uint32_t kIndexBuckets = 1009;

    ObjectDependencyBuilder();
    ~ObjectDependencyBuilder();
    ObjectDependencyBuilder(const ObjectDependencyBuilder&) = delete;
    ObjectDependencyBuilder& operator=(const ObjectDependencyBuilder&) = delete;

    // Nodes come back without a new reference (the index holds them)
    // unless said otherwise.
    ObjectVector* find(const String& name) const;
    // A new reference.
    SmartObject<VectorObject> getRoots();
    // The node of the name; a new root placeholder when there is none.
    ObjectVector* getUnknown(const String& name);
    // The node of the name; a new root group when there is none.
    ObjectVector* getGroup(const String& name);
    // Registers the object under the name; the first definition wins. A new
    // reference.
    SmartObject<ObjectVector> addNamed(const String& name, Object* object);
    // The same, and a new node becomes a root.
    SmartObject<ObjectVector> addRoot(const String& name, Object* object);
    // Puts the child among the parent's children; false when it was there
    // already or is the parent itself.
    bool link(Object* child, ObjectVector* parent);
    // link, and the child leaves its container; under a group it is placed
    // in the group. A child that got a ring marker in its stead stays where
    // it is, so a ring never takes a node out of the forest.
    void addDependency(Object* child, ObjectVector* parent);
    ObjectVector* addNameUnder(const String& name, ObjectVector* parent);
    void addToGroup(Object* object, const String& group);
    // Under the named node (or its placeholder); an empty name makes a root.
    void addUnderName(Object* object, const String& name);
    ObjectVector* addNameToGroup(const String& name, const String& group);

    // The container the object was last put in, or none.
    Object* getPlacement(Object* object) const;
    // For tests: the entries of containers, children and nodes below a
    // child looked at so far while linking, placing and moving nodes.
    uint64_t getEntriesExamined() const { return m_nExamined; }

private:
    enum LinkResult { kNotLinked, kLinked, kMarked };
    LinkResult linkChild(Object* child, ObjectVector* parent);
    SmartObject<ObjectVector> registerNamed(const String& name, Object* object, bool asRoot);
    // A new node of the kind, appended to the roots and indexed.
    template <class T>
    ObjectVector* addRootNode(const String& name);
    void place(Object* object, Object* container, int index = -1);
    void index(const String& name, Object* node);
    void replace(Object* old, Object* replacement);
    void detach(Object* object);
    // Whether the target is the node or lies below it.
    bool reaches(Object* node, Object* target);
    // The object's place in its container, sought from the end; -1 when
    // it is not there.
    int lastIndexIn(Object* container, Object* object);
    void forgetLink(Object* container, Object* child);

    using Link = std::pair<Object*, Object*>;  // parent, child
    struct LinkHash {
        size_t operator()(const Link& link) const {
            return std::hash<Object*>()(link.first) * 31 + std::hash<Object*>()(link.second);
        }
    };

    HashTableString* m_pIndex;  // owned: name -> node, one reference each
    VectorObject* m_pRoots;     // owned
    std::unordered_set<Link, LinkHash> m_links;  // the children each parent got through this builder
    // Object -> the container it was last put in (no references) and its
    // index there then.
    struct Placement {
        Object* container;
        int index;
    };
    std::unordered_map<Object*, Placement> m_placements;
    uint64_t m_nExamined = 0;
};

// Makes dependency nodes show through the objects they stand for, and
// placeholders by their names with image 49.
void registerDependencyActions(ObjectActions* actions);
void registerDependencyClasses();
