// The function tracer: decides whether the bytes at a method's address are a
// function, how far it reaches, where its jumps land and what it calls, and
// follows the stack and the registers on the way to infer call types and
// parameter counts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "core/Object.h"
#include "util/ObjectGroup.h"
#include "x86/decoder/X86Decoder.h"

class IntegerSet;
class MethodPE;
class ObjectFilePE;

// One call site with the tracer's stack state at the call.
class MethodCallData : public Object {
    LARK_DECLARE_CLASS(MethodCallData)
public:
    MethodCallData()
        : callee(nullptr), stackDepth(0), pushCount(0), popCount(0), localDwords(0), pushesSince(0),
          popsSince(0), calleeCallType(4), calleeSettled(0) {}

    MethodPE* callee;  // not owned
    int32_t stackDepth;
    int32_t pushCount;
    int32_t popCount;
    int32_t localDwords;
    int32_t pushesSince;
    int32_t popsSince;
    uint8_t calleeCallType;
    uint8_t calleeSettled;
};

class MethodTracer {
public:
    static constexpr uint32_t kProbeRoom = 0x200;
    static constexpr uint32_t kProbeInstructions = 20;
    // Nested forward branches traced at once; deeper ones end their path.
    static constexpr int kMaxBranchDepth = 256;

    explicit MethodTracer(MethodPE* method);
    MethodTracer(const MethodTracer& other);
    MethodTracer& operator=(const MethodTracer&) = delete;
    ~MethodTracer();

    void run(bool trusted);
    void trace();
    void merge(MethodTracer& branch);
    MethodPE* getTargetMethod(uint32_t address);
    bool checkJump(uint32_t address);
    void findJumpTableBounds(uint32_t current, uint32_t table, int32_t* first, int32_t* end);
    // A switch jump at the address whose index register is compared with a
    // constant n right before it, followed by a jump above (or above or
    // equal) past the switch: its table has the entries 0 to n (or n - 1).
    // Narrows first and end to them; nothing else changes them.
    static void applyIndexBound(ObjectFilePE* file, uint32_t jumpAddress, int indexRegister, int32_t* first,
                                int32_t* end);

    // Stack, register and call-type inference.
    bool isRegisterDefined(int reg) const;
    void markIrregular();
    bool hasNoEvidence() const;
    bool suspect();
    void popStack(int32_t bytes);
    int writeOperand(const X86Decoder& decoder);
    int readOperand(const X86Decoder& decoder, int n);
    void writeRegister(const X86Decoder& decoder, int reg);
    bool readRegister(int reg);
    bool readResultRegister(int reg, const char* typeName);
    void accessMemory(const X86Decoder& decoder, int n);
    void checkImmediate(const X86Decoder& decoder);
    void addDataAt(uint32_t absoluteAddress);
    void recordCall(MethodPE* callee);
    void inferAtReturn();
    bool inferFromCallSites();
    static bool hasAggregateResult(MethodPE* method);
    static int stackParameterCount(MethodPE* method);

    MethodPE* method;
    ObjectFilePE* file;
    uint8_t trusted;
    uint8_t hasThis;
    ObjectGroup newMethods;
    std::set<uint32_t> targets;
    IntegerSet* offsets;  // shared with branch tracers; released by the tracer that made it
    uint32_t limit;
    uint8_t ecxRead;
    uint32_t retPop;
    uint8_t ended;
    int32_t offset;
    int32_t room;
    uint32_t instructionCount;
    uint32_t maxInstructions;
    MethodPE* probeMethod;  // one reference, or none
    int32_t credit;
    int32_t confirmedCalls;
    int32_t nextRelocation;
    int32_t stackDepth;
    int32_t pushCount;
    int32_t popCount;
    int32_t localDwords;
    int32_t frameDepth;
    uint8_t stackUnknown;
    uint8_t frameUnknown;
    uint32_t definedRegisters;
    ObjectGroup calls;

private:
    // The stack and register bookkeeping at a jump, which holds where it
    // lands.
    struct EntryState {
        int32_t stackDepth, pushCount, popCount, localDwords, frameDepth;
        uint8_t stackUnknown, frameUnknown;
        uint32_t definedRegisters;
    };

    void dropNewMethods();
    void continueAtTargets();
    bool isFillerBetween(int32_t from, int32_t to) const;
    void noteEntry(int32_t target);
    void enterAt(int32_t target);
    bool isFullTrace() const { return maxInstructions == 0xFFFFFFFFu; }
    void addOffset(int32_t value);
    void removeOffsetsFrom(uint32_t size);
    void applyTargets();
    bool stepInstruction(X86Decoder& decoder, bool& repeatBefore, bool firstOnPath);
    void handleInstruction(X86Decoder& decoder, bool firstOnPath);
    void handleConditional(const X86Decoder& decoder);
    void handleJump(const X86Decoder& decoder, bool firstOnPath);
    void handleSwitch(const X86Decoder& decoder);
    void recordSwitchTable(uint32_t table, uint32_t firstOff, uint32_t endOff, int32_t first, int32_t end);
    void handleCall(const X86Decoder& decoder);
    void handleReturn(const X86Decoder& decoder);
    void handleConvert(const X86Decoder& decoder);
    void keepInstruction(uint32_t address, bool callee);
    void stackParameter(int slot);
    void fail() { room = 0; }

    // Shared with the branch tracers, like the offsets.
    std::shared_ptr<std::map<int32_t, EntryState>> m_entries;
    bool m_bOwnsOffsets;
    bool m_bReturn;  // a branch ended the method before its target
    int m_nDepth;
};
