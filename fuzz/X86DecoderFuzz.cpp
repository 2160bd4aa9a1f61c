// libFuzzer target: decodes arbitrary bytes as 32-bit x86 code, at every
// offset and as a linear sweep, asks every query of each decoded state,
// writes its listing and makes its instruction object. The input is copied
// to a buffer of exactly its size, so any read past the end is a sanitizer
// report. A crash, a report, a length outside the bytes or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lang/StringBuffer.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/decoder/X86Listing.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void query(const X86Decoder& d) {
    int count = d.getOperandCount();
    check(count >= 0 && count <= 3);
    for (int n = 1; n <= count; ++n) {
        int reg = d.getRegister(n);
        check(reg >= -1 && reg < x86RegisterCount);
        (void)d.getRegisterName(reg);
        (void)d.isMemoryOperand(n);
        (void)d.isImmediateOperand(n);
        (void)d.getImmediate(n);
        (void)d.getBaseRegister(n);
    }
    (void)d.getSIBBaseRegister();
    (void)d.getIndexRegister();
    (void)d.getScale();
    (void)d.hasSIBNoBase();
    (void)d.hasAbsoluteAddress();
    (void)d.getSegmentRegister();
    (void)d.getCondition();
    (void)d.isUnusualEncoding();
    if (d.getRow()) {
        (void)d.getRow()->getOperator();
        (void)d.getRow()->getFunctionName();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    bytes.shrink_to_fit();
    const uint8_t* base = bytes.data();
    StringBuffer text(64);
    for (size_t offset = 0; offset < size; ++offset) {
        X86Decoder decoder;
        int length = decoder.decode(base + offset, size - offset);
        check(length >= 1 && static_cast<size_t>(length) <= size - offset);
        if (decoder.getRow()) check(decoder.getLength() == length);
        query(decoder);
        text.setLength(0);
        X86Listing(decoder, text).writeInstruction();
    }
    // The first instructions as objects, as a listing makes them.
    uint32_t offset = 0;
    for (int i = 0; i < 16 && offset < size; ++i) {
        SmartObject<x86::Instruction> instruction = x86::Instruction::create(base, static_cast<uint32_t>(size), offset);
        (void)instruction->toString();
        offset += static_cast<uint32_t>(instruction->getLength());
    }
    return 0;
}
