/*
 * Feeds hand-assembled JVM bytecode to BytecodeDecoder and checks what comes back: the class, pc,
 * operands and listing text of instructions, their constant pool entries, the branch targets and
 * the position where decoding stopped. A test builds its bytes, with concat, s32 and lookupAt for
 * the longer ones, and hands them to decode(), which runs a fresh decoder and gathers its results
 * in a Decoded. The test then reads instructions through at() and as<T>(). Malformed or cut code
 * is expected to shorten the list, not to raise an error.
 */
#include <gtest/gtest.h>

#include "java/BytecodeDecoder.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"

namespace DecoderTestLocal {

namespace {

typedef std::vector<uint8_t> Bytes;

// Returns a std::string, so the characters are copied before the temporary that toString() gives
// goes away.
std::string text(Instruction* i) { return i->toString().c_str(); }

// What one decode left behind. The pointers at() and as() hand out are borrowed from the list, so
// a Decoded has to outlive them.
struct Decoded {
    SmartObject<VectorObject> list;
    std::vector<int32_t> targets;
    int32_t position = 0;

    int size() const { return list->size(); }
    Instruction* at(int i) const { return static_cast<Instruction*>(list->get(i)); }
    // Checked downcast: null when the instruction is of another class, so a test can assert on the
    // class before it reads fields that only T has.
    template <class T>
    T* as(int i) const {
        return T::s_class.isKindOf(at(i)) ? static_cast<T*>(at(i)) : nullptr;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < size(); ++i) out.emplace_back(at(i)->toString().c_str());
        return out;
    }
};

// Without a pool, operands keep their index but have no entry to show, which is why many expected
// lines below end in a bare "#3" or "Const#7".
Decoded decode(const Bytes& code, VectorObject* pool = nullptr) {
    BytecodeDecoder decoder(pool);
    Decoded result;
    result.list = decoder.decodeAll(code.data(), static_cast<int32_t>(code.size()));
    // The decoder is local to this function, so its targets are copied into the result before it
    // goes.
    result.targets = decoder.getTargets();
    result.position = decoder.getPosition();
    return result;
}

// Plain strings stand for constant pool entries here; the first text gets index 1 in the bytecode
// and position 0 in the vector.
SmartObject<VectorObject> poolOf(std::initializer_list<const char*> texts) {
    SmartObject<VectorObject> pool = makeObject<VectorObject>();
    for (const char* text : texts) pool->add(makeObject<ObjectString>(String(text)).get());
    return pool;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Class files store numbers with the high byte first: 300 becomes 00 00 01 2C and -1 becomes FF FF
// FF FF. The cast to unsigned comes first so that the shifts work on the bit pattern and not on a
// negative number.
Bytes s32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
            static_cast<uint8_t>(u)};
}

TEST(Decoder, ConstructorCallAndReturn) {
    SmartObject<VectorObject> pool = poolOf({"java/lang/Object.<init>"});
    Decoded d = decode({0x2A, 0xB7, 0x00, 0x01, 0xB1}, pool.get());
    ASSERT_EQ(d.size(), 3);
    EXPECT_EQ(d.at(0)->getClass(), &Instruction::s_class);
    EXPECT_EQ(d.at(0)->m_pc, 0u);
    ObjectInst* call = d.as<ObjectInst>(1);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->m_pc, 1u);
    EXPECT_EQ(call->m_short, 1);
    // Pool indexes in bytecode count from 1, so operand 1 is the vector's entry 0.
    EXPECT_EQ(call->m_poolEntry, pool->get(0));
    EXPECT_EQ(d.at(2)->m_pc, 4u);
    EXPECT_EQ(text(d.at(2)), "4    return");
    EXPECT_TRUE(d.targets.empty());
}

