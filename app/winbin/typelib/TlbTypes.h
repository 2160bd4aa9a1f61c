// The data types of Automation values that the type-library reader gives
// the source model: each is its base type under a name of its own. Their
// class records are filled at start-up, but they are not entered into the
// class registry: nothing creates them by name.
#pragma once

#include "reflect/Type.h"
#include "reflect/TypeEx.h"

class TypeHRESULT : public TypeDword {
    LARK_DECLARE_CLASS(TypeHRESULT)
public:
    TypeHRESULT();
};

class TypeSCODE : public TypeDword {
    LARK_DECLARE_CLASS(TypeSCODE)
public:
    TypeSCODE();
};

// A type whose reference could not be followed.
class TypeUserDefined : public TypeBinary {
    LARK_DECLARE_CLASS(TypeUserDefined)
public:
    TypeUserDefined();
};

// "IUnknown*".
class TypeIUnknown : public TypeCppInterface {
    LARK_DECLARE_CLASS(TypeIUnknown)
public:
    TypeIUnknown();
};

// "IDispatch*".
class TypeIDispatch : public TypeCppInterface {
    LARK_DECLARE_CLASS(TypeIDispatch)
public:
    TypeIDispatch();
};

class TypeVariant : public TypeBinary {
    LARK_DECLARE_CLASS(TypeVariant)
public:
    TypeVariant();
};

class TypeCurrency : public TypeBinary {
    LARK_DECLARE_CLASS(TypeCurrency)
public:
    TypeCurrency();
};

class TypeSafeArray : public TypeBinary {
    LARK_DECLARE_CLASS(TypeSafeArray)
public:
    TypeSafeArray();
};

// "Record": the record member of a VARIANT.
class TypeVarRecord : public TypeBinary {
    LARK_DECLARE_CLASS(TypeVarRecord)
public:
    TypeVarRecord();
};
