// The type-library loader: our own reader of the MSFT type-library format
// (the form compilers write into ".tlb" files), offering the library and
// type-information calls the type-library parser and the source-model
// builder make. Every segment, table offset and count is checked against
// the file before it is read; a table that does not fit reads as empty.
// SLTG libraries are refused as a load failure.
//
// The descriptions handed out follow this process's native layout; the
// record view writes them into the 32-bit layouts of its templates.
// Descriptions, names and type informations belong to their library and
// live as long as it does; a library keeps the libraries it imports.
// References into the standard OLE library resolve to a built-in library
// compiled from our own description of it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/Object.h"
#include "lang/String.h"

// Results of the loader's calls: negative means failed.
constexpr HRESULT kTlbOk = 0;
constexpr HRESULT kTlbElementNotFound = static_cast<HRESULT>(0x8002802Bu);
constexpr HRESULT kTlbInvalidArgument = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT kTlbCantLoadLibrary = static_cast<HRESULT>(0x80029C4Au);
constexpr HRESULT kTlbUnsupportedFormat = static_cast<HRESULT>(0x80028019u);
constexpr HRESULT kTlbInvalidDataRead = static_cast<HRESULT>(0x80028018u);

// The published VARTYPE numbers the reader and its callers test.
enum TlbVarType : uint16_t {
    vtEmpty = 0, vtI2 = 2, vtI4 = 3, vtR4 = 4, vtR8 = 5, vtCy = 6, vtDate = 7, vtBstr = 8, vtError = 10,
    vtBool = 11, vtVariant = 12, vtDecimal = 14, vtI1 = 16, vtUi1 = 17, vtUi2 = 18, vtUi4 = 19, vtI8 = 20,
    vtUi8 = 21, vtInt = 22, vtUint = 23, vtVoid = 24, vtHresult = 25, vtPtr = 26, vtSafeArray = 27,
    vtCArray = 28, vtUserDefined = 29, vtLpstr = 30, vtLpwstr = 31, vtTypeMask = 0xFFF,
};

constexpr int32_t kMemberIdNil = -1;
constexpr uint16_t kParamFlagHasDefault = 0x20;

struct TlbArrayDesc;

// TYPEDESC: the pointed-to type for VT_PTR and VT_SAFEARRAY, the array for
// VT_CARRAY, the referenced type for VT_USERDEFINED.
struct TlbTypeDesc {
    uint16_t vt = 0;
    const TlbTypeDesc* lptdesc = nullptr;
    const TlbArrayDesc* lpadesc = nullptr;
    uint32_t hreftype = 0;
};

struct TlbSafeArrayBound {
    uint32_t cElements = 0;
    int32_t lLbound = 0;
};

struct TlbArrayDesc {
    TlbTypeDesc tdescElem;
    uint16_t cDims = 0;
    std::vector<TlbSafeArrayBound> rgbounds;  // cDims of them
};

// A constant: the VARIANT of a default value or of a constant variable.
struct TlbVariant {
    uint16_t vt = vtEmpty;
    int64_t intValue = 0;      // the integer kinds, booleans, errors, currency
    double doubleValue = 0.0;  // VT_R4, VT_R8, VT_DATE
    String text;               // VT_BSTR
};

struct TlbParamDescEx {
    TlbVariant varDefaultValue;
};

struct TlbParamDesc {
    const TlbParamDescEx* pparamdescex = nullptr;  // set only with kParamFlagHasDefault
    uint16_t wParamFlags = 0;
};

struct TlbElemDesc {
    TlbTypeDesc tdesc;
    TlbParamDesc paramdesc;
};

struct TlbFuncDesc {
    int32_t memid = kMemberIdNil;
    const int32_t* lprgscode = nullptr;  // none: the format keeps no scodes
    const TlbElemDesc* lprgelemdescParam = nullptr;
    int32_t funckind = 0;
    int32_t invkind = 1;
    int32_t callconv = 0;
    int16_t cParams = 0;
    int16_t cParamsOpt = 0;
    int16_t oVft = 0;
    int16_t cScodes = 0;
    TlbElemDesc elemdescFunc;
    uint16_t wFuncFlags = 0;
};

