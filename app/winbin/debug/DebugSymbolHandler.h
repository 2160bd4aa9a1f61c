// The process's symbol handler: it loads modules into the debug-help layer
// (DebugHelp.h) and turns what that layer reports into the data objects of
// DebugSymbols.h: symbols sorted into exports, functions and data, source
// files with their lines, and types with their members.
//
// One handler per process (globalDebugSymbolHandler). It is initialised by
// the first load, keeps every module loaded by path until cleanup at exit,
// and identifies itself with our own process handle. The line listing
// enumerates a file's lines, and falls back for the rest of the process to
// looking them up by module and file name once the enumeration is missing.
#pragma once

#include <cstdint>

#include "lang/String.h"
#include "util/ObjectGroup.h"
#include "winbin/debug/DebugHelp.h"

class ModulePE;
class SymbolPE;

class DebugSymbolHandler {
public:
    // The line-listing modes: enumeration at kEnumerateLines and above.
    static constexpr int32_t kEnumerateLines = 61;
    static constexpr int32_t kLookUpLines = 60;
    static constexpr uint32_t kOptions = DebugHelp::SYMOPT_CASE_INSENSITIVE | DebugHelp::SYMOPT_UNDNAME |
                                         DebugHelp::SYMOPT_LOAD_LINES | DebugHelp::SYMOPT_ALLOW_ABSOLUTE_SYMBOLS |
                                         DebugHelp::SYMOPT_AUTO_PUBLICS;
    static_assert(kOptions == 0x10813);

    // Initialises on first use, loads the module's image by its path and
    // keeps the module.
    bool loadModule(ModulePE* module);
    // A module of the running program by its base address, or none.
    SmartObject<ModulePE> loadModuleAt(uint32_t moduleHandle, DebugHelp::FileHandle file);
    void unloadModule(uint32_t base);
    void cleanup();
    int indexOfModule(uint32_t base) const;
    // The name without directory and extension.
    static String getModuleName(const String& module);
    String getModuleBaseName(uint32_t moduleHandle) const;
    // The name in the export directory of the image in the file, read from
    // the process at the base; the bytes read, 0 on any failure.
    uint32_t readExportName(DebugHelp::ProcessHandle process, DebugHelp::FileHandle file, uint32_t base,
                            char* buffer, uint32_t size) const;

    ObjectGroup enumSymbols(uint32_t base);
    ObjectGroup enumSourceFiles(uint32_t base);
    ObjectGroup enumTypes(uint32_t base);
    ObjectGroup getLines(ModulePE* module, const String& path);

    void fillSymbol(SymbolPE* symbol, const DebugHelp::SymbolInfo* info);
    void describeType(SymbolPE* symbol, uint32_t typeIndex);
    ObjectGroup getTypeChildren(SymbolPE* type);

    // The line-listing mode of the process; it only ever drops.
    static int32_t s_lineMode;

    uint32_t m_handle = 0;  // 0 while not initialised
    ObjectGroup m_modules;  // ModulePE

private:
    bool queryType(uint32_t base, uint32_t typeId, DebugHelp::TypeInfoQuery query, void* out) const;
    void listLocals(SymbolPE* function);
    void describeFunctionType(SymbolPE* symbol, uint32_t typeIndex);
    void describeUdt(SymbolPE* symbol, uint32_t typeIndex);
    void describeChild(SymbolPE* child, SymbolPE* type, uint32_t childId, bool enumeration, uint32_t* offset);
    void enumerateLines(ModulePE* module, const String& path, ObjectGroup* lines);
    void lookUpLines(ModulePE* module, const String& path, ObjectGroup* lines);
};

DebugSymbolHandler& globalDebugSymbolHandler();
