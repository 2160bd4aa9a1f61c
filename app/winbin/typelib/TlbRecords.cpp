/*
 * Describes the OLE Automation structures field by field as record templates. registerTlbRecords
 * walks the static handles in a fixed order; buildRecord makes an ObjectFields for each, gives it
 * its name, size and namespace, and passes it to the matching declare function, which adds the
 * enumerations first and then the fields at explicit byte offsets. Offsets and sizes are written
 * out as numbers for the 32-bit layouts, so a pointer takes four bytes whatever the build. A
 * declare function that nests another structure reads that structure's handle, which makes the
 * building order part of the contract.
 */
#include "winbin/typelib/TlbRecords.h"

#include <initializer_list>

#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"

namespace {

struct EnumValue {
    const char* name;
    int32_t value;
};

using Declare = void (*)(ObjectFields*);

bool s_registered = false;

// Creates the template when its handle is empty, names and sizes it, puts
// it in the "Tlb" namespace, declares it and registers it there.
void buildRecord(SmartObject<ObjectFields>& handle, const char* name, int32_t size, Declare declare) {
    // A filled handle is left as it is, so a template is not declared or registered a second time.
    if (handle) return;
    handle = makeObject<ObjectFields>();
    handle->m_name = String(name);
    handle->m_size = size;
    // The namespace has to be set before declare runs, because addEnum reaches it through
    // record->m_ns.
    handle->setNamespace(String("Tlb"));
    declare(handle);
    // Registration comes last, so the namespace receives a template whose fields are already
    // declared.
    handle->registerTypeRecord();
}

// An enumeration handed to the record's namespace; of two names for one
// value the later one names it.
Enum* addEnum(ObjectFields* record, const char* name, std::initializer_list<EnumValue> values) {
    // The local reference ends on return, so the raw pointer handed back relies on the namespace
    // holding the enumeration. The callers here ignore it.
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String(name);
    for (const EnumValue& v : values) e->addValue(String(v.name), v.value);
    record->m_ns->addEnum(e);
    return e;
}

// Lays 16-bit fields end to end, two bytes apart: four names from offset 0 land at 0, 2, 4 and 6.
// The order of the names is the layout, so leaving one out shifts those after it.
void addWords(ObjectFields* record, std::initializer_list<const char*> names, int32_t offset) {
    for (const char* name : names) record->addWord(String(name), offset), offset += 2;
}

}  // namespace

// The handles start empty and buildRecord fills them. A declare function that runs before the
// handle it nests is filled would pass a null template on.
SmartObject<ObjectFields> TlbRecords::s_SafeArrayBound, TlbRecords::s_SafeArray, TlbRecords::s_Decimal,
    TlbRecords::s_VarRecord, TlbRecords::s_Variant, TlbRecords::s_TypeDesc, TlbRecords::s_ArrayDesc,
    TlbRecords::s_ParamDescEx, TlbRecords::s_ParamDesc, TlbRecords::s_IDLDesc, TlbRecords::s_ElemDesc,
    TlbRecords::s_VarDesc, TlbRecords::s_FuncDesc, TlbRecords::s_TypeAttr, TlbRecords::s_TlibAttr;

// Eight bytes per dimension. The lower bound is declared as an integer and not as a dword because
// an Automation array may start below zero.
void TlbRecords::declareSafeArrayBound(ObjectFields* r) {
    r->addDword(String("cElements"), 0);
    r->addInteger(String("lLbound"), 4);
}

// The 16-bit SAFEARRAY widths: both layouts are 24 bytes and agree from
// pvData on.
void TlbRecords::declareSafeArray(ObjectFields* r) {
    // The four words fill bytes 0 to 7, so handle follows at 8 without a gap.
    addWords(r, {"cDims", "fFeatures", "cbElements", "cLocks"}, 0);
    r->addDword(String("handle"), 8);
    r->addPointer(String("pvData"), String("void"), 1, 12);
    // One bound is declared, ending at 16 + 8 = 24, the registered size. An array with more
    // dimensions has further bounds behind it, beyond the template.
    r->addArray(String("rgsabound"), s_SafeArrayBound.get(), 1, 16);
}

// The 96-bit magnitude is split into Hi32 at 4 and Lo64 at 8; scale and sign are single bytes in
// the first dword.
void TlbRecords::declareDecimal(ObjectFields* r) {
    r->addWord(String("wReserved"), 0);
    r->addByte(String("scale"), 2);
    r->addByte(String("sign"), 3);
    r->addDword(String("Hi32"), 4);
    r->addLong(String("Lo64"), 8);
}

// Two 32-bit pointers, hence the size of 8.
void TlbRecords::declareVarRecord(ObjectFields* r) {
    r->addPointer(String("pvRecord"), String("void"), 1, 0);
    r->addInterface(String("pRecInfo"), String("IRecordInfo"), 4);
}

