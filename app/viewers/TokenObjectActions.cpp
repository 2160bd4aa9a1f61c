/*
 * Answers the object browser's questions about parsed source: which icon, font, menu, viewer and
 * children a node has, and what its menu commands do. Each call gets the node through the action
 * context and works from its run-time kind, so apart from one shared font the handlers keep no
 * state between calls. Source nodes are sorted by kind into icons, while tokenized files and
 * object pools build their child lists afresh on request. The two functions at the end create the
 * handlers and put each under its class, and they have to run before the browser can reach any of
 * this.
 */
#include "TokenObjectActions.h"

#include "ComponentEx.h"
#include "ObjectHashTable.h"
#include "actions/ActionMenus.h"
#include "actions/FormatVisitor.h"
#include "actions/ObjectActions.h"
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "codemodel/Operators.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "larkwin/DocViewer.h"
#include "larkwin/Menu.h"
#include "larkwin/Values.h"
#include "odbc/OdbcSchemaWriter.h"
#include "props/ObjectCollection.h"
#include "text/TokenStatistics.h"
#include "token/Tokenizer.h"
#include "util/Vector.h"

namespace TokenObjectActionsLocal {
namespace {

// The closed and open pair serves nodes without an icon for their kind: other blocks, tokenized
// files and object pools.
constexpr int kImageClosed = 0;
constexpr int kImageOpen = 1;

// Icons of source nodes in the shared image list.
constexpr int kImageInclude = 3;
constexpr int kImageExpression = 9;
constexpr int kImageProperty = 20;
constexpr int kImageInterface = 26;
constexpr int kImageBlock = 28;
constexpr int kImageStatement = 40;
constexpr int kImageAssignment = 41;
constexpr int kImageCall = 42;
constexpr int kImageMacro = 43;
constexpr int kImageTypedef = 45;
constexpr int kImageLabel = 46;
constexpr int kImageConstant = 49;

constexpr int kStateEnabled = 1;
constexpr int kMaxAccessChain = 100000;

// The expanded state matters only in the last line. Conditionals, plain and unnamed blocks and
// interfaces look the same open or closed.
int blockImage(Object* block, bool expanded) {
    if (asKind<ConditionalC>(block) || asKind<BlockC>(block) || asKind<UnnamedBlockC>(block)) return kImageBlock;
    if (asKind<ClassInterfaceC>(block)) return kImageInterface;
    return expanded ? kImageOpen : kImageClosed;
}

// The first match wins, so an expression that is of two of these kinds shows the icon of the one
// tested first. Keep the order when adding a kind.
int expressionImage(Object* expression) {
    if (asKind<MacroC>(expression)) return kImageMacro;
    if (asKind<AssignmentExpressionC>(expression)) return kImageAssignment;
    if (asKind<ConstantC>(expression)) return kImageConstant;
    if (asKind<CallExpressionC>(expression)) return kImageCall;
    return kImageExpression;
}

int statementImage(Object* statement) {
    if (asKind<TypedefStatementC>(statement)) return kImageTypedef;
    if (asKind<GotoStatementC>(statement)) return kImageStatement;
    if (asKind<LabelStatementC>(statement)) return kImageLabel;
    return kImageStatement;
}

// A group node over the vector's elements, when it holds any.
void addGroup(VectorObject* categories, const char* title, VectorObject* members) {
    // A missing list and an empty one are treated alike: no node is added, so the browser shows no
    // empty group.
    if (!members || members->size() == 0) return;
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(String(title));
    // The cast is unchecked. It relies on getCategories having asked hasOwnLists before any list
    // is passed here.
    for (int i = 0; i < members->size(); ++i) group->addObject(static_cast<Object*>(members->get(i)));
    categories->add(group.get());
}

// A cache node whenever the cache exists, even empty.
void addCache(VectorObject* categories, const char* title, HashTableHelper* cache, bool checkKeys) {
    if (!cache) return;
    categories->add(makeObject<ObjectHashTable>(String(title), cache, checkKeys).get());
}

// Does the work of addGroup for the unresolved references, which the pool keeps in an ObjectGroup
// and not in a VectorObject.
void addUnresolved(VectorObject* categories, const ObjectGroup& unresolved) {
    if (unresolved.size() == 0) return;
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(String("Unresolved"));
    for (int i = 0; i < unresolved.size(); ++i) group->addObject(unresolved.get(i));
    categories->add(group.get());
}

}  // namespace
}  // namespace TokenObjectActionsLocal

// ---------------------------------------------------------------------------
// Source nodes

