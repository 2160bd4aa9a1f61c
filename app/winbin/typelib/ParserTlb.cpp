/*
 * Turns a type library into a tree of groups: the source model from TlbModelBuilder first, then
 * the library's documentation and attributes, then a group for each type. The descriptions the
 * loader reports are re-encoded as little-endian 32-bit record images, and the templates of
 * TlbRecords are laid over those images to give the displayed fields. Types recurse through
 * addTypeInfo and addInterfaces, which share m_expanding as the stack of types now open. The
 * templates have to be registered before a record group is made, which the parser's constructor
 * sees to. The action at the end connects the parser to data files by type code.
 */
#include "winbin/typelib/ParserTlb.h"

#include <algorithm>
#include <cstring>

#include "actions/ObjectActionContext.h"
#include "codemodel/ObjectFileC.h"
#include "filesets/FileSet.h"
#include "io/ByteReader.h"
#include "io/MemoryFile.h"
#include "props/ObjectProperties.h"
#include "reflect/ObjectFields.h"
#include "winbin/typelib/TlbModelBuilder.h"
#include "winbin/typelib/TlbRecords.h"
#include "winbin/typelib/TypeLibrary.h"

LARK_IMPLEMENT_CLASS(ParserTlb, ParserBinary)

namespace {

// Counts the member's own name too, so a function shows at most nine parameter names.
constexpr int kMaxMemberNames = 10;
constexpr int kTlbTypeCode = 32;
// Bounds the length of m_expanding, and so the recursion between addTypeInfo and addInterfaces,
// when a chain of different types goes on without repeating.
constexpr size_t kMaxExpansion = 32;

// ----------------------------------------------------------- 32-bit images

// A pointer in a 32-bit record: the low half of this process's address,
// 0 for none. It tells whether the structure points anywhere; it is never
// followed.
uint32_t address32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Writes through a raw pointer with no bounds check: at + 2 must lie inside the image, which the
// fixed offsets and sizes below guarantee.
void put16(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    ByteReader::encode(value, image.data() + at, 2, ByteReader::littleEndian);
}

void put32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    ByteReader::encode(value, image.data() + at, 4, ByteReader::littleEndian);
}

// TYPEDESC: the union word, then the VARTYPE.
void putTypeDesc(std::vector<uint8_t>& image, size_t at, const TlbTypeDesc& desc) {
    // The three sources share one word, as they are a union in the real record. A referenced type
    // leaves its hreftype there, while a pointer or array description replaces it with an address.
    uint32_t word = desc.hreftype;
    if (desc.lptdesc) word = address32(desc.lptdesc);
    if (desc.lpadesc) word = address32(desc.lpadesc);
    put32(image, at, word);
    put16(image, at + 4, desc.vt);
}

// ELEMDESC: the TYPEDESC, then the PARAMDESC.
void putElemDesc(std::vector<uint8_t>& image, size_t at, const TlbElemDesc& desc) {
    putTypeDesc(image, at, desc.tdesc);
    // The TYPEDESC fills 6 bytes and is padded to 8, so the PARAMDESC starts at 8. The last two
    // bytes of the 16-byte ELEMDESC are padding and stay zero.
    put32(image, at + 8, address32(desc.paramdesc.pparamdescex));
    put16(image, at + 12, desc.paramdesc.wParamFlags);
}

// --------------------------------------------------------------- record groups

// The fields of a template read from an image. The group keeps the image:
// binary fields show its bytes for as long as the tree lives.
void appendTemplateFields(ObjectVector* group, ObjectFields* fields, const std::vector<uint8_t>& image) {
    if (!fields) return;
    OutputStreamPtr out = newByteArrayStream();
    // The callers pass temporary images that die with the call, so the bytes are copied into a
    // stream whose buffer the nodes can hold on to.
    out->write(image.data(), static_cast<int>(image.size()));
    ByteArrayPtr bytes(static_cast<IUnknown*>(out.get()));
    if (!bytes) return;
    SmartObject<VectorObject> nodes = makeObject<VectorObject>();
    ObjectProperties::appendObjectFields(nodes, fields, bytes->getData(), false, bytes->getData(),
                                         bytes->getLength());
    for (int i = 0; i < nodes->size(); ++i) {
        Object* node = static_cast<Object*>(nodes->get(i));
        // The test is for the exact class, so nodes of derived classes and ordinary value fields
        // stay as they were made.
        if (!node || node->getClass() != &ObjectBinaryVector::s_class) continue;
        ObjectBinaryVector* range = static_cast<ObjectBinaryVector*>(node);
        // The replacement covers the same range under the same name but is also given the byte
        // array object, so its bytes outlive this function. It goes back at the same index to keep
        // the field order.
        SmartObject<ObjectBinaryMem> kept =
            makeObject<ObjectBinaryMem>(range->m_base, range->m_offset, range->m_size, bytes.get());
        kept->m_name = range->m_name;
        nodes->set(i, kept.get());
    }
    group->m_objects.addVector(nodes);
}