TEST(Decoder, OperandsOfEachClass) {
    struct Case {
        Bytes code;
        IClass* cls;
        const char* line;
    };
    // The listing shows bipush, sipush and narrow iinc operands unsigned (FF as 255), but branch
    // offsets signed (FF F0 as -16). The last two bytes of invokeinterface and invokedynamic are
    // not printed.
    const Case cases[] = {
        {{0x10, 0xFF}, &ByteInst::s_class, "0    bipush 255"},
        {{0xBC, 0x0A}, &ByteInst::s_class, "0    newarray 10"},
        {{0xA9, 0x03}, &ByteInst::s_class, "0    ret 3"},
        {{0x11, 0xFF, 0xFF}, &ShortInst::s_class, "0    sipush 65535"},
        {{0x15, 0x04}, &Local::s_class, "0    iload _4"},
        {{0x3A, 0xFF}, &Local::s_class, "0    astore _255"},
        {{0x84, 0x05, 0xFF}, &Inc::s_class, "0    iinc 255 _5"},
        {{0x12, 0x07}, &Constant::s_class, "0    ldc  Const#7"},
        {{0x13, 0x01, 0x2C}, &Constant::s_class, "0    ldc_w  Const#300"},
        {{0x14, 0x00, 0x09}, &Constant::s_class, "0    ldc2_w  Const#9"},
        {{0xB2, 0x00, 0x03}, &ObjectInst::s_class, "0    getstatic  #3"},
        {{0xBB, 0x00, 0x02}, &ObjectInst::s_class, "0    new  #2"},
        {{0xB9, 0x00, 0x05, 0x02, 0x00}, &ObjectInst::s_class, "0    invokeinterface  #5"},
        {{0xC5, 0x00, 0x02, 0x02}, &MultiArrayInst::s_class, "0    multianewarray  #2 2"},
        {{0xA7, 0x01, 0x2C}, &Branch::s_class, "0    goto 300"},
        {{0xC6, 0xFF, 0xF0}, &Branch::s_class, "0    ifnull -16"},
        {{0xC8, 0xFF, 0xFE, 0x00, 0x00}, &Branch::s_class, "0    goto_w -131072"},
        {{0xBA, 0x00, 0x04, 0x00, 0x00}, &ObjectInst::s_class, "0    invokedynamic  #4"},
        {{0x1A}, &Instruction::s_class, "0    iload_0"},
        {{0x4E}, &Instruction::s_class, "0    astore_3"},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.code);
        ASSERT_EQ(d.size(), 1) << c.line;
        EXPECT_EQ(d.at(0)->getClass(), c.cls) << c.line;
        EXPECT_EQ(text(d.at(0)), c.line);
        // The end position shows that operand bytes missing from the listing were still consumed:
        // invokeinterface must advance by 5, though its line names the index alone.
        EXPECT_EQ(d.position, static_cast<int32_t>(c.code.size())) << c.line;
    }
}

TEST(Decoder, PoolEntriesInsideThePoolOnly) {
    SmartObject<VectorObject> pool = poolOf({"first", "second", "third"});
    struct Case {
        uint16_t index;
        int entry;  // position in the pool, -1 for none
    };
    // With three entries, 1 and 3 are the ends of the valid range. Index 0, 4 and 65535 must give
    // a null entry, not a read outside the pool, while m_short still keeps the raw index.
    for (const Case& c : {Case{0, -1}, Case{1, 0}, Case{3, 2}, Case{4, -1}, Case{0xFFFF, -1}}) {
        Decoded d = decode({0xB4, static_cast<uint8_t>(c.index >> 8), static_cast<uint8_t>(c.index)}, pool.get());
        ObjectInst* field = d.as<ObjectInst>(0);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->m_short, c.index);
        EXPECT_EQ(field->m_poolEntry, c.entry < 0 ? nullptr : pool->get(c.entry)) << c.index;
    }
    Decoded ldc = decode({0x12, 0x03}, pool.get());
    EXPECT_EQ(text(ldc.at(0)), "0    ldc third  Const#3");
    Decoded get = decode({0xB4, 0x00, 0x03}, pool.get());
    EXPECT_EQ(text(get.at(0)), "0    getfield third  #3");
}

TEST(Decoder, BranchTargetsAreSortedAndUnique) {
    // 0: goto +6; 3: ifeq -3; 6: goto_w -6; 11: jsr +0; 14: nop
    Decoded d = decode({0xA7, 0x00, 0x06, 0x99, 0xFF, 0xFD, 0xC8, 0xFF, 0xFF, 0xFF, 0xFA, 0xA8, 0x00, 0x00, 0x00});
    ASSERT_EQ(d.size(), 5);
    EXPECT_EQ(d.as<Branch>(1)->getOffset(), -3);
    EXPECT_EQ(d.as<Branch>(2)->getTarget(), 0);
    // Targets are absolute: 0 + 6 gives 6, while 3 - 3 and 6 - 6 both give 0, which is listed
    // once. The jsr with offset 0 adds no target, so 11 is absent.
    EXPECT_EQ(d.targets, (std::vector<int32_t>{0, 6}));
}

