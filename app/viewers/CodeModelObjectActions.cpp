/*
 * Supplies the names, child entries and icons with which an object tree shows parsed declarations,
 * control flow, calls and assignments. registerCodeModelActions puts one handler per node class
 * into the dispatcher, so a handler serves many nodes and reads the current node and its parent
 * from the context instead of keeping state. hasChildren tests the node's parts and getChildren
 * builds the entry list, so a change to one calls for a look at the other. The local helpers hold
 * the downcasts, the empty-text rules and the choice of block that several handlers share.
 */
#include "CodeModelObjectActions.h"

#include "TokenObjectActions.h"
#include "actions/ObjectActions.h"
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/VariableC.h"
#include "lang/StringBuffer.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

namespace CodeModelObjectActionsLocal {
namespace {

// Icons of declarations in the shared image list.
constexpr int kImageVariable = 20;
constexpr int kImageMethod = 21;
constexpr int kImageStaticVariable = 22;
constexpr int kImageStaticMethod = 23;
constexpr int kImageClass = 24;
constexpr int kImageStruct = 25;
constexpr int kImageInterface = 26;
constexpr int kImageUnion = 27;

// Scope marks, the second icon of methods and variables.
constexpr int kMarkProtected = 31;
constexpr int kMarkOther = 32;
constexpr int kMarkNoKeyword = 36;
constexpr int kMarkPrivate = 37;

// The method flags m_static to m_strict, bits 3 to 11.
constexpr uint32_t kMethodModifierBits = 0x0FF8;
// The variable flags m_static to m_final, bits 3 to 7.
constexpr uint8_t kVariableModifierBits = 0xF8;

// Null entries are dropped here, so callers can pass optional parts, such as a class's field
// table, without testing them first.
void addEntry(VectorObject* entries, Object* entry) {
    if (entry) entries->add(entry);
}

// Adds the entry even when the text is empty. Callers use it after testing the part itself, and
// use addPropertyIfAny when the text decides.
void addProperty(VectorObject* entries, const char* label, const String& text) {
    entries->add(makeObject<ObjectPropString>(String(label), text).get());
}

void addPropertyIfAny(VectorObject* entries, const char* label, const String& text) {
    if (!text.isEmpty()) addProperty(entries, label, text);
}

// Appends the block's own children (its members or statements) in order.
void addBlockChildren(VectorObject* entries, ObjectBlock* block) {
    for (int i = 0; i < block->getChildCount(); ++i) addEntry(entries, block->getChild(i));
}

// A group's text through the node's dictionary; an empty group gives none.
String groupText(const ObjectTokenized* node, const TokenGroup& group) {
    return group.getCount() > 0 ? node->tokenGroupToString(group) : String();
}

// An invalid token gives an empty string. EnumCActions still lists such a name, so its entry count
// stays equal to getValueCount.
String tokenText(const ObjectTokenized* node, const Token& token) {
    return token.isValid() ? node->tokenToString(token) : String();
}

// These casts are unchecked. They hold because registerCodeModelActions puts the handlers that use
// them under the class they cast to; putting such a handler under an unrelated class would break
// them without any error.
ConditionalC* conditional(ObjectActionContext* ctx) { return static_cast<ConditionalC*>(ctx->m_pObject); }
ClassC* classOf(ObjectActionContext* ctx) { return static_cast<ClassC*>(ctx->m_pObject); }
MethodC* method(ObjectActionContext* ctx) { return static_cast<MethodC*>(ctx->m_pObject); }
VariableC* variable(ObjectActionContext* ctx) { return static_cast<VariableC*>(ctx->m_pObject); }
EnumC* enumeration(ObjectActionContext* ctx) { return static_cast<EnumC*>(ctx->m_pObject); }

// The block whose children a control-flow node shows: its body when set.
ObjectBlock* shownBlock(ObjectActionContext* ctx) {
    // A node without a separate body serves as its own block. hasChildren and getChildren both
    // come through here, so they agree on which block is shown.
    ConditionalC* node = conditional(ctx);
    return node->m_code ? node->m_code : node;
}

// True for a variable shown inside the field table that ClassCActions::getChildren adds as one
// entry. Under another parent the same variable gives false, so its name and children depend on
// where it appears.
bool listedAmongFields(ObjectActionContext* ctx) { return asKind<ObjectFields>(ctx->m_pParent); }

// The call on an assignment's right side, or null.
CallExpressionC* rightCall(ObjectActionContext* ctx) {
    ExpressionC* right = static_cast<AssignmentExpressionC*>(ctx->m_pObject)->m_right;
    return asKind<CallExpressionC>(right) ? static_cast<CallExpressionC*>(right) : nullptr;
}

SmartObject<VectorObject> boundMethod(CallExpressionC* call) {
    // A missing call and a call without a bound method both give a null list, not an empty one.
    // Otherwise the list holds one entry, the method itself.
    if (!call || !call->m_method) return SmartObject<VectorObject>();
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    children->add(static_cast<Object*>(call->m_method));
    return children;
}

}  // namespace
}  // namespace CodeModelObjectActionsLocal