// Only the type word, the reserved words and the low 32 bits of the value.
void TlbRecords::declareVariant(ObjectFields* r) {
    // VT_ILLEGALMASKED and VT_TYPEMASK are both 0xFFF; the second comes later in the list, so
    // 0xFFF is shown as VT_TYPEMASK.
    addEnum(r, "VarType",
            {{"VT_EMPTY", 0}, {"VT_NULL", 1}, {"VT_I2", 2}, {"VT_I4", 3}, {"VT_R4", 4}, {"VT_R8", 5},
             {"VT_CY", 6}, {"VT_DATE", 7}, {"VT_BSTR", 8}, {"VT_DISPATCH", 9}, {"VT_ERROR", 10},
             {"VT_BOOL", 11}, {"VT_VARIANT", 12}, {"VT_UNKNOWN", 13}, {"VT_DECIMAL", 14}, {"VT_I1", 16},
             {"VT_UI1", 17}, {"VT_UI2", 18}, {"VT_UI4", 19}, {"VT_I8", 20}, {"VT_UI8", 21}, {"VT_INT", 22},
             {"VT_UINT", 23}, {"VT_VOID", 24}, {"VT_HRESULT", 25}, {"VT_PTR", 26}, {"VT_SAFEARRAY", 27},
             {"VT_CARRAY", 28}, {"VT_USERDEFINED", 29}, {"VT_LPSTR", 30}, {"VT_LPWSTR", 31},
             {"VT_RECORD", 36}, {"VT_FILETIME", 64}, {"VT_BLOB", 65}, {"VT_STREAM", 66}, {"VT_STORAGE", 67},
             {"VT_STREAMED_OBJECT", 68}, {"VT_STORED_OBJECT", 69}, {"VT_BLOB_OBJECT", 70}, {"VT_CF", 71},
             {"VT_CLSID", 72}, {"VT_VECTOR", 0x1000}, {"VT_ARRAY", 0x2000}, {"VT_BYREF", 0x4000},
             {"VT_RESERVED", 0x8000}, {"VT_ILLEGAL", 0xFFFF}, {"VT_ILLEGALMASKED", 0xFFF},
             {"VT_TYPEMASK", 0xFFF}});
    // The words end at 8, where the value starts. ulVal covers bytes 8 to 11, and bytes 12 to 15
    // of the 16-byte record stay undeclared.
    addWords(r, {"vt", "wReserved1", "wReserved2", "wReserved3"}, 0);
    r->addDword(String("ulVal"), 8);
}

// The union of lptdesc, lpadesc and hreftype is one plain word.
void TlbRecords::declareTypeDesc(ObjectFields* r) {
    r->addDword(String("lptdesc"), 0);
    r->addWord(String("vt"), 4);
    // Each setEnum call stands directly after the field whose values it names, here vt. The
    // enumeration is given by name, so it must have been added by then.
    r->setEnum(String(), String("VarType"));
}

// The element type takes bytes 0 to 7 and cDims bytes 8 and 9; two bytes of padding put the first
// bound at 12, and its 8 bytes end the record at 20.
void TlbRecords::declareArrayDesc(ObjectFields* r) {
    r->addRecord(String("tdescElem"), s_TypeDesc.get(), 0);
    r->addWord(String("cDims"), 8);
    r->addRecord(String("rgbounds"), s_SafeArrayBound.get(), 12);
}

// A VARIANT is aligned to 8, so bytes 4 to 7 are padding and the size is 8 + 16 = 24.
void TlbRecords::declareParamDescEx(ObjectFields* r) {
    r->addDword(String("cBytes"), 0);
    r->addRecord(String("varDefaultValue"), s_Variant.get(), 8);
}

// The pointer means something only when wParamFlags marks the parameter as having a default value.
void TlbRecords::declareParamDesc(ObjectFields* r) {
    r->addPointer(String("pparamdescex"), s_ParamDescEx.get(), 1, 0);
    r->addWord(String("wParamFlags"), 4);
}

void TlbRecords::declareIDLDesc(ObjectFields* r) {
    r->addDword(String("dwReserved"), 0);
    r->addWord(String("wIDLFlags"), 4);
}

// OLE has a union of IDLDESC and PARAMDESC in the second half. Both are 8 bytes with their flags
// at offset 4, so declaring paramdesc alone still shows the flags of either.
void TlbRecords::declareElemDesc(ObjectFields* r) {
    r->addRecord(String("tdesc"), s_TypeDesc.get(), 0);
    r->addRecord(String("paramdesc"), s_ParamDesc.get(), 8);
}

