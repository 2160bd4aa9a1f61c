// The debug-help calls the symbol handler makes, served by our own reader
// of PE images and program databases (SymbolModule.h), with the few
// process-status and kernel calls that go with them. Names, records and
// constants keep the interface's shape; the records hold 8-byte pointers
// here, so their SizeOfStruct is their size in this build, and the
// module-information record keeps its 1664-byte layout.
//
// A process handle is our own value (kCurrentProcess), never a thread id.
// The "process" of the symbol layer is the set of images loaded into it:
// ReadProcessMemory reads their bytes at their base addresses and
// GetModuleBaseNameA names them. File handles are POSIX descriptors
// (kNoFile: none).
//
// A function that has been withdrawn (setFunctionAvailable, standing for a
// library or function that is not there) raises NotSupportedException* on
// its call, as a missing entry point of the platform library would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DebugHelp {

using ProcessHandle = uint32_t;
using FileHandle = int32_t;

constexpr ProcessHandle kCurrentProcess = 0xFFFFFFFF;
constexpr FileHandle kNoFile = -1;

constexpr uint32_t SYMOPT_CASE_INSENSITIVE = 0x1;
constexpr uint32_t SYMOPT_UNDNAME = 0x2;
constexpr uint32_t SYMOPT_LOAD_LINES = 0x10;
constexpr uint32_t SYMOPT_ALLOW_ABSOLUTE_SYMBOLS = 0x800;
constexpr uint32_t SYMOPT_AUTO_PUBLICS = 0x10000;

constexpr uint32_t FILE_TYPE_UNKNOWN = 0;
constexpr uint32_t FILE_TYPE_DISK = 1;

// Error codes of GetLastError.
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t ERROR_PARTIAL_COPY = 299;
constexpr uint32_t ERROR_NOT_FOUND = 1168;

enum TypeInfoQuery : uint32_t {
    TI_GET_SYMTAG = 0, TI_GET_SYMNAME = 1, TI_GET_LENGTH = 2, TI_GET_TYPE = 3, TI_GET_TYPEID = 4,
    TI_GET_BASETYPE = 5, TI_GET_ARRAYINDEXTYPEID = 6, TI_FINDCHILDREN = 7, TI_GET_DATAKIND = 8,
    TI_GET_ADDRESSOFFSET = 9, TI_GET_OFFSET = 10, TI_GET_VALUE = 11, TI_GET_COUNT = 12, TI_GET_CHILDRENCOUNT = 13,
    TI_GET_BITPOSITION = 14, TI_GET_ADDRESS = 22, TI_GET_CALLING_CONVENTION = 26,
};

// One symbol as enumeration reports it; Name lives for the callback only.
struct SymbolInfo {
    uint32_t SizeOfStruct;
    uint32_t TypeIndex;
    uint32_t Index;
    uint32_t Size;
    uint64_t ModBase;
    uint32_t Flags;
    uint64_t Value;
    uint64_t Address;
    uint32_t Register;
    uint32_t Scope;
    uint32_t Tag;
    uint32_t NameLen;
    const char* Name;
};

// The line record of SymGetLineFromAddr (20 bytes in the 32-bit interface).
struct ImageHlpLine {
    uint32_t SizeOfStruct;
    void* Key;
    uint32_t LineNumber;
    const char* FileName;  // owned by the module
    uint32_t Address;
};

// The line record of the 64-bit line functions (24 bytes in the 32-bit
// interface). Key keeps the position for SymGetLineNext64.
struct ImageHlpLine64 {
    uint32_t SizeOfStruct;
    void* Key;
    uint32_t LineNumber;
    const char* FileName;  // owned by the module
    uint64_t Address;
};

struct SourceFile {
    uint64_t ModBase;
    const char* FileName;
};

struct SourceCodeInfo {
    uint64_t ModBase;
    void* Obj;
    const char* FileName;
    uint32_t LineNumber;
    uint64_t Address;
};

struct StackFrame {
    uint64_t InstructionOffset;
    uint64_t ReturnOffset;
    uint64_t FrameOffset;
    uint64_t StackOffset;
    uint64_t BackingStoreOffset;
    uint64_t FuncTableEntry;
    uint64_t Params[4];
    uint64_t Reserved[5];
    int32_t Virtual;
    uint32_t Reserved2;
};
static_assert(sizeof(StackFrame) == 128, "the stack-frame record is 128 bytes");

