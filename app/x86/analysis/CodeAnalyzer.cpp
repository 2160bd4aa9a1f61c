/*
 * Divides a PE image into functions, data, thunk tables and padding, then links these objects to
 * one another. The scan walks the text section in address order, uses the cursor to learn where
 * the next known object starts, and enters what it finds in the file's pages. Data goes through a
 * chain of tests that gives it a type; methods go through the tracer, which may turn them down as
 * code. Later passes work on the filled pages: they size data objects, turn labels and relocations
 * into references, and mark methods that are jumped to but not called. The passes share their
 * results through the file object, so the block pass depends on jump sources that label resolution
 * has recorded.
 */
#include "x86/analysis/CodeAnalyzer.h"

#include "codemodel/ModelHelpers.h"
#include "codemodel/CodeTables.h"

using codemodel::asKind;
#include "io/ByteReader.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/BlockC.h"
#include "props/HexInteger.h"
#include "props/ObjectValue.h"
#include "reflect/Type.h"
#include "larkwin/IntegerSet.h"
#include "x86/analysis/MethodTracer.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/decoder/X86OpcodeTable.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"
#include "x86/model/StaticObjectPE.h"

namespace {

// Stands for "no padding run open". The scan opens runs for 0xCC, 0x90 and 0x00, so 0xFF cannot be
// mistaken for a fill byte.
constexpr uint8_t kNoRun = 0xFF;
// A limit in bytes, tested before each six-byte entry: at 4092 one more entry is still taken, so a
// table can reach 683 entries or 4098 bytes.
constexpr uint32_t kThunkTableLimit = 0x1000;

// Plain ASCII from space to tilde. Tabs and line breaks are not in the range, so they end a string
// measurement.
bool printable(uint32_t c) { return c >= 0x20 && c < 0x7F; }

uint32_t startOf(Object* object) {
    uint32_t start = 0, size = 0;
    ObjectFilePE::getObjectRange(object, &start, &size);
    return start;
}

}  // namespace

// The scan covers the text section's bytes; its virtual tail holds nothing
// to decode.
static uint32_t scannedEnd(const ObjectFilePE* file) { return file->m_secText.m_nStart + file->m_secText.m_nRawSize; }

// Answers where the first object at or after the address starts and leaves that object in
// m_pCurrent. With none left it answers the scanned end and m_pCurrent stays null. The answer can
// lie below the address when the page search finds an object that reaches back, so callers must
// compare before subtracting.
uint32_t ObjectCursor::nextObjectAddress(uint32_t address) {
    m_pCurrent = nullptr;
    uint32_t end = scannedEnd(m_pFile);
    // The last scanned byte decides the last page. With end itself, a section that ends exactly on
    // a page boundary would let the search run into the following page.
    int lastPage = static_cast<int>((end - 1) >> ObjectFilePE::kPageShift);
    PagePE* page = m_pFile->getPage(address, true);
    if (page) {
        int at = page->search(static_cast<int32_t>(address));
        // A miss comes back as a negative number that encodes the position of the next object: -2
        // becomes index 0 and -5 becomes index 3. An index equal to the page size means that the
        // page holds nothing further.
        if (at < 0) at = -2 - at;
        if (at < page->size()) {
            m_pCurrent = page->getObject(at);
            return startOf(m_pCurrent);
        }
    }
    VectorObject* pages = m_pFile->m_vecPages;
    // Nothing is left on the address's own page, so the first object of the next page that has one
    // is the nearest.
    for (int n = static_cast<int>(address >> ObjectFilePE::kPageShift) + 1; pages && n < pages->size() && n <= lastPage; ++n) {
        PagePE* later = asKind<PagePE>(static_cast<Object*>(pages->get(n)));
        if (!later || later->size() == 0) continue;
        m_pCurrent = later->getObject(0);
        return startOf(m_pCurrent);
    }
    return end;
}

// ---------------------------------------------------------------------------
// The scan

