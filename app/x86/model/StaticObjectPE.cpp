/*
 * Describes the contents of an image that are not functions: prints data objects, reads their
 * words through the file model, and makes the variables and types that name them. A StaticObjectPE
 * combines an address and size with a counted typed object, and its getChildren lays a
 * VariableDataPE over the section's bytes. Words in relocated slots are shown as the methods or
 * objects they point to. Jump tables begin with decoded jumps and swap them for methods. The
 * ObjectFilePE functions number new variables, attach them through setTyped, and link exception
 * handlers to their block.
 */
#include "x86/model/StaticObjectPE.h"

#include "codemodel/ModelHelpers.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "reflect/DataValue.h"
#include "reflect/Type.h"
#include "x86/decoder/Instruction.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"

LARK_IMPLEMENT_CLASS(StaticObjectPE, ObjectAggregate)
LARK_IMPLEMENT_CLASS(VariablePE, VariableC)
LARK_IMPLEMENT_CLASS(VariablePEFunction, VariablePE)
LARK_IMPLEMENT_CLASS(VariablePEExport, VariablePE)
LARK_IMPLEMENT_CLASS(VariablePEVftable, VariablePE)
LARK_IMPLEMENT_CLASS(VariablePEVftableExport, VariablePEVftable)
LARK_IMPLEMENT_CLASS(VariableDataPE, ObjectBinaryVector)
LARK_IMPLEMENT_CLASS(JumpTable, ObjectVector)
LARK_IMPLEMENT_CLASS(ObjectMemoryPadding, ObjectProp)
LARK_IMPLEMENT_CLASS(ImportTable, ObjectNamedBlock)

using codemodel::asKind;

namespace StaticObjectPELocal {
namespace {

const char* const kVftableName = "vftable";
const char* const kConstPrefix = "const_";
const char* const kStaticPrefix = "static_";
const char* const kStringPrefix = "string_";
const char* const kBlockPrefix = "exception_block_";
// Stands for a word that can't be read, so a stored word of 0xFFFFFFFF looks the same to a caller.
// VariableDataPE::getChildren also uses it as the mask that keeps all 32 bits.
constexpr uint32_t kNoWord = 0xFFFFFFFFu;

// Text that already reaches the column gets no space at all, so callers append their own separator
// afterwards.
void padTo(StringBuffer& text, int column) {
    while (text.length() < column) text.append(' ');
}

// Adds an object to a container of the model: a block of the code model
// or a plain list.
void addToContainer(Object* container, Object* object) {
    // The first kind that matches takes the object; a container of none of these kinds leaves it
    // unadded.
    if (ObjectBlock* block = asKind<ObjectBlock>(container))
        block->add(object);
    else if (ObjectVector* list = asKind<ObjectVector>(container))
        list->addObject(object);
    else if (VectorObject* vector = asKind<VectorObject>(container))
        vector->add(object);
}

// The NUL-terminated text at the bytes, at most `limit` characters of
// `unit` bytes each; 16-bit units above 255 become '?'.
String readText(ByteReader bytes, uint32_t limit, int unit) {
    StringBuffer text(64);
    for (uint32_t n = 0; n < limit; ++n) {
        uint32_t c = 0;
        if (unit == 1) {
            uint8_t b = 0;
            // Running out of bytes ends the text just as a NUL does, so a string cut off by the
            // end of the section still gives its first part.
            if (!bytes.readU8(&b)) break;
            c = b;
        } else {
            uint16_t w = 0;
            if (!bytes.readU16LE(&w)) break;
            c = w;
        }
        if (c == 0) break;
        text.append(static_cast<char>(c < 256 ? c : '?'));
    }
    return text.toString();
}

}  // namespace
}  // namespace StaticObjectPELocal

// ---------------------------------------------------------------------------
// Static objects

StaticObjectPE::~StaticObjectPE() {
    m_grpReferrers.clear();
    if (m_pTyped) m_pTyped->Release();
}

void StaticObjectPE::setTyped(Object* typed) { holdReference(m_pTyped, typed); }