void TlbRecords::declareVarDesc(ObjectFields* r) {
    // The enumerations go in before the fields, since the setEnum calls below refer to them by
    // name.
    addEnum(r, "VarKind", {{"VAR_PERINSTANCE", 0}, {"VAR_STATIC", 1}, {"VAR_CONST", 2}, {"VAR_DISPATCH", 3}});
    addEnum(r, "VarFlags",
            {{"VARFLAG_FREADONLY", 0x1}, {"VARFLAG_FSOURCE", 0x2}, {"VARFLAG_FBINDABLE", 0x4},
             {"VARFLAG_FREQUESTEDIT", 0x8}, {"VARFLAG_FDISPLAYBIND", 0x10}, {"VARFLAG_FDEFAULTBIND", 0x20},
             {"VARFLAG_FHIDDEN", 0x40}, {"VARFLAG_FRESTRICTED", 0x80}, {"VARFLAG_FDEFAULTCOLLELEM", 0x100},
             {"VARFLAG_FUIDEFAULT", 0x200}, {"VARFLAG_FNONBROWSABLE", 0x400}, {"VARFLAG_FREPLACEABLE", 0x800},
             {"VARFLAG_FIMMEDIATEBIND", 0x1000}});
    r->addInteger(String("memid"), 0);
    r->addDword(String("lpstrSchema"), 4);
    // In VARDESC this dword is a union: the instance offset, or for a constant the pointer to its
    // value.
    r->addDword(String("oInst"), 8);
    r->addRecord(String("elemdescVar"), s_ElemDesc.get(), 12);
    // elemdescVar ends at 12 + 16 = 28. The flags word is followed by two bytes of padding, which
    // puts varkind at 32 and the end at 36.
    r->addWord(String("wVarFlags"), 28);
    r->setEnum(String(), String("VarFlags"));
    r->addDword(String("varkind"), 32);
    r->setEnum(String(), String("VarKind"));
}

void TlbRecords::declareFuncDesc(ObjectFields* r) {
    addEnum(r, "FuncKind",
            {{"FUNC_VIRTUAL", 0}, {"FUNC_PUREVIRTUAL", 1}, {"FUNC_NONVIRTUAL", 2}, {"FUNC_STATIC", 3},
             {"FUNC_DISPATCH", 4}});
    addEnum(r, "CallConv",
            {{"CC_FASTCALL", 0}, {"CC_CDECL", 1}, {"CC_MSCPASCAL", 2}, {"CC_MACPASCAL", 3}, {"CC_STDCALL", 4},
             {"CC_FPFASTCALL", 5}, {"CC_SYSCALL", 6}, {"CC_MPWCDECL", 7}, {"CC_MPWPASCAL", 8}, {"CC_MAX", 9}});
    // The invocation kinds are single bits, 1, 2, 4 and 8, not consecutive numbers like FuncKind
    // and CallConv.
    addEnum(r, "InvokeKind",
            {{"INVOKE_FUNC", 1}, {"INVOKE_PROPERTYGET", 2}, {"INVOKE_PROPERTYPUT", 4},
             {"INVOKE_PROPERTYPUTREF", 8}, {"INVOKE_FORCELONG", 0x7FFFFFFF}});
    addEnum(r, "FuncFlags",
            {{"FUNCFLAG_FRESTRICTED", 0x1}, {"FUNCFLAG_FSOURCE", 0x2}, {"FUNCFLAG_FBINDABLE", 0x4},
             {"FUNCFLAG_FREQUESTEDIT", 0x8}, {"FUNCFLAG_FDISPLAYBIND", 0x10}, {"FUNCFLAG_FDEFAULTBIND", 0x20},
             {"FUNCFLAG_FHIDDEN", 0x40}, {"FUNCFLAG_FUSESGETLASTERROR", 0x80},
             {"FUNCFLAG_FDEFAULTCOLLELEM", 0x100}, {"FUNCFLAG_FUIDEFAULT", 0x200},
             {"FUNCFLAG_FNONBROWSABLE", 0x400}, {"FUNCFLAG_FREPLACEABLE", 0x800},
             {"FUNCFLAG_FIMMEDIATEBIND", 0x1000}});
    r->addInteger(String("memid"), 0);
    r->addPointer(String("lprgscode"), String("SCODE"), 1, 4);
    // Points to the first of cParams consecutive ElemDesc records, 16 bytes apart.
    r->addPointer(String("lprgelemdescParam"), s_ElemDesc.get(), 1, 8);
    r->addDword(String("funckind"), 12);
    r->setEnum(String(), String("FuncKind"));
    r->addDword(String("invkind"), 16);
    r->setEnum(String(), String("InvokeKind"));
    r->addDword(String("callconv"), 20);
    r->setEnum(String(), String("CallConv"));
    // Four shorts fill bytes 24 to 31, so elemdescFunc starts at 32 and ends at 48. The flags word
    // there is padded to the registered 52.
    r->addShort(String("cParams"), 24);
    r->addShort(String("cParamsOpt"), 26);
    r->addShort(String("oVft"), 28);
    r->addShort(String("cScodes"), 30);
    r->addRecord(String("elemdescFunc"), s_ElemDesc.get(), 32);
    r->addWord(String("wFuncFlags"), 48);
    r->setEnum(String(), String("FuncFlags"));
}

