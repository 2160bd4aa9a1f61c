/*
 * Drives the debug-help layer and turns its answers into data objects. ModulePE::load starts the
 * path: the handler loads the module, then enumSourceFiles, enumTypes and enumSymbols run the
 * layer's walks, whose callbacks copy the reports into vectors. Each copied symbol or type goes
 * through fillSymbol, and describeType resolves its type. The steps share m_handle, which must be
 * set by a first loadModule before the enumerations give anything, and m_modules, which ties a
 * base address back to its ModulePE. Lines are fetched later, per source file, through
 * SourceFilePE::loadLines and getLines.
 */
#include "winbin/debug/DebugSymbolHandler.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "io/ByteReader.h"
#include "io/Path.h"
#include "lang/Throwable.h"
#include "winbin/debug/DebugSymbols.h"

// Starts at 61, so getLines tries the enumeration first. The drop to 60 fails its test of 61 or
// more, and nothing here raises the value again.
int32_t DebugSymbolHandler::s_lineMode = DebugSymbolHandler::kEnumerateLines;

namespace DebugSymbolHandlerLocal {
namespace {
using namespace DebugHelp;

// The limits leave out the terminator, so the buffers are declared one byte longer.
constexpr uint32_t kNameLimit = 127;
constexpr uint32_t kExportNameLimit = 255;
// Marks a type index that could not be read: as the next step in describeType, and in m_typeBase
// when the basic type is unknown.
constexpr uint32_t kNoType = 0xFFFFFFFF;

// What an enumeration reported, copied out of the callback so that the
// records are worked on after the layer's walk has ended.
struct Reported {
    SymbolInfo info;
    std::string name;
};

// Returning true keeps the walk going; false would end it at this symbol. The context must be a
// vector of Reported, as the cast is unchecked.
bool collectSymbol(const SymbolInfo* symbol, uint32_t, void* context) {
    Reported reported{*symbol, std::string(symbol->Name ? symbol->Name : "", symbol->NameLen)};
    // The pointer refers to the layer's own buffer, which is good only during the callback. It is
    // cleared here and set again by the user of the record, once the vector has stopped growing
    // and the strings no longer move.
    reported.info.Name = nullptr;
    static_cast<std::vector<Reported>*>(context)->push_back(std::move(reported));
    return true;
}

// Keeps the module base beside the name, since enumSourceFiles needs it to find the owning
// ModulePE.
bool collectFile(const SourceFile* file, void* context) {
    static_cast<std::vector<std::pair<uint64_t, std::string>>*>(context)->emplace_back(
        file->ModBase, file->FileName ? file->FileName : "");
    return true;
}

// Pairs are line number first, then address; enumerateLines unpacks them in that order.
bool collectLine(const SourceCodeInfo* line, void* context) {
    static_cast<std::vector<std::pair<uint32_t, uint64_t>>*>(context)->emplace_back(line->LineNumber, line->Address);
    return true;
}

}  // namespace
}  // namespace DebugSymbolHandlerLocal

DebugSymbolHandler& globalDebugSymbolHandler() {
    // Never destroyed: the modules it holds are released by cleanup at exit.
    static DebugSymbolHandler* s_handler = new DebugSymbolHandler;
    return *s_handler;
}

// ---------------------------------------------------------------------------
// Modules

bool DebugSymbolHandler::loadModule(ModulePE* module) {
    // Only the first load initialises the layer. A failed attempt puts m_handle back to 0, so the
    // next load tries again and the enumerations keep returning empty groups.
    if (m_handle == 0) {
        m_handle = DebugHelp::kCurrentProcess;
        // With false as the last argument the layer does not take in the modules of the process by
        // itself; each one is loaded explicitly.
        if (!DebugHelp::SymInitialize(m_handle, nullptr, false)) {
            m_handle = 0;
            return false;
        }
        DebugHelp::SymSetOptions(kOptions);
    }
    // The load needs the full path, so the name is cut down to the file name only afterwards.
    module->m_base = static_cast<uint32_t>(DebugHelp::SymLoadModule64(m_handle, DebugHelp::kNoFile, module->m_strName, nullptr, 0, 0));
    module->m_handler = this;
    module->m_strName = Path::getFileName(module->m_strName);
    m_modules.add(module);
    return true;
}

