/*
 * Links the functions found in an image to each other and turns virtual tables into interfaces.
 * Call instructions are first collected as callees, and resolveCallees later swaps those whose
 * target can be found for weak links, entering the caller on the target's side too. Finding a
 * target may cut an existing function or static object in two, so sizes can change while calls are
 * being resolved. Addresses passed between the lookup methods are relative to the image base,
 * whereas pointers read from the image or from an operand have the base subtracted first.
 * Interfaces built from tables are compared with earlier ones and merged where the members agree,
 * so a later table can fill in members that were only placeholders.
 */
#include "x86/model/MethodPE.h"

#include "codemodel/BlockC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/VariableC.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "larkwin/IntegerSet.h"
#include "reflect/Type.h"
#include "winbin/CppDemangler.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"
#include "x86/model/StaticObjectPE.h"
#include "x86/translate/Parser_IntelVM.h"

LARK_IMPLEMENT_CLASS(ParsedAsmBlockC, AsmBlockC)
LARK_IMPLEMENT_DATA_OBJECT(MethodPE, MethodC)
LARK_IMPLEMENT_CLASS(MethodPEExport, MethodPE)
LARK_IMPLEMENT_CLASS(MethodPEImport, MethodPE)
LARK_IMPLEMENT_CLASS(MethodPEInterface, MethodC)

using codemodel::asKind;

namespace {

const char* const kParameterPrefix = "param_";
const char* const kHandlerPrefix = "exception_handler_";
const char* const kInterfacePrefix = "InterfaceAuto_";
const char* const kVirtualPrefix = "virtual_";
const char* const kPureCall = "_purecall";
// Opcode of the near relative call. The four bytes after it are a displacement counted from the
// end of the instruction.
constexpr uint8_t kCallRel32 = 0xE8;
constexpr int kRangeColumn = 7;

void appendHex(StringBuffer& text, uint32_t value) { text.append(Integer::toHexString(value)); }

// The column counts from the start of the whole buffer, not from the last append. Text already at
// or past the column is left as it is.
void padTo(StringBuffer& text, int column, char fill = ' ') {
    while (text.length() < column) text.append(fill);
}

// Moves a counted pointer from a member into the list. The add comes before the Release, because
// the member may hold the sole reference. Setting the member to null keeps the destructor from
// releasing the object a second time.
template <class T>
void handOver(VectorObject* children, T*& result) {
    if (!result) return;
    children->add(result);
    result->Release();
    result = nullptr;
}

bool sameToken(const Token& a, const Token& b) { return a.fullId() == b.fullId(); }

bool isImport(Object* object) { return MethodPEImport::s_class.isKindOf(object); }

bool isPlaceholder(Object* object) { return MethodPEInterface::s_class.isKindOf(object); }

// Two methods without a parameter list are equal, but a missing list does not equal an existing
// one, even an empty one.
bool sameParameters(const MethodC* a, const MethodC* b) {
    if (!a->m_params || !b->m_params) return !a->m_params && !b->m_params;
    return a->m_params->equals(b->m_params);
}

// A weaker test than sameParameters, for members whose types are not to be compared. A missing
// list matches nothing but another missing list.
bool sameParameterCount(const MethodC* a, const MethodC* b) {
    if (!a->m_params || !b->m_params) return !a->m_params && !b->m_params;
    return a->m_params->getCount() == b->m_params->getCount();
}

}  // namespace

String ParsedAsmBlockC::toString() const { return String("Parsed Asm"); }

// ---------------------------------------------------------------------------
// MethodPE

MethodPE::MethodPE()
    : m_offset(0), m_size(0), m_flagsPE(0), m_setLabels(nullptr), m_pFile(nullptr), m_pListing(nullptr),
      m_pParsedAsm(nullptr), m_pCBlock(nullptr) {
    // Exports and imports replace this scope with the public one in their own constructors.
    m_scope = scopePrivate;
    m_callType = 4;
}