// Without a template nothing is added, not even an empty group.
void addTemplateGroup(ObjectVector* parent, ObjectFields* fields, const std::vector<uint8_t>& image) {
    if (!fields) return;
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(fields->m_name);
    appendTemplateFields(group, fields, image);
    parent->addObject(group);
}

// The group is attached to its parent before it is returned, so callers fill it in place and it
// stays in the tree even if they add nothing.
SmartObject<ObjectVector> addGroup(ObjectVector* parent, const String& name) {
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(name);
    parent->addObject(group);
    return group;
}

}  // namespace

// Offsets follow the 32-bit TLIBATTR. The fields end at byte 30, and the two bytes up to 32 are
// padding left zero.
std::vector<uint8_t> tlbLibAttrImage(const TlbLibAttr& attr) {
    std::vector<uint8_t> image(32, 0);
    std::memcpy(image.data(), attr.guid, 16);
    put32(image, 16, attr.lcid);
    put32(image, 20, static_cast<uint32_t>(attr.syskind));
    put16(image, 24, attr.wMajorVerNum);
    put16(image, 26, attr.wMinorVerNum);
    put16(image, 28, attr.wLibFlags);
    return image;
}

std::vector<uint8_t> tlbTypeAttrImage(const TlbTypeAttr& attr) {
    // Bytes 20 to 23, 32 to 35 and 68 to 71 are not written and read as zero: the reserved and
    // schema fields of TYPEATTR and the reserved word of its IDLDESC.
    std::vector<uint8_t> image(76, 0);
    std::memcpy(image.data(), attr.guid, 16);
    put32(image, 16, attr.lcid);
    put32(image, 24, static_cast<uint32_t>(attr.memidConstructor));
    put32(image, 28, static_cast<uint32_t>(attr.memidDestructor));
    put32(image, 36, attr.cbSizeInstance);
    put32(image, 40, static_cast<uint32_t>(attr.typekind));
    // These eight 16-bit fields lie side by side, so the array order is the record order: cFuncs
    // goes to 44, cVars to 46, and wMinorVerNum to 44 + 2 * 7 = 58, just before the alias at 60.
    const uint16_t words[] = {attr.cFuncs,      attr.cVars,      attr.cImplTypes,   attr.cbSizeVft,
                              attr.cbAlignment, attr.wTypeFlags, attr.wMajorVerNum, attr.wMinorVerNum};
    for (size_t i = 0; i < 8; ++i) put16(image, 44 + 2 * i, words[i]);
    putTypeDesc(image, 60, attr.tdescAlias);
    put16(image, 72, attr.wIDLFlags);
    return image;
}

// Six 32-bit fields fill bytes 0 to 23 and four 16-bit counts 24 to 31. The return type's ELEMDESC
// takes 32 to 47, which puts the flags at 48.
std::vector<uint8_t> tlbFuncDescImage(const TlbFuncDesc& desc) {
    std::vector<uint8_t> image(52, 0);
    put32(image, 0, static_cast<uint32_t>(desc.memid));
    put32(image, 4, address32(desc.lprgscode));
    put32(image, 8, address32(desc.lprgelemdescParam));
    put32(image, 12, static_cast<uint32_t>(desc.funckind));
    put32(image, 16, static_cast<uint32_t>(desc.invkind));
    put32(image, 20, static_cast<uint32_t>(desc.callconv));
    put16(image, 24, static_cast<uint16_t>(desc.cParams));
    put16(image, 26, static_cast<uint16_t>(desc.cParamsOpt));
    put16(image, 28, static_cast<uint16_t>(desc.oVft));
    put16(image, 30, static_cast<uint16_t>(desc.cScodes));
    putElemDesc(image, 32, desc.elemdescFunc);
    put16(image, 48, desc.wFuncFlags);
    return image;
}

