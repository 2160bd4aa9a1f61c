/*
 * Builds the shared text constants and name tables of the Windows binary formats and keeps one
 * slot per record template. The first call to constants() creates a single object that turns the
 * literal tables into String arrays, so the text getters work whether or not
 * buildWinBinConstants() ran before them. The variant-type table stays as plain literals and is
 * read without that object. Template slots start empty; findRecordTemplate() hands out a slot's
 * address, and the declaring code fills it through that pointer.
 */
#include "winbin/WinBinConstants.h"

#include <cstring>
#include <iterator>

#include "core/Class.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "winbin/dialogs/ResourceNameTables.h"

namespace {

// The entries stand in the order of WinBinText, since getWinBinText() uses the enumerator as the
// index. The three nullptr entries hold the places of imports, resources and debug, which the
// Constants constructor fills from the directory names.
const char* const s_texts[] = {
    "Name", "Description", "Help File", "Help Context", "ImplTypeFlags",
    "/", "//", "Relocations", "Sections", "Line Numbers", "Symbols", "String Table", "Size", "Count", "ELF",
    "Thunk32", "OriginalThunk32", "ImportHintNameTable", " = ", "        ", ".rdata", ".text",
    ".data", ".reloc", ".drectve", ".debug$S", ".debug$T", nullptr, nullptr, nullptr,
    "hResInfo", "Unknown", "Class Style",
    "Button", "Static", "Scroll bar", "List box", "Combo box", "Edit", "ctrl", "shift",
    "Style", "CV", "Exported Names", "Directory Header", "Base Source File", "Signature",
    "vftable", "__imp_",
    "guid",
};
// Catches a text added on one side only; it compares the counts, so two swapped entries would
// still compile.
static_assert(std::size(s_texts) == static_cast<size_t>(WinBinText::count_));

const char* const s_directoryNames[kDataDirectoryCount] = {
    "Exports", "Imports", "Resources", "Exceptions", "Security", "Base Relocation", "Debug", "Architecture",
    "Global Pointer", "TLS", "Load Config", "Bound Import", "IAT", "Delay Import", "Com Descriptor", "Reserved",
};

const char* const s_debugTypeNames[kDebugTypeCount] = {
    "Unknown", "COFF", "CodeView", "FPO", "Misc", "Exception", "Fixup", "OMAP_TO_SRC", "OMAP_FROM_SRC",
    "Borland", "Reserved10",
};

// Indexed by subsection kind minus 0x120: sstModule, kind 0x120, is entry 0 and sstStaticSym, kind
// 0x134, is entry 20.
const char* const s_subsectionNames[kSubsectionCount] = {
    "sstModule", "sstTypes", "sstPublic", "sstPublicSym", "sstSymbols", "sstAlignSym", "sstSrcLnSeg",
    "sstSrcModule", "sstLibraries", "sstGlobalSym", "sstGlobalPub", "sstGlobalTypes", "sstMPC", "sstSegMap",
    "sstSegName", "sstPreComp", "sstPreCompMap", "sstOffsetMap16", "sstOffsetMap32", "sstFileIndex",
    "sstStaticSym",
};

// Variant type slots: 0-36 by the type itself, 37-45 the types 64-72.
const char* const s_variantClasses[kVariantTypeSlots] = {
    nullptr, nullptr, "TypeShort", "TypeInteger", "TypeFloat", "TypeDouble", "TypeCurrency", "TypeDate",
    "TypeString", "TypeIDispatch", "TypeSCODE", "TypeBoolean", "TypeVariant", "TypeIUnknown", "TypeDecimal",
    nullptr, "TypeTiny", "TypeByte", "TypeWord", "TypeDword", "TypeLong", "TypeLong", "TypeInteger",
    "TypeDword", "TypeVoid", "TypeHRESULT", nullptr, "TypeSafeArray", nullptr, nullptr, "TypeString",
    "TypeString", nullptr, nullptr, nullptr, nullptr, "TypeVarRecord",
    "TypeWinNTFiletime", "TypeBinary", "TypeInterface", "TypeInterface", "TypeInterface", "TypeInterface",
    "TypeBinary", "TypeBinary", "TypeBinary",
};

// Records whose templates the formats declare on first use, by group: type
// libraries, PE/COFF/library files, the debug-help library, resources and
// the "Dbg" namespace.
const char* const s_templateNames[] = {
    "SafeArrayBound", "SafeArray", "Decimal", "VarRecord", "Variant", "TypeDesc", "ArrayDesc", "ParamDescEx",
    "ParamDesc", "IDLDesc", "ElemDesc", "FuncDesc", "VarDesc", "TypeAttr", "TlibAttr",
    "COFFHeader", "ArhiveMemberHeader", "ImportHeader", "Relocation", "MSDOSHeader", "Segment", "OS2Header",
    "NEHeader", "StandardHeader", "Header32", "Directory", "ExportDirectory", "SectionHeader", "ImportDescriptor",
    "LoadConfigDirectory", "DelayImport", "TLSDirectory32", "BoundForwarderRef", "BoundImportDescriptor",
    "BaseRelocation", "RelocationEntry", "RuntimeFunctionEntry32", "Symbol", "LineNumber", "LineNumber2",
    "AuxSymbolEntry", "SymbolAuxFunctionDef", "SymbolAuxFunction", "SymbolAuxSection",
    "ImageHlp_Symbol", "ImageHlp_Line",
    "BitmapInfoHeader", "FileHeader", "Header", "ResourceDirectory", "ResourceEntry", "ResourceData",
    "DirectoryString", "DirectoryUString", "MenuItem", "PopupMenuItem", "MenuHeader", "MenuHeaderEx",
    "DialogPosition", "DialogTemplate", "DialogTemplateEx", "DialogFontEx", "DialogItem", "DialogItemEx",
    "OrdinalString", "StringUnion", "StringVar", "DialogItemClass", "DialogItemClassVar", "DialogItemVar",
    "DialogItemAll", "DialogItemExAll", "DialogTemplateVar", "DialogTemplateExVar", "DialogTemplateObjectUnion",
    "DialogTemplateObject", "CursorIconHeader", "ICOIcon", "CURCursor", "HotSpot", "CursorIcon", "CursorDir",
    "IconResDir", "ResourceMessageBlock", "ResourceMessageTable", "FixedFileInfo", "Version",
    "SeparateDebugHeader", "PEDebugDirectory", "PEDebugCodeView", "PEDebugMisc", "PEDebugFPO", "OMFLibrary",
    "OMFGlobalTypes", "OMFDirHeader", "OMFDirEntry", "OMFModule", "OMFSegDesc", "OMFSymHash", "OMFSourceModule",
    "CVSymbol32", "CVPublicSymbol32", "CVProcSymbol32",
};
constexpr size_t kTemplateCount = std::size(s_templateNames);

// Both arrays must have the same length N or the call does not compile. A null text leaves its
// String as default-constructed.
template <size_t N>
void makeStrings(String (&out)[N], const char* const (&texts)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (texts[i]) out[i] = String(texts[i]);
}

struct Constants {
    String directoryNames[kDataDirectoryCount];
    String texts[static_cast<size_t>(WinBinText::count_)];
    String debugTypeNames[kDebugTypeCount];
    String subsectionNames[kSubsectionCount];
    String basicTypeNames[kDemangledBasicTypeCount];
    SmartObject<ObjectFields> templates[kTemplateCount];