// Gives text only for a typed VariablePE with readable bytes. Labels, variables without a type and
// arrays of other elements give an empty string, which toString leaves out together with its
// equals sign.
String StaticObjectPE::getValueText() const {
    VariablePE* variable = asKind<VariablePE>(m_pTyped);
    ByteReader bytes;
    if (!variable || !variable->m_type || !m_pFile || !m_pFile->getReader(m_nAddress, &bytes)) return String();
    TypeBase* type = variable->m_type;
    if (TypeArray* array = asKind<TypeArray>(type)) {
        TypeBase* element = array->m_baseType;
        if (element && element->m_name.equals(TypeAsciiChar::s_name)) return StaticObjectPELocal::readText(bytes, m_nSize, 1);
        // The size counts bytes and the limit counts characters, so an object of 10 bytes gives at
        // most 5 units of 16 bits.
        if (element && element->m_name.equals(TypeChar::s_name)) return StaticObjectPELocal::readText(bytes, m_nSize / 2, 2);
        return String();
    }
    DataValue value(bytes.data(), type, false);
    // The value is told where the readable bytes end, since the type may be wider than what is
    // left of the section.
    value.setBounds(bytes.data(), bytes.data() + bytes.length());
    return value.getString();
}

String StaticObjectPE::toString() const {
    StringBuffer text(96);
    text.append("0x").append(Integer::toHexString(m_nAddress));
    StaticObjectPELocal::padTo(text, 7);
    text.append(" - ").append(String::valueOf(static_cast<int>(m_nSize)));
    if (m_pTyped) {
        StaticObjectPELocal::padTo(text, 15);
        text.append(" : ").append(m_pTyped->toString());
        String value = getValueText();
        if (!value.isEmpty()) text.append(" = ").append(value);
    }
    return text.toString();
}

// The referrers come first, when there are some, and the data object is added last even if the
// address has no bytes. getData depends on that last place.
SmartObject<VectorObject> StaticObjectPE::getChildren() {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    if (m_grpReferrers.size() > 0) children->add(static_cast<Object*>(m_grpReferrers));
    SmartObject<VariableDataPE> data = makeObject<VariableDataPE>();
    data->m_nAddress = m_nAddress;
    data->m_pStatic = this;
    const SectionPE* section = m_pFile ? m_pFile->getSection(m_nAddress) : nullptr;
    if (section && section->hasBytes(m_nAddress)) {
        // For an object at 0x3010 in a section that starts at 0x3000 with 0x40 raw bytes, offset
        // is 0x10 and available 0x30, so a size of 0x50 is cut to 0x30.
        uint32_t offset = m_nAddress - section->m_nStart;
        uint32_t available = section->m_nRawSize - offset;
        data->init(section->m_pBytes + section->m_nFileOffset, offset,
                   static_cast<int32_t>(m_nSize < available ? m_nSize : available));
    }
    children->add(data);
    return children;
}

SmartObject<VariableDataPE> StaticObjectPE::getData() {
    if (m_nSize == 0) return SmartObject<VariableDataPE>();
    SmartObject<VectorObject> children = getChildren();
    // The cast holds because getChildren puts its VariableDataPE at the end; a child added after
    // it would break this.
    return SmartObject<VariableDataPE>(static_cast<VariableDataPE*>(children->get(children->size() - 1)));
}

void StaticObjectPE::addReferrer(Object* object) { MethodPE::addLink(object, m_grpReferrers); }

// Referrers are stored as weak links, so the link has to be unwrapped to reach the object; an
// entry of another kind gives null.
Object* StaticObjectPE::getReferrer(int i) const {
    ObjectAggregateWeak* link = asKind<ObjectAggregateWeak>(m_grpReferrers.get(i));
    return link ? link->m_object : nullptr;
}

uint32_t StaticObjectPE::getDword(int i) const {
    uint32_t word = 0;
    // The offset is computed unsigned and wraps, so i = -1 reads the word four bytes before the
    // object.
    if (!m_pFile || !m_pFile->readDword(m_nAddress + 4u * static_cast<uint32_t>(i), &word)) return StaticObjectPELocal::kNoWord;
    return word;
}

