// The record templates of the namespace "Dbg": the separate debug-file
// header, debug-directory entries and their misc and FPO data, and the
// CodeView directory, subsection heads and 32-bit symbol records. Each is
// built once into the process-wide slot that the subsystem keeps for it.
#include <initializer_list>

#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"
#include "winbin/WinBinConstants.h"
#include "winbin/debug/ParseDBG.h"

namespace {

constexpr const char* kDbg = "Dbg";
// Both constants are -1 but mean different things: kVariable is a record size passed to
// Declaration, kAfter a field position passed to addField().
constexpr int32_t kVariable = -1;
constexpr int32_t kAfter = -1;

struct EnumValue {
    const char* name;
    int32_t value;
};

// Adds an enumeration to the namespace unless one of that name is there, so the first definition
// wins. It is filled before it is added, so a lookup does not find it half built.
void addEnum(const char* name, std::initializer_list<EnumValue> values) {
    Namespace* space = Namespace::getNamespace(String(kDbg), true);
    if (!space || space->getEnum(String(name))) return;
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String(name);
    for (const EnumValue& v : values) e->addValue(String(v.name), v.value);
    space->addEnum(e.get());
}

// Gives null both for a name without a slot and for a record not built yet, so a record used as a
// base must be complete before the one that copies it.
ObjectFields* dbgRecord(const char* name) {
    SmartObject<ObjectFields>* slot = findRecordTemplate(name);
    return slot ? slot->get() : nullptr;
}

// Builds one template into its slot; a slot already filled is left alone.
class Declaration {
public:
    // Starts a table only when the name has a slot and the slot is empty. Otherwise m_table stays
    // null, and the chained calls and the destructor do nothing.
    Declaration(const char* name, int32_t size) {
        m_pSlot = findRecordTemplate(name);
        if (!m_pSlot || *m_pSlot) return;
        m_table = makeObject<ObjectFields>();
        m_table->m_name = String(name);
        if (size == kVariable) {
            m_table->m_flags |= ObjectFields::kVariableSize;
            m_table->m_size = -1;
        } else {
            // The size is stated, not summed from the fields, as a record may be longer than the
            // fields declared for it: SeparateDebugHeader is given 48 bytes while its last field
            // ends at 40.
            m_table->m_size = size;
        }
        // Set before any field is added, because charType() looks for the character type through
        // the table's namespace.
        m_table->setNamespace(String(kDbg));
    }
    // Finishes the record. The declarations below are unnamed temporaries, so this runs at the
    // semicolon that ends each chain, after the last field is in and before the next statement.
    // The slot is filled last, after the registration call.
    ~Declaration() {
        if (!m_table) return;
        m_table->registerTypeRecord();
        *m_pSlot = m_table;
    }
    // A copy would share m_table, and its destructor would register the same record a second time.
    Declaration(const Declaration&) = delete;
    Declaration& operator=(const Declaration&) = delete;