std::vector<uint8_t> tlbVarDescImage(const TlbVarDesc& desc) {
    std::vector<uint8_t> image(36, 0);
    put32(image, 0, static_cast<uint32_t>(desc.memid));
    // This word is a union in VARDESC: a constant has a pointer to its value here, another
    // variable its offset in the instance.
    put32(image, 8, desc.lpvarValue ? address32(desc.lpvarValue) : desc.oInst);
    putElemDesc(image, 12, desc.elemdescVar);
    put16(image, 28, desc.wVarFlags);
    put32(image, 32, static_cast<uint32_t>(desc.varkind));
    return image;
}

// =================================================================== parser

ParserTlb::ParserTlb() { registerTlbRecords(); }

String ParserTlb::getTypeKindName(int32_t typekind) {
    static const String s_names[] = {String("enum"),     String("record"),  String("module"),
                                     String("interface"), String("dispatch"), String("CoClass"),
                                     String("alias"),    String("union"),   String("max")};
    // Kinds 0 to 7 index the table directly. Anything else, including the -1 that parse uses for
    // an unreadable kind, gets the last name.
    return typekind >= 0 && typekind < 8 ? s_names[typekind] : s_names[8];
}

SmartObject<ObjectVector> ParserTlb::parse() {
    SmartObject<ObjectVector> top = makeObject<ObjectVector>(m_strPath);
    // The builder loads the library by itself from the same path. Its result comes first in the
    // tree, and the record view is built even when it returns null.
    TlbModelBuilder builder(m_strPath);
    SmartObject<ObjectFileC> file = builder.build();
    if (file) top->addObject(file);
    std::shared_ptr<TypeLibrary> library;
    // A library that cannot be loaded still answers the top group, holding at most the builder's
    // file.
    if (TypeLibrary::load(m_strPath, &library) < 0) return top;
    TlbDocumentation doc;
    // The index -1 asks for the documentation of the library itself, not of one of its types.
    library->getDocumentation(-1, &doc);
    addDocumentation(doc, top);
    const TlbLibAttr* attr = nullptr;
    if (library->getLibAttr(&attr) >= 0) addTemplateGroup(top, TlbRecords::s_TlibAttr, tlbLibAttrImage(*attr));
    for (int i = 0; i < library->getTypeInfoCount(); ++i) {
        int32_t kind = -1;
        if (library->getTypeInfoType(i, &kind) < 0) kind = -1;
        // The group is made before the type is opened, so an unreadable type keeps its place as an
        // empty group with its kind's name.
        SmartObject<ObjectVector> group = addGroup(top, getTypeKindName(kind));
        TypeInformation* info = nullptr;
        if (library->getTypeInfo(i, &info) >= 0) addTypeInfo(info, group);
    }
    return top;
}

String ParserTlb::addDocumentation(const TlbDocumentation& doc, ObjectVector* group) {
    group->addStringProp(String("Name"), doc.m_name);
    if (!doc.m_docString.isEmpty()) group->addStringProp(String("Description"), doc.m_docString);
    if (!doc.m_helpFile.isEmpty()) group->addStringProp(String("Help File"), doc.m_helpFile);
    if (doc.m_helpContext != 0) group->addDwordProp(String("Help Context"), doc.m_helpContext);
    return doc.m_name;
}

SmartObject<ObjectVector> ParserTlb::getMemberNames(TypeInformation* info, int32_t memid) {
    std::vector<String> names;
    if (!info || info->getNames(memid, &names, kMaxMemberNames) < 0 || names.empty())
        return SmartObject<ObjectVector>();
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(names[0]);
    // The first name became the group's title. For a function the names after it are those of its
    // parameters.
    for (size_t i = 1; i < names.size(); ++i) group->addString(names[i]);
    return group;
}

void ParserTlb::addTypeInfo(TypeInformation* info, ObjectVector* group) {
    TlbDocumentation doc;
    info->getDocumentation(kMemberIdNil, &doc);
    addDocumentation(doc, group);
    const TlbTypeAttr* attr = nullptr;
    // Returning here is fine for m_expanding, because the type has not been pushed yet. Between
    // the push and the pop below there must be no return, or later types would look as if they
    // were still being expanded.
    if (info->getTypeAttr(&attr) < 0) return;
    addTemplateGroup(group, TlbRecords::s_TypeAttr, tlbTypeAttrImage(*attr));
    m_expanding.push_back(info);
    addMemberGroups(info, group, attr->memidConstructor, "Constructor");
    addMemberGroups(info, group, attr->memidDestructor, "Destructor");
    if (attr->cFuncs > 0) addFunctions(info, group, attr->cFuncs);
    if (attr->cVars > 0) addVariables(info, group, attr->cVars);
    if (attr->cImplTypes > 0) addInterfaces(info, group, attr->cImplTypes);
    m_expanding.pop_back();
}

