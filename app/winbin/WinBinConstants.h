// Process-wide values of the Windows binary formats that exist before the
// first parser, viewer or dialog of the subsystem runs: text constants
// (group and property names, section names, control-class names, words of
// accelerator text), the tables of data-directory, debug-type, CodeView
// subsection and demangled basic-type names, the variant-type class table,
// and the empty record-template pointers that the formats' declarations
// fill on first use. Each value is built on its first use and kept until
// the process ends.
#pragma once

#include <cstdint>

#include "core/Object.h"
#include "lang/String.h"

class IClass;
class ObjectFields;

enum class WinBinText {
    // Type libraries.
    name, description, helpFile, helpContext, implTypeFlags,
    // PE, COFF and library files.
    memberSlash, memberDoubleSlash, relocations, sections, lineNumbers, symbols, stringTable, size, count, elf,
    thunk32, originalThunk32, importHintNameTable, nameValueSeparator, eightBlanks, sectionRdata, sectionText,
    sectionData, sectionReloc, sectionDrectve, sectionDebugS, sectionDebugT, imports, resources, debug,
    // Win32 resources.
    hResInfo, unknown, classStyle,
    // Dialog and menu templates.
    button, staticControl, scrollBar, listBox, comboBox, edit, accelCtrl, accelShift,
    // Separate debug-symbol files and CodeView.
    style, codeView, exportedNames, directoryHeader, baseSourceFile, signature,
    // C++ names.
    vftable, importPrefix,
    // Other subsystems.
    guid,
    count_,
};

const String& getWinBinText(WinBinText id);

constexpr int kDataDirectoryCount = 16;
constexpr int kDebugTypeCount = 11;
constexpr int kSubsectionCount = 21;
constexpr int kDemangledBasicTypeCount = 14;
constexpr int kVariantTypeSlots = 46;

// The sixteen data-directory names by directory number.
const String* getDataDirectoryNames();
// Debug-directory type names 0-10 and CodeView subsection names of the
// kinds 0x120-0x134.
const String* getDebugTypeNames();
const String* getSubsectionNames();
// Names of the basic types as the demangler prints them, by position.
const String* getDemangledBasicTypeNames();

// The type class of an automation variant type (VT_I2 ... VT_CLSID), or
// null for the slots the table leaves empty and for classes not registered.
// Slots 0-36 are variant types 0-36, slots 37-45 the types 64-72.
IClass* getVariantTypeClass(int variantType);
// The class name kept in a slot of the table, or null.
const char* getVariantTypeClassName(int slot);

// The empty-until-declared template of a record by name ("COFFHeader",
// "DialogTemplate", "Dbg" records ...), or null for a name no format keeps.
SmartObject<ObjectFields>* findRecordTemplate(const char* name);

// Builds every value above in the order the subsystem's start-up needs.
void buildWinBinConstants();
