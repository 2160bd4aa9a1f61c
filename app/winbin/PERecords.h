// The records of Windows executables, object files and libraries: every
// structure the PE, COFF and library readers bind bytes to is declared once
// here as a type record in the namespace of its format ("MSDOS", "NE",
// "COFF", "PE"), with the enumerations that name its values. The walkers
// reach a record through its handle; other code finds it by name in its
// namespace. Records live from their registration to the end of the
// process.
#pragma once

#include "core/Object.h"
#include "lang/String.h"

class ObjectFields;

class PERecords {
public:
    // Registers every record once per process, in the order the records
    // need (Directory before Header32, BoundForwarderRef before
    // BoundImportDescriptor).
    static void registerAll();
    // Drops the handles; the namespaces keep their records until exit.
    static void releaseAll();

    // MS-DOS and NE headers.
    static SmartObject<ObjectFields> s_MSDOSHeader, s_Segment, s_OS2Header, s_NEHeader;
    // The COFF layer.
    static SmartObject<ObjectFields> s_COFFHeader, s_Relocation, s_SectionHeader, s_Symbol, s_LineNumber,
        s_LineNumber2, s_AuxSymbolEntry, s_SymbolAuxFunctionDef, s_SymbolAuxFunction, s_SymbolAuxSection;
    // Library archives.
    static SmartObject<ObjectFields> s_ArhiveMemberHeader, s_ImportHeader;
    // PE optional header and data directories.
    static SmartObject<ObjectFields> s_StandardHeader, s_Directory, s_Header32, s_ExportDirectory,
        s_ImportDescriptor, s_LoadConfigDirectory, s_DelayImport, s_TLSDirectory32, s_BoundForwarderRef,
        s_BoundImportDescriptor, s_BaseRelocation, s_RelocationEntry, s_RuntimeFunctionEntry32;

    static void registerMSDOSHeader();
    static void registerSegment();
    static void registerOS2Header();
    static void registerNEHeader();
    static void registerCOFFHeader();
    static void registerArhiveMemberHeader();
    static void registerImportHeader();
    static void registerRelocation();
    static void registerStandardHeader();
    static void registerDirectory();
    static void registerHeader32();
    static void registerExportDirectory();
    static void registerSectionHeader();
    static void registerImportDescriptor();
    static void registerLoadConfigDirectory();
    static void registerDelayImport();
    static void registerTLSDirectory32();
    static void registerBoundForwarderRef();
    static void registerBoundImportDescriptor();
    static void registerBaseRelocation();
    static void registerRelocationEntry();
    static void registerRuntimeFunctionEntry32();
    static void registerSymbol();
    static void registerLineNumber();
    static void registerLineNumber2();
    static void registerAuxSymbolEntry();
    static void registerSymbolAuxFunctionDef();
    static void registerSymbolAuxFunction();
    static void registerSymbolAuxSection();

    static void declareMSDOSHeader(ObjectFields* record);
    static void declareSegment(ObjectFields* record);
    static void declareNEHeader(ObjectFields* record);
    static void declareCOFFHeader(ObjectFields* record);
    static void declareArhiveMemberHeader(ObjectFields* record);
    static void declareImportHeader(ObjectFields* record);
    static void declareRelocation(ObjectFields* record);
    static void declareStandardHeader(ObjectFields* record);
    static void declareDirectory(ObjectFields* record);
    static void declareHeader32(ObjectFields* record);
    static void declareExportDirectory(ObjectFields* record);
    static void declareSectionHeader(ObjectFields* record);
    static void declareImportDescriptor(ObjectFields* record);
    static void declareLoadConfigDirectory(ObjectFields* record);
    static void declareDelayImport(ObjectFields* record);
    static void declareTLSDirectory32(ObjectFields* record);
    static void declareBoundForwarderRef(ObjectFields* record);
    static void declareBoundImportDescriptor(ObjectFields* record);
    static void declareBaseRelocation(ObjectFields* record);
    static void declareRelocationEntry(ObjectFields* record);
    static void declareRuntimeFunctionEntry32(ObjectFields* record);
    static void declareSymbol(ObjectFields* record);
    static void declareLineNumber(ObjectFields* record);
    static void declareLineNumber2(ObjectFields* record);
    static void declareSymbolAuxFunctionDef(ObjectFields* record);
    static void declareSymbolAuxFunction(ObjectFields* record);
    static void declareSymbolAuxSection(ObjectFields* record);
};

// The display names of the 16 data directories, by index ("Exports",
// "Imports", ... "Reserved"); an index outside 0-15 gives an empty text.
String getDataDirectoryName(int index);
