/*
 * Connects the property-object classes to the action dispatcher. registerPropertyObjectActions
 * files one handler per class, and the dispatcher then calls that handler with a context that
 * holds the object. Handlers for ObjectWithUI, items, collections and vectors cast the object and
 * pass the question on to it. The aggregate handlers send the question back through the dispatcher
 * for the object that the aggregate stands for, using a copied context and a per-thread depth
 * count that ends circular chains.
 */
#include "PropertyObjectActions.h"

#include "actions/ObjectActions.h"
#include "actions/ObjectWithUI.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"

namespace PropertyObjectActionsLocal {
namespace {

constexpr int kImageClosed = 0;
constexpr int kImageOpen = 1;

// Any nonzero extra selects the open image, so 1 and 2 both give kImageOpen and 0 gives
// kImageClosed.
int folderImage(int extra) { return extra ? kImageOpen : kImageClosed; }

// These four casts are unchecked. They rely on the table built in registerPropertyObjectActions,
// so a handler must not be filed under a class that its cast does not fit.
ObjectWithUI* withUI(ObjectActionContext* ctx) { return static_cast<ObjectWithUI*>(ctx->m_pObject); }
ObjectItem* item(ObjectActionContext* ctx) { return static_cast<ObjectItem*>(ctx->m_pObject); }
ObjectCollection* collection(ObjectActionContext* ctx) { return static_cast<ObjectCollection*>(ctx->m_pObject); }
VectorObject* vector(ObjectActionContext* ctx) { return static_cast<VectorObject*>(ctx->m_pObject); }

// Aggregates may stand for other aggregates; a chain that comes back to
// where it started (or runs deeper than any real view) is not followed.
constexpr int kMaxAggregateDepth = 64;
// Counts the aggregate hops in progress on this thread. It is shared by all the aggregate methods,
// because a chain may pass through the dispatcher and come back into any of them; being per
// thread, it is not disturbed by work elsewhere.
thread_local int t_aggregateDepth = 0;

// Ties the count to a block, so that it drops again on every way out, including an exception.
// Copying is forbidden because a copy would lower the count without having raised it.
class AggregateScope {
public:
    AggregateScope() { ++t_aggregateDepth; }
    ~AggregateScope() { --t_aggregateDepth; }
    AggregateScope(const AggregateScope&) = delete;
    AggregateScope& operator=(const AggregateScope&) = delete;
};

// The object the aggregate stands for, unless it is the aggregate itself
// or the chain is too deep.
Object* aggregateOf(ObjectActionContext* ctx) {
    Object* aggregate = static_cast<ObjectAggregate*>(ctx->m_pObject)->getAggregate();
    // The first test catches an aggregate that names itself, the second a longer loop such as A to
    // B to A. Hops start at depths 0 to 63, so 64 may be nested and the next one gets null.
    // Callers must ask before they open their AggregateScope, or their own hop would be counted
    // too early.
    if (aggregate == ctx->m_pObject || t_aggregateDepth >= kMaxAggregateDepth) return nullptr;
    return aggregate;
}

// A copy of the context aimed at the aggregated object.
ObjectActionContext retargeted(ObjectActionContext* ctx, Object* aggregate) { return ObjectActionContext(aggregate, *ctx); }

}  // namespace
}  // namespace PropertyObjectActionsLocal

// ---------------------------------------------------------------------------
// ObjectWithUI

