// The object-browser handlers of the source code model's declarations and
// control flow. They turn the hidden parts of a declaration (modifiers,
// qualifiers, return type, thrown exceptions, data type, interfaces, data
// members) into child entries, show a control-flow block's body as its own
// children, and pick icons that tell classes, interfaces, structs and
// unions apart and mark methods and variables by static-ness and access
// scope. Menus, commands, fonts and viewers of the same nodes come from the
// token-object handler, which the class-chain walk reaches after these.
//
// An icon answer holds the icon's index in the shared image list in its
// low 16 bits and the index of a second icon, the access-scope mark, in
// its high 16 bits (0: none).
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectActions;

// The family's shared answers: entry texts and the scope mark.
class CodeModelObjectActions : public ObjectActionHandler {
public:
    // The icons that the family's declarations of one kind share.
    static constexpr int kImageStatement = 40;
    static constexpr int kImageCall = 42;

    // The labels of declaration entries.
    static constexpr const char* kModifiers = "Modifiers";
    static constexpr const char* kQualifiers = "Qualifiers";
    static constexpr const char* kOther = "Other";
    static constexpr const char* kInterfaces = "Interfaces";
    static constexpr const char* kReturnType = "Return Type";
    static constexpr const char* kThrows = "Throws";
    static constexpr const char* kDataType = "Data Type";

    // The second icon that marks an access scope: none for public, 31
    // protected, 37 private, 36 for no access keyword, 32 for any other.
    static int getScopeMark(int scope);
    // The icon with its scope mark in the high 16 bits.
    static int withScopeMark(int image, int scope);
};

// ConditionalC: an if, loop or switch shows the statements of its body.
class ConditionalCActions : public CodeModelObjectActions {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
};

// ClassC: declaration entries, the field table, the interfaces, then the
// members; the icon by kind.
class ClassCActions : public CodeModelObjectActions {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

// MethodC: its signature, declaration entries then statements, and the
// static and scope icon.
class MethodCActions : public CodeModelObjectActions {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

// VariableC: its declaration (the bare name among a class's data members),
// the data type and modifiers, and the static and scope icon.
class VariableCActions : public CodeModelObjectActions {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

// EnumC: one entry per enumerator.
class EnumCActions : public CodeModelObjectActions {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageStatement; }
};

// VariableInitializerC: the values of a brace list.
class VariableInitializerCActions : public CodeModelObjectActions {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageStatement; }
};

// CallExpressionC: the bound method.
class CallExpressionCActions : public CodeModelObjectActions {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageCall; }
};

// AssignmentExpressionC: the method bound by a call on its right side; an
// assignment of anything else is left to the base classes' handlers.
class AssignmentExpressionCActions : public CodeModelObjectActions {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

// Builds the handlers on the first call and puts them for ConditionalC,
// ClassC, MethodC, VariableC, EnumC, CallExpressionC,
// AssignmentExpressionC, ObjectPoolC and VariableInitializerC, in this
// order.
void registerCodeModelActions(ObjectActions* actions);
