// The classes the source code model adds for Visual Basic. They carry no
// data of their own: the class alone tells a form from a control, a user
// control or a class module, so that viewers and the live form preview can
// act on the kind. A form file becomes a FormVB (or UserControlVB) with a
// ControlVB per nested control; a "With" block keeps its target as name.
#pragma once

#include "codemodel/BlockC.h"
#include "codemodel/ObjectFileC.h"

class ObjectFileVB : public ObjectFileC {
    LARK_DECLARE_CLASS(ObjectFileVB)
public:
    ObjectFileVB() {}
};

class ClassVB : public ClassC {
    LARK_DECLARE_CLASS(ClassVB)
public:
    ClassVB() {}
};

class FormVB : public ClassVB {
    LARK_DECLARE_CLASS(FormVB)
public:
    FormVB() {}
};

class ControlVB : public ClassVB {
    LARK_DECLARE_CLASS(ControlVB)
public:
    ControlVB() {}
};

class UserControlVB : public ClassVB {
    LARK_DECLARE_CLASS(UserControlVB)
public:
    UserControlVB() {}
};

class WithBlockVB : public ObjectNamedBlock {
    LARK_DECLARE_CLASS(WithBlockVB)
public:
    WithBlockVB() {}
};