    // The directory names come first: three texts are copied from them.
    Constants() {
        makeStrings(directoryNames, s_directoryNames);
        makeStrings(texts, s_texts);
        // Directory indexes 1, 2 and 6 are "Imports", "Resources" and "Debug"; taking them from
        // the table keeps the group names equal to the directory names.
        texts[static_cast<size_t>(WinBinText::imports)] = directoryNames[1];
        texts[static_cast<size_t>(WinBinText::resources)] = directoryNames[2];
        texts[static_cast<size_t>(WinBinText::debug)] = directoryNames[6];
        makeStrings(debugTypeNames, s_debugTypeNames);
        makeStrings(subsectionNames, s_subsectionNames);
        buildBasicTypeNames();
    }

    // Copied from the basic types' own names.
    void buildBasicTypeNames() {
        // Position matters here, not the type: integer stands at 4 and 6, dword at 5 and 7, long
        // at 12 and 13. Position 8 has no type and becomes "unknown" below.
        const String* names[kDemangledBasicTypeCount] = {
            &TypeAsciiChar::s_name, &TypeByte::s_name,  &TypeShort::s_name,  &TypeWord::s_name,
            &TypeInteger::s_name,   &TypeDword::s_name, &TypeInteger::s_name, &TypeDword::s_name,
            nullptr,                &TypeFloat::s_name, &TypeDouble::s_name, &TypeVoid::s_name,
            &TypeLong::s_name,      &TypeLong::s_name,
        };
        for (int i = 0; i < kDemangledBasicTypeCount; ++i) basicTypeNames[i] = names[i] ? *names[i] : String("unknown");
    }
};

Constants& constants() {
    // Built on the first call, and C++ lets only one thread run the construction. The constructor
    // must not reach constants() again, because re-entering a static's initialization is
    // undefined.
    static Constants s_constants;
    return s_constants;
}

}  // namespace

const String& getWinBinText(WinBinText id) {
    size_t index = static_cast<size_t>(id);
    static const String s_empty;
    // count_ or a value cast from outside the enumeration gets the shared empty string; a negative
    // one turns into a huge size_t and fails the same test.
    return index < std::size(constants().texts) ? constants().texts[index] : s_empty;
}

// These four getters return the first element of an array without its length; callers keep the
// index below the matching count constant, such as kDataDirectoryCount.
const String* getDataDirectoryNames() { return constants().directoryNames; }
const String* getDebugTypeNames() { return constants().debugTypeNames; }
const String* getSubsectionNames() { return constants().subsectionNames; }
const String* getDemangledBasicTypeNames() { return constants().basicTypeNames; }

const char* getVariantTypeClassName(int slot) {
    if (slot < 0 || slot >= kVariantTypeSlots) return nullptr;
    return s_variantClasses[slot];
}

IClass* getVariantTypeClass(int variantType) {
    // Types 64 to 72 move down by 27 to follow slot 36: 64 gives 37 and 72 gives 45. Type 40 falls
    // in the gap and gives -1. Flag bits are not masked off, so 0x2003 (VT_ARRAY with VT_I4) also
    // gives -1 and ends as null.
    int slot = variantType <= 36 ? variantType : (variantType >= 64 && variantType <= 72 ? variantType - 27 : -1);
    const char* name = getVariantTypeClassName(slot);
    return name ? globalRuntime()->findClass(String(name)) : nullptr;
}

// A null result means that the name has no slot, while a slot holding a null handle means that the
// record is not declared yet, so callers test both. The list is flat, without namespaces, so names
// must be unique across the formats; a duplicate would reach the first slot.
SmartObject<ObjectFields>* findRecordTemplate(const char* name) {
    if (!name) return nullptr;
    for (size_t i = 0; i < kTemplateCount; ++i)
        if (std::strcmp(s_templateNames[i], name) == 0) return &constants().templates[i];
    return nullptr;
}

void buildWinBinConstants() {
    (void)constants();
    buildResourceNameTables();
}