void TlbRecords::declareTypeAttr(ObjectFields* r) {
    addEnum(r, "TypeKind",
            {{"TKIND_ENUM", 0}, {"TKIND_RECORD", 1}, {"TKIND_MODULE", 2}, {"TKIND_INTERFACE", 3},
             {"TKIND_DISPATCH", 4}, {"TKIND_COCLASS", 5}, {"TKIND_ALIAS", 6}, {"TKIND_UNION", 7},
             {"TKIND_MAX", 8}});
    r->addBinary(String("guid"), String("GUID"), 16, 0);
    r->addDword(String("lcid"), 16);
    r->addDword(String("dwReserved"), 20);
    r->addInteger(String("memidConstructor"), 24);
    r->addInteger(String("memidDestructor"), 28);
    r->addDword(String("lpstrSchema"), 32);
    r->addDword(String("cbSizeInstance"), 36);
    r->addDword(String("typekind"), 40);
    r->setEnum(String(), String("TypeKind"));
    // Eight words from 44 end at 44 + 16 = 60, exactly where tdescAlias begins; it and idldescType
    // take 8 bytes each, which gives 76.
    addWords(r, {"cFuncs", "cVars", "cImplTypes", "cbSizeVft", "cbAlignment", "wTypeFlags", "wMajorVerNum",
                 "wMinorVerNum"},
             44);
    r->addRecord(String("tdescAlias"), s_TypeDesc.get(), 60);
    r->addRecord(String("idldescType"), s_IDLDesc.get(), 68);
}

void TlbRecords::declareTlibAttr(ObjectFields* r) {
    addEnum(r, "SysKind", {{"SYS_WIN16", 0}, {"SYS_WIN32", 1}, {"SYS_MAC", 2}});
    r->addBinary(String("guid"), String("GUID"), 16, 0);
    r->addDword(String("lcid"), 16);
    r->addDword(String("syskind"), 20);
    r->setEnum(String(), String("SysKind"));
    // The three words end at 30, and alignment to 4 rounds the record up to 32.
    addWords(r, {"wMajorVerNum", "wMinorVerNum", "wLibFlags"}, 24);
}

// Nested templates come before the first template that nests them, and
// "Variant" brings the "VarType" enumeration that "TypeDesc" names.
void registerTlbRecords() {
    if (s_registered) return;
    // Set before the first template is built, so a call made while building is under way returns
    // at once.
    s_registered = true;
    buildRecord(TlbRecords::s_SafeArrayBound, "SafeArrayBound", 8, TlbRecords::declareSafeArrayBound);
    buildRecord(TlbRecords::s_SafeArray, "SafeArray", 24, TlbRecords::declareSafeArray);
    buildRecord(TlbRecords::s_Decimal, "Decimal", 16, TlbRecords::declareDecimal);
    buildRecord(TlbRecords::s_VarRecord, "VarRecord", 8, TlbRecords::declareVarRecord);
    buildRecord(TlbRecords::s_Variant, "Variant", 16, TlbRecords::declareVariant);
    buildRecord(TlbRecords::s_TypeDesc, "TypeDesc", 8, TlbRecords::declareTypeDesc);
    buildRecord(TlbRecords::s_ArrayDesc, "ArrayDesc", 20, TlbRecords::declareArrayDesc);
    buildRecord(TlbRecords::s_ParamDescEx, "ParamDescEx", 24, TlbRecords::declareParamDescEx);
    buildRecord(TlbRecords::s_ParamDesc, "ParamDesc", 8, TlbRecords::declareParamDesc);
    buildRecord(TlbRecords::s_IDLDesc, "IDLDesc", 8, TlbRecords::declareIDLDesc);
    buildRecord(TlbRecords::s_ElemDesc, "ElemDesc", 16, TlbRecords::declareElemDesc);
    buildRecord(TlbRecords::s_VarDesc, "VarDesc", 36, TlbRecords::declareVarDesc);
    buildRecord(TlbRecords::s_FuncDesc, "FuncDesc", 52, TlbRecords::declareFuncDesc);
    buildRecord(TlbRecords::s_TypeAttr, "TypeAttr", 76, TlbRecords::declareTypeAttr);
    buildRecord(TlbRecords::s_TlibAttr, "TlibAttr", 32, TlbRecords::declareTlibAttr);
}