struct TlbVarDesc {
    int32_t memid = kMemberIdNil;
    uint32_t oInst = 0;                       // VAR_PERINSTANCE
    const TlbVariant* lpvarValue = nullptr;   // VAR_CONST
    TlbElemDesc elemdescVar;
    uint16_t wVarFlags = 0;
    int32_t varkind = 0;
};

struct TlbTypeAttr {
    uint8_t guid[16] = {};
    uint32_t lcid = 0;
    int32_t memidConstructor = kMemberIdNil;
    int32_t memidDestructor = kMemberIdNil;
    uint32_t cbSizeInstance = 0;
    int32_t typekind = 0;
    uint16_t cFuncs = 0;
    uint16_t cVars = 0;
    uint16_t cImplTypes = 0;
    uint16_t cbSizeVft = 0;
    uint16_t cbAlignment = 0;
    uint16_t wTypeFlags = 0;
    uint16_t wMajorVerNum = 0;
    uint16_t wMinorVerNum = 0;
    TlbTypeDesc tdescAlias;
    uint16_t wIDLFlags = 0;
};

struct TlbLibAttr {
    uint8_t guid[16] = {};
    uint32_t lcid = 0;
    int32_t syskind = 0;
    uint16_t wMajorVerNum = 0;
    uint16_t wMinorVerNum = 0;
    uint16_t wLibFlags = 0;
};

// The four answers of a documentation call. The texts are 8-bit: the
// format stores its names and strings as 8-bit text.
struct TlbDocumentation {
    String m_name;
    String m_docString;
    String m_helpFile;
    uint32_t m_helpContext = 0;
};

class TypeLibrary;

// One type of a library: its attributes, members and implemented types.
class TypeInformation {
public:
    HRESULT getDocumentation(int32_t memid, TlbDocumentation* out) const;
    // The attributes; valid as long as the library is.
    HRESULT getTypeAttr(const TlbTypeAttr** out) const;
    // The member's name and then its parameters' names, at most maxNames;
    // the names stop at the first parameter the library holds no name for.
    HRESULT getNames(int32_t memid, std::vector<String>* names, int maxNames) const;
    HRESULT getFuncDesc(int index, const TlbFuncDesc** out) const;
    HRESULT getVarDesc(int index, const TlbVarDesc** out) const;
    HRESULT getImplTypeFlags(int index, int32_t* flags) const;
    HRESULT getRefTypeOfImplType(int index, uint32_t* hreftype) const;
    // The type a reference of this type names, here or in an imported library.
    HRESULT getRefTypeInfo(uint32_t hreftype, TypeInformation** out) const;

    TypeLibrary* getLibrary() const { return m_library; }
    int getIndex() const { return m_index; }

private:
    friend class TypeLibrary;
    struct Member {
        uint32_t offset = 0;  // of the record, in the file
        int32_t memid = kMemberIdNil;
        int32_t nameOffset = -1;
        std::vector<int32_t> paramNames;  // name-table offsets, -1 for none
    };
    struct ImplType {
        uint32_t hreftype = 0;
        int32_t flags = 0;
    };

    TypeInformation(TypeLibrary* library, int index) : m_library(library), m_index(index) {}
    void readMembers() const;
    void readFunction(const Member& member, uint32_t recordEnd) const;
    void readVariable(const Member& member, uint32_t recordEnd) const;
    void readParameters(std::vector<TlbElemDesc>* params, Member* member, uint32_t paramStart,
                        uint32_t defaultStart) const;
    const Member* findMember(int32_t memid) const;
    HRESULT getBaseNames(int32_t memid, std::vector<String>* names, int maxNames, int depth) const;

    TypeLibrary* m_library;  // the owner
    int m_index;
    TlbTypeAttr m_attr;
    int32_t m_nameOffset = -1;
    int32_t m_docOffset = -1;
    uint32_t m_helpContext = 0;
    uint32_t m_memOffset = 0;
    int32_t m_dataType1 = -1;
    std::vector<ImplType> m_implTypes;

