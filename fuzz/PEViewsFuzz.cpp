// libFuzzer target: reads arbitrary bytes as a PE image and browses the
// analysed model as the module views do: the module view with its
// statistics (every filter counted and listed), the relocations and
// objects of every page, the call graph, call tree and caller tree, and the
// module's token dictionary as its viewer tab lists it.
// A crash, a sanitizer report, a hang or a slow input is a fault.
#include <cstddef>
#include <cstdint>

#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "text/TokenStatistics.h"
#include "text/TokenizerCode.h"
#include "viewers/GraphModel.h"
#include "x86/model/PEImageModel.h"
#include "x86/model/PagePE.h"
#include "x86/views/CallGraphViews.h"
#include "x86/views/PEActions.h"
#include "x86/views/StatisticsFilters.h"

namespace {

constexpr int kMaxListed = 64;

void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerStatisticsClasses();
}

// Lists the node's children, and theirs, as far as a tree would open them.
void open(Object* node, int depth) {
    ObjectCollection* collection = dynamic_cast<ObjectCollection*>(node);
    if (!collection || depth > 2 || !collection->hasChildren()) return;
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size() && i < kMaxListed; ++i) {
        Object* child = static_cast<Object*>(children->get(i));
        child->toString();
        if (dynamic_cast<FilterVector*>(child) || dynamic_cast<ObjectVector*>(child)) open(child, depth + 1);
    }
}

void browse(ObjectFilePE* model) {
    model->analyze();
    SmartObject<VectorObject> module = ObjectFilePEActions::getModuleChildren(model);
    for (int i = 0; i < module->size(); ++i) {
        Object* child = static_cast<Object*>(module->get(i));
        child->toString();
        open(child, 0);
    }
    for (int p = 0; p < model->m_vecPages->size(); ++p) {
        PagePE* page = static_cast<PagePE*>(model->m_vecPages->get(p));
        if (!page) continue;
        SmartObject<VectorObject> children = getPageChildren(page);
        if (children && children->size() > 0) open(static_cast<Object*>(children->get(0)), 1);
    }
    CallGraphFilter filter;
    SmartObject<GraphModel> graph = filter.buildCallGraph(model);
    SmartObject<ObjectVector> calls = filter.buildCallTree(model);
    SmartObject<ObjectVector> callers = filter.buildCallerTree(model);
    open(calls.get(), 1);
    open(callers.get(), 1);
    SmartObject<TokenDictionaryNode> dictionary = makeObject<TokenDictionaryNode>(model->getDictionary());
    SmartObject<VectorObject> groups = dictionary->getChildren();
    for (int i = 0; groups && i < groups->size(); ++i) {
        Object* group = static_cast<Object*>(groups->get(i));
        group->toString();
        open(group, 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    for (bool mapped : {false, true}) {
        SmartObject<ObjectFilePE> model = PEImageModel::build(data, size, mapped);
        if (model) browse(model);
    }
    return 0;
}