// Clears this method's own groups only. Links that other functions or static objects hold to it
// stay behind, so detachFromPeers has to run before a function is given up while its peers live
// on. The owner model is not released, since its pointer is not counted.
MethodPE::~MethodPE() {
    m_grpReferences.clear();
    m_grpCallees.clear();
    m_grpReferencedBy.clear();
    m_grpCallers.clear();
    m_grpJumpFrom.clear();
    m_grpJumpInto.clear();
    if (m_pCBlock) m_pCBlock->Release();
    if (m_pParsedAsm) m_pParsedAsm->Release();
    if (m_pListing) m_pListing->Release();
    if (m_setLabels) m_setLabels->Release();
}

// Only these three numbers are listed here; the owner pointer, the link groups and the parse
// results are not part of the table.
void MethodPE::getFields(ObjectFields* table) {
    FieldTable<MethodPE>(table)
        .addDword("m_offset", &MethodPE::m_offset)
        .addDword("m_size", &MethodPE::m_size)
        .addDword("m_flagsPE", &MethodPE::m_flagsPE);
}

// Must be the first text in the buffer, because the padding measures the whole buffer. For
// m_offset 0x1040 the prefix and digits take 6 characters, so one blank follows; from five digits
// on there is no padding.
void MethodPE::appendRange(StringBuffer& text) const {
    text.append("0x");
    appendHex(text, m_offset);
    padTo(text, kRangeColumn);
    text.append(" - 0x");
    appendHex(text, m_size);
}

void MethodPE::appendNamespaceAndName(StringBuffer& text) const {
    if (m_namespace) text.append(m_namespace->getName()).append("::");
    appendName(text);
    text.append(parametersToString());
}

String MethodPE::toString() const {
    StringBuffer text(96);
    appendRange(text);
    text.append(' ');
    appendNamespaceAndName(text);
    return text.toString();
}

// Parses with translation first, then appends the listing, the statements and the C block, in that
// order, to the ordinary children. Results that the parse did not produce are null and are
// skipped.
SmartObject<VectorObject> MethodPE::getChildren() {
    parse(true);
    SmartObject<VectorObject> children = m_objects.getChildren();
    if (!children) children = makeObject<VectorObject>();
    // The results go to the view; the next expansion parses again.
    handOver(children, m_pListing);
    handOver(children, m_pParsedAsm);
    handOver(children, m_pCBlock);
    return children;
}

// Only adds parameters and never removes any, so a count at or below the present one changes
// nothing. With one parameter present and a count of 3, it appends param_2 and param_3, both of
// the dword type. The count is read again in each round, so the number in the name follows the
// real position.
void MethodPE::ensureParameters(int count) {
    SmartObject<TypeBase> dword = TypeBase::getBasicType(TypeDword::s_name);
    for (int n = getParameterCount(); n < count; n = getParameterCount()) {
        SmartObject<VariableC> parameter = makeObject<VariableC>();
        parameter->m_name = String(kParameterPrefix) + String::valueOf(n + 1);
        parameter->setType(dword);
        addParameter(parameter);
    }
}

// Ignores a null target and a target already linked, so callers may repeat a link freely. The
// search is linear over the group.
void MethodPE::addLink(Object* target, ObjectGroup& group) {
    if (!target) return;
    for (int i = 0; i < group.size(); ++i) {
        ObjectAggregateWeak* link = asKind<ObjectAggregateWeak>(group.get(i));
        if (link && link->m_object == target) return;
    }
    group.add(makeObject<ObjectAggregateWeak>(target).get());
}

namespace {

// Removes direct entries as well as weak links to the target. It runs from the end so that a
// removal does not shift entries still to be visited.
void dropLinksTo(ObjectGroup& group, Object* target) {
    for (int i = group.size() - 1; i >= 0; --i) {
        Object* entry = group.get(i);
        ObjectAggregateWeak* link = asKind<ObjectAggregateWeak>(entry);
        if (entry == target || (link && link->m_object == target)) group.remove(i);
    }
}

}  // namespace

