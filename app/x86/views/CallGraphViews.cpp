/*
 * Builds the extra views of a disassembled module from links the model already holds. The graph
 * and both trees walk the functions page by page, drop those the filter excludes, and follow each
 * function's link groups to find its partners. Labels made by methodLabel serve as node names
 * throughout. The page helpers decode relocation entries into items that name the object pointed
 * at, and the visitor replaces a static string object by an initialised variable before
 * formatting. Results are new containers, though the objects in them belong to the model.
 */
#include "props/HexInteger.h"
#include "x86/views/CallGraphViews.h"

#include "codemodel/BlockC.h"
#include "codemodel/CodeWriter.h"
#include "codemodel/Formatter.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/VariableC.h"
#include "lang/Number.h"
#include "props/ObjectValue.h"
#include "viewers/GraphModel.h"
#include "viewers/ObjectDependencies.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"
#include "x86/model/StaticObjectPE.h"

namespace CallGraphViewsLocal {
namespace {

// Given to each edge of the call graph alike, so the length says nothing about the functions it
// joins.
constexpr int kCallEdgeLength = 100;
constexpr int kCallTypeHandler = 5;
constexpr int kCallTypeBlock = 6;
// A PE base relocation entry keeps its type in the top four bits and the offset within the page in
// the low twelve.
constexpr uint16_t kRelocationOffsetMask = 0xFFF;

// The code pages of the model in page order.
template <class Visit>
void forEachMethod(ObjectFilePE* file, Visit visit) {
    // A missing file or page list means no visits. The loop conditions also test for null, so
    // entries that are not code pages, and objects that are not functions, are passed over.
    VectorObject* pages = file ? file->m_vecPages : nullptr;
    for (int i = 0; pages && i < pages->size(); ++i) {
        CodePagePE* page = asKind<CodePagePE>(static_cast<Object*>(pages->get(i)));
        for (int j = 0; page && j < page->size(); ++j)
            if (MethodPE* method = asKind<MethodPE>(page->getObject(j))) visit(method);
    }
}

}  // namespace
}  // namespace CallGraphViewsLocal

// ---------------------------------------------------------------------------
// CallGraphFilter

bool CallGraphFilter::includes(MethodPE* method) const {
    // Handlers and blocks are told apart by call type, imports by class. A null method is refused
    // here, which lets linkedMethod hand over its result without a test.
    if (!method) return false;
    int callType = static_cast<int>(method->m_callType);
    if (callType == CallGraphViewsLocal::kCallTypeHandler && !m_bIncludeHandlers) return false;
    if (callType == CallGraphViewsLocal::kCallTypeBlock && !m_bIncludeBlocks) return false;
    return m_bIncludeImports || !MethodPEImport::s_class.isKindOf(method);
}

// The graph asks for nodes by this text, so functions with equal labels are not told apart there.
// The method must not be null.
String CallGraphFilter::methodLabel(MethodPE* method) {
    StringBuffer text(64);
    if (method->m_namespace) text.append(method->m_namespace->getName()).append("::");
    if (method->m_name.fullId() != Token::kEmpty)
        method->appendName(text);
    else
        text.append(HexInteger::hexText(method->m_offset));
    return text.toString();
}

// Entries are weak links around the function. One that wraps something else, or a function the
// filter excludes, gives null, and the callers skip it.
MethodPE* CallGraphFilter::linkedMethod(Object* entry) const {
    ObjectAggregateWeak* link = asKind<ObjectAggregateWeak>(entry);
    MethodPE* method = link ? asKind<MethodPE>(link->m_object) : nullptr;
    return includes(method) ? method : nullptr;
}

SmartObject<GraphModel> CallGraphFilter::buildCallGraph(ObjectFilePE* file) const {
    SmartObject<GraphModel> graph = makeObject<GraphModel>();
    CallGraphViewsLocal::forEachMethod(file, [&](MethodPE* method) {
        if (!includes(method)) return;
        // The empty label doubles as the mark that this function has no shown callee yet. It is
        // made at the first one, so a function that calls nothing shown gets no node from its own
        // pass.
        String label;
        for (int i = 0; i < method->m_grpCallees.size(); ++i) {
            MethodPE* callee = linkedMethod(method->m_grpCallees.get(i));
            if (!callee) continue;
            if (label.isEmpty()) {
                label = methodLabel(method);
                graph->getNode(label);
            }
            graph->addEdge(label, methodLabel(callee), CallGraphViewsLocal::kCallEdgeLength);
        }
    });
    return graph;
}

// Calls and jumps are treated alike: the callee direction reads m_grpCallees and m_grpJumpInto,
// the caller direction m_grpCallers and m_grpJumpFrom. If A calls B and jumps into C, the call
// tree has root A with B and C linked to it.
SmartObject<ObjectVector> CallGraphFilter::buildTree(ObjectFilePE* file, Direction direction, const char* title) const {
    ObjectDependencyBuilder builder;
    CallGraphViewsLocal::forEachMethod(file, [&](MethodPE* method) {
        if (!includes(method)) return;
        SmartObject<ObjectVector> root;
        ObjectGroup* groups[2] = {&method->m_grpCallees, &method->m_grpJumpInto};
        if (direction == kCallers) {
            groups[0] = &method->m_grpCallers;
            groups[1] = &method->m_grpJumpFrom;
        }
        for (ObjectGroup* group : groups) {
            for (int i = 0; i < group->size(); ++i) {
                MethodPE* linked = linkedMethod(group->get(i));
                if (!linked) continue;
                // Made at the first shown link, so functions without one do not become roots.
                if (!root) root = builder.addRoot(methodLabel(method), method);
                SmartObject<ObjectVector> node = builder.addNamed(methodLabel(linked), linked);
                builder.addDependency(node.get(), root.get());
            }
        }
    });
    SmartObject<ObjectVector> tree = makeObject<ObjectVector>(String(title));
    SmartObject<VectorObject> roots = builder.getRoots();
    // With no roots the caller still gets a titled tree, only empty.
    if (roots) tree->init(roots.get());
    return tree;
}