// Chooses the name to register the module under. Without a file it is the process's own name for
// the module; with one it is the export directory's name less its extension, so "foo.dll" gives
// "foo", and the file size goes along. If neither yields a name, null is passed. An empty object
// comes back when the layer gives no base.
SmartObject<ModulePE> DebugSymbolHandler::loadModuleAt(uint32_t moduleHandle, DebugHelp::FileHandle file) {
    // Zeroed and one byte longer than the limit handed to readExportName, so the text stays
    // terminated even when all 255 bytes are filled.
    char name[DebugSymbolHandlerLocal::kExportNameLimit + 1] = {};
    String moduleName;
    uint32_t size = 0;
    if (file == DebugHelp::kNoFile) {
        moduleName = getModuleBaseName(moduleHandle);
    } else if (readExportName(m_handle, file, moduleHandle, name, DebugSymbolHandlerLocal::kExportNameLimit) > 0) {
        moduleName = Path::stripExtension(String(name));
        size = DebugHelp::GetFileSize(file, nullptr);
    }
    uint64_t base = DebugHelp::SymLoadModule64(m_handle, file, nullptr, moduleName.isEmpty() ? nullptr : moduleName.c_str(),
                                    moduleHandle, size);
    if (base == 0) return SmartObject<ModulePE>();
    SmartObject<ModulePE> module = makeObject<ModulePE>();
    module->m_base = static_cast<uint32_t>(base);
    module->m_handler = this;
    DebugHelp::ModuleInfo64 info;
    // The layer checks the size field to learn which structure it was given, so it is set before
    // the call.
    info.SizeOfStruct = sizeof(DebugHelp::ModuleInfo64);
    // The layer's own module name wins; the name worked out above is used only if the query fails
    // or returns an empty one.
    bool known = DebugHelp::SymGetModuleInfo64(m_handle, base, &info) && info.ModuleName[0];
    module->m_strName = known ? String(info.ModuleName) : moduleName;
    m_modules.add(module.get());
    return module;
}

// Does nothing for a base that is not in the list, so a module is unloaded only if this handler
// keeps it.
void DebugSymbolHandler::unloadModule(uint32_t base) {
    int index = indexOfModule(base);
    if (m_handle == 0 || index < 0) return;
    DebugHelp::SymUnloadModule(m_handle, base);
    ModulePE* module = static_cast<ModulePE*>(m_modules.get(index));
    // Cleared before the removal: should that drop the last reference, ~ModulePE finds no handler
    // and does not call back into unloadModule while the list is changing.
    module->m_handler = nullptr;
    m_modules.remove(index);
}

// Detaches every module before the list is cleared, so that destructors run by the clearing, or
// later, leave the layer alone. The symbol session is closed last, since the unloading still needs
// it.
void DebugSymbolHandler::cleanup() {
    if (m_handle == 0) return;
    for (int i = 0; i < m_modules.size(); ++i) {
        ModulePE* module = static_cast<ModulePE*>(m_modules.get(i));
        module->m_handler = nullptr;
        DebugHelp::SymUnloadModule(m_handle, module->m_base);
    }
    m_modules.clear();
    DebugHelp::SymCleanup(m_handle);
}

// Linear search by base address; the first match wins and -1 means the base is not kept here.
int DebugSymbolHandler::indexOfModule(uint32_t base) const {
    for (int i = 0; i < m_modules.size(); ++i)
        if (static_cast<ModulePE*>(m_modules.get(i))->m_base == base) return i;
    return -1;
}

String DebugSymbolHandler::getModuleName(const String& module) { return Path::getName(module); }

// m_handle serves as the process handle for this query too. A result of 0 characters gives an
// empty string, which loadModuleAt takes as no name.
String DebugSymbolHandler::getModuleBaseName(uint32_t moduleHandle) const {
    char name[DebugSymbolHandlerLocal::kNameLimit + 1] = {};
    return DebugHelp::GetModuleBaseNameA(m_handle, moduleHandle, name, DebugSymbolHandlerLocal::kNameLimit + 1) ? String(name) : String();
}