void MethodPE::detachFromPeers() {
    for (ObjectGroup* group : {&m_grpReferences, &m_grpCallees, &m_grpReferencedBy, &m_grpCallers, &m_grpJumpFrom,
                               &m_grpJumpInto}) {
        for (int i = 0; i < group->size(); ++i) {
            ObjectAggregateWeak* link = asKind<ObjectAggregateWeak>(group->get(i));
            Object* peer = link ? link->m_object : nullptr;
            // A function that calls or jumps to itself is its own peer. Dropping those links here
            // would change the group this loop is walking; clearing the groups removes them
            // anyway.
            if (peer == this) continue;
            if (MethodPE* method = asKind<MethodPE>(peer)) {
                for (ObjectGroup* theirs : {&method->m_grpReferences, &method->m_grpCallees, &method->m_grpReferencedBy,
                                            &method->m_grpCallers, &method->m_grpJumpFrom, &method->m_grpJumpInto})
                    dropLinksTo(*theirs, this);
            } else if (StaticObjectPE* data = asKind<StaticObjectPE>(peer)) {
                // A static object holds its links back to functions in this one group, so nothing
                // else needs to be searched.
                dropLinksTo(data->m_grpReferrers, this);
            }
        }
        group->clear();
    }
}

// Finds a callee stored directly, through a weak link, or as another instruction object for the
// same call. Returns -1 when there is none.
int MethodPE::indexOfCallee(Object* object) const {
    x86::Instruction* call = asKind<x86::Instruction>(object);
    for (int i = 0; i < m_grpCallees.size(); ++i) {
        Object* entry = m_grpCallees.get(i);
        if (entry == object) return i;
        ObjectAggregateWeak* link = asKind<ObjectAggregateWeak>(entry);
        if (link && link->m_object == object) return i;
        x86::Instruction* other = asKind<x86::Instruction>(entry);
        // Two instruction objects count as one call when they share the base and end at the same
        // offset, so their starts may differ. One at 0x10 with length 6 and one at 0x11 with
        // length 5 both end at 0x16 and match.
        if (call && other && other->m_base == call->m_base &&
            other->m_offset + other->getLength() == call->m_offset + call->getLength())
            return i;
    }
    return -1;
}

// A function is linked in both directions at once, callee here and caller there. Anything else,
// such as a call instruction, is stored as it is, without a check for duplicates, until
// resolveCallees looks for its target.
void MethodPE::addCallee(Object* object) {
    if (!object) return;
    MethodPE* callee = asKind<MethodPE>(object);
    if (!callee) {
        m_grpCallees.add(object);
        return;
    }
    if (indexOfCallee(callee) >= 0) return;
    addLink(this, callee->m_grpCallers);
    addLink(callee, m_grpCallees);
}

void MethodPE::addJumpFrom(MethodPE* from, uint32_t offset) {
    addLink(from, m_grpJumpFrom);
    // Offset 0 records the jump between the functions but no label. Other offsets go into the
    // label set, created on first use, as a range of one value.
    if (offset == 0) return;
    if (!m_setLabels) m_setLabels = new IntegerSet();
    m_setLabels->addRange(static_cast<int32_t>(offset), static_cast<int32_t>(offset));
}

// Needs the owner model, since targets are looked up there; without it the group stays unchanged.
// Entries that are not calls, and calls whose target cannot be found, are carried over, so a later
// run can try them again.
void MethodPE::resolveCallees() {
    if (m_grpCallees.size() == 0 || !m_pFile) return;
    ObjectGroup resolved;
    for (int i = 0; i < m_grpCallees.size(); ++i) {
        Object* entry = m_grpCallees.get(i);
        x86::Instruction* call = asKind<x86::Instruction>(entry);
        // Splitting is allowed, so a relative call into the middle of a known function creates a
        // function at that address.
        MethodPE* target = call ? m_pFile->getCallTarget(call, true) : nullptr;
        if (!target) {
            resolved.add(entry);
            continue;
        }
        // Two calls of one function make one link.
        addLink(target, resolved);
        addLink(this, target->m_grpCallers);
    }
    m_grpCallees = resolved;
}

bool MethodPE::isInCode() const { return m_pFile && m_pFile->isCodeAddress(m_offset); }

