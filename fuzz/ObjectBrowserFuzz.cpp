// libFuzzer target: loads random bytes as an object file ("*.src", the
// archive that "Save As" of the object browser writes) with the program's
// classes registered, then browses the loaded object as the tree and table
// viewers do: its name, icon, font, command states, properties, children
// (two levels), table columns and row, the text of "View As Text", and the
// buckets of every hash table met. Source-model trees get the code-model
// handlers' declaration entries and icons. Refusals are Throwables; a crash, a sanitizer report,
// a hang or a code-model node left alive once the input is let go of (a
// refused archive must free all it read) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "Registration.h"
#include "actions/ObjectActions.h"
#include "codemodel/BlockC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "filesets/ObjectFileReader.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "larkwin/Values.h"
#include "util/HashTable.h"
#include "util/Vector.h"
#include "viewers/CodeModelObjectActions.h"
#include "viewers/DataObjectActions.h"
#include "viewers/PropertyObjectActions.h"
#include "viewers/TokenObjectActions.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OBJECT_BROWSER_FUZZ_LSAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define OBJECT_BROWSER_FUZZ_LSAN 1
#endif
#ifdef OBJECT_BROWSER_FUZZ_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kMaxDepth = 2;
constexpr int kMaxChildren = 64;

ObjectActions* browserActions() {
    static ObjectActions* s_actions = [] {
#ifdef OBJECT_BROWSER_FUZZ_LSAN
        // The registries and the actions live as long as the process, partly
        // in blocks of the object heap the leak checker does not scan: what
        // they hold is no leak at exit.
        __lsan::ScopedDisabler lasting;
#endif
        registerAll();
        ObjectActions* actions = makeObject<ObjectActions>().detach();
        registerPropertyObjectActions(actions);
        registerDataObjectActions(actions);
        registerTokenObjectActions(actions);
        registerObjectPoolActions(actions);
        registerCodeModelActions(actions);
        return actions;
    }();
    return s_actions;
}

// The code model's main kinds: an input's nodes of these are all gone
// when the input is let go of.
const std::vector<IClass*>& codeModelKinds() {
    static const std::vector<IClass*> s_kinds = {&ObjectFileC::s_class, &ObjectPoolC::s_class, &NamespaceC::s_class,
                                                 &ClassC::s_class,      &MethodC::s_class,     &VariableC::s_class,
                                                 &DataTypeC::s_class,   &StatementsBlockC::s_class};
    return s_kinds;
}

struct LeftAliveCheck {
    std::vector<int> before = counts();
    static std::vector<int> counts() {
        std::vector<int> live;
        for (IClass* kind : codeModelKinds()) live.push_back(kind->getObjectCount());
        return live;
    }
    ~LeftAliveCheck() {
        std::vector<int> after = counts();
        if (after == before) return;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i])
                std::fprintf(stderr, "%d %s left alive by the input\n", after[i] - before[i],
                             codeModelKinds()[i]->getClassName().c_str());
        std::abort();
    }
};

void browse(ObjectActions* actions, Object* object, Object* parent, int depth);

void browseList(ObjectActions* actions, VectorObject* list, Object* parent, int depth) {
    for (int i = 0; list && i < list->size() && i < kMaxChildren; ++i)
        browse(actions, static_cast<Object*>(list->get(i)), parent, depth + 1);
}

void browse(ObjectActions* actions, Object* object, Object* parent, int depth) {
    if (!object || depth > kMaxDepth) return;
    ObjectActionContext ctx(object, actions);
    ctx.m_pParent = parent;
    actions->getDisplayName(&ctx);
    actions->getImageIndex(&ctx, depth & 1);
    actions->getColumnNames(&ctx);
    actions->getObjectProperty(&ctx);
    actions->getCommandState(&ctx, String("1103"));
    actions->getCommandState(&ctx, String("1110"));
    actions->getFont(&ctx);
    if (HashTableHelper::s_class.isKindOf(object)) HashTableActions::getBuckets(static_cast<HashTableHelper*>(object));
    OutputStreamPtr text = newByteArrayStream();
    DataObjectActions::writeAsText(&ctx, text.get());
    ObjectActionContext ask(object, actions);
    ask.m_pParent = parent;
    if (actions->hasProperties(&ask)) browseList(actions, actions->getProperties(&ask), object, depth);
    if (actions->hasChildren(&ask)) browseList(actions, actions->getChildren(&ask), object, depth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ObjectActions* actions = browserActions();
    if (size > (1u << 20)) return 0;
    LeftAliveCheck check;
    InputStreamPtr in = streamOver(data, size);
    SmartObject<Object> root;
    try {
        root = loadObjectFile(in.get(), String("fuzz.src"));
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    if (!root) return 0;
    try {
        browse(actions, root.get(), nullptr, 0);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}