// "MZ", e_lfanew at 60, "PE\0\0", and the export directory's RVA 120 bytes
// after the PE header's start; then the directory's Name field (at 12) and
// the name itself, both read from the process.
uint32_t DebugSymbolHandler::readExportName(DebugHelp::ProcessHandle process, DebugHelp::FileHandle file, uint32_t base, char* buffer,
                                            uint32_t size) const {
    // The headers are read by seeking, which a pipe or console handle does not support, so only
    // disk files go on.
    if (DebugHelp::GetFileType(file) != DebugHelp::FILE_TYPE_DISK) return 0;
    // Succeeds only if the seek lands exactly on the offset and all the bytes arrive; a file that
    // ends early therefore counts as a failure.
    auto readAt = [&](uint32_t offset, void* out, uint32_t count) {
        uint32_t read = 0;
        return DebugHelp::SetFilePointer(file, static_cast<int32_t>(offset), nullptr, 0) == offset &&
               DebugHelp::ReadFile(file, out, count, &read, nullptr) && read == count;
    };
    uint8_t mz[2], pe[4], word[4];
    uint32_t peOffset = 0, exportRva = 0, nameRva = 0;
    if (!readAt(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z' || !readAt(60, word, 4)) return 0;
    peOffset = static_cast<uint32_t>(ByteReader::decode(word, 4, ByteReader::littleEndian));
    // The 120 bytes are 4 of signature, 20 of file header and 96 of the 32-bit optional header
    // before its data directories. With a PE offset of 0x80 the export RVA is read at 0xF8.
    if (!readAt(peOffset, pe, 4) || std::memcmp(pe, "PE\0\0", 4) != 0 || !readAt(peOffset + 120, word, 4)) return 0;
    exportRva = static_cast<uint32_t>(ByteReader::decode(word, 4, ByteReader::littleEndian));
    size_t read = 0;
    // From here on the offsets are RVAs, which hold for the mapped image and not for the file, so
    // the process is read at base plus RVA. The count decides: fewer than 4 bytes cannot form the
    // name's RVA.
    if (!DebugHelp::ReadProcessMemory(process, uint64_t(base) + exportRva + 12, word, 4, &read) && read < 4) return 0;
    if (read < 4) return 0;
    nameRva = static_cast<uint32_t>(ByteReader::decode(word, 4, ByteReader::littleEndian));
    // Asks for the whole buffer because the name's length is unknown. The count returned is of
    // bytes read and may run past the name's terminator, so callers should use it only to tell
    // success from failure.
    DebugHelp::ReadProcessMemory(process, uint64_t(base) + nameRva, buffer, size, &read);
    return static_cast<uint32_t>(read);
}

// ---------------------------------------------------------------------------
// Symbols

ObjectGroup DebugSymbolHandler::enumSymbols(uint32_t base) {
    ObjectGroup result;
    if (m_handle == 0) return result;
    std::vector<DebugSymbolHandlerLocal::Reported> reported;
    DebugHelp::SymEnumSymbols(m_handle, base, nullptr, DebugSymbolHandlerLocal::collectSymbol, &reported);
    for (const DebugSymbolHandlerLocal::Reported& r : reported) {
        DebugSymbolHandlerLocal::Reported copy = r;
        // The copy owns the text, so the pointer must be taken from the copy and is good for this
        // pass of the loop only.
        copy.info.Name = copy.name.c_str();
        // Functions need the derived class: describeFunctionType stores a calling convention only
        // in a FunctionPE, and ModulePE::load sorts by the same tag into its list of functions.
        SmartObject<SymbolPE> symbol = copy.info.Tag == TAG_Function ? SmartObject<SymbolPE>(makeObject<FunctionPE>())
                                                                      : makeObject<SymbolPE>();
        fillSymbol(symbol, &copy.info);
        // Runs after fillSymbol, because the locals are found through the address stored there.
        if (copy.info.Tag == TAG_Function) listLocals(symbol);
        result.add(symbol.get());
    }
    return result;
}

// Sets the layer's context to the function's start address, then enumerates with base 0, which
// makes the layer report the symbols of that context instead of a module's. If either call fails,
// m_children is left as it was.
void DebugSymbolHandler::listLocals(SymbolPE* function) {
    DebugHelp::StackFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.InstructionOffset = function->m_address;
    if (!DebugHelp::SymSetContext(m_handle, &frame, nullptr)) return;
    std::vector<DebugSymbolHandlerLocal::Reported> reported;
    if (!DebugHelp::SymEnumSymbols(m_handle, 0, nullptr, DebugSymbolHandlerLocal::collectSymbol, &reported)) return;
    ObjectGroup locals;
    for (DebugSymbolHandlerLocal::Reported& r : reported) {
        r.info.Name = r.name.c_str();
        SmartObject<SymbolPE> local = makeObject<SymbolPE>();
        fillSymbol(local, &r.info);
        locals.add(local.get());
    }
    function->m_children = locals;
}

// Shared by symbols, locals and types. The fields that describeType accumulates or sets only in
// some cases, such as m_pointer and m_fnIndex, are zeroed first, so they speak of this symbol
// alone.
void DebugSymbolHandler::fillSymbol(SymbolPE* symbol, const DebugHelp::SymbolInfo* info) {
    symbol->m_name = String(info->Name ? info->Name : "");
    symbol->m_moduleBase = static_cast<uint32_t>(info->ModBase);
    symbol->m_address = static_cast<uint32_t>(info->Address);
    symbol->m_size = info->Size;
    symbol->m_disp = 0;
    symbol->m_flags = info->Flags;
    symbol->m_tag = info->Tag;
    symbol->m_scope = info->Scope;
    symbol->m_typeIndex = info->TypeIndex;
    symbol->m_pointer = symbol->m_fnIndex = 0;
    symbol->m_typeBase = symbol->m_typeBaseSize = 0;
    DebugHelp::ImageHlpLine line;
    std::memset(&line, 0, sizeof line);
    line.SizeOfStruct = sizeof line;
    uint32_t displacement = 0;
    // File and line are filled in only if the layer knows a line for the address; otherwise they
    // stay as the new object had them.
    if (DebugHelp::SymGetLineFromAddr(m_handle, symbol->m_address, &displacement, &line)) {
        symbol->m_strFileName = String(line.FileName ? line.FileName : "");
        symbol->m_line = line.LineNumber;
    }
    describeType(symbol, symbol->m_typeIndex);
}

bool DebugSymbolHandler::queryType(uint32_t base, uint32_t typeId, DebugHelp::TypeInfoQuery query, void* out) const {
    return SymGetTypeInfo(m_handle, base, typeId, query, out);
}

// Follows typedefs, pointers and function returns to the innermost type;
// the visited set ends a walk that comes back to a type it has seen.
void DebugSymbolHandler::describeType(SymbolPE* symbol, uint32_t typeIndex) {
    std::unordered_set<uint32_t> visited;
    uint32_t base = symbol->m_moduleBase;
    while (visited.insert(typeIndex).second) {
        uint32_t tag = 0, next = DebugSymbolHandlerLocal::kNoType;
        if (!queryType(base, typeIndex, DebugHelp::TI_GET_SYMTAG, &tag)) return;
        // Overwritten in every round, so what remains is the tag of the last type reached.
        symbol->m_typeTag = tag;
        switch (tag) {
            case TAG_FunctionType:
                describeFunctionType(symbol, typeIndex);
                // A type that cannot be read becomes kNoType. The next round then stops at the tag
                // query, and m_typeTag keeps the tag found here.
                if (!queryType(base, typeIndex, DebugHelp::TI_GET_TYPEID, &next)) next = DebugSymbolHandlerLocal::kNoType;
                break;
            case TAG_UDT:
                describeUdt(symbol, typeIndex);
                return;
            case TAG_PointerType:
                ++symbol->m_pointer;
                if (!queryType(base, typeIndex, DebugHelp::TI_GET_TYPEID, &next)) next = DebugSymbolHandlerLocal::kNoType;
                break;
            case TAG_BaseType:
                if (!queryType(base, typeIndex, DebugHelp::TI_GET_BASETYPE, &symbol->m_typeBase)) symbol->m_typeBase = DebugSymbolHandlerLocal::kNoType;
                return;
            case TAG_Typedef:
                if (!queryType(base, typeIndex, DebugHelp::TI_GET_TYPEID, &next)) next = DebugSymbolHandlerLocal::kNoType;
                break;
            // Arrays, enums and other tags end the walk with only m_typeTag recorded.
            default:
                return;
        }
        typeIndex = next;
    }
}

// The function type met; a function takes its calling convention from it.
void DebugSymbolHandler::describeFunctionType(SymbolPE* symbol, uint32_t typeIndex) {
    symbol->m_fnIndex = static_cast<uint16_t>(typeIndex);
    // Keeps the full index, which getTypeChildren uses to ask for the function type's children.
    symbol->m_fnTypeIndex = typeIndex;
    uint32_t convention = 0;
    // The class check guards the cast: a variable that points to a function also gets here, but is
    // no FunctionPE and has no field for the convention.
    if (FunctionPE::s_class.isKindOf(symbol) &&
        queryType(symbol->m_moduleBase, typeIndex, DebugHelp::TI_GET_CALLING_CONVENTION, &convention))
        static_cast<FunctionPE*>(symbol)->m_callingConvention = convention;
}

// A user-defined type: its index, size and name.
void DebugSymbolHandler::describeUdt(SymbolPE* symbol, uint32_t typeIndex) {
    // m_typeBase has two meanings: the index of the type for a user-defined type, and the basic
    // type's code when the walk ends at TAG_BaseType. m_typeTag tells which one applies.
    symbol->m_typeBase = typeIndex;
    uint64_t length = 0;
    if (queryType(symbol->m_moduleBase, typeIndex, DebugHelp::TI_GET_LENGTH, &length))
        symbol->m_typeBaseSize = static_cast<uint32_t>(length);
    std::u16string name;
    if (queryType(symbol->m_moduleBase, typeIndex, DebugHelp::TI_GET_SYMNAME, &name)) symbol->m_typeName = String(name.c_str());
}

// ---------------------------------------------------------------------------
// Source files and types

ObjectGroup DebugSymbolHandler::enumSourceFiles(uint32_t base) {
    ObjectGroup result;
    if (m_handle == 0) return result;
    std::vector<std::pair<uint64_t, std::string>> files;
    DebugHelp::SymEnumSourceFiles(m_handle, base, nullptr, DebugSymbolHandlerLocal::collectFile, &files);
    for (const auto& [modBase, name] : files) {
        // Files reported without a name are left out.
        if (name.empty()) continue;
        SmartObject<SourceFilePE> file = makeObject<SourceFilePE>();
        String path(name.c_str());
        file->m_strFileName = Path::getFileName(path);
        file->m_strPath = Path::getPath(path);
        // The module is looked up by the base reported with the file; it stays null if the handler
        // does not keep that module, and loadLines then does nothing.
        int index = indexOfModule(static_cast<uint32_t>(modBase));
        file->m_module = index < 0 ? nullptr : static_cast<ModulePE*>(m_modules.get(index));
        result.add(file.get());
    }
    return result;
}

ObjectGroup DebugSymbolHandler::enumTypes(uint32_t base) {
    ObjectGroup result;
    if (m_handle == 0) return result;
    std::vector<DebugSymbolHandlerLocal::Reported> reported;
    DebugHelp::SymEnumTypes(m_handle, base, DebugSymbolHandlerLocal::collectSymbol, &reported);
    for (DebugSymbolHandlerLocal::Reported& r : reported) {
        r.info.Name = r.name.c_str();
        SmartObject<TypePE> type = makeObject<TypePE>();
        fillSymbol(type, &r.info);
        // m_fnIndex is set by fillSymbol through describeType, so a typedef that leads to a
        // function type gets children too, although its own tag is neither UDT nor enum.
        if (type->m_tag == TAG_UDT || type->m_tag == TAG_Enum || type->m_fnIndex != 0)
            type->m_children = getTypeChildren(type);
        result.add(type.get());
    }
    return result;
}

// The identifiers are fetched into a list as long as the count the layer
// gave, however many there are.
ObjectGroup DebugSymbolHandler::getTypeChildren(SymbolPE* type) {
    ObjectGroup result;
    // For a type that leads to a function, the children belong to the function type found during
    // the walk, not to the typedef or pointer in front of it.
    uint32_t typeId = type->m_fnIndex != 0 ? type->m_fnTypeIndex : type->m_typeIndex;
    uint32_t count = 0;
    if (!queryType(type->m_moduleBase, typeId, DebugHelp::TI_GET_CHILDRENCOUNT, &count)) return result;
    DebugHelp::FindChildrenParams params;
    // Count and Start are inputs to the query, and the list must already have room for that many
    // identifiers.
    params.Count = count;
    params.Start = 0;
    params.ChildId.assign(count, 0);
    if (!queryType(type->m_moduleBase, typeId, DebugHelp::TI_FINDCHILDREN, &params)) return result;
    // A function type takes precedence, so its children are not treated as enumerators.
    bool enumeration = type->m_fnIndex == 0 && type->m_tag == TAG_Enum;
    // Running offset across the children, moved on by describeChild and used for those without an
    // offset of their own.
    uint32_t offset = 0;
    for (uint32_t childId : params.ChildId) {
        SmartObject<SymbolPE> child = makeObject<SymbolPE>();
        describeChild(child, type, childId, enumeration, &offset);
        result.add(child.get());
    }
    return result;
}

// Fills one member. Its address is first the sum of the sizes before it: members of 4 and 1 bytes
// put the third at 5. An offset known to the layer then replaces that address, but does not change
// the running sum.
void DebugSymbolHandler::describeChild(SymbolPE* child, SymbolPE* type, uint32_t childId, bool enumeration,
                                       uint32_t* offset) {
    uint32_t base = type->m_moduleBase;
    child->m_moduleBase = base;
    child->m_address = *offset;
    std::u16string name;
    if (queryType(base, childId, DebugHelp::TI_GET_SYMNAME, &name)) child->m_name = String(name.c_str());
    queryType(base, childId, DebugHelp::TI_GET_SYMTAG, &child->m_tag);
    if (enumeration) {
        child->m_size = 4;
        // Index 0 keeps an enumerator out of the describeType call at the end.
        child->m_typeIndex = 0;
    } else if (child->m_tag != 0) {
        queryType(base, childId, DebugHelp::TI_GET_TYPEID, &child->m_typeIndex);
        uint64_t length = 0;
        // The length is asked of the member's type, not of the member. Member functions count as 4
        // bytes, as do children whose tag could not be read.
        if (child->m_tag != TAG_Function) {
            if (queryType(base, child->m_typeIndex, DebugHelp::TI_GET_LENGTH, &length)) child->m_size = static_cast<uint32_t>(length);
        } else {
            child->m_size = 4;
        }
    } else {
        child->m_size = 4;
    }
    *offset += child->m_size;
    uint32_t at = 0;
    if (queryType(base, childId, DebugHelp::TI_GET_ADDRESSOFFSET, &at)) child->m_address = at;
    // Asked second, so this offset wins when the layer answers both queries.
    if (queryType(base, childId, DebugHelp::TI_GET_OFFSET, &at)) child->m_address = at;
    if (child->m_typeIndex != 0) describeType(child, child->m_typeIndex);
}

// ---------------------------------------------------------------------------
// Lines

ObjectGroup DebugSymbolHandler::getLines(ModulePE* module, const String& path) {
    ObjectGroup result;
    // enumerateLines adds to the result only after the layer's walk has returned. If the walk
    // throws, the group is still empty and lookUpLines fills it without duplicates.
    if (s_lineMode >= kEnumerateLines) {
        try {
            enumerateLines(module, path, &result);
            return result;
        } catch (NotSupportedException* e) {
            Throwable::Delete(e);
            s_lineMode = kLookUpLines;
        }
    }
    lookUpLines(module, path, &result);
    return result;
}

void DebugSymbolHandler::enumerateLines(ModulePE* module, const String& path, ObjectGroup* lines) {
    std::vector<std::pair<uint32_t, uint64_t>> reported;
    // Collects number and address pairs for this one file; the objects made from them carry no
    // file name, unlike those of lookUpLines.
    DebugHelp::SymEnumLines(m_handle, module->m_base, nullptr, path.c_str(), DebugSymbolHandlerLocal::collectLine, &reported);
    for (const auto& [number, address] : reported) {
        SmartObject<FileLinePE> line = makeObject<FileLinePE>();
        line->m_line = number;
        line->m_address = static_cast<uint32_t>(address);
        line->m_disp = 0;
        lines->add(line.get());
    }
}

void DebugSymbolHandler::lookUpLines(ModulePE* module, const String& path, ObjectGroup* lines) {
    // The lookup goes by module name instead of base, so a missing name is fetched from the
    // process and kept in the module.
    if (module->m_strName.isEmpty()) module->m_strName = getModuleBaseName(module->m_base);
    String moduleName = getModuleName(module->m_strName);
    DebugHelp::ImageHlpLine64 line;
    std::memset(&line, 0, sizeof line);
    line.SizeOfStruct = sizeof line;
    int32_t displacement = 0;
    if (!DebugHelp::SymGetLineFromName64(m_handle, moduleName.c_str(), path.c_str(), 1, &displacement, &line)) return;
    do {
        SmartObject<FileLinePE> entry = makeObject<FileLinePE>();
        entry->m_strFileName = path;
        entry->m_line = line.LineNumber;
        entry->m_address = static_cast<uint32_t>(line.Address);
        entry->m_disp = static_cast<uint32_t>(displacement);
        lines->add(entry.get());
    } while (DebugHelp::SymGetLineNext64(m_handle, &line));
}

// ---------------------------------------------------------------------------
// Data objects

void ModulePE::load() {
    if (!m_handler) {
        m_handler = &globalDebugSymbolHandler();
        if (m_strName.isEmpty()) {
            if (m_base == 0) return;
            m_handler->loadModuleAt(m_base, DebugHelp::kNoFile);
        } else if (!m_handler->loadModule(this)) {
            return;
        }
    }
    // Files and types are guarded separately, so a layer that lacks one enumeration still delivers
    // the other and the symbols. The symbol enumeration below is not guarded, and an exception
    // from it reaches the caller.
    try {
        m_files = m_handler->enumSourceFiles(m_base);
    } catch (NotSupportedException* e) {
        Throwable::Delete(e);
    }
    try {
        m_types = m_handler->enumTypes(m_base);
    } catch (NotSupportedException* e) {
        Throwable::Delete(e);
    }
    ObjectGroup symbols = m_handler->enumSymbols(m_base);
    for (int i = 0; i < symbols.size(); ++i) {
        SymbolPE* symbol = static_cast<SymbolPE*>(symbols.get(i));
        // The order of the tests matters: a function goes to m_functions whatever its flags.
        // Public symbols count as exports only with an export or forwarder flag; the rest join the
        // data.
        if (symbol->m_tag == TAG_Function) m_functions.add(symbol);
        else if (symbol->m_tag == TAG_PublicSymbol && (symbol->m_flags & (SYMFLAG_EXPORT | SYMFLAG_FORWARDER)))
            m_exports.add(symbol);
        else m_data.add(symbol);
    }
}

void SourceFilePE::loadLines() {
    // Joins again what enumSourceFiles split, since the layer finds lines by the file's path.
    String path = m_strPath.isEmpty() ? m_strFileName : m_strPath + "\\" + m_strFileName;
    // The handler is null once the module was unloaded or cleaned up; m_lines then stays as it
    // was.
    if (!m_module || !m_module->m_handler) return;
    m_lines = m_module->m_handler->getLines(m_module, path);
}