TEST(Decoder, GotoBackwardsAtPcTen) {
    // Ten one-byte nops put the goto at pc 10. Its offset FF FE is -2, so the target is 8, while
    // the listing shows the offset itself.
    Bytes code(10, 0x00);
    code.insert(code.end(), {0xA7, 0xFF, 0xFE});
    Decoded d = decode(code);
    ASSERT_EQ(d.size(), 11);
    Branch* branch = d.as<Branch>(10);
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->getOffset(), -2);
    EXPECT_EQ(text(branch), "10   goto -2");
    EXPECT_EQ(d.targets, (std::vector<int32_t>{8}));
}

// A lookupswitch at pc p: padding to a multiple of 4 from the code's start.
Bytes lookupAt(int pc, int32_t defaultOffset, std::vector<std::pair<int32_t, int32_t>> pairs) {
    Bytes code(static_cast<size_t>(pc), 0x00);
    // The padding follows the opcode: at pc 0 three bytes are added, at pc 3 none, and the default
    // offset then starts at byte 4 in both cases.
    code.push_back(0xAB);
    while (code.size() % 4) code.push_back(0x00);
    code = concat({code, s32(defaultOffset), s32(static_cast<int32_t>(pairs.size()))});
    for (auto [match, offset] : pairs) code = concat({code, s32(match), s32(offset)});
    return code;
}

TEST(Decoder, LookupSwitchPaddingCountsFromTheCodeStart) {
    // Eight start positions cover each of the four padding lengths twice, once with the switch in
    // the first four bytes and once beyond them.
    for (int pc = 0; pc < 8; ++pc) {
        Bytes code = lookupAt(pc, 40, {{1, 20}, {7, 30}});
        Decoded d = decode(code);
        ASSERT_EQ(d.size(), pc + 1) << pc;
        LookupSwitch* lookup = d.as<LookupSwitch>(pc);
        ASSERT_NE(lookup, nullptr) << pc;
        EXPECT_EQ(lookup->m_default, 40);
        EXPECT_EQ(lookup->m_pairCount, 2);
        EXPECT_EQ(lookup->getMatch(1), 7);
        EXPECT_EQ(lookup->getOffset(1), 30);
        EXPECT_EQ(d.position, static_cast<int32_t>(code.size()));
        // Offsets count from the switch's own pc, not from its padding or its pairs. The default
        // is read first but comes last here, because targets are sorted.
        EXPECT_EQ(d.targets, (std::vector<int32_t>{pc + 20, pc + 30, pc + 40}));
    }
    // A default offset of 0 adds no target, so only the pair's 16 remains.
    Decoded zeroDefault = decode(lookupAt(0, 0, {{5, 16}}));
    EXPECT_EQ(zeroDefault.targets, (std::vector<int32_t>{16}));
    EXPECT_EQ(text(zeroDefault.at(0)), "0    lookupswitch 0 1");
}