Object* StaticObjectPE::getVirtualTarget(int i) const {
    uint32_t slot = m_nAddress + 4u * static_cast<uint32_t>(i);
    uint32_t word = 0;
    // A word counts as a pointer only if its slot is relocated. A plain number that merely looks
    // like an address gives null here, and addDwordChild then shows it as an Integer.
    if (!m_pFile || !m_pFile->readDword(slot, &word) || !m_pFile->isRelocated(slot)) return nullptr;
    // Methods are looked up by address relative to the image base, static objects by the absolute
    // word. With a base of 0x400000, the word 0x401000 is looked up as method 0x1000 first and as
    // object 0x401000 after that.
    if (MethodPE* method = m_pFile->findMethodAt(word - m_pFile->m_nImageBase)) return method;
    return m_pFile->findStaticObject(word);
}

// Works like getVirtualTarget with the same relocation test, but asks getMethodAt, handing on
// split, and does not fall back to a static object.
MethodPE* StaticObjectPE::getRelocatedMethod(int i, bool split) const {
    uint32_t slot = m_nAddress + 4u * static_cast<uint32_t>(i);
    uint32_t word = 0;
    if (!m_pFile || !m_pFile->readDword(slot, &word) || word == StaticObjectPELocal::kNoWord || !m_pFile->isRelocated(slot))
        return nullptr;
    return m_pFile->getMethodAt(word - m_pFile->m_nImageBase, split);
}

// ---------------------------------------------------------------------------
// Variables

String VariablePE::qualifiedText() const {
    // The base version is called by name because VariablePE::toString returns this very text; a
    // virtual call would recurse without end.
    String own = VariableC::toString();
    if (!m_namespace) return own;
    return m_namespace->getName() + String("::") + own;
}

String VariablePE::toString() const { return qualifiedText(); }

String VariablePEExport::toString() const {
    StringBuffer text(96);
    text.append(static_cast<int>(m_nOrdinal));
    StaticObjectPELocal::padTo(text, 5);
    text.append(qualifiedText());
    return text.toString();
}

VariablePEVftable::~VariablePEVftable() {
    if (m_pInterface) m_pInterface->Release();
}

void VariablePEVftable::setDefaultName() {
    // A name set earlier stays, so this may be called after naming.
    if (m_name.isEmpty()) m_name = String(StaticObjectPELocal::kVftableName);
}

void VariablePEVftable::setInterface(InterfaceC* face) { holdReference(m_pInterface, face); }

// Slot i of the table is child i of the interface. A missing interface, an index out of range or a
// child that is not a MethodPE gives null.
MethodPE* VariablePEVftable::getMethod(int i) const {
    if (!m_pInterface || i < 0 || i >= m_pInterface->getChildCount()) return nullptr;
    return asKind<MethodPE>(m_pInterface->getChild(i));
}

// ---------------------------------------------------------------------------
// Bytes of a static object

String VariableDataPE::toString() const {
    StringBuffer text(64);
    if (!m_name.isEmpty()) text.append(m_name).append(" = ");
    text.append("0x").append(Integer::toHexString(m_nAddress));
    // The second address is one past the last byte: 16 bytes at 0x2000 end at 0x2010.
    text.append(" - 0x").append(Integer::toHexString(m_nAddress + static_cast<uint32_t>(m_size)));
    text.append("   ").append(static_cast<int>(m_size));
    return text.toString();
}

