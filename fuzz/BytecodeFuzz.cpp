// libFuzzer target: decodes arbitrary bytes as one method's code array,
// with a small constant pool, and lists every instruction. A crash, a
// sanitizer report, a hang, or an instruction outside the code or out of
// order is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "java/BytecodeDecoder.h"
#include "lang/Number.h"
#include "util/Vector.h"

namespace {

constexpr int kPoolSize = 8;

SmartObject<VectorObject> makePool() {
    SmartObject<VectorObject> pool = makeObject<VectorObject>();
    for (int i = 1; i <= kPoolSize; ++i) pool->add(makeObject<Integer>(i * 100).get());
    return pool;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SmartObject<VectorObject> pool = makePool();
    if (size > 0x7FFFFFFF) return 0;
    BytecodeDecoder decoder(pool.get());
    SmartObject<VectorObject> list = decoder.decodeAll(data, static_cast<int32_t>(size));
    int64_t previous = -1;
    for (int i = 0; i < list->size(); ++i) {
        Instruction* instruction = static_cast<Instruction*>(list->get(i));
        check(instruction && instruction->m_type);
        check(static_cast<int64_t>(instruction->m_pc) > previous && instruction->m_pc < size);
        previous = instruction->m_pc;
        String line = instruction->toString();
        check(line.length() > 0);
    }
    check(decoder.getPosition() >= 0 && static_cast<size_t>(decoder.getPosition()) <= size);
    return 0;
}