// The jumps are kept, one per key from low to high, and name their
// targets as the default does.
TEST(Decoder, TableSwitchKeepsItsJumpsAsTargets) {
    // The opcode is at pc 1, so two padding bytes bring the default to byte 4. Default, low, high
    // and three jumps take 24 bytes, which puts the return at 28. The targets are 1 + 10, 1 + 20,
    // 1 + 30 and 1 + 44.
    Bytes code = concat({{0x00, 0xAA, 0x00, 0x00}, s32(44), s32(0), s32(2), s32(10), s32(20), s32(30), {0xB1}});
    Decoded d = decode(code);
    ASSERT_EQ(d.size(), 3);
    TableSwitch* table = d.as<TableSwitch>(1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(text(table), "1    tableswitch 44 0 2");
    EXPECT_EQ(table->m_offsets, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(d.at(2)->m_pc, 28u);
    EXPECT_EQ(d.targets, (std::vector<int32_t>{11, 21, 31, 45}));
}

// multianewarray keeps its class index and how many dimensions it takes.
TEST(Decoder, MultiArrayKeepsItsDimensions) {
    Decoded d = decode({0xC5, 0x01, 0x2C, 0x03});
    ASSERT_EQ(d.size(), 1);
    MultiArrayInst* multi = d.as<MultiArrayInst>(0);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->m_short, 300);
    EXPECT_EQ(multi->m_dimensions, 3);
}

// A wide prefix and the instruction it widens are one instruction at the
// prefix's pc, as javap lists them; a branch to the prefix lands on it.
TEST(Decoder, WideFormsTakeSixteenBitOperands) {
    // wide iload 300; wide iinc 261 by -1000; wide ret 2; iconst_0; goto 0
    Decoded d = decode({0xC4, 0x15, 0x01, 0x2C, 0xC4, 0x84, 0x01, 0x05, 0xFC, 0x18, 0xC4, 0xA9, 0x00, 0x02, 0x03,
                        0xA7, 0xFF, 0xF1});
    EXPECT_EQ(d.lines(), (std::vector<std::string>{"0    iload_w _300", "4    iinc_w -1000 _261", "10   ret_w _2",
                                                   "14   iconst_0", "15   goto -15"}));
    Inc* inc = d.as<Inc>(1);
    ASSERT_NE(inc, nullptr);
    EXPECT_EQ(inc->getIncrement(), -1000);
    EXPECT_TRUE(inc->m_bWide);
    // The opcode is that of the widened instruction, not the C4 prefix; m_bWide tells the two
    // forms of iinc apart.
    EXPECT_EQ(inc->getOpcode(), 0x84);
    EXPECT_EQ(d.as<Inc>(0), nullptr);
    ASSERT_NE(d.as<Local>(0), nullptr);
    EXPECT_EQ(d.as<Local>(0)->getLocal(), 300);
    EXPECT_EQ(d.at(0)->getOpcode(), 0x15);
    ASSERT_NE(d.as<Local>(2), nullptr);
    EXPECT_EQ(d.as<Local>(2)->getLocal(), 2);
    EXPECT_EQ(d.targets, (std::vector<int32_t>{0}));
    EXPECT_EQ(d.position, 18);
}

TEST(Decoder, NarrowIncrementIsSignedForTheMachineUnsignedInTheListing) {
    Decoded d = decode({0x84, 0x05, 0xFF});
    Inc* inc = d.as<Inc>(0);
    ASSERT_NE(inc, nullptr);
    EXPECT_EQ(inc->getLocal(), 5);
    // The field keeps the raw byte 255 for the listing, and getIncrement() reads the same byte as
    // signed, -1. Code that computes with the increment needs the latter.
    EXPECT_EQ(inc->m_increment, 255);
    EXPECT_EQ(inc->getIncrement(), -1);
}

// Each malformed code keeps the instructions before the fault and nothing
// after it.
TEST(Decoder, MalformedCodeEndsDecodingWithWhatCameBefore) {
    struct Case {
        const char* what;
        Bytes code;
        int kept;
    };
    // The huge counts are chosen for 32-bit arithmetic: 0x7FFFFFFF pairs of 8 bytes, or INT32_MAX
    // - INT32_MIN + 1 = 2^32 table entries, would wrap to small or negative sizes, so a length
    // check done in 32 bits could let them through.
    const Case cases[] = {
        {"unknown opcode", {0x00, 0x00, 0xCB, 0x00}, 2},
        {"reserved opcode 254", {0x00, 0xFE, 0x00}, 1},
        {"truncated sipush", {0x00, 0x11, 0x01}, 1},
        {"truncated invokeinterface", {0xB9, 0x00, 0x01, 0x01}, 0},
        {"truncated goto_w", {0x00, 0xC8, 0x00, 0x00, 0x01}, 1},
        {"truncated invokedynamic", {0x00, 0xBA, 0x00, 0x01, 0x00}, 1},
        {"truncated iinc", {0x84, 0x01}, 0},
        {"negative pair count", concat({{0xAB, 0, 0, 0}, s32(8), s32(-1), {0x00}}), 0},
        {"pairs past the end", concat({{0xAB, 0, 0, 0}, s32(8), s32(2), s32(1), s32(8)}), 0},
        {"huge pair count", concat({{0xAB, 0, 0, 0}, s32(8), s32(0x7FFFFFFF)}), 0},
        {"high below low", concat({{0xAA, 0, 0, 0}, s32(8), s32(5), s32(4)}), 0},
        {"huge table", concat({{0xAA, 0, 0, 0}, s32(8), s32(INT32_MIN), s32(INT32_MAX)}), 0},
        {"padding past the end", {0x00, 0xAB, 0x00}, 1},
        {"wide before a non-local opcode", {0x00, 0xC4, 0x60, 0x00}, 1},
        {"wide before wide", {0x00, 0xC4, 0xC4, 0x15, 0x00, 0x01}, 1},
        {"wide at the end", {0x00, 0xC4}, 1},
        {"truncated wide iinc", {0xC4, 0x84, 0x00, 0x01, 0x00}, 0},
        {"truncated wide iload", {0x00, 0xC4, 0x15, 0x01}, 1},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.code);
        EXPECT_EQ(d.size(), c.kept) << c.what;
        // Only an upper bound is checked, as the exact stopping place inside a broken instruction
        // is left open.
        EXPECT_LE(d.position, static_cast<int32_t>(c.code.size())) << c.what;
    }
}