// The listing, the parsed statements and the C translation come from the
// translator's two passes.
void MethodPE::parse(bool translate) { translateMethod(this, translate); }

// ---------------------------------------------------------------------------
// Exports and imports

MethodPEExport::MethodPEExport() : m_nOrdinal(0) { m_scope = scopePublic; }

// Demangling comes first because it fills in the method and yields the scope that decides where
// the export is filed. The owner must already be set, or the export is filed nowhere.
void MethodPEExport::setExport(const String& name, int32_t ordinal, uint32_t address) {
    CppDemangler demangler;
    bool declared = demangler.demangleInto(this, name);
    // A successful demangling sets all four declaration bits and a failed one clears them. The low
    // byte is kept either way.
    m_flagsPE = (m_flagsPE & ~kDeclarationBits) | (declared ? kDeclarationBits : 0);
    if (m_pFile) {
        if (demangler.getScope().getCount() > 0)
            m_pFile->findOrCreateClass(m_pFile->makeToken(demangler.getScopeText()))->add(this);
        else
            m_pFile->addGlobal(this);
    }
    // A string or binary result puts 1 into the low byte and keeps the other bits: flags of 0xF00
    // become 0xF01. This has to follow the demangling, which can supply the return type.
    if (m_returnType && (isTypeOf(TypeString::s_class, m_returnType) || isTypeOf(TypeBinary::s_class, m_returnType)))
        m_flagsPE = (m_flagsPE & ~kExtraStackWordsMask) | 1;
    m_strExportName = name;
    m_nOrdinal = ordinal;
    m_offset = address;
    // Size 0 also selects the layout in toString: ordinal and address while it is 0, address range
    // once a size is known.
    m_size = 0;
}

String MethodPEExport::toString() const {
    StringBuffer text(96);
    if (m_size == 0) {
        text.append(static_cast<int>(m_nOrdinal));
        padTo(text, 4);
        text.append(" 0x");
        String digits = Integer::toHexString(m_offset);
        // Pads the address to at least six digits, so 0x1040 is shown as 0x001040. Longer
        // addresses are not cut.
        for (int i = digits.length(); i < 6; ++i) text.append('0');
        text.append(digits).append("  ");
    } else {
        appendRange(text);
        text.append(' ');
    }
    appendNamespaceAndName(text);
    return text.toString();
}

MethodPEImport::MethodPEImport() : m_nHintName(kNone), m_nSlot(kNone) { m_scope = scopePublic; }

void MethodPEImport::setImportByOrdinal(const String& name, uint32_t slot) {
    m_name = m_d ? m_d->getToken(name) : Token();
    m_nHintName = kNone;
    m_nSlot = slot;
    if (m_pFile) m_pFile->addGlobal(this);
}

// The entry starts with a two-byte hint, which is skipped, and the name runs up to a zero byte. If
// the readable bytes end before a zero byte, the name ends there too. An entry that cannot be
// reached gives an empty string.
String MethodPEImport::getImportName() const {
    ByteReader entry;
    if (m_nHintName == kNone || !m_pFile || !m_pFile->getImageReader(m_nHintName, &entry) || !entry.skip(2))
        return String();
    size_t length = 0;
    uint8_t c = 0;
    while (entry.peekU8(entry.offset() + length, &c) && c != 0) ++length;
    const uint8_t* text = nullptr;
    if (!entry.readView(length, &text)) return String();
    return String(reinterpret_cast<const char*>(text), static_cast<int>(length));
}

// Both addresses are stored before the name is read, because getImportName works from m_nHintName.
void MethodPEImport::setImportByName(uint32_t hintName, uint32_t slot) {
    m_nHintName = hintName;
    m_nSlot = slot;
    String name = getImportName();
    // The extra 3 bytes are the two-byte hint and the closing zero: a name of 5 characters makes
    // an object of 8 bytes.
    if (m_pFile) m_pFile->addNamedObject(String("ImportByName"), hintName, static_cast<uint32_t>(name.length()) + 3);
    CppDemangler demangler;
    bool declared = demangler.demangleInto(this, name);
    // Unlike an export, an import changes only the signature bit here and leaves the other
    // declaration bits alone.
    m_flagsPE = (m_flagsPE & ~kSignatureDeclared) | (declared ? kSignatureDeclared : 0);
    if (m_pFile) {
        if (demangler.getScope().getCount() > 0)
            m_pFile->findOrCreateClass(m_pFile->makeToken(demangler.getScopeText()))->add(this);
        else
            m_pFile->addGlobal(this);
    }
    add(makeObject<ObjectString>(name));
}

