// The bytecode listing of class files as the program shows it, judged by
// javap's: each class is read by the class-file parser, and every method
// the class declares with a "Java asm" block gives the lines of that
// block, which must agree instruction by instruction with the next "Code:"
// block of javap -c -p over the same classes (ListingCompare.h).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "JarClasses.h"
#include "ListingCompare.h"
#include "codemodel/BlockC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "java/ClassFileParser.h"
#include "java/Instruction.h"
#include "java/JavaNodes.h"
#include "text/TokenizerCode.h"
#include "token/TokenDictionary.h"

namespace listing {

inline void registerParserClasses() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerJavaNodeClasses();
}

inline std::string textOf(const String& value) {
    return std::string(value.c_str(), static_cast<size_t>(value.length()));
}

template <class T>
T* kindOf(Object* object) {
    return T::s_class.isKindOf(object) ? static_cast<T*>(object) : nullptr;
}

inline std::vector<Object*> childrenOf(Object* node) {
    std::vector<Object*> out;
    if (!node || !ObjectCollection::s_class.isKindOf(node)) return out;
    SmartObject<VectorObject> list = static_cast<ObjectCollection*>(node)->getChildren();
    for (int i = 0; list && i < list->size(); ++i) out.push_back(static_cast<Object*>(list->get(i)));
    return out;
}

inline ObjectVector* groupNamed(Object* node, const std::string& name) {
    for (Object* child : childrenOf(node))
        if (ObjectVector::s_class.isKindOf(child) && textOf(static_cast<ObjectVector*>(child)->m_name) == name)
            return static_cast<ObjectVector*>(child);
    return nullptr;
}

struct MethodListing {
    std::string name;
    std::vector<Instruction*> instructions;  // held by the parsed file
};

struct ClassListing {
    SmartObject<Object> file;
    std::vector<MethodListing> methods;  // those with code, in the file's order
};

inline ClassListing listClass(const std::vector<uint8_t>& bytes) {
    registerParserClasses();
    ClassListing result;
    SmartObject<ParserCLASS> parser = makeObject<ParserCLASS>();
    parser->setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    result.file = parser->parse(String("Listed.class"));
    // The class's own methods are its method children, in the file's order;
    // those it only refers to stand apart in a group.
    Object* cls = nullptr;
    for (Object* child : childrenOf(result.file.get()))
        if (ClassC::s_class.isKindOf(child)) cls = child;
    for (Object* method : childrenOf(cls)) {
        if (!MethodC::s_class.isKindOf(method)) continue;
        for (Object* block : childrenOf(groupNamed(method, "Attributes"))) {
            if (!JavaAsmBlockC::s_class.isKindOf(block)) continue;
            MethodListing listing;
            listing.name = textOf(method->toString());
            for (Object* child : childrenOf(block))
                if (Instruction* instruction = kindOf<Instruction>(child)) listing.instructions.push_back(instruction);
            result.methods.push_back(std::move(listing));
        }
    }
    return result;
}

struct Agreement {
    int methods = 0;
    int instructions = 0;
    std::set<std::string> mnemonics;  // every form met, "iload_w" included
    std::vector<std::string> faults;
};

// A switch's cases, each as match and absolute target: a lookupswitch's
// pairs, a tableswitch's keys from low up with their jumps.
inline std::string switchCasesDiffer(Instruction* instruction, const Line& theirs) {
    std::vector<std::pair<long, long>> ours;
    const long pc = static_cast<long>(instruction->m_pc);
    if (LookupSwitch* lookup = kindOf<LookupSwitch>(instruction)) {
        for (int i = 0; i < lookup->m_pairCount; ++i) ours.emplace_back(lookup->getMatch(i), pc + lookup->getOffset(i));
    } else if (TableSwitch* table = kindOf<TableSwitch>(instruction)) {
        for (size_t i = 0; i < table->m_offsets.size(); ++i)
            ours.emplace_back(static_cast<long>(table->m_low) + static_cast<long>(i), pc + table->m_offsets[i]);
    } else {
        return std::string();
    }
    return ours == theirs.cases ? std::string() : "the cases of " + textOf(instruction->toString());
}

inline void compareMethod(const std::string& where, const MethodListing& method, const std::vector<Line>& theirs,
                          const std::string& thisClass, Agreement& result) {
    ++result.methods;
    result.instructions += static_cast<int>(theirs.size());
    const size_t common = std::min(method.instructions.size(), theirs.size());
    for (size_t i = 0; i < common; ++i) {
        Instruction* instruction = method.instructions[i];
        const Line ours = normaliseOurLine(textOf(instruction->toString()));
        result.mnemonics.insert(ours.mnemonic);
        std::string why = difference(ours, theirs[i], thisClass);
        if (why.empty()) why = switchCasesDiffer(instruction, theirs[i]);
        if (!why.empty()) {
            result.faults.push_back(where + ": " + why);
            return;
        }
    }
    if (method.instructions.size() != theirs.size())
        result.faults.push_back(where + ": " + std::to_string(method.instructions.size()) + " instructions, javap " +
                                std::to_string(theirs.size()));
}

// Every Code block of javap's output belongs, in order, to the next method
// with code of the next class.
inline Agreement compareWithJavap(const std::vector<JarClass>& classes, const std::string& javapOutput) {
    Agreement result;
    const std::vector<std::vector<Line>> theirs = parseJavap(javapOutput);
    size_t next = 0;
    for (const JarClass& cls : classes) {
        const ClassListing listed = listClass(cls.bytes);
        if (!listed.file) result.faults.push_back(cls.path + ": not read");
        const std::string thisClass = cls.path.substr(0, cls.path.size() - 6);
        for (const MethodListing& method : listed.methods) {
            const std::string where = cls.name + " " + method.name;
            if (next >= theirs.size()) {
                result.faults.push_back(where + ": javap has no more methods");
                return result;
            }
            compareMethod(where, method, theirs[next++], thisClass, result);
        }
    }
    if (next != theirs.size()) result.faults.push_back("javap lists more methods with code than the parsed classes");
    return result;
}

}  // namespace listing
