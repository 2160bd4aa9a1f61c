// The data objects of a module's debug information: symbols, types,
// functions, source files and their lines, and the module that holds them.
// They are plain data objects whose field tables drive the property views;
// the symbol handler (DebugSymbolHandler.h) makes and fills them. A derived
// class's table starts with every field of its base's, so a view by the
// object's own table shows the whole chain in declaration order.
#pragma once

#include <cstdint>

#include "reflect/DataObject.h"
#include "util/ObjectGroup.h"

class DebugSymbolHandler;
class ModulePE;

// Bit values of SymbolPE::m_flags.
enum SymFlag : uint32_t {
    SYMFLAG_VALUEPRESENT = 0x1,
    SYMFLAG_REGISTER = 0x8,
    SYMFLAG_REGREL = 0x10,
    SYMFLAG_FRAMEREL = 0x20,
    SYMFLAG_PARAMETER = 0x40,
    SYMFLAG_LOCAL = 0x80,
    SYMFLAG_CONSTANT = 0x100,
    SYMFLAG_EXPORT = 0x200,
    SYMFLAG_FORWARDER = 0x400,
    SYMFLAG_FUNCTION = 0x800,
    SYMFLAG_VIRTUAL = 0x1000,
    SYMFLAG_THUNK = 0x2000,
    SYMFLAG_TLSREL = 0x4000,
};

enum SymTag : uint32_t {
    TAG_Null, TAG_Exe, TAG_Compiland, TAG_CompilandDetails, TAG_CompilandEnv, TAG_Function, TAG_Block, TAG_Data,
    TAG_Annotation, TAG_Label, TAG_PublicSymbol, TAG_UDT, TAG_Enum, TAG_FunctionType, TAG_PointerType,
    TAG_ArrayType, TAG_BaseType, TAG_Typedef, TAG_BaseClass, TAG_Friend, TAG_FunctionArgType, TAG_FuncDebugStart,
    TAG_FuncDebugEnd, TAG_UsingNamespace, TAG_VTableShape, TAG_VTable, TAG_Custom, TAG_Thunk, TAG_CustomType,
    TAG_ManagedType, TAG_Dimension,
};

enum CallingConvention : uint32_t {
    CV_CALL_NEAR_C, CV_CALL_FAR_C, CV_CALL_NEAR_PASCAL, CV_CALL_FAR_PASCAL, CV_CALL_NEAR_FAST, CV_CALL_FAR_FAST,
    CV_CALL_SKIPPED, CV_CALL_NEAR_STD, CV_CALL_FAR_STD, CV_CALL_NEAR_SYS, CV_CALL_FAR_SYS, CV_CALL_THISCALL,
    CV_CALL_MIPSCALL, CV_CALL_GENERIC, CV_CALL_ALPHACALL, CV_CALL_PPCCALL, CV_CALL_SHCALL, CV_CALL_ARMCALL,
    CV_CALL_AM33CALL, CV_CALL_TRICALL, CV_CALL_SH5CALL, CV_CALL_M32RCALL,
};

// One item read from a module's debug information.
class ObjectPE : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ObjectPE)
public:
    ObjectPE() {}

    uint32_t m_moduleBase = 0;  // base of the module in the symbol handler
    uint32_t m_address = 0;     // for a member of a type: its offset
    uint32_t m_size = 0;
    String m_strFileName;
    uint32_t m_line = 0;
    uint32_t m_disp = 0;        // from the line's first address
};

// One source line.
class FileLinePE : public ObjectPE {
    LARK_DECLARE_DATA_OBJECT(FileLinePE)
public:
    FileLinePE() {}
};

class SymbolPE : public ObjectPE {
    LARK_DECLARE_DATA_OBJECT(SymbolPE)
public:
    SymbolPE() {}

    String m_name;
    uint32_t m_flags = 0;       // SymFlag bits
    uint32_t m_tag = 0;         // SymTag
    uint32_t m_scope = 0;       // SymTag of the scope
    uint32_t m_typeIndex = 0;
    uint16_t m_pointer = 0;     // pointer levels met describing the type
    uint16_t m_fnIndex = 0;     // function type met describing the type (low 16 bits)
    uint32_t m_typeTag = 0;     // SymTag of the innermost type reached
    uint32_t m_typeBase = 0;    // base-type code, or the type index of a user-defined type
    uint32_t m_typeBaseSize = 0;
    String m_typeName;

    // The whole index of the function type met (m_fnIndex keeps 16 bits of
    // it); the children of a function type are found by it.
    uint32_t m_fnTypeIndex = 0;
    // The locals and parameters of a function, or the members of a type.
    ObjectGroup m_children;
};

class TypePE : public SymbolPE {
    LARK_DECLARE_DATA_OBJECT(TypePE)
public:
    TypePE() {}
};

class FunctionPE : public SymbolPE {
    LARK_DECLARE_DATA_OBJECT(FunctionPE)
public:
    FunctionPE() {}

    String m_module;
    uint32_t m_callingConvention = 0;  // CallingConvention
};

class SourceFilePE : public DataObject {
    LARK_DECLARE_DATA_OBJECT(SourceFilePE)
public:
    SourceFilePE() {}

    // Fills m_lines through the module's handler.
    void loadLines();

    String m_strFileName;  // without its directory
    String m_strPath;      // the directory
    ObjectGroup m_lines;   // FileLinePE
    ModulePE* m_module = nullptr;  // not counted
};

class ModulePE : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ModulePE)
public:
    ModulePE() {}
    // Unloads the module from its handler when it has a base there.
    ~ModulePE() override;

    // Loads the module into the handler when it is not yet, then lists its
    // source files, types and symbols.
    void load();

    String m_strName;  // the image's path before loading, its file name after
    uint32_t m_base = 0;
    ObjectGroup m_exports, m_functions, m_data, m_files, m_types;
    DebugSymbolHandler* m_handler = nullptr;  // not counted
};

// Registers "ImageHlp_Symbol", "ImageHlp_Line", then ObjectPE, FileLinePE,
// SymbolPE, FunctionPE, TypePE, SourceFilePE and ModulePE; a second call
// finds everything built.
void registerDebugSymbolClasses();