// The slot column shows the slot's address and then the dword stored there, or 0 if it cannot be
// read. Without a slot both are left out. The hint comes last, and only when its entry is
// readable.
String MethodPEImport::toString() const {
    StringBuffer text(128);
    uint32_t content = 0;
    if (m_nSlot != kNone) {
        text.append("0x");
        appendHex(text, m_nSlot);
        text.append("    0x");
        ByteReader slot;
        if (m_pFile && m_pFile->getImageReader(m_nSlot, &slot)) slot.peekU32(0, &content);
        appendHex(text, content);
        text.append("    ");
    }
    appendNamespaceAndName(text);
    ByteReader entry;
    uint16_t hint = 0;
    if (m_nHintName != kNone && m_pFile && m_pFile->getImageReader(m_nHintName, &entry) && entry.peekU16(0, &hint))
        text.append("    ").append(static_cast<int>(hint));
    return text.toString();
}

// ---------------------------------------------------------------------------
// Finding and making functions

MethodPE* ObjectFilePE::findMethodAt(uint32_t address) {
    PagePE* page = getPage(address, false);
    if (!page) return nullptr;
    if (CodePagePE* code = asKind<CodePagePE>(page))
        if (MethodPE* method = code->findMethodAt(address)) return method;
    return findImportAtSlot(address);
}

// Takes the address of a pointer, not of code. Import slots are tried first, so a slot gives its
// import without its content being read.
MethodPE* ObjectFilePE::getMethodFromPointer(uint32_t address) {
    if (address >= m_nImageSize) return nullptr;
    if (MethodPE* import = findImportAtSlot(address)) return import;
    uint32_t pointer = 0;
    if (!readDword(address, &pointer)) return nullptr;
    // The stored pointer is absolute. With an image base of 0x400000, a pointer of 0x401200 leads
    // to the function at 0x1200.
    return findMethodAt(pointer - m_nImageBase);
}

// Splits only when neither a function nor an import slot is found, so asking again for an address
// already split returns the function made before.
MethodPE* ObjectFilePE::getMethodAt(uint32_t address, bool split) {
    MethodPE* found = nullptr;
    if (PagePE* page = getPage(address, false)) {
        if (CodePagePE* code = asKind<CodePagePE>(page)) found = code->findMethodAt(address);
        if (!found) found = findImportAtSlot(address);
    }
    if (!found && split) found = splitAt(address);
    return found;
}

// Cuts the function or static object that covers the address and makes a
// function of the rest. An object of size 0, or one that ends before the
// address, is left as it is.
MethodPE* ObjectFilePE::splitAt(uint32_t address) {
    Object* covering = findObjectAtOrBefore(address);
    MethodPE* method = asKind<MethodPE>(covering);
    StaticObjectPE* data = asKind<StaticObjectPE>(covering);
    if (!method && !data) return nullptr;
    uint32_t start = 0, size = 0;
    getObjectRange(covering, &start, &size);
    // The test against start must come first, because the unsigned subtraction would wrap for a
    // smaller address. The end is exclusive, so an address just past the object does not match.
    if (address < start || address - start >= size) return nullptr;
    // For an object at 0x1000 of size 0x50 and an address of 0x1030, the head keeps 0x30 bytes and
    // the new function gets the other 0x20.
    uint32_t head = address - start;
    if (method)
        method->m_size = head;
    else
        data->m_nSize = head;
    SmartObject<MethodPE> rest = newMethod(String(), address);
    rest->m_size = size - head;
    return addToCodePage(rest) ? rest.get() : nullptr;
}