uint32_t VariableDataPE::getWord(int i) const {
    // An index of -1 turns into the offset 0xFFFFFFFC and fails the range test below instead of
    // reading before the object.
    uint32_t from = 4u * static_cast<uint32_t>(i);
    if (!m_base || m_size <= 0 || from >= static_cast<uint32_t>(m_size)) return StaticObjectPELocal::kNoWord;
    // A trailing partial word reads the bytes there are, the rest as 0.
    ByteReader bytes(toPointer(), static_cast<size_t>(m_size));
    uint8_t word[4] = {0, 0, 0, 0};
    // With 6 bytes and i = 1, from is 4 and count is 2, so the last two bytes of the buffer keep
    // their 0. The range test has made from smaller than the length, so the subtraction can't
    // wrap.
    size_t count = bytes.length() - from < 4 ? bytes.length() - from : 4;
    uint32_t value = 0;
    if (!bytes.seek(from) || !bytes.readBytes(word, count) || !ByteReader(word, 4).peekU32(0, &value)) return StaticObjectPELocal::kNoWord;
    return value;
}

// Adds exactly one child per word: the method or object a relocated slot points to, or else the
// number. The mask applies to the number alone.
void VariableDataPE::addDwordChild(int i, VectorObject* children, uint32_t mask) {
    if (m_pStatic)
        if (Object* target = m_pStatic->getVirtualTarget(i)) {
            children->add(target);
            return;
        }
    children->add(makeObject<Integer>(static_cast<int32_t>(getWord(i) & mask)).get());
}

SmartObject<VectorObject> VariableDataPE::getChildren() {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    if (!m_base || m_size <= 0) return children;
    // One to three bytes don't fill a word, so they are shown as a single binary child.
    if (m_size < 4) {
        children->add(makeObject<ObjectBinary>(toPointer(), m_size).get());
        return children;
    }
    int words = m_size / 4;
    for (int i = 0; i < words; ++i) addDwordChild(i, children, StaticObjectPELocal::kNoWord);
    // For 7 bytes there is one full word and rest is 3, which makes the mask 0xFFFFFF. As rest is
    // 1 to 3 here, the shift stays below 32.
    if (int rest = m_size % 4) addDwordChild(words, children, (1u << (8 * rest)) - 1);
    return children;
}

// ---------------------------------------------------------------------------
// Jump tables and padding

JumpTable::~JumpTable() {
    if (m_pDecoded) m_pDecoded->Release();
}

String JumpTable::toString() const {
    StringBuffer text(48);
    text.append("0x").append(Integer::toHexString(m_nStart));
    StaticObjectPELocal::padTo(text, 7);
    text.append(" - 0x").append(Integer::toHexString(m_nSize)).append(" Jump Table");
    return text.toString();
}

// Finds the method behind the slot that covers an address. An address before the table, past its
// last slot, or an entry without a known method gives null.
Object* JumpTable::getTarget(uint32_t address) {
    if (m_nEntrySize == 0 || address < m_nStart) return nullptr;
    // Slot n is element n + 1 of the list, so the first element is not reached from here. In a
    // table at 0x2000 with 4-byte entries, 0x2008 is slot 2 and element 3.
    uint32_t slot = (address - m_nStart) / m_nEntrySize;
    // The empty list is ruled out first, as size() - 1 would turn into a huge unsigned bound.
    if (size() < 1 || slot >= static_cast<uint32_t>(size() - 1)) return nullptr;
    Object* entry = getObject(static_cast<int>(slot) + 1);
    if (MethodPE* method = asKind<MethodPE>(entry)) return method;
    if (x86::Instruction* jump = asKind<x86::Instruction>(entry)) {
        MethodPE* target = m_pFile ? m_pFile->getCallTarget(jump, false) : nullptr;
        // The method replaces the instruction in the list, so the next lookup of this slot finds
        // it without asking the file again.
        if (target) set(static_cast<int>(slot) + 1, target);
        return target;
    }
    return nullptr;
}

// Appends one element per decoded entry, in the same order, keeping the decoded object where no
// target is found. That keeps the places that getTarget counts on. A second call would append the
// entries again.
void JumpTable::collectTargets() {
    if (!m_pDecoded || !m_pFile) return;
    for (int i = 0; i < m_pDecoded->size(); ++i) {
        Object* decoded = m_pDecoded->getObject(i);
        x86::Instruction* jump = asKind<x86::Instruction>(decoded);
        MethodPE* target = jump ? m_pFile->getCallTarget(jump, false) : nullptr;
        addObject(target ? static_cast<Object*>(target) : decoded);
    }
}

