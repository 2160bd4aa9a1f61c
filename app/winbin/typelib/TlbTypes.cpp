/*
 * Fills the class records of the Automation data types and defines their constructors. Each
 * constructor just sets m_name once the base class is constructed, so the type differs from its
 * base by name.
 */
#include "winbin/typelib/TlbTypes.h"

LARK_IMPLEMENT_CLASS(TypeHRESULT, TypeDword)
LARK_IMPLEMENT_CLASS(TypeSCODE, TypeDword)
LARK_IMPLEMENT_CLASS(TypeUserDefined, TypeBinary)
LARK_IMPLEMENT_CLASS(TypeIUnknown, TypeCppInterface)
LARK_IMPLEMENT_CLASS(TypeIDispatch, TypeCppInterface)
LARK_IMPLEMENT_CLASS(TypeVariant, TypeBinary)
LARK_IMPLEMENT_CLASS(TypeCurrency, TypeBinary)
LARK_IMPLEMENT_CLASS(TypeSafeArray, TypeBinary)
LARK_IMPLEMENT_CLASS(TypeVarRecord, TypeBinary)

TypeHRESULT::TypeHRESULT() { m_name = String("HRESULT"); }
TypeSCODE::TypeSCODE() { m_name = String("SCODE"); }
TypeUserDefined::TypeUserDefined() { m_name = String("UserDefined"); }
TypeIUnknown::TypeIUnknown() { m_name = String("IUnknown"); }
TypeIDispatch::TypeIDispatch() { m_name = String("IDispatch"); }
TypeVariant::TypeVariant() { m_name = String("Variant"); }
TypeCurrency::TypeCurrency() { m_name = String("Currency"); }
TypeSafeArray::TypeSafeArray() { m_name = String("SafeArray"); }
// The name is Record, whereas the record template for the same structure is called VarRecord.
TypeVarRecord::TypeVarRecord() { m_name = String("Record"); }
