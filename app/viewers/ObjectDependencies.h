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
#pragma once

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

private:
    enum LinkResult { kNotLinked, kLinked, kMarked };
    LinkResult linkChild(Object* child, ObjectVector* parent);
    SmartObject<ObjectVector> registerNamed(const String& name, Object* object, bool asRoot);
    // A new node of the kind, appended to the roots and indexed.
    template <class T>
    ObjectVector* addRootNode(const String& name);
    void place(Object* object, Object* container);
    void replace(Object* old, Object* replacement);
    void detach(Object* object);
    // Whether the target is the node or lies below it.
    static bool reaches(Object* node, Object* target);

    HashTableString* m_pIndex;  // owned: name -> node, one reference each
    VectorObject* m_pRoots;     // owned
    HashTable* m_pPlacement;    // owned: object -> container, no references
};

// Makes dependency nodes show through the objects they stand for, and
// placeholders by their names with image 49.
void registerDependencyActions(ObjectActions* actions);
void registerDependencyClasses();