// ---------------------------------------------------------------------------
// Shared answers

int CodeModelObjectActions::getScopeMark(int scope) {
    switch (scope) {
    case scopePublic:
        return 0;
    case scopeProtected:
        return CodeModelObjectActionsLocal::kMarkProtected;
    case scopePrivate:
        return CodeModelObjectActionsLocal::kMarkPrivate;
    case scopeNone:
        return CodeModelObjectActionsLocal::kMarkNoKeyword;
    default:
        return CodeModelObjectActionsLocal::kMarkOther;
    }
}

int CodeModelObjectActions::withScopeMark(int image, int scope) {
    // The image is masked to 16 bits so that it cannot spill into the mark. For a private static
    // method, image 23 and mark 37 give (37 << 16) | 23 = 2424832 + 23 = 2424855, or 0x00250017.
    return static_cast<int>((static_cast<uint32_t>(getScopeMark(scope)) << 16) | static_cast<uint32_t>(image & 0xFFFF));
}

// ---------------------------------------------------------------------------
// Control flow

bool ConditionalCActions::hasChildren(ObjectActionContext* ctx) { return CodeModelObjectActionsLocal::shownBlock(ctx)->hasChildren(); }

void ConditionalCActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    children = CodeModelObjectActionsLocal::shownBlock(ctx)->getChildren();
}

// ---------------------------------------------------------------------------
// Classes

// The head's hidden parts make a class expandable, and so do its members:
// a class whose only children are members would otherwise show none.
bool ClassCActions::hasChildren(ObjectActionContext* ctx) {
    ClassC* cls = CodeModelObjectActionsLocal::classOf(ctx);
    return cls->m_fields || cls->m_interfaces.size() > 0 || cls->m_other.isValid() || cls->m_qualifiers.isValid() ||
           cls->hasChildren();
}

void ClassCActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    ClassC* cls = CodeModelObjectActionsLocal::classOf(ctx);
    // A new list replaces whatever the caller passed in. The order of the calls below is the order
    // of the entries.
    children = makeObject<VectorObject>();
    CodeModelObjectActionsLocal::addPropertyIfAny(children, kModifiers, cls->getModifiersString());
    CodeModelObjectActionsLocal::addPropertyIfAny(children, kQualifiers, cls->getQualifiersString());
    CodeModelObjectActionsLocal::addPropertyIfAny(children, kOther, cls->getOtherString());
    CodeModelObjectActionsLocal::addEntry(children, cls->m_fields);
    if (cls->m_interfaces.size() > 0) {
        // The interfaces are gathered under one labelled node, made only when there is at least
        // one. A class with two interfaces, three members and nothing else set gets four entries:
        // the group and the three members.
        SmartObject<ObjectVector> interfaces = makeObject<ObjectVector>(String(kInterfaces));
        for (int i = 0; i < cls->m_interfaces.size(); ++i) interfaces->addObject(cls->m_interfaces.get(i));
        children->add(static_cast<Object*>(interfaces.get()));
    }
    CodeModelObjectActionsLocal::addBlockChildren(children, cls);
}

void ClassCActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    Object* cls = ctx->m_pObject;
    // Interfaces, unions and structs have no row of their own in registerCodeModelActions and
    // arrive here through the class chain, so the kind has to be asked of the node. A node of none
    // of the three kinds gets the class icon.
    if (asKind<InterfaceC>(cls))
        index = CodeModelObjectActionsLocal::kImageInterface;
    else if (asKind<UnionC>(cls))
        index = CodeModelObjectActionsLocal::kImageUnion;
    else if (asKind<StructC>(cls))
        index = CodeModelObjectActionsLocal::kImageStruct;
    else
        index = CodeModelObjectActionsLocal::kImageClass;
}

// ---------------------------------------------------------------------------
// Methods