void CodeAnalyzer::scanCodePages() {
    // Each round handles one position: it either extends or closes a padding run, fills a gap
    // before the next known object, or measures the object that starts here. Offsets count from
    // the section start, addresses from the image base.
    m_pFile->m_nPaddingBytes = 0;
    const SectionPE& text = m_pFile->m_secText;
    uint32_t offset = 0, padStart = 0;
    uint8_t fill = kNoRun;
    ObjectCursor cursor(m_pFile);
    X86Decoder decoder;
    uint32_t size = scannedEnd(m_pFile) - text.m_nStart;
    while (offset < size) {
        uint32_t address = text.m_nStart + offset;
        ByteReader bytes;
        decoder.reset();
        if (m_pFile->getReader(address, &bytes) && bytes.length() > 0) decoder.decode(bytes.data(), bytes.length());
        const X86OpcodeEntry* row = decoder.getRow();
        bool target = m_pFile->isRelocationTarget(address);
        uint32_t next = cursor.nextObjectAddress(address);
        if (fill != kNoRun) {
            // A run goes on while the byte repeats and nothing is known to start here. A known
            // object or a relocation target ends it even if its first byte equals the fill, since
            // something refers to that place.
            if (bytes.length() > 0 && bytes.data()[0] == fill && next != address && !target) {
                ++offset;
                continue;
            }
            // Closing does not end the round: the position that broke the run still has to be
            // handled below.
            closePadding(padStart, fill, offset);
            fill = kNoRun;
        }
        uint32_t advance = 0;
        if (next > address) {
            // The loader patches a dword at this address, so a pointer is stored here and not the
            // start of an instruction.
            if (m_pFile->isRelocated(address)) {
                advance = dataObject(address, dataLimit(address, next) - address, true);
            } else if (target) {
                // Something points here but nothing is known about it. The strict patterns are
                // tried first, a scope table and then a string, because their bytes often decode
                // as instructions too; what does not decode becomes data, and the rest is traced
                // as a function.
                uint32_t room = dataLimit(address, next) - address;
                uint32_t scope = bytes.length() ? measureScopeTable(bytes.data(), std::min<uint32_t>(room, bytes.length()), m_pFile) : 0;
                int32_t measured = bytes.length() ? measureString(bytes.data(), std::min<uint32_t>(room, bytes.length())) : 0;
                if (scope > 0) {
                    StaticObjectPE* data = m_pFile->addStaticObject(address, scope);
                    if (data) m_pFile->createExceptionBlock(data, nullptr, ++m_pFile->m_nExceptionBlockCount);
                    advance = scope;
                } else if (measured != 0 && acceptString(address, measured, room)) {
                    // The sign carries the character width, positive for one byte and negative for
                    // two; the magnitude is the length in bytes.
                    uint32_t length = static_cast<uint32_t>(measured < 0 ? -measured : measured);
                    if (StaticObjectPE* data = m_pFile->addStaticObject(address, length))
                        data->setTyped(m_pFile->createStringVariable(Token(), measured > 0).get());
                    advance = length;
                } else if (!row) {
                    advance = dataObject(address, room, true);
                } else {
                    advance = scanFunction(address, next, nullptr);
                }
            } else if (row && (decoder.getOpcode() == 0xCC || decoder.getOpcode() == 0x90 || decoder.getOpcode() == 0x00) &&
                       bytes.data()[0] == decoder.getOpcode()) {
                // The offset stays where it is: the next round finds the run open, sees the same
                // byte and steps over it. Comparing the first byte with the opcode keeps out
                // instructions that begin with a prefix.
                fill = decoder.getOpcode();
                padStart = offset;
                continue;
            } else if (row && row->m_pClass == &x86::Jump::s_class) {
                JumpTable* table = scanThunkTable(address, next - address);
                // A jump that does not begin an import thunk gives no table and is traced as an
                // ordinary function.
                advance = table ? table->m_nSize : scanFunction(address, next, nullptr);
            } else {
                advance = scanFunction(address, next, nullptr);
            }
        } else if (next == address) {
            Object* current = cursor.m_pCurrent;
            // This call overwrites m_pCurrent, which is why the object at this address is saved
            // first. Asking from address + 1 finds the object after it.
            uint32_t after = cursor.nextObjectAddress(address + 1);
            if (StaticObjectPE* data = asKind<StaticObjectPE>(current)) {
                // A limit at or before the object (the cursor found one that
                // reaches back) gives it one byte, never a wrapped size.
                uint32_t limit = dataLimit(address, after);
                if (data->m_nSize == 0) data->m_nSize = limit > address ? limit - address : 1;
                advance = data->m_nSize;
            } else if (current) {
                advance = scanFunction(address, after, current);
            } else if (m_pFile->isRelocated(address)) {
                advance = dataObject(address, dataExtent(address, after), false);
            } else {
                advance = scanFunction(address, after, nullptr);
            }
        } else {
            // An object reaches back before this position: go on after it.
            advance = 1;
        }
        // Every round moves forward, whatever the measures said, and a size
        // past the section's end ends the scan instead of wrapping.
        uint32_t step = std::max<uint32_t>(advance, 1);
        offset = step > size - offset ? size : offset + step;
    }
    // The loop closes a run when it meets a different position, so a run that lasts to the
    // section's end is still open here.
    if (fill != kNoRun) closePadding(padStart, fill, offset > size ? size : offset);
}

// Both offsets count from the section start, and the end is exclusive: a run from 0x1A to 0x20
// becomes a padding object of 6 bytes.
void CodeAnalyzer::closePadding(uint32_t padStart, uint8_t fill, uint32_t offset) {
    SmartObject<ObjectMemoryPadding> padding = makeObject<ObjectMemoryPadding>();
    padding->m_nStart = m_pFile->m_secText.m_nStart + padStart;
    padding->m_nSize = offset - padStart;
    padding->m_bFill = fill;
    if (PagePE* page = m_pFile->getPage(padding->m_nStart, true))
        page->insert(padding.get(), static_cast<int32_t>(padding->m_nStart));
    m_pFile->m_nPaddingBytes += static_cast<int32_t>(padding->m_nSize);
}

// Returns the number of bytes the scan may skip. The size is read again after classification
// because a recognised string cuts the object down to its own length, and the scan must go on
// right behind it. If no object could be added, the requested size is skipped.
uint32_t CodeAnalyzer::dataObject(uint32_t address, uint32_t size, bool classify) {
    StaticObjectPE* data = m_pFile->addStaticObject(address, size);
    if (!data) return size;
    if (classify) classifyStaticObject(data);
    else m_pFile->createVariableFor(data);
    return data->m_nSize;
}