// An instruction knows only its base pointer and its offset from it. The section whose code begins
// at that same base supplies the start address: start 0x1000 and offset 0x24 give 0x1024. The
// output is written only on success.
bool ObjectFilePE::getInstructionAddress(const x86::Instruction* instruction, uint32_t* address) const {
    if (!instruction) return false;
    auto from = [&](const SectionPE& section) {
        // The file offset is checked against the length before it is added to the byte pointer, so
        // the compared pointer stays within the section's bytes.
        if (!section.isPresent() || section.m_nFileOffset > section.m_nLength ||
            instruction->m_base != section.m_pBytes + section.m_nFileOffset)
            return false;
        *address = section.m_nStart + instruction->m_offset;
        return true;
    };
    if (from(m_secText)) return true;
    for (const SectionPE& range : m_extraCode)
        if (from(range)) return true;
    return false;
}

// Handles two forms, the relative call and an operand that is a direct address of a pointer. Other
// calls, for example through a register, give null and stay unresolved. The instruction is decoded
// afresh from its bytes.
MethodPE* ObjectFilePE::getCallTarget(x86::Instruction* call, bool split) {
    if (!call || call->m_offset >= call->m_nSize) return nullptr;
    ByteReader bytes(call->m_base, call->m_nSize);
    ByteReader code;
    if (!bytes.seek(call->m_offset) || !bytes.readSub(call->m_nSize - call->m_offset, &code)) return nullptr;
    X86Decoder decoder;
    decoder.reset();
    int length = decoder.decode(code.data(), code.length());
    uint8_t first = 0;
    code.peekU8(0, &first);
    if (first == kCallRel32) {
        // Requiring a length of 5 ensures that the four bytes after the opcode are the whole
        // displacement.
        uint32_t displacement = 0, address = 0;
        if (length != 5 || !code.peekU32(1, &displacement) || !getInstructionAddress(call, &address))
            return nullptr;
        // Unsigned arithmetic wraps, so backward calls need no special case. A call at 0x1000 with
        // displacement 0x20 goes to 0x1025, and one with 0xFFFFFFF0 goes to 0xFF5.
        return getMethodAt(address + 5 + displacement, split);
    }
    // The operand is the absolute address of a pointer, so the base is subtracted before the
    // pointer is followed. The split flag plays no part on this path.
    if (decoder.isDirectAddress())
        return getMethodFromPointer(static_cast<uint32_t>(decoder.getDisplacement()) - m_nImageBase);
    return nullptr;
}

void ObjectFilePE::setExceptionHandler(MethodPE* method, int n) {
    if (!method) return;
    method->m_name = makeToken(String(kHandlerPrefix) + String::valueOf(n));
    // Parameters found earlier are dropped, since the function is now treated as a handler.
    holdReference(method->m_params, static_cast<ParametersC*>(nullptr));
    method->m_scope = scopePrivate;
    method->m_static = 1;
    method->m_callType = 5;
    // The function behind the first jump link becomes the parent, so that link has to be recorded
    // before this call.
    ObjectAggregateWeak* link = asKind<ObjectAggregateWeak>(method->m_grpJumpFrom.get(0));
    if (link)
        if (MethodPE* owner = asKind<MethodPE>(link->m_object)) owner->add(method);
}

// ---------------------------------------------------------------------------
// Interfaces from virtual tables

SmartObject<MethodC> ObjectFilePE::makeInterfaceMember(MethodPE* listed, int index) {
    SmartObject<MethodC> member;
    if (MethodPEExport::s_class.isKindOf(listed)) {
        member = makeObject<MethodC>();
        member->m_name = listed->m_name;
    } else {
        member = SmartObject<MethodC>(makeObject<MethodPEInterface>().get());
        // The number is the position in the table plus one, with imports counted too: after an
        // import at index 0, the function at index 1 becomes virtual_2.
        listed->m_name = makeToken(String(kVirtualPrefix) + String::valueOf(index + 1));
        member->m_name = listed->m_name;
    }
    member->setDictionary(m_d);
    member->setReturnType(listed->m_returnType);
    holdReference(member->m_params, listed->m_params);
    member->m_static = 0;
    member->m_virtual = 1;
    member->m_callType = listed->m_callType;
    member->m_const = listed->m_const;
    member->m_operator = listed->m_operator;
    return member;
}