    // Read on the first request for a member.
    mutable bool m_membersRead = false;
    mutable std::vector<Member> m_funcMembers, m_varMembers;
    mutable std::deque<TlbFuncDesc> m_funcs;
    mutable std::deque<TlbVarDesc> m_vars;
    mutable std::deque<std::vector<TlbElemDesc>> m_paramLists;
};

class TypeLibrary {
public:
    ~TypeLibrary();

    // Reads the file at the path; registers nothing.
    static HRESULT load(const String& path, std::shared_ptr<TypeLibrary>* out);
    // Reads a library from bytes, which are copied.
    static HRESULT loadBytes(const uint8_t* data, size_t size, std::shared_ptr<TypeLibrary>* out);
    // The built-in standard OLE library, made on first use.
    static std::shared_ptr<TypeLibrary> standardLibrary();

    // Index -1 answers the library's own documentation.
    HRESULT getDocumentation(int32_t index, TlbDocumentation* out) const;
    HRESULT getLibAttr(const TlbLibAttr** out) const;
    int getTypeInfoCount() const { return static_cast<int>(m_types.size()); }
    HRESULT getTypeInfoType(int index, int32_t* typekind) const;
    HRESULT getTypeInfo(int index, TypeInformation** out) const;

private:
    friend class TypeInformation;
    struct Segment {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    enum SegmentIndex {
        segTypeInfo, segImpInfo, segImpFiles, segRefTable, segGuidHash, segGuid, segNameHash, segName,
        segString, segTypeDesc, segArrayDesc, segCustData, segCustDataGuid, segCount = 15,
    };

    TypeLibrary() = default;
    HRESULT parse();
    bool readSegments(uint32_t at);
    void readTypeInfo(int index);
    void readImplTypes(TypeInformation* info) const;

    // Checked reads: false when the place is not inside the segment.
    bool segmentDword(int segment, uint64_t offset, uint32_t* out) const;
    bool fileDword(uint64_t offset, uint32_t* out) const;
    String nameAt(int32_t offset) const;
    String stringAt(int32_t offset) const;
    bool guidAt(int32_t offset, uint8_t guid[16]) const;

    // Type descriptions, kept in the library so that pointers stay valid.
    TlbTypeDesc decodeType(int32_t encoded, int depth) const;
    const TlbArrayDesc* decodeArray(uint32_t offset, int depth) const;
    bool decodeValue(int32_t encoded, TlbVariant* out) const;
    bool decodeStoredValue(uint64_t at, TlbVariant* out) const;
    const TlbTypeDesc* keepType(const TlbTypeDesc& type) const;

    // References to types of other libraries.
    HRESULT resolveImport(uint32_t hreftype, TypeInformation** out) const;
    std::shared_ptr<TypeLibrary> importedLibrary(const uint8_t guid[16]) const;
    TypeInformation* findType(const uint8_t guid[16]) const;

    std::vector<uint8_t> m_bytes;
    Segment m_segments[segCount];
    TlbLibAttr m_attr;
    int32_t m_nameOffset = -1;
    int32_t m_docOffset = -1;
    int32_t m_helpFileOffset = -1;
    uint32_t m_helpContext = 0;
    std::vector<std::unique_ptr<TypeInformation>> m_types;

    mutable std::deque<TlbTypeDesc> m_typeDescs;
    mutable std::deque<TlbArrayDesc> m_arrayDescs;
    mutable std::deque<TlbParamDescEx> m_paramDescs;
    mutable std::deque<TlbVariant> m_values;
    mutable std::vector<std::shared_ptr<TypeLibrary>> m_imports;
};

// The GUID of the standard OLE library, {00020430-0000-0000-C000-000000000046},
// in its stored byte order.
extern const uint8_t kStdOleGuid[16];
// The built-in library's bytes: our own description of the standard OLE
// library, compiled to a type library.
extern const uint8_t kStdOleLibrary[];
extern const size_t kStdOleLibrarySize;