void ParserTlb::addMemberGroups(TypeInformation* info, ObjectVector* group, int32_t memid, const char* name) {
    if (memid == kMemberIdNil) return;
    SmartObject<ObjectVector> holder = addGroup(group, String(name));
    // When the names cannot be read, the titled group remains without a member.
    if (SmartObject<ObjectVector> member = getMemberNames(info, memid)) holder->addObject(member);
}

void ParserTlb::addFunctions(TypeInformation* info, ObjectVector* group, int count) {
    SmartObject<ObjectVector> functions = addGroup(group, String("Functions"));
    for (int i = 0; i < count; ++i) {
        const TlbFuncDesc* desc = nullptr;
        if (info->getFuncDesc(i, &desc) < 0) continue;
        SmartObject<ObjectVector> member = getMemberNames(info, desc->memid);
        // A function whose names cannot be read has no title for its group and is left out; the
        // loop goes on with the next one.
        if (!member) continue;
        functions->addObject(member);
        appendTemplateFields(member, TlbRecords::s_FuncDesc, tlbFuncDescImage(*desc));
    }
}

void ParserTlb::addVariables(TypeInformation* info, ObjectVector* group, int count) {
    SmartObject<ObjectVector> variables = addGroup(group, String("Variables"));
    for (int i = 0; i < count; ++i) {
        const TlbVarDesc* desc = nullptr;
        if (info->getVarDesc(i, &desc) < 0) continue;
        SmartObject<ObjectVector> member = getMemberNames(info, desc->memid);
        if (!member) continue;
        variables->addObject(member);
        appendTemplateFields(member, TlbRecords::s_VarDesc, tlbVarDescImage(*desc));
    }
}

// Each implemented type is expanded in turn; one already being expanded
// further up (a type that implements itself) is not expanded again.
void ParserTlb::addInterfaces(TypeInformation* info, ObjectVector* group, int count) {
    SmartObject<ObjectVector> interfaces = addGroup(group, String("Interfaces"));
    for (int i = 0; i < count; ++i) {
        // The entry is labelled "interface" whatever the kind of the referenced type, since its
        // attributes are not read at this point.
        SmartObject<ObjectVector> entry = addGroup(interfaces, getTypeKindName(3));
        int32_t flags = 0;
        if (info->getImplTypeFlags(i, &flags) >= 0) entry->addDwordProp(String("ImplTypeFlags"), uint32_t(flags));
        uint32_t href = 0;
        TypeInformation* referenced = nullptr;
        if (info->getRefTypeOfImplType(i, &href) < 0 || info->getRefTypeInfo(href, &referenced) < 0) continue;
        // Only the current path is searched, by pointer. A type reached through two different
        // branches is therefore expanded in both, while one that leads back to itself stops here
        // with just its flags.
        bool expanding = std::find(m_expanding.begin(), m_expanding.end(), referenced) != m_expanding.end();
        if (!expanding && m_expanding.size() < kMaxExpansion) addTypeInfo(referenced, entry);
    }
}

// =================================================================== action

TlbParseAction* TlbParseAction::s_action = nullptr;

String TlbParseAction::getName() {
    static const String s_name("parse");
    return s_name;
}

int32_t TlbParseAction::appliesTo(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    // A null context, a null object and an object that is not a DataFile all answer 0, before the
    // cast that relies on the class.
    if (!object || !DataFile::s_class.isKindOf(object)) return 0;
    return static_cast<DataFile*>(object)->getTypeCode() == kTlbTypeCode ? 1 : 0;
}

void TlbParseAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    Object* object = ctx ? ctx->m_pObject : nullptr;
    // The class is checked again because the cast needs it, but the type code is not: choosing
    // suitable files is left to appliesTo.
    if (!object || !DataFile::s_class.isKindOf(object)) return;
    result = parseFile(static_cast<DataFile*>(object)->getPath());
}

SmartObject<Object> TlbParseAction::parseFile(const String& path) {
    // The parser lives only for this call. The tree survives it because the binary fields hold
    // their own bytes.
    ParserTlb parser;
    parser.m_strPath = path;
    return SmartObject<Object>(parser.parse().get());
}

void registerTlbParser(IActionRegistry* registry) {
    ParserTlb::registerClass();
    // Repeated calls reuse the one instance and add it to whichever registry is given. With a null
    // registry the class and the action still come into being, but nothing is filed.
    if (!TlbParseAction::s_action) TlbParseAction::s_action = new TlbParseAction(registry);
    if (registry) registry->addAction(TlbParseAction::s_action);
}