// Builds a complete new interface first and only then looks for an existing one to merge it into.
// The caller gets the existing interface if a merge succeeds, otherwise the new one.
SmartObject<InterfaceC> ObjectFilePE::findOrCreateInterface(VectorObject* entries) {
    if (m_tokPureCall.fullId() == Token().fullId()) m_tokPureCall = makeToken(String(kPureCall));
    SmartObject<InterfaceC> made = makeObject<InterfaceC>();
    made->setDictionary(m_d);
    static_cast<NamespaceC*>(made.get())->m_declarationOnly = 0;
    made->m_name = makeToken(String(kInterfacePrefix) + String::valueOf(++m_nInterfaceCount));
    bool onlyImports = true;
    for (int i = 0; entries && i < entries->size(); ++i) {
        Object* entry = static_cast<Object*>(entries->get(i));
        if (isImport(entry)) {
            // Shared as it is: the import keeps its own class and name.
            made->ObjectBlock::add(entry);
        } else if (MethodPE* listed = asKind<MethodPE>(entry)) {
            made->add(makeInterfaceMember(listed, i));
            onlyImports = false;
        }
    }
    // Tables with nothing but imports, and empty or null ones, are kept in a separate group. They
    // could not be merged anyway, because mergeInterface needs at least one pair without an
    // import.
    if (onlyImports) {
        m_grpImportInterfaces.add(made.get());
        return made;
    }
    for (int i = 0; i < m_grpInterfaces.size(); ++i) {
        InterfaceC* existing = asKind<InterfaceC>(m_grpInterfaces.get(i));
        if (existing && mergeInterface(existing, made)) {
            // Gives the number back, since the new interface is dropped. If the count was 4, the
            // attempt was named InterfaceAuto_5, and the next interface can use 5 again.
            --m_nInterfaceCount;
            return SmartObject<InterfaceC>(existing);
        }
    }
    m_grpInterfaces.add(made.get());
    return made;
}

// Real members must agree in name, return type and parameters. A placeholder has only a name
// generated from its position, so with one on either side just the parameter count is compared.
bool ObjectFilePE::membersMatch(MethodC* existing, MethodC* made) const {
    if (!isPlaceholder(existing) && !isPlaceholder(made))
        return sameToken(existing->m_name, made->m_name) && existing->m_returnType == made->m_returnType &&
               sameParameters(existing, made);
    return sameParameterCount(existing, made);
}

// Works in two passes, so that existing is not changed unless the whole table fits. Member counts
// must be equal and above zero, and members are paired by position.
bool ObjectFilePE::mergeInterface(InterfaceC* existing, InterfaceC* made) {
    int count = existing ? existing->getChildCount() : 0;
    if (!made || count == 0 || count != made->getChildCount()) return false;
    bool compared = false;
    for (int i = 0; i < count; ++i) {
        MethodC* old = asKind<MethodC>(existing->getChild(i));
        MethodC* now = asKind<MethodC>(made->getChild(i));
        if (!old || !now) return false;
        // An import on either side fits any member, but it does not count as a comparison.
        if (isImport(old) || isImport(now)) continue;
        if (!membersMatch(old, now)) return false;
        compared = true;
    }
    // Without this, two tables whose pairs all contain an import would merge with no evidence that
    // they belong together.
    if (!compared) return false;
    for (int i = 0; i < count; ++i) {
        Object* old = existing->getChild(i);
        Object* now = made->getChild(i);
        if (isImport(now)) continue;
        // A member is replaced only by a better known one: an import by any other member, a
        // placeholder by a real method. A real method already present stays, even if the new table
        // has a placeholder there.
        if (isImport(old) || (isPlaceholder(old) && !isPlaceholder(now))) existing->m_objects.set(i, now);
    }
    return true;
}