// Traces a method and returns its size, or falls back to data when the tracer leaves nothing. Pass
// the object already known at the address as existing; without one a new method is made, and it
// joins the code page once it has been accepted.
uint32_t CodeAnalyzer::scanFunction(uint32_t address, uint32_t next, Object* existing) {
    MethodPE* method = asKind<MethodPE>(existing);
    SmartObject<MethodPE> created;
    if (!method) {
        created = m_pFile->newMethod(String(), address);
        method = created.get();
    }
    // The method first claims everything up to the next object. The value that counts is the one
    // found here after the tracer has run.
    method->m_size = next - method->m_offset;
    bool isExportMethod = MethodPEExport::s_class.isKindOf(method);
    {
        MethodTracer tracer(method);
        tracer.run(existing != nullptr);
        // Size zero means that the bytes are not a function. A method made for this attempt is
        // taken back, count included, before the place is entered as data. Exports are exempt:
        // they stay methods even with no size, and the scan then moves on by one byte.
        if (method->m_size == 0 && !isExportMethod) {
            if (created) {
                --m_pFile->m_nMethodCount;
                created->detachFromPeers();
            }
            return dataObject(address, dataLimit(address, next) - address, true);
        }
        method->m_declarationOnly = 0;
        // The label set changes hands: the old one is freed, the method takes the tracer's, and
        // the tracer's pointer is cleared so that the set keeps a single owner.
        delete method->m_setLabels;
        method->m_setLabels = tracer.offsets;
        tracer.offsets = nullptr;
    }
    if (created) m_pFile->addToCodePage(method);
    // Methods that referred to this address before anything was known here were put on a waiting
    // list; they get the method now. A method that waited for itself is left out.
    if (VectorObject* waiting = asKind<VectorObject>(m_pFile->getWaiting(address)))
        for (int i = 0; i < waiting->size(); ++i) {
            MethodPE* waiter = asKind<MethodPE>(static_cast<Object*>(waiting->get(i)));
            if (waiter && waiter != method) waiter->add(method);
        }
    return method->m_size;
}

// The end of data that starts at the address: the next relocation target or the next object,
// whichever comes first, and in the latter case no further than the scanned bytes. With a target
// at 0x1010 and the next object at 0x1040 it is 0x1010. The cast makes a negative target compare
// as a very large one.
uint32_t CodeAnalyzer::dataLimit(uint32_t address, uint32_t next) {
    uint32_t target = static_cast<uint32_t>(m_pFile->nextRelocationTarget(address));
    if (target <= next) return target;
    uint32_t end = scannedEnd(m_pFile);
    return next >= end ? end : next;
}

uint32_t CodeAnalyzer::dataExtent(uint32_t address, uint32_t next) { return dataLimit(address, next) - address; }

// Decides whether a measured string is believable in the room it has. It passes if it fills the
// room, if a 0x90 byte follows it, if it is longer than 4 bytes and ends in zero, or if fewer than
// 4 bytes remain behind it and it is zero-terminated or longer than 4. So "abc" with its zero
// passes in a room of 6 but not in one of 20.
bool CodeAnalyzer::acceptString(uint32_t address, int32_t measured, uint32_t room) {
    uint32_t s = static_cast<uint32_t>(measured < 0 ? -measured : measured);
    if (s == room) return true;
    uint32_t value = 0;
    ByteReader bytes;
    if (!m_pFile->getReader(address, &bytes) || bytes.length() < s) return false;
    if (bytes.length() > s && bytes.data()[s] == 0x90) return true;
    // For two-byte text this is the low byte of the last unit. The high byte is zero for any ASCII
    // character and would not show whether the text is terminated.
    uint8_t last = measured > 0 ? bytes.data()[s - 1] : bytes.data()[s - 2];
    (void)value;
    if (last == 0 && (s > 4 || room - s < 4)) return true;
    return s > 4 && room - s < 4;
}

// Returns the length in bytes, or 0 for no scope table. The first dword must be 0xFFFFFFFF; the
// table then runs on while each dword is 0xFFFFFFFF, below 20, or the address of code. For
// 0xFFFFFFFF, two code addresses, 0 and then a dword that fits none of these, the answer is 16.
uint32_t CodeAnalyzer::measureScopeTable(const uint8_t* bytes, uint32_t length, ObjectFilePE* file) {
    ByteReader in(bytes, length);
    uint32_t first = 0;
    if (length < 8 || !in.peekU32(0, &first) || first != 0xFFFFFFFFu) return 0;
    uint32_t taken = 1;
    for (; taken < length / 4; ++taken) {
        uint32_t value = 0;
        if (!in.peekU32(4 * taken, &value)) break;
        if (value != 0xFFFFFFFFu && value >= 20 && !file->isCodeAddress(value - file->m_nImageBase)) break;
    }
    // A lone 0xFFFFFFFF proves nothing; at least one fitting dword must follow it.
    return taken > 1 ? 4 * taken : 0;
}