    // In these calls "at" is the byte offset from the start of the record.
    Declaration& byte(const char* n, int32_t at) { return apply([&] { m_table->addByte(String(n), at); }); }
    Declaration& word(const char* n, int32_t at) { return apply([&] { m_table->addWord(String(n), at); }); }
    Declaration& dword(const char* n, int32_t at) { return apply([&] { m_table->addDword(String(n), at); }); }
    // Takes over the fields of a finished record; the caller then places its own behind them, as
    // CVPublicSymbol32 does from offset 4, after the 4-byte head.
    Declaration& base(const char* recordName) {
        return apply([&] { m_table->addAllFields(dbgRecord(recordName)); });
    }
    // The field added last shows its value through the enumeration.
    Declaration& named(const char* enumName) {
        // Has to follow its field directly: in PEDebugDirectory it comes after Type and before
        // SizeOfData, or the names would go to another field.
        return apply([&] { m_table->setEnum(String(), String(enumName)); });
    }
    // A byte shown as the names of the enumeration's bits.
    Declaration& byteFlags(const char* n, int32_t at, const char* enumName) {
        return apply([&] {
            SmartObject<TypeFlags> type = makeObject<TypeFlags>();
            type->setType(String("byte"));
            m_table->addField(String(n), type.get(), at);
            m_table->setEnum(String(), String(enumName));
        });
    }
    // Characters right after the previous field, as many as the count
    // field's value.
    Declaration& chars(const char* n, const char* countField) {
        // The count field is looked up now and kept by index, so it must already be declared. With
        // a name_length of 5, name is five characters long.
        return apply([&] {
            SmartObject<TypeVarArray> type = makeObject<TypeVarArray>();
            type->setBaseType(charType());
            type->m_sizeIndex = static_cast<int16_t>(m_table->findFieldIndex(String(countField)));
            type->m_op = TypeVarArray::value;
            m_table->addField(String(n), type.get(), kAfter);
        });
    }

private:
    template <class F>
    Declaration& apply(F f) {
        // The function runs at once, before the chained call returns, so the lambdas may capture
        // the arguments by reference.
        if (m_table) f();
        return *this;
    }
    // The namespace's "char" when it has one, else the basic one.
    TypeBase* charType() const {
        Namespace* space = m_table->m_ns;
        if (TypeBase* own = space ? space->findType(String("char")) : nullptr) return own;
        return TypeBase::getBasicType(String("char")).get();
    }