// Outside its own class a method is shown with its class's name first.
void MethodCActions::getName(String& name, ObjectActionContext* ctx) {
    MethodC* node = CodeModelObjectActionsLocal::method(ctx);
    StringBuffer text(64);
    // This compares identity, not names: the prefix is dropped when the parent is the very class
    // object that the method belongs to. The cast brings both pointers to the same base before
    // they are compared.
    if (node->m_namespace && static_cast<Object*>(node->m_namespace) != ctx->m_pParent) {
        text.append(node->m_namespace->getName(node->getDictionary()));
        text.append(CodeOperator::getName(OperatorId::kScope));
    }
    node->appendName(text);
    text.append(node->m_params ? node->m_params->toString() : CodeOperator::getName(OperatorId::kParens));
    name = text.toString();
}

bool MethodCActions::hasChildren(ObjectActionContext* ctx) {
    MethodC* node = CodeModelObjectActionsLocal::method(ctx);
    // The mask keeps the low three flag bits from counting as modifiers: flags 0x0007 give 0
    // against 0x0FF8, while 0x0008 makes the method expandable.
    return node->m_returnType || (node->m_flags & CodeModelObjectActionsLocal::kMethodModifierBits) != 0 || node->m_initializers.getCount() > 0 ||
           node->m_exceptions.getCount() > 0;
}

void MethodCActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    MethodC* node = CodeModelObjectActionsLocal::method(ctx);
    children = makeObject<VectorObject>();
    if (node->m_returnType) CodeModelObjectActionsLocal::addProperty(children, kReturnType, node->m_returnType->toString());
    CodeModelObjectActionsLocal::addPropertyIfAny(children, kModifiers, node->getModifiersString());
    if (node->m_exceptions.getCount() > 0) CodeModelObjectActionsLocal::addProperty(children, kThrows, CodeModelObjectActionsLocal::groupText(node, node->m_exceptions));
    if (node->m_other.isValid()) CodeModelObjectActionsLocal::addProperty(children, kOther, CodeModelObjectActionsLocal::tokenText(node, node->m_other));
    // The initializers go in as one bare string without a label, just ahead of the statements, the
    // place they have in source code.
    if (node->m_initializers.getCount() > 0)
        children->add(makeObject<ObjectString>(CodeModelObjectActionsLocal::groupText(node, node->m_initializers)).get());
    CodeModelObjectActionsLocal::addBlockChildren(children, node);
}

void MethodCActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    MethodC* node = CodeModelObjectActionsLocal::method(ctx);
    index = withScopeMark(node->isStatic() ? CodeModelObjectActionsLocal::kImageStaticMethod : CodeModelObjectActionsLocal::kImageMethod, node->m_scope);
}

// ---------------------------------------------------------------------------
// Variables

void VariableCActions::getName(String& name, ObjectActionContext* ctx) {
    VariableC* node = CodeModelObjectActionsLocal::variable(ctx);
    // In the field table the type is left to the Data Type child entry. Elsewhere the name is the
    // whole declaration: type int and name count give "int count", with the owner's name and the
    // scope operator before count when m_namespace is set.
    if (CodeModelObjectActionsLocal::listedAmongFields(ctx)) {
        name = node->m_name;
        return;
    }
    StringBuffer text(128);
    text.append(node->getTypeText());
    text.append(' ');
    if (node->m_namespace) {
        text.append(node->m_namespace->getName());
        text.append(CodeOperator::getName(OperatorId::kScope));
    }
    text.append(node->m_name);
    name = text.toString();
}

bool VariableCActions::hasChildren(ObjectActionContext* ctx) {
    // A field counts as expandable whatever its flags, because its name leaves out the type.
    // Elsewhere the name already shows the type, so just the modifier bits decide: flags 0x10
    // pass, 0x04 do not.
    return CodeModelObjectActionsLocal::listedAmongFields(ctx) || (CodeModelObjectActionsLocal::variable(ctx)->m_flags & CodeModelObjectActionsLocal::kVariableModifierBits) != 0;
}

void VariableCActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    VariableC* node = CodeModelObjectActionsLocal::variable(ctx);
    String type = node->getTypeText();
    if (type.isEmpty()) return;
    children = makeObject<VectorObject>();
    CodeModelObjectActionsLocal::addProperty(children, kDataType, type);
    CodeModelObjectActionsLocal::addPropertyIfAny(children, kModifiers, node->getModifiersString());
}

// A local variable has no mark. A parameter, which no keyword can make
// static, is not counted static for lacking an owner.
void VariableCActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    VariableC* node = CodeModelObjectActionsLocal::variable(ctx);
    // Returning here keeps the high 16 bits at 0. withScopeMark would add the mark for other
    // scopes, since getScopeMark has no case for locals.
    if (node->m_scope == scopeLocal) {
        index = CodeModelObjectActionsLocal::kImageVariable;
        return;
    }
    bool isStatic = node->m_scope == scopeParameter ? node->m_static != 0 : node->isStatic();
    index = withScopeMark(isStatic ? CodeModelObjectActionsLocal::kImageStaticVariable : CodeModelObjectActionsLocal::kImageVariable, node->m_scope);
}

