// A compact holder of zero, one or several objects, one word wide: empty,
// one object held directly, or a VectorObject of its objects once a second
// one arrives. Copies share the content; while it is a vector, a change
// through one copy is seen by all.
#pragma once

#include "util/Vector.h"

class LARKOBJ_API ObjectGroup {
public:
    ObjectGroup() : m_pContent(nullptr) {}
    ObjectGroup(const SmartObject<Object>& object);
    ObjectGroup(const ObjectGroup& other);
    ~ObjectGroup() { clear(); }

    ObjectGroup& operator=(const ObjectGroup& other);
    ObjectGroup& operator=(Object* object);
    ObjectGroup& operator=(const SmartObject<Object>& object) { return *this = object.get(); }
    operator Object*() const { return m_pContent; }
    operator SmartObject<Object>() const { return SmartObject<Object>(m_pContent); }

    int size() const;
    bool hasChildren() const;
    Object* get(int i) const;
    Object* getLast() const;
    int indexOf(Object* p) const;
    bool equals(Object* p) const;
    SmartObject<VectorObject> getChildren() const;
    String toString(const String& s) const;

    void add(Object* p);
    void add(int i, Object* p);
    void addVector(VectorObject* v);
    void addAll(const ObjectGroup& other);
    void set(int i, Object* p);
    void remove(int i);
    void remove(Object* p);
    void removeLast();
    void clear();
    void init(VectorObject* v);
    void setSize(int n);
    void compact();
    void serialize(Archive& ar);

private:
    VectorObject* vector() const;
    void hold(Object* p);
    void holdVectorOf(Object* first, Object* second);

    Object* m_pContent;  // one reference held
};