// Measures text at the start of the bytes and returns its length in bytes, terminating zeros
// included: positive for one-byte characters, negative for two-byte ones, 0 for no text. "Hi" and
// two zeros give 4; 48 00 69 00 00 00 gives -6.
int32_t CodeAnalyzer::measureString(const uint8_t* bytes, uint32_t length) {
    if (length <= 1 || !printable(bytes[0])) return 0;
    if (length == 2) return bytes[1] == 0 ? 2 : 0;
    // A zero after the first character with a non-zero byte behind it suggests two-byte text. With
    // two zeros, as in 48 00 00 00, it is read as a one-character byte string. The length tests
    // above make bytes[2] readable.
    if (bytes[1] == 0 && bytes[2] != 0) {
        // Whole units are counted, so an odd last byte is left out of the length.
        uint32_t count = length / 2, index = 1;
        auto unit = [&](uint32_t i) { return static_cast<uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
        while (index < count && unit(index) < 0x80 && printable(unit(index))) ++index;
        // Text that fills the range is accepted without a terminator.
        if (index == count) return -static_cast<int32_t>(2 * count);
        if (unit(index) == 0) {
            while (index < count && unit(index) == 0) ++index;
            // The index has passed the run of zero units, so alignment zeros count as part of the
            // string.
            return -static_cast<int32_t>(2 * index);
        }
        // The text was cut off by a unit that is neither printable nor zero. A single character is
        // too little evidence then, except in a range of at most 4 bytes.
        if (length > 4 && index < 2) return 0;
        return -static_cast<int32_t>(2 * index);
    }
    uint32_t index = 1;
    while (index < length && printable(bytes[index])) ++index;
    if (index == length) return static_cast<int32_t>(length);
    if (bytes[index] == 0) {
        while (index < length && bytes[index] == 0) ++index;
        return static_cast<int32_t>(index);
    }
    if (index == 1) return 0;
    // Unterminated text needs four characters, or two when the range itself has at most 4 bytes:
    // "abcd" before a byte 0x01 gives 4, while "abc" before it in a longer range gives 0.
    return (length <= 4 || index >= 4) ? static_cast<int32_t>(index) : 0;
}

// Collects consecutive six-byte indirect jumps (FF 25 and a 32-bit address), the form of import
// thunks, into one table registered with the file. Returns null if the first instruction is not
// one.
JumpTable* CodeAnalyzer::scanThunkTable(uint32_t address, uint32_t length) {
    SmartObject<ObjectVector> decoded = makeObject<ObjectVector>();
    uint32_t taken = 0;
    ByteReader bytes;
    if (!m_pFile->getReader(address, &bytes)) return nullptr;
    uint32_t room = std::min<uint32_t>(length, static_cast<uint32_t>(bytes.length()));
    X86Decoder decoder;
    while (taken < room && taken < kThunkTableLimit) {
        decoder.reset();
        int size = decoder.decode(bytes.data() + taken, room - taken);
        // The raw bytes are compared as well, because other jumps share the same instruction class
        // and a prefix could also bring one to six bytes.
        if (size != 6 || !decoder.getRow() || decoder.getRow()->m_pClass != &x86::Jump::s_class ||
            bytes.data()[taken] != 0xFF || bytes.data()[taken + 1] != 0x25)
            break;
        SmartObject<x86::Instruction> instruction = x86::Instruction::create(bytes.data(), room, taken);
        decoded->addObject(instruction.get());
        taken += 6;
    }
    if (taken == 0) return nullptr;
    SmartObject<JumpTable> table = makeObject<JumpTable>();
    table->m_pFile = m_pFile;
    table->m_nStart = address;
    table->m_nSize = taken;
    table->m_nEntrySize = 6;
    table->m_pDecoded = decoded.get();
    // The local smart pointer gives up its reference on return; this one keeps the list alive for
    // m_pDecoded.
    decoded->AddRef();
    table->addObject(decoded.get());
    m_pFile->addJumpTable(table.get());
    // The result is a borrowed pointer: the local reference ends here, so the caller depends on
    // the one held through addJumpTable.
    return table.get();
}

// ---------------------------------------------------------------------------
// Data classification

void CodeAnalyzer::classifyStaticObject(StaticObjectPE* object) {
    // Gives an untyped object its variable and type. The scan and the reference pass both come
    // here, so an object that already has a type is left alone, except that a virtual table is
    // built again from its slots.
    if (!object || object->m_nAddress >= m_pFile->m_nImageSize) return;
    if (VariablePEVftable* table = asKind<VariablePEVftable>(object->m_pTyped)) {
        buildVirtualTable(object, table);
        return;
    }
    if (object->m_pTyped) return;
    // The first test that claims the object wins, from the most specific evidence to the weakest.
    // The function-pointer test turns down methods with call type 3, which leaves them to the
    // virtual-table test below.
    if (trySwitchTable(object) || tryScopeTable(object) || tryFunctionPointer(object) || tryExceptionFrame(object))
        return;
    if (isVirtualTable(object)) {
        SmartObject<ClassC> owner = m_pFile->findOrCreateClass(Token());
        SmartObject<VariablePEVftable> table = makeObject<VariablePEVftable>();
        table->m_name = String("vftable");
        table->m_static = 1;
        // A fallback type: buildVirtualTable replaces it once an interface has been found, and it
        // remains if none can be made.
        table->setType(m_pFile->getDwordArrayType());
        // The table must join its class before it is built, because buildVirtualTable takes the
        // owner from the table's namespace.
        if (owner) owner->add(table.get());
        buildVirtualTable(object, table.get());
        object->setTyped(table.get());
        return;
    }
    int32_t measured = measureStringAt(object->m_nAddress, object->m_nSize);
    if (measured != 0) {
        object->setTyped(m_pFile->createStringVariable(Token(), measured > 0).get());
        // The object shrinks to the measured text. The scan relies on this to continue directly
        // behind the string.
        object->m_nSize = static_cast<uint32_t>(measured < 0 ? -measured : measured);
        return;
    }
    m_pFile->createVariableFor(object);
}

bool CodeAnalyzer::trySwitchTable(StaticObjectPE* object) {
    // Membership in the file's address table is the whole test; the contents are not looked at.
    // The type set here also tells the reference pass to skip the table's entries.
    if (!m_pFile->isInAddressTable(object->m_nAddress)) return false;
    VariablePE* variable = asKind<VariablePE>(object->m_pTyped);
    if (!object->m_pTyped) variable = m_pFile->createVariableFor(object);
    if (variable) variable->setType(m_pFile->getSwitchTableType());
    return true;
}

bool CodeAnalyzer::tryScopeTable(StaticObjectPE* object) {
    ByteReader bytes;
    if (!m_pFile->getReader(object->m_nAddress, &bytes)) return false;
    uint32_t length = std::min<uint32_t>(object->m_nSize, static_cast<uint32_t>(bytes.length()));
    // A fitting start is enough: the object keeps its size even if the measured table is shorter.
    if (measureScopeTable(bytes.data(), length, m_pFile) < 1) return false;
    m_pFile->createExceptionBlock(object, nullptr, ++m_pFile->m_nExceptionBlockCount);
    return true;
}

// A table of function pointers: the pointer type repeated over the object.
static SmartObject<TypeBase> functionPointerArray(TypeBase* element, uint32_t count) {
    // Going through uniqueType yields the shared instance of the type, so equal array types can be
    // compared by pointer.
    SmartObject<TypeArray> array = makeObject<TypeArray>();
    array->setBaseType(element);
    array->m_arraySize = static_cast<int32_t>(count);
    return ObjectFilePE::uniqueType(array.get());
}

bool CodeAnalyzer::tryFunctionPointer(StaticObjectPE* object) {
    if (object->m_nSize < 4) return false;
    // The first dword alone decides for the whole object; further dwords are not checked.
    MethodPE* target = m_pFile->getMethodFromPointer(object->m_nAddress);
    // A function that takes its object in ECX is a virtual slot, whatever
    // class it is not yet a member of: the virtual-table test decides.
    if (!target || !target->isStatic() || target->m_callType == 3) return false;
    SmartObject<VariablePEFunction> variable = makeObject<VariablePEFunction>();
    variable->m_pMethod = target;
    variable->m_name = String("ptr_fn_") + String::valueOf(++m_pFile->m_nFunctionPointerCount);
    SmartObject<TypeBase> type = m_pFile->getFunctionPointerType();
    // An object of 4 bytes is a plain pointer, one of 12 bytes an array of 3.
    if (object->m_nSize > 4) type = functionPointerArray(type.get(), object->m_nSize / 4);
    variable->setType(type);
    object->setTyped(variable.get());
    return true;
}

// Measures a string in the image. Size 0 means that the extent is unknown; at most 1024 bytes are
// then looked at and whatever is found counts.
int32_t CodeAnalyzer::measureStringAt(uint32_t address, uint32_t size) {
    ByteReader bytes;
    if (!m_pFile->getImageReader(address, &bytes) || bytes.length() == 0) return 0;
    uint32_t limit = std::min<uint32_t>(size ? size : 1024, static_cast<uint32_t>(bytes.length()));
    int32_t n = measureString(bytes.data(), limit);
    uint32_t length = static_cast<uint32_t>(n < 0 ? -n : n);
    if (n == 0 || size == 0 || length >= limit) return n;
    // In an object of known size the rest must be zero. In 8 bytes, "Hello" with its zero measures
    // 6, but a non-zero byte after it makes the object something other than a string.
    for (uint32_t i = length; i < limit; ++i)
        if (bytes.data()[i] != 0) return 0;
    return n;
}

// ---------------------------------------------------------------------------
// The block pass

void CodeAnalyzer::markJumpBlocks() {
    // Turns methods that are reached by jumps but have no callers into blocks: call type 6, a
    // "block_" prefix and no parameters. Exports and call type 5 are left as they are. Callers and
    // jump sources must be recorded first, and the pass is meant to run once, since another run
    // would add the prefix again.
    VectorObject* pages = m_pFile->m_vecPages;
    for (int n = 0; pages && n < pages->size(); ++n) {
        CodePagePE* page = asKind<CodePagePE>(static_cast<Object*>(pages->get(n)));
        for (int i = 0; page && i < page->size(); ++i) {
            MethodPE* method = asKind<MethodPE>(page->getObject(i));
            if (!method || MethodPEExport::s_class.isKindOf(method) || method->m_grpCallers.size() > 0 ||
                method->m_grpJumpFrom.size() == 0 || method->m_callType == 5)
                continue;
            method->m_callType = 6;
            method->m_name = m_pFile->makeToken(String("block_") + m_pFile->getDictionary()->toString(method->m_name));
            if (method->m_params) {
                method->m_params->Release();
                method->m_params = nullptr;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The data pass

void CodeAnalyzer::sizeDataPages() {
    VectorObject* pages = m_pFile->m_vecPages;
    for (int n = 0; pages && n < pages->size(); ++n)
        if (DataPagePE* page = asKind<DataPagePE>(static_cast<Object*>(pages->get(n)))) sizeDataPage(page);
}

// Makes sure that an object stands at each relocation target, except at import slots, and then
// sizes the objects by the distance to their neighbour. The targets must be entered first, or an
// object would swallow the places that others point to.
void CodeAnalyzer::sizeDataPage(DataPagePE* page) {
    uint32_t start = page->getStart();
    for (int i = 0; i < page->m_arrRelocationTargets.m_nCount; ++i) {
        uint32_t address = start + static_cast<uint16_t>(page->m_arrRelocationTargets.m_pData[i]);
        if (page->find(static_cast<int32_t>(address)) || m_pFile->findImportAtSlot(address)) continue;
        SmartObject<StaticObjectPE> made = makeObject<StaticObjectPE>();
        made->m_pFile = m_pFile;
        made->m_nAddress = address;
        page->insert(made.get(), static_cast<int32_t>(address));
    }
    StaticObjectPE* previous = nullptr;
    for (int i = 0; i < page->size(); ++i) {
        StaticObjectPE* data = asKind<StaticObjectPE>(page->getObject(i));
        if (!data) continue;
        if (previous) {
            // The distance replaces any earlier size. Objects at 0x3000, 0x3004 and 0x3006 give 4
            // and 2, so untyped variables there become a dword and a word.
            previous->m_nSize = data->m_nAddress - previous->m_nAddress;
            VariablePE* variable = asKind<VariablePE>(previous->m_pTyped);
            if (variable && !variable->m_type) {
                if (previous->m_nSize == 4) variable->setType(m_pFile->getDwordType());
                else if (previous->m_nSize == 2) variable->setType(TypeBase::getBasicType(TypeWord::s_name));
                else if (previous->m_nSize == 1) variable->setType(TypeBase::getBasicType(TypeByte::s_name));
            }
        }
        previous = data;
    }
    // The last object has no neighbour on this page. A size it already has is kept; otherwise its
    // end is looked for beyond the page.
    if (!previous || previous->m_nSize != 0) return;
    uint32_t nextPage = start + ObjectFilePE::kPageSize;
    if (m_pFile->getSection(nextPage)) {
        // The object runs to the page's end and on to the first target of the following page. If
        // it starts 0x10 bytes before the boundary and that target lies at offset 8, the size is
        // 0x18. The first stored target is taken as the nearest.
        previous->m_nSize = nextPage - previous->m_nAddress;
        PagePE* following = m_pFile->getPage(nextPage, false);
        if (following && following->m_arrRelocationTargets.m_nCount > 0)
            previous->m_nSize += static_cast<uint16_t>(following->m_arrRelocationTargets.m_pData[0]);
    } else if (m_pFile->m_secData.m_nVirtualSize > 0) {
        uint32_t end = m_pFile->m_secData.m_nStart + m_pFile->m_secData.m_nVirtualSize;
        if (end > previous->m_nAddress) previous->m_nSize = end - previous->m_nAddress;
    }
}

// ---------------------------------------------------------------------------
// The reference pass

void CodeAnalyzer::resolveReferences() {
    // The order matters: labels are linked first, the jump tables collect their targets, then the
    // pages are classified and their relocations followed. Entries are resolved after that, so the
    // two loops over the tables cannot be merged.
    resolveLabels();
    ObjectVector* tables = m_pFile->m_vecJumpTables;
    for (int i = 0; tables && i < tables->size(); ++i)
        if (JumpTable* table = asKind<JumpTable>(tables->getObject(i))) table->collectTargets();
    VectorObject* pages = m_pFile->m_vecPages;
    for (int n = 0; pages && n < pages->size(); ++n)
        if (PagePE* page = asKind<PagePE>(static_cast<Object*>(pages->get(n)))) collectPageReferences(page);
    for (int i = 0; tables && i < tables->size(); ++i)
        if (JumpTable* table = asKind<JumpTable>(tables->getObject(i))) table->resolveEntries();
}

void CodeAnalyzer::resolveLabels() {
    // Links both ends of each recorded jump: the method at or before the label learns who jumps in
    // and at which offset, and the jumping method learns where it goes. A label at 0x1234 in a
    // method at 0x1200 is recorded as 0x34.
    for (int i = 0; i < m_pFile->m_arrLabels.m_nCount; ++i) {
        uint32_t address = static_cast<uint32_t>(m_pFile->m_arrLabels.m_pData[i]);
        MethodPE* into = asKind<MethodPE>(m_pFile->findObjectAtOrBefore(address));
        if (!into) continue;
        Object* jumping = m_pFile->getLabelMethods(address);
        auto link = [&](Object* object) {
            MethodPE* from = asKind<MethodPE>(object);
            if (!from) return;
            into->addJumpFrom(from, address - into->m_offset);
            from->addJumpInto(into);
        };
        // One jumping method is stored directly, several as a vector.
        if (VectorObject* many = asKind<VectorObject>(jumping)) {
            for (int k = 0; k < many->size(); ++k) link(static_cast<Object*>(many->get(k)));
        } else {
            link(jumping);
        }
    }
    if (m_pFile->m_mapLabels) m_pFile->m_mapLabels->clear();
}

// Walks the page's objects and its relocations side by side, giving each relocation to the object
// that contains it. This needs both lists in ascending order, because the relocation index does
// not go back.
void CodeAnalyzer::collectPageReferences(PagePE* page) {
    uint32_t start = page->getStart();
    if (!m_pFile->getSection(start)) return;
    int entry = 0, count = page->m_arrRelocations.m_nCount;
    // True until the first object with a size has been handled. Relocations before that object
    // belong to one that reaches in from an earlier page.
    bool onlyLeading = true;
    for (int i = 0; i < page->size() && entry < count; ++i) {
        Object* object = page->getObject(i);
        uint32_t from = 0, size = 0;
        bool pointerTable = false;
        if (MethodPE* method = asKind<MethodPE>(object)) {
            method->resolveCallees();
            from = method->m_offset;
            size = method->m_size;
        } else if (StaticObjectPE* data = asKind<StaticObjectPE>(object)) {
            // Classification comes before the size is read below, since it may shorten the object.
            classifyStaticObject(data);
            VariablePE* variable = asKind<VariablePE>(data->m_pTyped);
            if (variable && variable->m_type && variable->m_type == m_pFile->getExceptionBlocksType().get())
                m_pFile->nameExceptionHandlers(data, nullptr, variable->m_name, true);
            // Types are compared by pointer, which holds because the file hands out one shared
            // instance of each.
            pointerTable = variable && variable->m_type && variable->m_type == m_pFile->getSwitchTableType().get();
            from = data->m_nAddress;
            size = data->m_nSize;
        } else if (JumpTable* table = asKind<JumpTable>(object)) {
            from = table->m_nStart;
            size = table->m_nSize;
        } else {
            continue;
        }
        if (size == 0) continue;
        uint32_t end = from + size;
        for (; entry < count; ++entry) {
            uint16_t raw = static_cast<uint16_t>(page->m_arrRelocations.m_pData[entry]);
            // PE base relocations keep the type in the upper 4 bits and the page offset in the
            // lower 12: 0x3A14 is type 3, a full 32-bit address, at offset 0xA14. Other types are
            // passed over.
            if ((raw >> 12) != 3) continue;
            uint32_t r = start + (raw & 0xFFFu);
            // The index is not advanced, so the next object starts with this relocation.
            if (r >= end) break;
            uint32_t value = 0;
            if (!m_pFile->readDword(r, &value)) continue;
            // The stored value is a virtual address, while the model counts from the image base:
            // 0x401234 with base 0x400000 becomes 0x1234.
            uint32_t target = value - m_pFile->m_nImageBase;
            if (r >= from) {
                // A pointer into the object itself, such as a jump within a function, is no
                // reference, and neither are the entries of a switch table.
                if (!pointerTable && (target < from || target >= end)) addReference(object, target);
            } else if (onlyLeading) {
                Object* owner = m_pFile->findObjectAtOrBefore(r);
                uint32_t ownerStart = 0, ownerSize = 0;
                ObjectFilePE::getObjectRange(owner, &ownerStart, &ownerSize);
                // One unsigned comparison tests both bounds. For an owner at 0x1000 of size 0x100,
                // target 0x1080 gives 0x80 and is inside; target 0x0FF0 wraps to 0xFFFFFFF0 and is
                // outside.
                bool outside = target - ownerStart >= ownerSize;
                StaticObjectPE* ownerData = asKind<StaticObjectPE>(owner);
                VariablePE* ownerVariable = ownerData ? asKind<VariablePE>(ownerData->m_pTyped) : nullptr;
                bool ownerTable = ownerVariable && ownerVariable->m_type == m_pFile->getSwitchTableType().get();
                if (outside && (asKind<MethodPE>(owner) || (ownerData && !ownerTable))) addReference(owner, target);
            }
        }
        onlyLeading = false;
    }
}

// Records a reference at both ends: the target learns who refers to it, and a referring method
// lists the target. Referring data keeps no list of its own.
void CodeAnalyzer::addReference(Object* from, uint32_t target) {
    MethodPE* method = asKind<MethodPE>(from);
    Object* found = m_pFile->findMethod(target);
    if (MethodPE* called = asKind<MethodPE>(found)) called->addReferencedBy(from);
    else if (StaticObjectPE* data = asKind<StaticObjectPE>(found)) data->addReferrer(from);
    if (!method) return;
    if (found) {
        method->addReference(found);
    } else {
        // Nothing is known at the target, so the method keeps the bare address, which a HexInteger
        // shows in hexadecimal.
        SmartObject<HexInteger> address = makeObject<HexInteger>(static_cast<int32_t>(target));
        method->m_grpReferences.add(address.get());
    }
}

bool CodeAnalyzer::tryExceptionFrame(StaticObjectPE* object) {
    // The first dword identifies the frame. Once it matches, the object counts as classified, even
    // if no handler is found further down.
    if (object->m_nSize < 4 || object->getDword(0) != 0x19930520u) return false;
    int n = ++m_pFile->m_nExceptionBlockCount;
    SmartObject<VariablePE> frame = makeObject<VariablePE>();
    frame->m_static = 1;
    frame->m_name = String("exception_frame_") + String::valueOf(n);
    frame->setType(m_pFile->getExceptionFrameType());
    object->setTyped(frame.get());
    // The first object that refers to the frame is taken as its handler. Without a method there,
    // the frame keeps its name and type but is attached to nothing.
    MethodPE* handler = asKind<MethodPE>(object->getReferrer(0));
    if (!handler) return true;
    m_pFile->setExceptionHandler(handler, n);
    ObjectBlock* container = asKind<ObjectBlock>(handler->getParent());
    if (container) container->add(object);
    // The block made from this entry shares the number n with the frame and its handler, which
    // ties the three together.
    if (StaticObjectPE* unwind = asKind<StaticObjectPE>(object->getVirtualTarget(2)))
        m_pFile->createExceptionBlock(unwind, container, n);
    return true;
}

// The slots of a table, less trailing zero dwords.
static int slotCount(StaticObjectPE* object) {
    // A remainder below 4 bytes is dropped. An object of 18 bytes holding two pointers and then
    // zeros has 4 dwords and 2 slots; a zero between pointers still counts as a slot.
    int count = static_cast<int>(object->m_nSize / 4);
    while (count > 0 && object->getDword(count - 1) == 0) --count;
    return count;
}

// Goes through the slots until one settles the question; later slots are then not looked at. A
// slot without a method rules a table out at once.
bool CodeAnalyzer::isVirtualTable(StaticObjectPE* object) {
    int count = slotCount(object);
    if (count == 0) return false;
    for (int i = 0; i < count; ++i) {
        MethodPE* method = object->getRelocatedMethod(i, false);
        if (!method) return false;
        // A declared signature is final: a method that needs an object makes this a virtual table,
        // a static one does not.
        if (method->m_flagsPE & MethodPE::kSignatureDeclared) return !method->isStatic();
        // The pure-call stub fills slots of abstract methods, so it is proof enough by itself.
        if (method->m_name.fullId() == m_pFile->m_tokPureCall.fullId()) return true;
        if (method->m_callType == 3) return true;
        if (method->m_callType != 4) return false;
        // Call type 4 leaves the question open, so the method is parsed and its call type read
        // again. It must have become 3; the loop then goes on to the next slot.
        method->parse(false);
        if (method->m_callType != 3) return false;
    }
    return true;
}

// Turns the slots into a list, finds or makes the interface that matches it and gives the table
// that interface's type. Returns false, leaving the table's type as it was, if there are no slots
// or no interface.
bool CodeAnalyzer::buildVirtualTable(StaticObjectPE* object, VariablePEVftable* table) {
    int count = slotCount(object);
    // One shared marker for empty slots, made on first use and kept between calls.
    static SmartObject<ObjectString> s_null;
    SmartObject<VectorObject> slots = makeObject<VectorObject>();
    ClassC* owner = asKind<ClassC>(static_cast<Object*>(table->m_namespace));
    for (int i = 0; i < count; ++i) {
        MethodPE* method = object->getRelocatedMethod(i, false);
        if (method) {
            if (!MethodPEExport::s_class.isKindOf(method) && !MethodPEImport::s_class.isKindOf(method) && owner) {
                // The method leaves its present parent before it joins the owner. A method found
                // in the tables of two classes therefore ends up in the class whose table is built
                // last. Imports and exports stay where they are.
                method->setParent(nullptr, method->getDictionary());
                owner->add(method);
                method->m_static = 0;
            }
            slots->add(method);
        } else if (object->getDword(i) == 0) {
            if (!s_null) s_null = makeObject<ObjectString>(String("null"));
            slots->add(s_null.get());
        } else {
            // A value that is no method still takes its place in the list, so that a position in
            // the list remains the slot number.
            SmartObject<HexInteger> value = makeObject<HexInteger>(static_cast<int32_t>(object->getDword(i)));
            slots->add(value.get());
        }
    }
    if (slots->size() == 0) return false;
    SmartObject<InterfaceC> face = m_pFile->findOrCreateInterface(slots.get());
    if (!face) return false;
    table->setInterface(face.get());
    SmartObject<TypeInterface> type = makeObject<TypeInterface>();
    type->setInterfaceName(m_pFile->getDictionary()->toString(face->m_name));
    // The shared instance of the type is used, so tables with the same interface get the same type
    // object.
    SmartObject<Object> unique = type->getUnique();
    if (TypeBase* interned = dynamic_cast<TypeBase*>(unique.get())) table->setType(SmartObject<TypeBase>(interned));
    return true;
}
