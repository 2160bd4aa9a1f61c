#include <gtest/gtest.h>
#include <string>

#include <thread>
#include <vector>

#include "TraceCapture.h"
#include "core/Class.h"
#include "core/Uncounted.h"

namespace ObjectTestLocal {

namespace {

// A class with two interfaces, one of them switched off at run time, and
// an aggregated inner object.
class IAlpha : public IUnknown {
public:
    virtual int alpha() = 0;
};
class IBeta : public IUnknown {
public:
    virtual int beta() = 0;
};
const IID IID_IAlpha = {0x11111111, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
const IID IID_IBeta = {0x22222222, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
const IID IID_IGamma = {0x33333333, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8}};

// An aggregated inner object whose interface is a member part, found by its
// offset and counted with its owner: the part is written out here, as it is
// what the map's member rows are checked against.
class Inner : public CodeObject {
    LARK_DECLARE_CLASS(Inner)
    LARK_DECLARE_INTERFACE_MAP()
public:
    struct Gamma : IUnknown {
        Inner* owner() { return reinterpret_cast<Inner*>(reinterpret_cast<char*>(this) - memberOffset(&Inner::m_gamma)); }
        HRESULT QueryInterface(REFIID iid, void** ppv) override { return owner()->QueryInterface(iid, ppv); }
        ULONG AddRef() override { return owner()->AddRef(); }
        ULONG Release() override { return owner()->Release(); }
    } m_gamma;
};

class Sample : public WithInterfaces<CodeObject, IAlpha, IBeta> {
    LARK_DECLARE_CLASS(Sample)
    LARK_DECLARE_INTERFACE_MAP()
public:
    Sample() : m_pInner(nullptr) {}
    ~Sample() override { if (m_pInner) m_pInner->Release(); }
    int alpha() override { return 1; }
    int beta() override { return 2; }
    IUnknown* m_pInner;
};

}  // namespace

LARK_IMPLEMENT_CLASS(Inner, CodeObject)
LARK_BEGIN_INTERFACE_MAP(Inner, CodeObject)
{&IID_IGamma, memberOffset(&Inner::m_gamma)},
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_CLASS(Sample, CodeObject)
LARK_BEGIN_INTERFACE_MAP(Sample, CodeObject)
LARK_INTERFACE(Sample, IAlpha)
LARK_INTERFACE(Sample, IBeta)
LARK_AGGREGATE_MEMBER(Sample, m_pInner)
LARK_END_INTERFACE_MAP()

TEST(ObjectTest, PlainObjectDefaults) {
    Object a, b;
    EXPECT_EQ(a.hashCode(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(&a) ^ 0x12345678u));
    EXPECT_TRUE(a.equals(&a));
    EXPECT_FALSE(a.equals(&b));
    EXPECT_STREQ(a.toString().c_str(), "Object");
    void* out = &a;
    EXPECT_EQ(a.QueryInterface(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, &a);  // untouched
    EXPECT_EQ(a.AddRef(), 1u);
}

TEST(ObjectTest, RefCountLifecycle) {
    ObjectRefCount* object = new ObjectRefCount;
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
}

TEST(ObjectTest, InterfaceMapWalk) {
    Sample* sample = new Sample;
    void* out = nullptr;
    ASSERT_EQ(sample->QueryInterface(IID_IBeta, &out), S_OK);
    EXPECT_EQ(static_cast<IBeta*>(out), static_cast<IBeta*>(sample));
    EXPECT_EQ(static_cast<IBeta*>(out)->beta(), 2);
    EXPECT_EQ(sample->getRefCount(), 2);
    static_cast<IBeta*>(out)->Release();

    // IUnknown answers the object itself with one more reference.
    ASSERT_EQ(sample->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(static_cast<Object*>(sample)));
    EXPECT_EQ(CodeObject::objectPtr(static_cast<IAlpha*>(sample)), sample);
    sample->Release();

    EXPECT_EQ(sample->QueryInterface(IID_IGamma, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(Sample::s_interfaceMap.isInMap(&IID_IAlpha));
    EXPECT_TRUE(CodeObject::s_interfaceMap.isInMap(&IID_IUnknown));
    EXPECT_FALSE(CodeObject::s_interfaceMap.isInMap(&IID_IAlpha));
    EXPECT_EQ(sample->Release(), 0u);
}

TEST(ObjectTest, AggregatesAnswerAfterTheMapChain) {
    Sample* sample = new Sample;
    Inner* inner = new Inner;
    sample->m_pInner = inner;  // holds the creation reference
    void* out = nullptr;
    ASSERT_EQ(sample->QueryInterface(IID_IGamma, &out), S_OK);
    EXPECT_EQ(out, &inner->m_gamma);
    EXPECT_EQ(inner->getRefCount(), 2);
    static_cast<IUnknown*>(out)->Release();
    sample->Release();
}

TEST(ObjectTest, IdentifierRegistry) {
    IRuntime* runtime = globalRuntime();
    EXPECT_EQ(runtime->findIID(String("InputStream")), &IID_InputStream);
    static const IID unknownIid = {0xDEADBEEF, 0, 0, {0}};
    EXPECT_STREQ(runtime->getIIDName(&unknownIid).c_str(), "Unknown Interface");

    // Names stay registered for the process's life: each run takes a new one.
    static int s_run = 0;
    const std::string name = "TestOnlyIID" + std::to_string(++s_run);
    TraceCapture trace;
    static const IID other = {1, 2, 3, {4}};
    ASSERT_TRUE(runtime->registerIID(String(name.c_str()), &other));
    EXPECT_FALSE(runtime->registerIID(String(name.c_str()), &other));
    EXPECT_FALSE(runtime->registerIID(String(name.c_str()), &IID_InputStream));
    EXPECT_EQ(trace.lines(),
              "This IID already registered : " + name + "\n"
              "Different IID object already defined for " + name + "\n");
    EXPECT_EQ(runtime->findIID(String(name.c_str())), &other);
}

TEST(ObjectTest, SmartObjectOwnership) {
    ObjectRefCount* object = new ObjectRefCount;
    {
        SmartObject<ObjectRefCount> a(object);
        EXPECT_EQ(object->getRefCount(), 2);
        SmartObject<ObjectRefCount> b = a;
        EXPECT_EQ(object->getRefCount(), 3);
        b = object;  // same pointer: nothing happens
        EXPECT_EQ(object->getRefCount(), 3);
        b = nullptr;
        EXPECT_EQ(object->getRefCount(), 2);
        // Moving in the object already held: the moved reference is dropped.
        SmartObject<ObjectRefCount> c(object);
        EXPECT_EQ(object->getRefCount(), 3);
        a = std::move(c);
        EXPECT_EQ(object->getRefCount(), 2);
        EXPECT_TRUE(c.isNull());
    }
    EXPECT_EQ(object->getRefCount(), 1);
    SmartObject<ObjectRefCount> owner;
    owner.attach(object);  // takes over the creation reference
    EXPECT_EQ(object->getRefCount(), 1);
}

// The shared forwarder forms: an object of interfaces alone is counted by
// its form and freed through its own class at zero, from any thread; a
// refusing form clears the asked pointer and answers its refusal, whatever
// counts it.
namespace {

struct Freed {
    static inline int s_nDeleted = 0;
};

class CountedAlpha final : public SelfCounted<Refusing<E_FAIL, IAlpha>> {
public:
    int alpha() override { return 7; }
    static void operator delete(void* p) {
        ++Freed::s_nDeleted;
        ::operator delete(p);
    }
};

class RelayBeta final : public RefusingObject<ObjectSyncRefCount, IBeta> {
public:
    int beta() override { return 8; }
};

}  // namespace

TEST(ObjectTest, SharedFormsCountAndRefuseAsDeclared) {
    CountedAlpha* alpha = new CountedAlpha;
    void* out = alpha;
    EXPECT_EQ(alpha->QueryInterface(IID_IAlpha, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i)
        holders.emplace_back([alpha] {
            for (int n = 0; n < 10000; ++n) {
                alpha->AddRef();
                alpha->Release();
            }
        });
    for (std::thread& holder : holders) holder.join();
    EXPECT_EQ(alpha->AddRef(), 2u);
    EXPECT_EQ(alpha->Release(), 1u);
    int deletedBefore = Freed::s_nDeleted;
    EXPECT_EQ(alpha->Release(), 0u);
    EXPECT_EQ(Freed::s_nDeleted, deletedBefore + 1);

    SmartObject<RelayBeta> relay = makeObject<RelayBeta>();
    IBeta* beta = relay.get();
    out = beta;
    EXPECT_EQ(beta->QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(beta->AddRef(), 2u);
    EXPECT_EQ(beta->Release(), 1u);
    EXPECT_EQ(relay->beta(), 8);
}

}  // namespace ObjectTestLocal