// Replaces entries in place and leaves the unresolved ones as they are, so it can run again once
// more methods are known. Integer entries are used as they stand, without taking off the image
// base.
void JumpTable::resolveEntries() {
    if (!m_pFile) return;
    for (int i = 0; i < size(); ++i) {
        Object* entry = getObject(i);
        MethodPE* target = nullptr;
        if (Integer* address = asKind<Integer>(entry))
            target = m_pFile->findMethodAt(static_cast<uint32_t>(address->intValue()));
        else if (x86::Instruction* jump = asKind<x86::Instruction>(entry))
            target = m_pFile->getCallTarget(jump, false);
        if (target) set(i, target);
    }
}

String ObjectMemoryPadding::toString() const {
    StringBuffer text(48);
    text.append("0x").append(Integer::toHexString(m_nStart));
    text.append(" - 0x").append(Integer::toHexString(m_nSize));
    text.append(" 0x").append(Integer::toHexString(m_bFill));
    return text.toString();
}

// ---------------------------------------------------------------------------
// Variables and types of the model

SmartObject<TypeBase> ObjectFilePE::uniqueType(TypeBase* type) {
    // The type builders below make a fresh object each time and hand out what getUnique returns
    // for it, not the object they built. The cast requires that result to be a TypeBase.
    SmartObject<Object> unique = type->getUnique();
    return SmartObject<TypeBase>(static_cast<TypeBase*>(unique.get()));
}

SmartObject<TypeBase> ObjectFilePE::getDwordType() { return TypeBase::getBasicType(TypeDword::s_name); }

SmartObject<TypeBase> ObjectFilePE::getStringType(bool ascii) {
    SmartObject<TypeArray> array = makeObject<TypeArray>();
    array->setBaseType(TypeBase::getBasicType(ascii ? TypeAsciiChar::s_name : TypeChar::s_name));
    return uniqueType(array);
}

SmartObject<TypeBase> ObjectFilePE::getDwordArrayType() {
    SmartObject<TypeArray> array = makeObject<TypeArray>();
    array->setBaseType(getDwordType());
    return uniqueType(array);
}

SmartObject<TypeBase> ObjectFilePE::namedBinaryType(const String& className) {
    SmartObject<TypeBinary> type = makeObject<TypeBinary>();
    type->setClass(className, 4);
    return uniqueType(type);
}

SmartObject<TypeBase> ObjectFilePE::getFunctionPointerType() { return namedBinaryType(String("FunctionPointer")); }
SmartObject<TypeBase> ObjectFilePE::getExceptionFrameType() { return namedBinaryType(String("ExceptionFrame")); }
SmartObject<TypeBase> ObjectFilePE::getExceptionBlocksType() { return namedBinaryType(String("ExceptionBlocks")); }
SmartObject<TypeBase> ObjectFilePE::getSwitchTableType() { return namedBinaryType(String("SwitchTable")); }

// Names and marks a variable by its place alone: an address below the start of the data section
// counts as read-only. One counter serves both prefixes, so three variables may become const_1,
// static_2 and const_3.
void ObjectFilePE::nameStaticVariable(VariableC* variable, uint32_t address) {
    int number = ++m_nStaticCount;
    bool readOnly = address < m_secData.m_nStart;
    variable->m_name = String(readOnly ? StaticObjectPELocal::kConstPrefix : StaticObjectPELocal::kStaticPrefix) + String::valueOf(number);
    if (readOnly) variable->m_final = 1;
}

VariablePE* ObjectFilePE::createVariableFor(StaticObjectPE* object) {
    if (!object) return nullptr;
    SmartObject<VariablePE> variable = makeObject<VariablePE>();
    // A size other than 4, 2 or 1 leaves the variable without a type, and getValueText then gives
    // no value for it.
    if (object->m_nSize == 4) variable->setType(getDwordType());
    if (object->m_nSize == 2) variable->setType(TypeBase::getBasicType(TypeWord::s_name));
    if (object->m_nSize == 1) variable->setType(TypeBase::getBasicType(TypeByte::s_name));
    nameStaticVariable(variable, object->m_nAddress);
    // The object takes its own reference here, which keeps the returned raw pointer valid after
    // the local smart pointer is gone.
    object->setTyped(variable);
    return variable.get();
}