// Cut at every length, a real method gives exactly the instructions that
// fit whole.
TEST(Decoder, EveryTruncationKeepsTheWholeInstructionsOnly) {
    // The mix includes a padded switch (bytes 6 to 23) and a wide iinc (24 to 29), whose lengths
    // depend on more than their first byte.
    Bytes code = concat({{0x2A, 0xB4, 0x00, 0x02, 0x3C, 0x1B, 0xAB, 0x00}, s32(20), s32(1), s32(3), s32(10),
                         {0xC4, 0x84, 0x01, 0x00, 0x00, 0x05, 0x11, 0x12, 0x34, 0xA7, 0xFF, 0xE8, 0xB1}});
    Decoded whole = decode(code);
    ASSERT_EQ(whole.size(), 9);
    for (size_t length = 0; length <= code.size(); ++length) {
        Bytes cut(code.begin(), code.begin() + static_cast<long>(length));
        Decoded d = decode(cut);
        int expected = 0;
        for (int i = 0; i < whole.size(); ++i) {
            // An instruction ends where the next one starts, and the last ends with the code. Cut
            // to 23 bytes, the switch is incomplete and four instructions remain; at 24 bytes
            // there are five.
            const uint32_t end = i + 1 < whole.size() ? whole.at(i + 1)->m_pc : static_cast<uint32_t>(code.size());
            if (end <= length) expected = i + 1;
        }
        ASSERT_EQ(d.size(), expected) << length;
        for (int i = 0; i < d.size(); ++i) EXPECT_EQ(text(d.at(i)), text(whole.at(i))) << length;
    }
}

TEST(Decoder, EmptyAndNullCode) {
    EXPECT_EQ(decode({}).size(), 0);
    BytecodeDecoder decoder;
    // A null pointer with a positive length, and a real pointer with a negative one, must both
    // give an empty list; the list itself is never null, since size() is called on it directly.
    EXPECT_EQ(decoder.decodeAll(nullptr, 10)->size(), 0);
    EXPECT_EQ(decoder.decodeAll(reinterpret_cast<const uint8_t*>("\x00"), -1)->size(), 0);
}

TEST(Decoder, InstructionsHoldTheirEntry) {
    InstructionType* nop = InstructionType::get(0);
    // The entry for an opcode is shared between decodes, so the count is compared with its value
    // at this point and not with a fixed number.
    const int32_t before = nop->getRefCount();
    {
        Decoded d = decode({0x00, 0x00, 0x00});
        // Three nops hold three references to the one entry. The inner block ends the life of the
        // Decoded, and the count must then fall back; a higher value afterwards would mean that an
        // instruction leaked or did not release its entry.
        EXPECT_EQ(nop->getRefCount(), before + 3);
        EXPECT_EQ(d.at(0)->m_type, nop);
    }
    EXPECT_EQ(nop->getRefCount(), before);
}

}  // namespace

}  // namespace DecoderTestLocal