SmartObject<ObjectVector> CallGraphFilter::buildCallTree(ObjectFilePE* file) const {
    return buildTree(file, kCallees, "Call Tree");
}

SmartObject<ObjectVector> CallGraphFilter::buildCallerTree(ObjectFilePE* file) const {
    return buildTree(file, kCallers, "Caller Tree");
}

// ---------------------------------------------------------------------------
// Pages and relocations

String RelocationEntryItem::toString() const {
    StringBuffer text(64);
    text.append("0x").append(HexInteger::hexText(m_nPosition));
    // A target of 0 means the pointer hits the object's start, so the arrow is left out.
    if (m_nTarget != 0) text.append(" -> 0x").append(HexInteger::hexText(m_nTarget));
    text.append(" = ");
    if (m_object) text.append(m_object->toString());
    return text.toString();
}

String PagesFolderPE::toString() const { return String("Pages"); }

SmartObject<VectorObject> PagesFolderPE::getChildren() {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    VectorObject* pages = m_pFile ? m_pFile->m_vecPages : nullptr;
    for (int i = 0; pages && i < pages->size(); ++i)
        if (Object* page = static_cast<Object*>(pages->get(i))) children->add(page);
    return children;
}

namespace CallGraphViewsLocal {
namespace {

// One relocated pointer: the object its target lies in, or the bare target.
SmartObject<Object> relocationItem(ObjectFilePE* file, uint32_t position) {
    uint32_t word = 0;
    file->readDword(position, &word);
    // The stored pointer includes the image base, while the model's addresses do not. With a base
    // of 0x10000000 the word 0x10002008 becomes 0x2008. An object starting at 0x2000 keeps that
    // target in its item; one starting at 0x2008 gets 0.
    uint32_t target = word - file->m_nImageBase;
    Object* object = file->findObjectAtOrBefore(target);
    if (!object) return makeObject<ObjectPropDword>(HexInteger::hexText(position), target);
    uint32_t start = 0, size = 0;
    ObjectFilePE::getObjectRange(object, &start, &size);
    return SmartObject<Object>::adopt(new RelocationEntryItem(object, position, target == start ? 0 : target));
}

}  // namespace
}  // namespace CallGraphViewsLocal

SmartObject<VectorObject> getPageChildren(PagePE* page) {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    ObjectFilePE* file = page->m_pFile;
    const ShortArray& entries = page->m_arrRelocations;
    if (file && entries.m_nCount > 0) {
        SmartObject<ObjectVector> relocations = makeObject<ObjectVector>(String("Relocations"));
        for (int i = 0; i < entries.m_nCount; ++i) {
            uint16_t entry = static_cast<uint16_t>(entries.m_pData[i]);
            // The entry 0x3010 on a page that starts at 0x1000 gives the position 0x1010.
            relocations->addObject(CallGraphViewsLocal::relocationItem(file, page->getStart() + (entry & CallGraphViewsLocal::kRelocationOffsetMask)).get());
        }
        children->add(relocations.get());
    }
    SmartObject<VectorObject> own = page->getChildren();
    // Copied into the new list, so the relocations do not end up in the list the page returned.
    if (own) children->addAll(own.get());
    return children;
}

// ---------------------------------------------------------------------------
// StaticStringInitializerVisitor

StaticStringInitializerVisitor::~StaticStringInitializerVisitor() {
    if (m_pInitializer) m_pInitializer->Release();
    if (m_pValue) m_pValue->Release();
}

// Anything but a variable with a text value goes to the formatter unchanged. For a string, the
// initializer and its constant are made once and refilled on each visit, so one visitor can write
// many objects.
bool StaticStringInitializerVisitor::visit(Formater* formatter, Object* object, OutputStream* out) {
    StaticObjectPE* data = asKind<StaticObjectPE>(object);
    VariablePE* variable = data ? asKind<VariablePE>(data->m_pTyped) : nullptr;
    String value = variable ? data->getValueText() : String();
    if (value.isEmpty()) return formatter->format(object, out);
    if (!m_pInitializer) {
        // detach hands the reference over to the field, and the destructor releases it.
        m_pInitializer = makeObject<VariableInitializerC>().detach();
        m_pValue = makeObject<ConstantExpressionC>().detach();
        m_pInitializer->setExpression(m_pValue);
    }
    m_pInitializer->setVariable(variable);
    StringLiteralBuffer literal;
    m_pValue->setConstant(makeObject<ObjectString>(literal.quote(value)).get());
    return formatter->format(m_pInitializer, out);
}