TokenObjectActions::TokenObjectActions() : m_pFont(makeObject<Font>(String("Courier New"), Font::PLAIN, 10).detach()) {}

// The constructor detached the font from its smart pointer, which left one reference with the
// member. It is given back here.
TokenObjectActions::~TokenObjectActions() {
    if (m_pFont) m_pFont->Release();
}

// Walks down to the rightmost part first, then tests the broad kinds in turn. For example, a
// member access whose right part is a call leaves the loop as that call and gets kImageCall, 42. A
// node of no known kind gets the expression icon.
int TokenObjectActions::getNodeImage(Object* node, bool expanded) {
    // A member access shows its rightmost part. The walk is a loop, so a
    // long chain costs no stack, and bounded, so a looped chain read from a
    // damaged archive ends as a plain expression.
    for (int step = 0; asKind<ReferenceExpressionC>(node); ++step) {
        // Reached only when the node is still a member access after 100000 steps, so a chain of
        // exactly 100000 accesses is still resolved to its last part.
        if (step == TokenObjectActionsLocal::kMaxAccessChain) return TokenObjectActionsLocal::kImageExpression;
        node = static_cast<ReferenceExpressionC*>(node)->m_right;
    }
    if (asKind<ObjectBlock>(node)) return TokenObjectActionsLocal::blockImage(node, expanded);
    if (asKind<ExpressionC>(node)) return TokenObjectActionsLocal::expressionImage(node);
    if (asKind<IncludePre>(node)) return TokenObjectActionsLocal::kImageInclude;
    if (asKind<StatementC>(node)) return TokenObjectActionsLocal::statementImage(node);
    if (asKind<ObjectTokenProp>(node)) return TokenObjectActionsLocal::kImageProperty;
    return TokenObjectActionsLocal::kImageExpression;
}

// The menu offers more than this class carries out. Delete, Find, Replace, Go To, View As Class
// and Options get state 0 from getCommandState and are passed over by performCommand.
void TokenObjectActions::addSourceNodeItems(Menu* menu) {
    MenuHelper helper(menu);
    helper.addItem(String("Delete"), kCommandDelete);
    helper.addSeparator();
    // The shortcut after the tab is only label text; nothing here binds the key.
    helper.addItem(String("Find...\tCtrl+F"), kCommandFind);
    helper.addItem(String("Replace..."), kCommandReplace);
    helper.addItem(String("Go To"), kCommandGoTo);
    helper.addSeparator();
    helper.addItem(String("Convert To Table"), kCommandConvertToTable);
    helper.addItem(String("View As Class"), kCommandViewAsClass);
    helper.addSeparator();
    addFormattedMenuItems(menu);
    helper.addSeparator();
    addStandardMenuItems(menu, 0);
    helper.addSeparator();
    helper.addItem(String("Options..."), kCommandOptions);
}

// For other nodes the menu and the context are left untouched.
void TokenObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    if (!asKind<ObjectBlock>(ctx->m_pObject) && !asKind<EnumC>(ctx->m_pObject)) return;
    MenuHelper helper;
    helper.newPopup();
    addSourceNodeItems(helper.getMenu());
    // Has to come after the items are added, because it works on the items already in the menu.
    updateMenuStates(helper.getMenu(), ctx);
    menu = SmartObject<Menu>(helper.getMenu());
    ctx->setConsumed();
}

// Commands arrive as text and are turned into ids first. The five ids enabled here, Convert To
// Table among them, are the ones performCommand handles. Change both lists together, or an enabled
// item will do nothing.
int TokenObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    switch (parseCommandId(command)) {
    case kCommandViewFormatted:
    case kCommandViewFormattedJava:
    case kCommandViewFormattedCpp:
    case kCommandSaveFormatted:
    case kCommandConvertToTable:
        return TokenObjectActionsLocal::kStateEnabled;
    default:
        return 0;
    }
}

void TokenObjectActions::getFont(SmartObject<Font>& font, ObjectActionContext*) { font = SmartObject<Font>(m_pFont); }

void TokenObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int extra) {
    index = getNodeImage(ctx->m_pObject, extra != 0);
    ctx->setConsumed();
}

// The viewer class is created by name, so this code needs only the IObjectViewer interface. If the
// made object does not offer it, the caller's viewer stays as it was.
void TokenObjectActions::getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) {
    SmartObject<Object> made = globalRuntime()->createObject(String(kViewerClass));
    IObjectViewer* shown = queryInterfaceOf<IObjectViewer>(made.get(), IID_IObjectViewer);
    if (!shown) return;
    shown->setObject(ctx->m_pObject);
    viewer = made;
}

void TokenObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    FormatVisitor formatting;
    switch (command) {
    case kCommandViewFormatted:
        formatting.viewFormatted(ctx);
        break;
    case kCommandViewFormattedJava:
        formatting.viewFormattedJava(ctx);
        break;
    case kCommandViewFormattedCpp:
        formatting.viewFormattedCpp(ctx);
        break;
    case kCommandSaveFormatted:
        formatting.saveFormatted(ctx);
        break;
    case kCommandConvertToTable: {
        // The tables of the classes the node stands for, in "TestDatabase".
        OdbcSchemaWriter writer;
        writer.createTables(ctx->m_pObject);
        break;
    }
    default:
        // Returns before the context is marked consumed, so an unknown command is not claimed by
        // this handler.
        return;
    }
    // Consumed means that the command was recognized, not that it succeeded; no result is checked
    // above.
    ctx->setConsumed();
}

// ---------------------------------------------------------------------------
// Tokenized files and comments

void TokenizeObjectActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    // The cast holds because this handler is registered for TokenizeObject. The dictionary node is
    // a temporary helper, and only the children it returns outlive the call.
    SmartObject<TokenDictionaryNode> node = makeObject<TokenDictionaryNode>(static_cast<TokenizeObject*>(ctx->m_pObject));
    children = node->getChildren();
}

void TokenizeObjectActions::getImageIndex(int& index, ObjectActionContext*, int extra) {
    index = extra ? TokenObjectActionsLocal::kImageOpen : TokenObjectActionsLocal::kImageClosed;
}

// ---------------------------------------------------------------------------
// Object pools

SmartObject<VectorObject> ObjectPoolActions::getCategories(ObjectPoolC* pool) {
    SmartObject<VectorObject> categories = makeObject<VectorObject>();
    // A damaged pool read from an archive, whose lists hold something else,
    // shows no categories.
    if (!pool || !pool->hasOwnLists()) return categories;
    // The order of these calls is the order of the categories. For example, a pool with two
    // methods, an empty identifier cache and nothing else gives "Methods" and "Identifiers": the
    // empty groups vanish, the empty cache stays.
    TokenObjectActionsLocal::addGroup(categories, "Namespaces", pool->m_namespaces);
    TokenObjectActionsLocal::addGroup(categories, "Data Types", pool->m_dataTypes);
    TokenObjectActionsLocal::addGroup(categories, "Methods", pool->m_methods);
    TokenObjectActionsLocal::addGroup(categories, "Fields", pool->m_fields);
    TokenObjectActionsLocal::addCache(categories, "Identifiers", pool->m_identifiers, false);
    TokenObjectActionsLocal::addCache(categories, "Constants", pool->m_constants, false);
    TokenObjectActionsLocal::addCache(categories, "Integers", pool->m_constantsInt, true);
    TokenObjectActionsLocal::addCache(categories, "Dwords", pool->m_constantsDword, true);
    TokenObjectActionsLocal::addCache(categories, "Expressions", pool->m_expressions, false);
    TokenObjectActionsLocal::addUnresolved(categories, pool->m_unresolved);
    return categories;
}

void ObjectPoolActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    children = getCategories(static_cast<ObjectPoolC*>(ctx->m_pObject));
}

void ObjectPoolActions::getImageIndex(int& index, ObjectActionContext*, int extra) {
    index = extra ? TokenObjectActionsLocal::kImageOpen : TokenObjectActionsLocal::kImageClosed;
}

void registerTokenObjectActions(ObjectActions* actions) {
    // The handlers are function statics: built on the first call, reused by later ones and alive
    // until the program exits, so the addresses put below stay valid.
    static TokenObjectActions s_token;
    static CommentObjectActions s_comment;
    static TokenizeObjectActions s_tokenize;
    initObjectHashTableClass();
    // Without a table the handlers are not put anywhere, but the classes are still set up.
    if (actions) {
        actions->put(&ObjectTokenized::s_class, &s_token);
        actions->put(&ObjectComment::s_class, &s_comment);
        actions->put(&TokenizeObject::s_class, &s_tokenize);
    }
    registerTokenObjectClasses();
}

void registerObjectPoolActions(ObjectActions* actions) {
    static ObjectPoolActions s_pool;
    // Also called by registerTokenObjectActions, so either function can run alone or first. It
    // must therefore stay harmless when repeated.
    initObjectHashTableClass();
    if (actions) actions->put(&ObjectPoolC::s_class, &s_pool);
}
