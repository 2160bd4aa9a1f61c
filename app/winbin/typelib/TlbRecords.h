// The record templates of the type-library view: the description
// structures of OLE Automation (TLIBATTR, TYPEATTR, FUNCDESC, VARDESC and
// their parts) in their 32-bit layouts, in the record namespace "Tlb",
// with the enumerations that name their values.
#pragma once

#include "core/Object.h"

class ObjectFields;

class TlbRecords {
public:
    // Each template, held for the life of the process; a template that
    // nests another refers to it through its handle.
    static SmartObject<ObjectFields> s_SafeArrayBound, s_SafeArray, s_Decimal, s_VarRecord, s_Variant, s_TypeDesc,
        s_ArrayDesc, s_ParamDescEx, s_ParamDesc, s_IDLDesc, s_ElemDesc, s_VarDesc, s_FuncDesc, s_TypeAttr,
        s_TlibAttr;

    static void declareSafeArrayBound(ObjectFields* record);
    static void declareSafeArray(ObjectFields* record);
    static void declareDecimal(ObjectFields* record);
    static void declareVarRecord(ObjectFields* record);
    static void declareVariant(ObjectFields* record);
    static void declareTypeDesc(ObjectFields* record);
    static void declareArrayDesc(ObjectFields* record);
    static void declareParamDescEx(ObjectFields* record);
    static void declareParamDesc(ObjectFields* record);
    static void declareIDLDesc(ObjectFields* record);
    static void declareElemDesc(ObjectFields* record);
    static void declareVarDesc(ObjectFields* record);
    static void declareFuncDesc(ObjectFields* record);
    static void declareTypeAttr(ObjectFields* record);
    static void declareTlibAttr(ObjectFields* record);
};

// Builds and registers the fifteen templates, once per process; the first
// type-library parser calls it.
void registerTlbRecords();