SmartObject<VariablePE> ObjectFilePE::createStringVariable(const Token& name, bool ascii) {
    SmartObject<VariablePE> variable = makeObject<VariablePE>();
    // A name equal to the default token means none was given. That, a missing dictionary or an
    // empty text leads to a numbered name, and only then does the counter move.
    String text = m_d && name.fullId() != Token().fullId() ? m_d->toString(name) : String();
    if (text.isEmpty()) text = String(StaticObjectPELocal::kStringPrefix) + String::valueOf(++m_nStringCount);
    variable->m_name = text;
    variable->setType(getStringType(ascii));
    return variable;
}

// Goes from an object to a method in two steps: the object's first word is taken as the address of
// its virtual table, and slot i is read from the variable that types that table.
MethodPE* ObjectFilePE::getVirtualMethod(uint32_t absoluteAddress, int i) {
    StaticObjectPE* object = findStaticObject(absoluteAddress);
    // findStaticObject takes the absolute address, while hasBytes wants it relative to the image
    // base.
    if (!object || !hasBytes(absoluteAddress - m_nImageBase)) return nullptr;
    VariablePEVftable* table = asKind<VariablePEVftable>(getStaticType(object->getDword(0)));
    return table ? table->getMethod(i) : nullptr;
}

void ObjectFilePE::createExceptionBlock(StaticObjectPE* object, Object* container, int n) {
    if (!object) return;
    SmartObject<VariablePE> variable = makeObject<VariablePE>();
    // Passing -1 asks for the next free number; another n is used as given and does not move the
    // counter.
    int number = n == -1 ? ++m_nExceptionBlockCount : n;
    variable->m_name = String(StaticObjectPELocal::kBlockPrefix) + String::valueOf(number);
    variable->setType(getExceptionBlocksType());
    variable->m_static = 1;
    object->setTyped(variable);
    if (container) StaticObjectPELocal::addToContainer(container, object);
    nameExceptionHandlers(object, container, variable->m_name, false);
}

// Names each handler after its word's index in the block, not after a running count. With the
// prefix exception_block_3 and methods in words 1 and 4, the names are exception_block_3_1 and
// exception_block_3_4.
void ObjectFilePE::nameExceptionHandlers(StaticObjectPE* object, Object* container, const String& prefix,
                                         bool split) {
    if (!object) return;
    uint32_t words = object->m_nSize / 4;
    // Word 0 is left out, so an object under 8 bytes has no handlers to name.
    for (uint32_t i = 1; i < words; ++i) {
        MethodPE* handler = object->getRelocatedMethod(static_cast<int>(i), split);
        if (!handler) continue;
        handler->m_name = makeToken(prefix + String("_") + String::valueOf(static_cast<int>(i)));
        // translateMethod makes no C++ block for call types above 4, and the result scan skips
        // them, so a handler keeps its assembly form alone.
        handler->m_callType = 5;
        holdReference(handler->m_params, static_cast<ParametersC*>(nullptr));
        MethodPE::addLink(object, handler->m_grpJumpFrom);
        if (container) StaticObjectPELocal::addToContainer(container, handler);
    }
}

void ObjectFilePE::addJumpTable(JumpTable* table) {
    if (!table) return;
    if (PagePE* page = getPage(table->m_nStart, true)) page->insert(table, static_cast<int32_t>(table->m_nStart));
    // The list is made with the first table, so an image without jump tables gets no empty entry
    // in the model.
    if (!m_vecJumpTables) {
        m_vecJumpTables = new ObjectVector(String("Jump Tables"));
        add(m_vecJumpTables);
    }
    m_vecJumpTables->addObject(table);
}
