// The statistics of a disassembled module: "Function Statistics" and
// "Variable Statistics" hold fixed sets of filters. A filter walks the
// module's 4096-byte pages, keeps the objects its predicate accepts, shows
// its title and the number found ("Exports (12)", or the bare title when
// none) and, when opened, lists those objects.
//
// Every filter kind answers the class record of FilterVectorPE, so one
// object-action handler serves them all. A module's statistics nodes are
// made once per opened module and kept by it: their counts, and the lists a
// filter shows once opened, are computed on first use and reused, so
// expanding a node of a large module again costs nothing.
//
// ObjectIntegerSet shows an IntegerSet of numbers and ranges in
// hexadecimal ("10", "20 - 2f"): the "Labels" of a function.
#pragma once

#include "props/ObjectCollection.h"

class IntegerSet;
class ObjectFilePE;
class PagePE;
class TypeBase;

class ObjectIntegerSet : public ObjectCollectionValue {
    LARK_DECLARE_CLASS(ObjectIntegerSet)
public:
    ObjectIntegerSet() : m_pSet(nullptr) {}
    // Takes a reference to the set (none allowed).
    ObjectIntegerSet(const String& name, IntegerSet* set);
    ~ObjectIntegerSet() override;

    String toString() const override { return m_strName; }
    bool hasChildren() override;
    // None when there is nothing to show.
    SmartObject<VectorObject> getChildren() override;

    String m_strName;
    IntegerSet* m_pSet;  // owned, may be none
};

class FilterVectorPE : public FilterVector {
    LARK_DECLARE_CLASS(FilterVectorPE)
public:
    FilterVectorPE() : m_pFile(nullptr), m_pListed(nullptr) {}
    ~FilterVectorPE() override;

    // The accepted objects, listed on the first call and kept.
    SmartObject<VectorObject> getChildren() override;

    // Counts, and collects into the vector when one is given, the accepted
    // objects of the whole file.
    void run(VectorObject* found);
    // The page's accepted objects.
    virtual void collect(VectorObject* found, PagePE* page);
    virtual bool acceptPage(PagePE*) { return true; }
    bool accepts(Object* object) { return includeObject(object); }

    ObjectFilePE* m_pFile;  // not counted

protected:
    // Appends the object when the filter accepts it, and counts it.
    void offer(VectorObject* found, Object* object);
    // Runs after the first listing.
    virtual void listed(VectorObject*) {}

private:
    VectorObject* m_pListed;  // owned: the objects of the first listing
};

class ClassFilterPE : public FilterVectorPE {
public:
    explicit ClassFilterPE(IClass* cls) : m_pClass(cls) {}

    IClass* m_pClass;

protected:
    bool includeObject(Object* object) override;
};

// Functions of the code pages; the listed ones are read (their assembly,
// not their C) when a filter is first opened.
class MethodFilterPE : public ClassFilterPE {
public:
    MethodFilterPE();

    bool acceptPage(PagePE* page) override;

    bool m_bParseMethods;

protected:
    void listed(VectorObject* found) override;
};

class CallTypeFilterPE : public MethodFilterPE {
public:
    CallTypeFilterPE(const String& title, int callType);

    uint8_t m_nCallType;

protected:
    bool includeObject(Object* object) override;
};

class StaticFilterPE : public ClassFilterPE {
public:
    StaticFilterPE();

    bool acceptPage(PagePE* page) override;

    bool m_bDataPagesOnly;
};

class VariableClassFilterPE : public StaticFilterPE {
public:
    VariableClassFilterPE(const String& title, IClass* variableClass);

protected:
    bool includeObject(Object* object) override;
};

class TypedStaticFilterPE : public StaticFilterPE {
public:
    TypedStaticFilterPE();
    // Takes a reference to the type (none allowed).
    TypedStaticFilterPE(const String& title, TypeBase* type);
    ~TypedStaticFilterPE() override;

    TypeBase* m_pType;  // owned, may be none; compared by identity

protected:
    bool includeObject(Object* object) override;
};

// The objects that relocated pointers point at; a target with no function
// or static object there shows as its bare address.
class RelocationTargetFilterPE : public FilterVectorPE {
public:
    RelocationTargetFilterPE();

    void collect(VectorObject* found, PagePE* page) override;
};

class UnresolvedRelocationObjectFilterPE : public RelocationTargetFilterPE {
public:
    UnresolvedRelocationObjectFilterPE() {}

protected:
    bool includeObject(Object* object) override;
};

// Relocated pointers whose target belongs to nothing of the model:
// "0x00401234 = 0x5678" (the pointer's place, the target).
class UnresolvedRelocationFilterPE : public FilterVectorPE {
public:
    UnresolvedRelocationFilterPE();

    void collect(VectorObject* found, PagePE* page) override;
};

// The function filters with the count of all functions. The filters are
// made and counted on the first listing and kept.
class FunctionStatistics : public ObjectCollection {
public:
    static constexpr int kFilterCount = 19;

    explicit FunctionStatistics(ObjectFilePE* file);
    ~FunctionStatistics() override;

    String toString() const override;
    bool hasChildren() override { return true; }
    SmartObject<VectorObject> getChildren() override;

    // The filter of a title, once built; none otherwise.
    FilterVectorPE* getFilter(const String& title) const;

    FilterVectorPE* m_filters[kFilterCount];  // owned, none until built
    int32_t m_nFunctionCount;
    ObjectFilePE* m_pFile;  // not counted

private:
    void buildFilters();
};

// The static-data filters with the counts of static and const variables,
// made and counted on the first listing and kept.
class VariableStatistics : public ObjectCollection {
public:
    static constexpr int kFilterCount = 11;

    explicit VariableStatistics(ObjectFilePE* file);
    ~VariableStatistics() override;

    String toString() const override;
    bool hasChildren() override { return true; }
    SmartObject<VectorObject> getChildren() override;

    FilterVectorPE* getFilter(const String& title) const;

    FilterVectorPE* m_filters[kFilterCount];  // owned, none until built
    int32_t m_nStaticCount;
    int32_t m_nConstCount;
    ObjectFilePE* m_pFile;  // not counted

private:
    void buildFilters();
};

// Call types 0 to 3 by name: "stdcall", "C", "fastcall", "objectcall";
// empty for the others.
String callTypeName(int callType);
int getCallType(const Object* method);

// Enters ObjectIntegerSet and FilterVectorPE into the class registry.
void registerStatisticsClasses();