void DelegatingObjectActions::getName(String& name, ObjectActionContext* ctx) { PropertyObjectActionsLocal::withUI(ctx)->getName(name, ctx); }
// As in the other methods of this handler, the context travels along unchanged, so the object sees
// the same request and can mark it as consumed itself.
bool DelegatingObjectActions::hasProperties(ObjectActionContext* ctx) { return PropertyObjectActionsLocal::withUI(ctx)->hasProperties(ctx); }
void DelegatingObjectActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    PropertyObjectActionsLocal::withUI(ctx)->getProperties(properties, ctx);
}
void DelegatingObjectActions::getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext* ctx) {
    // Column names may be requested without an object; names is then left as the caller passed it.
    // The other methods of this handler have no such test and need an object.
    if (ctx->m_pObject) PropertyObjectActionsLocal::withUI(ctx)->getColumnNames(names, ctx);
}
void DelegatingObjectActions::getRow(SmartObject<Object>& row, ObjectActionContext* ctx) { PropertyObjectActionsLocal::withUI(ctx)->getRow(row, ctx); }
bool DelegatingObjectActions::hasChildren(ObjectActionContext* ctx) { return PropertyObjectActionsLocal::withUI(ctx)->hasChildren(ctx); }
void DelegatingObjectActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    PropertyObjectActionsLocal::withUI(ctx)->getChildren(children, ctx);
}
void DelegatingObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    PropertyObjectActionsLocal::withUI(ctx)->getPopupMenu(menu, ctx);
}
int DelegatingObjectActions::getCommandState(const String& command, ObjectActionContext* ctx) {
    return PropertyObjectActionsLocal::withUI(ctx)->getCommandState(command, ctx);
}
void DelegatingObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int extra) {
    PropertyObjectActionsLocal::withUI(ctx)->getImageIndex(index, ctx, extra);
}
void DelegatingObjectActions::getImage(SmartObject<Image>& image, ObjectActionContext* ctx, int extra) {
    PropertyObjectActionsLocal::withUI(ctx)->getImage(image, ctx, extra);
}
void DelegatingObjectActions::expandNode(ObjectActionContext* ctx, ObjectTree* tree, ObjectTree::Node node) {
    PropertyObjectActionsLocal::withUI(ctx)->expandNode(ctx, tree, node);
}
void DelegatingObjectActions::getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) {
    PropertyObjectActionsLocal::withUI(ctx)->getViewer(viewer, ctx);
}
void DelegatingObjectActions::getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) {
    PropertyObjectActionsLocal::withUI(ctx)->getOptionsPage(page, ctx);
}
bool DelegatingObjectActions::addViewerTabs(ObjectActionContext* ctx, IViewerTabSet* tabs) {
    return PropertyObjectActionsLocal::withUI(ctx)->addViewerTabs(ctx, tabs);
}
void DelegatingObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    PropertyObjectActionsLocal::withUI(ctx)->performCommand(ctx, command);
}
void DelegatingObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) { PropertyObjectActionsLocal::withUI(ctx)->keyPressed(ctx, event); }

// ---------------------------------------------------------------------------
// Items, records and collections

bool ItemObjectActions::hasProperties(ObjectActionContext* ctx) { return PropertyObjectActionsLocal::item(ctx)->hasProperties(); }

void ItemObjectActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    // The item returns its list, while the dispatcher's protocol wants it in the reference
    // parameter; whatever the caller had there is replaced.
    properties = PropertyObjectActionsLocal::item(ctx)->getProperties();
}

void PropertiesObjectActions::getImageIndex(int& index, ObjectActionContext*, int extra) { index = PropertyObjectActionsLocal::folderImage(extra); }

bool CollectionObjectActions::hasChildren(ObjectActionContext* ctx) { return PropertyObjectActionsLocal::collection(ctx)->hasChildren(); }

void CollectionObjectActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    children = PropertyObjectActionsLocal::collection(ctx)->getChildren();
}

// An empty vector reports no children, so it is not offered as something to open.
bool VectorObjectActions::hasChildren(ObjectActionContext* ctx) { return PropertyObjectActionsLocal::vector(ctx)->size() > 0; }

void VectorObjectActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    // The vector is its own list of children. The result refers to the same object and is no copy,
    // so a caller that changes the list changes the vector.
    children = SmartObject<VectorObject>(PropertyObjectActionsLocal::vector(ctx));
}

void VectorObjectActions::getImageIndex(int& index, ObjectActionContext*, int extra) { index = PropertyObjectActionsLocal::folderImage(extra); }

// ---------------------------------------------------------------------------
// Aggregates

bool AggregateObjectActions::hasChildren(ObjectActionContext* ctx) {
    // The aggregate's own children settle the answer at once; the object it stands for is asked
    // only when there are none.
    if (PropertyObjectActionsLocal::collection(ctx)->hasChildren()) return true;
    Object* aggregate = PropertyObjectActionsLocal::aggregateOf(ctx);
    if (!aggregate) return false;
    PropertyObjectActionsLocal::AggregateScope scope;
    ObjectActionContext copy = PropertyObjectActionsLocal::retargeted(ctx, aggregate);
    // Asks through the dispatcher, not the object directly, because the target can be of any
    // class, another aggregate included.
    return ctx->actions()->hasChildren(&copy);
}

void AggregateObjectActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    // getChildren is called only after hasChildren agrees, so an aggregate without children of its
    // own leaves this list null.
    SmartObject<VectorObject> own = PropertyObjectActionsLocal::collection(ctx)->hasChildren() ? PropertyObjectActionsLocal::collection(ctx)->getChildren() : SmartObject<VectorObject>();
    SmartObject<VectorObject> stood;
    if (Object* aggregate = PropertyObjectActionsLocal::aggregateOf(ctx)) {
        PropertyObjectActionsLocal::AggregateScope scope;
        ObjectActionContext copy = PropertyObjectActionsLocal::retargeted(ctx, aggregate);
        stood = ctx->actions()->getChildren(&copy);
    }
    // With one list missing, the other is passed on as it is, without a copy; with both missing,
    // the result is null.
    if (!own || !stood) {
        children = own ? own : stood;
        return;
    }
    // A new list is built because appending to either source could change the object that owns it.
    // Own children come first: 2 own and 3 from the target end up at positions 0 to 1 and 2 to 4.
    children = makeObject<VectorObject>();
    for (VectorObject* list : {own.get(), stood.get()})
        for (int i = 0; i < list->size(); ++i) children->add(static_cast<Object*>(list->get(i)));
}

void AggregateObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int extra) {
    // Set in advance, so that -1 is the answer when there is no object to follow or the chain is
    // too deep.
    index = -1;
    Object* aggregate = PropertyObjectActionsLocal::aggregateOf(ctx);
    if (!aggregate) return;
    PropertyObjectActionsLocal::AggregateScope scope;
    ObjectActionContext copy = PropertyObjectActionsLocal::retargeted(ctx, aggregate);
    index = ctx->actions()->getImageIndex(&copy, extra);
}

void AggregateObjectActions::getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) {
    Object* aggregate = PropertyObjectActionsLocal::aggregateOf(ctx);
    // Leaves the viewer parameter untouched when there is nothing to follow.
    if (!aggregate) return;
    // Needed although no context is copied here: finding a viewer for the target can lead back
    // into this method when the target is an aggregate too.
    PropertyObjectActionsLocal::AggregateScope scope;
    viewer = ctx->actions()->getViewerFor(aggregate);
}

void AggregateObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    Object* aggregate = PropertyObjectActionsLocal::aggregateOf(ctx);
    if (!aggregate) return;
    PropertyObjectActionsLocal::AggregateScope scope;
    ObjectActionContext copy = PropertyObjectActionsLocal::retargeted(ctx, aggregate);
    ctx->actions()->performCommand(&copy, command);
    // The target marks the copy, not the caller's context, so the mark has to be carried back or
    // the command would look unhandled. It is only ever set here, never cleared.
    if (copy.isConsumed()) ctx->setConsumed();
}

void AggregateObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    Object* aggregate = PropertyObjectActionsLocal::aggregateOf(ctx);
    if (!aggregate) return;
    PropertyObjectActionsLocal::AggregateScope scope;
    ObjectActionContext copy = PropertyObjectActionsLocal::retargeted(ctx, aggregate);
    ctx->actions()->keyPressed(&copy, event);
    // Carries the mark back as performCommand does, so that a key the target has used does not
    // count as unused for the caller.
    if (copy.isConsumed()) ctx->setConsumed();
}

// ---------------------------------------------------------------------------

void registerPropertyObjectActions(ObjectActions* actions) {
    // The dispatcher is given plain pointers to these handlers, so they are static and outlive the
    // call. Repeated calls with different dispatchers file the same instances, which therefore
    // must not hold state for one dispatcher.
    static LeafObjectActions s_leaf;
    static VectorObjectActions s_vector;
    static ItemObjectActions s_item;
    static PropertiesObjectActions s_properties;
    static CollectionObjectActions s_collection;
    static DelegatingObjectActions s_delegating;
    static PropObjectActions s_prop;
    static AggregateObjectActions s_aggregate;
    if (!actions) return;
    actions->put(&ObjectWithUI::s_class, &s_delegating);
    actions->put(&ObjectItem::s_class, &s_item);
    actions->put(&ObjectCollection::s_class, &s_collection);
    actions->put(&VectorObject::s_class, &s_vector);
    // Strings and binaries share the leaf handler, so a change to it affects both.
    actions->put(&ObjectString::s_class, &s_leaf);
    actions->put(&ObjectBinary::s_class, &s_leaf);
    actions->put(&ObjectProp::s_class, &s_prop);
    actions->put(&ObjectAggregate::s_class, &s_aggregate);
    // This class is looked up by name at run time. If it is not registered yet, the entry is
    // silently left out, so its registration has to come before this call.
    if (IClass* properties = globalRuntime()->findClass(String("ObjectProperties"))) actions->put(properties, &s_properties);
}