struct ModuleInfo64 {
    uint32_t SizeOfStruct;
    uint64_t BaseOfImage;
    uint32_t ImageSize;
    uint32_t TimeDateStamp;
    uint32_t CheckSum;
    uint32_t NumSyms;
    uint32_t SymType;
    char ModuleName[32];
    char ImageName[256];
    char LoadedImageName[256];
    char LoadedPdbName[256];
    uint32_t CVSig;
    char CVData[780];
    uint32_t PdbSig;
    uint8_t PdbSig70[16];
    uint32_t PdbAge;
    int32_t PdbUnmatched;
    int32_t DbgUnmatched;
    int32_t LineNumbers;
    int32_t GlobalSymbols;
    int32_t TypeInfo;
};
static_assert(sizeof(ModuleInfo64) == 1664, "the module-information record is 1664 bytes");

// Symbol types of ModuleInfo64::SymType.
constexpr uint32_t SymNone = 0;
constexpr uint32_t SymExport = 4;
constexpr uint32_t SymPdb = 3;

// TI_FINDCHILDREN: Count and Start are set by the caller; ChildId must have
// room for Count identifiers from Start on.
struct FindChildrenParams {
    uint32_t Count;
    uint32_t Start;
    std::vector<uint32_t> ChildId;
};

using SymEnumSymbolsCallback = bool (*)(const SymbolInfo* symbol, uint32_t symbolSize, void* context);
using SymEnumSourceFilesCallback = bool (*)(const SourceFile* file, void* context);
using SymEnumLinesCallback = bool (*)(const SourceCodeInfo* line, void* context);

bool SymInitialize(ProcessHandle process, const char* searchPath, bool invadeProcess);
uint32_t SymSetOptions(uint32_t options);
uint32_t SymGetOptions();
bool SymCleanup(ProcessHandle process);
// The module's base, 0 on failure. The image comes from imageName, else
// from the file handle; base 0 takes the image's preferred base.
uint64_t SymLoadModule64(ProcessHandle process, FileHandle file, const char* imageName, const char* moduleName,
                         uint64_t base, uint32_t size);
bool SymUnloadModule(ProcessHandle process, uint32_t base);
bool SymGetModuleInfo64(ProcessHandle process, uint64_t address, ModuleInfo64* info);
// With base 0, the locals and parameters of the scope SymSetContext set.
bool SymEnumSymbols(ProcessHandle process, uint64_t base, const char* mask, SymEnumSymbolsCallback callback,
                    void* context);
bool SymSetContext(ProcessHandle process, const StackFrame* frame, void* context);
bool SymEnumSourceFiles(ProcessHandle process, uint64_t base, const char* mask, SymEnumSourceFilesCallback callback,
                        void* context);
// The named types of the module (structures, classes, unions, enumerations,
// typedef names), each reported as a symbol with its type identifier.
bool SymEnumTypes(ProcessHandle process, uint64_t base, SymEnumSymbolsCallback callback, void* context);
// info by query: uint32_t* for tags, identifiers, base types, counts,
// offsets, bit positions and calling conventions; uint64_t* for
// TI_GET_LENGTH and TI_GET_ADDRESS; int64_t* for TI_GET_VALUE;
// std::u16string* for TI_GET_SYMNAME; FindChildrenParams* for
// TI_FINDCHILDREN.
bool SymGetTypeInfo(ProcessHandle process, uint64_t base, uint32_t typeId, TypeInfoQuery query, void* info);
bool SymGetLineFromAddr(ProcessHandle process, uint32_t address, uint32_t* displacement, ImageHlpLine* line);
bool SymEnumLines(ProcessHandle process, uint64_t base, const char* obj, const char* file,
                  SymEnumLinesCallback callback, void* context);
bool SymGetLineFromName64(ProcessHandle process, const char* moduleName, const char* fileName, uint32_t lineNumber,
                          int32_t* displacement, ImageHlpLine64* line);
bool SymGetLineNext64(ProcessHandle process, ImageHlpLine64* line);

// Process status: the file name of the image loaded at the base.
uint32_t GetModuleBaseNameA(ProcessHandle process, uint64_t moduleBase, char* buffer, uint32_t size);

// Kernel.
uint32_t GetFileType(FileHandle file);
uint32_t GetFileSize(FileHandle file, uint32_t* high);
uint32_t SetFilePointer(FileHandle file, int32_t distance, int32_t* high, uint32_t method);
bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* read, void* overlapped);
bool ReadProcessMemory(ProcessHandle process, uint64_t address, void* buffer, size_t size, size_t* read);
uint32_t GetLastError();

// Withdraws a function by name (or gives it back), as when the platform's
// library lacks it.
void setFunctionAvailable(const char* name, bool available);

}  // namespace DebugHelp
