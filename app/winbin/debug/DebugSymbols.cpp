/*
 * Describes the debug data objects to the reflection system, so that their fields can be reached
 * by name and their numbers shown as enum names. registerDebugSymbolClasses is the entry point: it
 * enters two native record layouts, then registers the classes. Each getFields fills a field
 * table, and a derived class first takes over its parent's s_fields, so parents have to be
 * registered before their children. The destructor of ModulePE also lives here and gives the
 * module back to its handler.
 */
#include "winbin/debug/DebugSymbols.h"

#include <initializer_list>
#include <utility>

#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"
#include "winbin/debug/DebugSymbolHandler.h"

LARK_IMPLEMENT_DATA_OBJECT(ObjectPE, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(FileLinePE, ObjectPE)
LARK_IMPLEMENT_DATA_OBJECT(SymbolPE, ObjectPE)
LARK_IMPLEMENT_DATA_OBJECT(TypePE, SymbolPE)
LARK_IMPLEMENT_DATA_OBJECT(FunctionPE, SymbolPE)
LARK_IMPLEMENT_DATA_OBJECT(SourceFilePE, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ModulePE, DataObject)

namespace DebugSymbolsLocal {
namespace {

// Keep the two record descriptions alive and also show registerRecord that they have been
// registered.
SmartObject<ObjectFields> s_symbolRecord, s_lineRecord;

// An enumeration entered into the table's namespace.
Enum* addEnum(ObjectFields* table, const char* name, std::initializer_list<std::pair<const char*, int32_t>> values) {
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String(name);
    for (const auto& [text, value] : values) e->addValue(String(text), value);
    if (table->m_ns) table->m_ns->addEnum(e);
    return e;
}

// Names given in order from 0.
Enum* addSequence(ObjectFields* table, const char* name, std::initializer_list<const char*> names) {
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String(name);
    int32_t value = 0;
    for (const char* text : names) e->addValue(String(text), value++);
    if (table->m_ns) table->m_ns->addEnum(e);
    return e;
}

// Five dwords fill bytes 0 to 19, and the name's text starts in place at 20, inside the 24 bytes
// registered as the size.
void declareSymbolRecord(ObjectFields* r) {
    r->addDword(String("SizeOfStruct"), 0);
    r->addDword(String("Address"), 4);
    r->addDword(String("Size"), 8);
    r->addDword(String("Flags"), 12);
    r->addDword(String("MaxNameLength"), 16);
    r->addField(String("Name"), makeObject<TypeCString>().get(), 20);
}

// The offsets assume 4-byte pointers: five fields of 4 bytes make the registered size of 20.
void declareLineRecord(ObjectFields* r) {
    r->addDword(String("SizeOfStruct"), 0);
    r->addPointer(String("Key"), String("void"), 1, 4);
    r->addDword(String("LineNumber"), 8);
    r->addPointer(String("FileName"), String("char"), 1, 12);
    r->addDword(String("Address"), 16);
}

// Does nothing when the handle is already set, so repeated calls register a record once. Name and
// size are in place before the fields are declared.
void registerRecord(SmartObject<ObjectFields>& handle, const char* name, int32_t size, void (*declare)(ObjectFields*)) {
    if (handle) return;
    SmartObject<ObjectFields> record = makeObject<ObjectFields>();
    record->m_name = String(name);
    record->m_size = size;
    declare(record);
    record->registerTypeRecord();
    // Set last: if declaring or registering throws, the handle stays empty and a later call starts
    // over.
    handle = record;
}

}  // namespace
}  // namespace DebugSymbolsLocal

// The fields common to symbols and lines. Derived classes copy this table, so a field added here
// appears in them as well.
void ObjectPE::getFields(ObjectFields* table) {
    FieldTable<ObjectPE>(table)
        .addDword("m_moduleBase", &ObjectPE::m_moduleBase)
        .addDword("m_address", &ObjectPE::m_address)
        .addDword("m_size", &ObjectPE::m_size)
        .addString("m_strFileName", &ObjectPE::m_strFileName)
        .addDword("m_line", &ObjectPE::m_line)
        .addDword("m_disp", &ObjectPE::m_disp);
}

// Adds nothing of its own; line number, address and displacement all come from ObjectPE.
void FileLinePE::getFields(ObjectFields* table) { table->addAllFields(ObjectPE::s_fields); }

void SymbolPE::getFields(ObjectFields* table) {
    table->addAllFields(ObjectPE::s_fields);
    // Values are spelled out because they are single bits with gaps: 0x1 is followed by 0x8.
    // ModulePE::load tests two of them, 0x200 and 0x400, to recognise exports.
    Enum* flags = DebugSymbolsLocal::addEnum(table, "SymFlag",
                          {{"SYMFLAG_VALUEPRESENT", 0x1}, {"SYMFLAG_REGISTER", 0x8}, {"SYMFLAG_REGREL", 0x10},
                           {"SYMFLAG_FRAMEREL", 0x20}, {"SYMFLAG_PARAMETER", 0x40}, {"SYMFLAG_LOCAL", 0x80},
                           {"SYMFLAG_CONSTANT", 0x100}, {"SYMFLAG_EXPORT", 0x200}, {"SYMFLAG_FORWARDER", 0x400},
                           {"SYMFLAG_FUNCTION", 0x800}, {"SYMFLAG_VIRTUAL", 0x1000}, {"SYMFLAG_THUNK", 0x2000},
                           {"SYMFLAG_TLSREL", 0x4000}});
    // The order must follow the tag numbers the layer reports: counting from 0, TAG_Function is 5,
    // TAG_UDT is 11 and TAG_Typedef is 17.
    Enum* tags = DebugSymbolsLocal::addSequence(
        table, "SymTag",
        {"TAG_Null", "TAG_Exe", "TAG_Compiland", "TAG_CompilandDetails", "TAG_CompilandEnv", "TAG_Function",
         "TAG_Block", "TAG_Data", "TAG_Annotation", "TAG_Label", "TAG_PublicSymbol", "TAG_UDT", "TAG_Enum",
         "TAG_FunctionType", "TAG_PointerType", "TAG_ArrayType", "TAG_BaseType", "TAG_Typedef", "TAG_BaseClass",
         "TAG_Friend", "TAG_FunctionArgType", "TAG_FuncDebugStart", "TAG_FuncDebugEnd", "TAG_UsingNamespace",
         "TAG_VTableShape", "TAG_VTable", "TAG_Custom", "TAG_Thunk", "TAG_CustomType", "TAG_ManagedType",
         "TAG_Dimension"});
    // m_flags can hold several bits at once, so it gets a flag-set type over a dword, while the
    // tag fields below hold one enum value each.
    SmartObject<TypeFlags> flagSet = makeObject<TypeFlags>();
    flagSet->setType(String("dword"));
    // m_tag, m_scope and m_typeTag share one enum, as all three hold symbol tags. m_fnTypeIndex
    // and m_children, which the handler also fills, are not entered in this table.
    FieldTable<SymbolPE>(table)
        .addString("m_name", &SymbolPE::m_name)
        .addField("m_flags", flagSet.get(), &SymbolPE::m_flags).setEnum(flags)
        .addDword("m_tag", &SymbolPE::m_tag).setEnum(tags)
        .addDword("m_scope", &SymbolPE::m_scope).setEnum(tags)
        .addDword("m_typeIndex", &SymbolPE::m_typeIndex)
        .addWord("m_pointer", &SymbolPE::m_pointer)
        .addWord("m_fnIndex", &SymbolPE::m_fnIndex)
        .addDword("m_typeTag", &SymbolPE::m_typeTag).setEnum(tags)
        .addDword("m_typeBase", &SymbolPE::m_typeBase)
        .addDword("m_typeBaseSize", &SymbolPE::m_typeBaseSize)
        .addString("m_typeName", &SymbolPE::m_typeName);
}

// A type has the same fields as a symbol; the separate class lets ModulePE name it as the element
// type of m_types.
void TypePE::getFields(ObjectFields* table) { table->addAllFields(SymbolPE::s_fields); }

void FunctionPE::getFields(ObjectFields* table) {
    table->addAllFields(SymbolPE::s_fields);
    // Again the position is the value, so CV_CALL_SKIPPED must stay to hold place 6; after it come
    // CV_CALL_NEAR_STD as 7 and CV_CALL_THISCALL as 11.
    Enum* conventions = DebugSymbolsLocal::addSequence(
        table, "CallingConvention",
        {"CV_CALL_NEAR_C", "CV_CALL_FAR_C", "CV_CALL_NEAR_PASCAL", "CV_CALL_FAR_PASCAL", "CV_CALL_NEAR_FAST",
         "CV_CALL_FAR_FAST", "CV_CALL_SKIPPED", "CV_CALL_NEAR_STD", "CV_CALL_FAR_STD", "CV_CALL_NEAR_SYS",
         "CV_CALL_FAR_SYS", "CV_CALL_THISCALL", "CV_CALL_MIPSCALL", "CV_CALL_GENERIC", "CV_CALL_ALPHACALL",
         "CV_CALL_PPCCALL", "CV_CALL_SHCALL", "CV_CALL_ARMCALL", "CV_CALL_AM33CALL", "CV_CALL_TRICALL",
         "CV_CALL_SH5CALL", "CV_CALL_M32RCALL"});
    FieldTable<FunctionPE>(table)
        .addString("m_module", &FunctionPE::m_module)
        .addDword("m_callingConvention", &FunctionPE::m_callingConvention).setEnum(conventions);
}

// Only the two halves of the path are entered. The owning module and the loaded lines stay outside
// the table.
void SourceFilePE::getFields(ObjectFields* table) {
    FieldTable<SourceFilePE>(table)
        .addString("m_strFileName", &SourceFilePE::m_strFileName)
        .addString("m_strPath", &SourceFilePE::m_strPath);
}

// The vectors name their element class as text, which must agree with what ModulePE::load puts in.
// For m_functions this holds because enumSymbols makes a FunctionPE for exactly the symbols tagged
// TAG_Function.
void ModulePE::getFields(ObjectFields* table) {
    FieldTable<ModulePE>(table)
        .addString("m_strName", &ModulePE::m_strName)
        .addDword("m_base", &ModulePE::m_base)
        .addVector("m_exports", "SymbolPE", &ModulePE::m_exports)
        .addVector("m_functions", "FunctionPE", &ModulePE::m_functions)
        .addVector("m_data", "SymbolPE", &ModulePE::m_data)
        .addVector("m_files", "SourceFilePE", &ModulePE::m_files)
        .addVector("m_types", "TypePE", &ModulePE::m_types);
}

// unloadModule and cleanup clear m_handler, so a module they have already released is not unloaded
// a second time here.
ModulePE::~ModulePE() {
    if (m_base && m_handler) m_handler->unloadModule(m_base);
}

// ObjectPE comes before FileLinePE and SymbolPE, and SymbolPE before FunctionPE and TypePE,
// because the derived getFields read the parent's s_fields. Keep that order when adding a class.
void registerDebugSymbolClasses() {
    DebugSymbolsLocal::registerRecord(DebugSymbolsLocal::s_symbolRecord, "ImageHlp_Symbol", 24, DebugSymbolsLocal::declareSymbolRecord);
    DebugSymbolsLocal::registerRecord(DebugSymbolsLocal::s_lineRecord, "ImageHlp_Line", 20, DebugSymbolsLocal::declareLineRecord);
    ObjectPE::registerDataObject();
    FileLinePE::registerDataObject();
    SymbolPE::registerDataObject();
    FunctionPE::registerDataObject();
    TypePE::registerDataObject();
    SourceFilePE::registerDataObject();
    ModulePE::registerDataObject();
}