// ---------------------------------------------------------------------------
// Enumerations and initializer lists

bool EnumCActions::hasChildren(ObjectActionContext* ctx) { return CodeModelObjectActionsLocal::enumeration(ctx)->getValueCount() > 0; }

void EnumCActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    EnumC* node = CodeModelObjectActionsLocal::enumeration(ctx);
    children = makeObject<VectorObject>();
    for (int i = 0; i < node->getValueCount(); ++i) {
        String name = CodeModelObjectActionsLocal::tokenText(node, node->getValueName(i));
        // For enumerators A and B = 4, A has no expression and becomes a plain string, while B
        // becomes a pair of its name and the expression node itself, not the value's text.
        if (ExpressionC* value = node->getValue(i))
            children->add(makeObject<ObjectPropObject>(name, static_cast<Object*>(value)).get());
        else
            children->add(makeObject<ObjectString>(name).get());
    }
}

bool VariableInitializerCActions::hasChildren(ObjectActionContext* ctx) {
    return asKind<InitStructC>(static_cast<VariableInitializerC*>(ctx->m_pObject)->m_exp);
}

void VariableInitializerCActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    ExpressionC* list = static_cast<VariableInitializerC*>(ctx->m_pObject)->m_exp;
    // The cast below is valid only after this test. For an initializer of another kind, children
    // stays as the caller passed it.
    if (!asKind<InitStructC>(list)) return;
    const ObjectGroup& values = static_cast<InitStructC*>(list)->m_values;
    children = makeObject<VectorObject>();
    for (int i = 0; i < values.size(); ++i) CodeModelObjectActionsLocal::addEntry(children, values.get(i));
}

// ---------------------------------------------------------------------------
// Calls and assignments

bool CallExpressionCActions::hasChildren(ObjectActionContext* ctx) {
    return static_cast<CallExpressionC*>(ctx->m_pObject)->m_method != nullptr;
}

void CallExpressionCActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    children = CodeModelObjectActionsLocal::boundMethod(static_cast<CallExpressionC*>(ctx->m_pObject));
}

bool AssignmentExpressionCActions::hasChildren(ObjectActionContext* ctx) {
    CallExpressionC* call = CodeModelObjectActionsLocal::rightCall(ctx);
    if (!call) return false;
    // Consumed for a call whether or not it is bound, so the false of an unbound call counts as
    // this handler's answer. An assignment of anything else returns earlier and leaves the
    // question to the handlers further along the class chain.
    ctx->setConsumed();
    return call->m_method != nullptr;
}

void AssignmentExpressionCActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    children = CodeModelObjectActionsLocal::boundMethod(CodeModelObjectActionsLocal::rightCall(ctx));
}

void AssignmentExpressionCActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    if (!CodeModelObjectActionsLocal::rightCall(ctx)) {
        // The context is not consumed on this path, so -1 means that no icon was chosen here and
        // the choice stays open.
        index = -1;
        return;
    }
    ctx->setConsumed();
    index = kImageCall;
}

// ---------------------------------------------------------------------------

void registerCodeModelActions(ObjectActions* actions) {
    // Function-local statics are built once and last until the program ends, which matters because
    // the dispatcher is given their addresses. A null dispatcher returns after they are built, and
    // a later call puts the same objects.
    static ConditionalCActions s_conditional;
    static ClassCActions s_class;
    static MethodCActions s_method;
    static VariableCActions s_variable;
    static EnumCActions s_enum;
    static CallExpressionCActions s_call;
    static AssignmentExpressionCActions s_assignment;
    static ObjectPoolActions s_pool;
    static VariableInitializerCActions s_initializer;
    if (!actions) return;
    actions->put(&ConditionalC::s_class, &s_conditional);
    actions->put(&ClassC::s_class, &s_class);
    actions->put(&MethodC::s_class, &s_method);
    actions->put(&VariableC::s_class, &s_variable);
    actions->put(&EnumC::s_class, &s_enum);
    actions->put(&CallExpressionC::s_class, &s_call);
    actions->put(&AssignmentExpressionC::s_class, &s_assignment);
    actions->put(&ObjectPoolC::s_class, &s_pool);
    actions->put(&VariableInitializerC::s_class, &s_initializer);
}