    SmartObject<ObjectFields>* m_pSlot = nullptr;
    SmartObject<ObjectFields> m_table;
};

void declareEnumerations() {
    addEnum("DebugDirectoryType",
            {{"TYPE_UNKNOWN", 0}, {"TYPE_COFF", 1}, {"TYPE_CODEVIEW", 2}, {"TYPE_FPO", 3}, {"TYPE_MISC", 4},
             {"TYPE_EXCEPTION", 5}, {"TYPE_FIXUP", 6}, {"TYPE_OMAP_TO_SRC", 7}, {"TYPE_OMAP_FROM_SRC", 8},
             {"TYPE_BORLAND", 9}, {"TYPE_RESERVED10", 10}});
    addEnum("SubSectionEnum",
            {{"sstModule", 0x120}, {"sstTypes", 0x121}, {"sstPublic", 0x122}, {"sstPublicSym", 0x123},
             {"sstSymbols", 0x124}, {"sstAlignSym", 0x125}, {"sstSrcLnSeg", 0x126}, {"sstSrcModule", 0x127},
             {"sstLibraries", 0x128}, {"sstGlobalSym", 0x129}, {"sstGlobalPub", 0x12A}, {"sstGlobalTypes", 0x12B},
             {"sstMPC", 0x12C}, {"sstSegMap", 0x12D}, {"sstSegName", 0x12E}, {"sstPreComp", 0x12F},
             {"sstPreCompMap", 0x130}, {"sstOffsetMap16", 0x131}, {"sstOffsetMap32", 0x132},
             {"sstFileIndex", 0x133}, {"sstStaticSym", 0x134}});
    addEnum("RecordType",
            {{"S_REGISTER_32", 0x1001}, {"S_CONSTANT_32", 0x1002}, {"S_UDT_32", 0x1003}, {"S_COBOLUDT_32", 0x1004},
             {"S_MANYREG_32", 0x1005}, {"S_BPREL_32", 0x1006}, {"S_LDATA_32", 0x1007}, {"S_GDATA_32", 0x1008},
             {"S_PUB_32", 0x1009}, {"S_LPROC_32", 0x100A}, {"S_GPROC_32", 0x100B}, {"S_VFTTABLE_32", 0x100C},
             {"S_REGREL_32", 0x100D}, {"S_LTHREAD_32", 0x100E}, {"S_GTHREAD_32", 0x100F}});
    // Each value is a single bit, so they combine: a flags byte of 5 means CV_PFLAG_FPO and
    // CV_PFLAG_FAR.
    addEnum("ProcFlags", {{"CV_PFLAG_FPO", 1}, {"CV_PFLAG_INT", 2}, {"CV_PFLAG_FAR", 4}, {"CV_PFLAG_NEVER", 8}});
}

void declareDebugFileRecords() {
    Declaration("SeparateDebugHeader", 48)
        .word("Signature", 0).word("Flags", 2).word("Machine", 4).word("Characteristics", 6)
        .dword("TimeDateStamp", 8).dword("CheckSum", 12).dword("ImageBase", 16).dword("SizeOfImage", 20)
        .dword("NumberOfSections", 24).dword("ExportedNamesSize", 28).dword("DebugDirectorySize", 32)
        .dword("SectionAlignment", 36);
    Declaration("PEDebugDirectory", 28)
        .dword("Characteristics", 0).dword("TimeDateStamp", 4).word("MajorVersion", 8).word("MinorVersion", 10)
        .dword("Type", 12).named("DebugDirectoryType")
        .dword("SizeOfData", 16).dword("AddressOfRawData", 20).dword("PointerToRawData", 24);
    Declaration("PEDebugCodeView", 8).dword("signature", 0).dword("filepos", 4);
    // The fields end after 9 of the 13 bytes; the last four have no field of their own.
    Declaration("PEDebugMisc", 13).dword("DataType", 0).dword("Length", 4).byte("Unicode", 8);
    Declaration("PEDebugFPO", 16)
        .dword("ulOffStart", 0).dword("cbProcSize", 4).dword("cdwLocals", 8).word("cdwParams", 12)
        .byte("cbProlog", 14).byte("flags", 15);
}

void declareOmfRecords() {
    Declaration("OMFLibrary", 1).byte("cbLibs", 0);
    Declaration("OMFGlobalTypes", 8).dword("flags", 0).dword("cTypes", 4);
    Declaration("OMFDirHeader", 16)
        .word("cbDirHeader", 0).word("cbDirEntry", 2).dword("cDir", 4).dword("lfoNextDir", 8).dword("flags", 12);
    Declaration("OMFDirEntry", 12)
        .word("SubSection", 0).named("SubSectionEnum").word("iMod", 2).dword("lfo", 4).dword("cb", 8);
    Declaration("OMFModule", 8).word("ovlNumber", 0).word("iLib", 2).word("cSeg", 4);
    Declaration("OMFSegDesc", 12).word("Seg", 0).word("pad", 2).dword("Off", 4).dword("cbSeg", 8);
    Declaration("OMFSymHash", 16)
        .word("symhash", 0).word("addrhash", 2).dword("cbSymbol", 4).dword("cbHSym", 8).dword("cbHAddr", 12);
    Declaration("OMFSourceModule", 8).word("cFile", 0).word("cSeg", 2);
}

// The two symbol records copy the head, so it comes first.
void declareSymbolRecords() {
    Declaration("CVSymbol32", 4).word("reclen", 0).word("rectyp", 2).named("RecordType");
    Declaration("CVPublicSymbol32", kVariable)
        .base("CVSymbol32").dword("typind", 4).dword("off", 8).word("seg", 12).byte("name_length", 14)
        .chars("name", "name_length");
    // The head takes bytes 0 to 3, the fixed fields run on to name_length at 39, and the
    // characters start at 40, so a record with a 5-character name fills 45 bytes.
    Declaration("CVProcSymbol32", kVariable)
        .base("CVSymbol32").dword("pParent", 4).dword("pEnd", 8).dword("pNext", 12).dword("len", 16)
        .dword("DbgStart", 20).dword("DbgEnd", 24).dword("typind", 28).dword("off", 32).word("seg", 36)
        .byteFlags("flags", 38, "ProcFlags").byte("name_length", 39).chars("name", "name_length");
}

}  // namespace

void ParseDBG::registerRecords() {
    static bool s_declared = false;
    if (s_declared) return;
    // Set before the work starts, so a call made while the records are being built returns at
    // once.
    s_declared = true;
    // The enumerations come first so that they exist when named() and byteFlags() attach them by
    // name.
    declareEnumerations();
    declareDebugFileRecords();
    declareOmfRecords();
    declareSymbolRecords();
}
