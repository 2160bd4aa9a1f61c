// Two class attributes that the reading of the pool and the methods needs,
// though they follow the methods: they are found first by stepping over
// the members' attributes by their lengths.
//
// InnerClasses (u2 count; per entry u2 inner class, u2 outer class, u2
// inner name, u2 flags) names the member classes the pool refers to: a
// member class is written as Java names it, Outer.Inner. An entry without
// an outer class or a name is an anonymous or local class.
//
// BootstrapMethods (u2 count; per entry u2 method handle, u2 argument
// count, u2 pool index each) gives the recipes of string joins. Since Java
// 9, javac writes "a + b" as an invokedynamic whose bootstrap method is one
// of StringConcatFactory's two:
//   makeConcat               joins the call's arguments in order;
//   makeConcatWithConstants  static argument 0 is a recipe string: \1 takes
//                            the next call argument, \2 the next static
//                            argument (a constant), any other character is
//                            itself.
// A lambda or method reference is an invokedynamic of LambdaMetafactory's
// metafactory or altMetafactory, whose static arguments are the interface
// method's erased type (a MethodType), the handle of the method that
// implements it and the type the interface takes it at; altMetafactory's
// fourth, its flags, may add Serializable (1) and marker interfaces (2: a
// count, then the classes).
#include "codemodel/MethodC.h"
#include "java/ClassFileParser.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"

namespace ClassAttributesAheadLocal {
namespace {

enum : uint8_t { tagUtf8 = 1, tagClass = 7, tagString = 8, tagMethodref = 10, tagInterfaceMethodref = 11,
                 tagNameAndType = 12, tagMethodHandle = 15, tagMethodType = 16, tagInvokeDynamic = 18,
                 tagInteger = 3 };
constexpr int kMemberInfoSize = 6;       // access, name index, descriptor index
constexpr int kAttributeHeaderSize = 6;  // name index, length
constexpr int kInnerClassSize = 8;
constexpr char kArgumentMark = '\1';
constexpr char kConstantMark = '\2';
constexpr uint32_t kFlagSerializable = 1;
constexpr uint32_t kFlagMarkers = 2;
constexpr int kMaxMarkers = 16;

}  // namespace
}  // namespace ClassAttributesAheadLocal

// The member classes the InnerClasses attribute names, and the offset of
// each bootstrap method entry. interfaces: the offset of the interfaces'
// count. Members that end past the bytes leave both empty (their own read
// then reports the fault).
void ParserCLASS::findClassAttributes(uint32_t interfaces) {
    m_bootstrapEntries.clear();
    m_memberClasses.clear();
    m_localClasses.clear();
    try {
        uint64_t at = uint64_t(interfaces) + 2 + 2 * uint64_t(wordAt(interfaces));
        auto stepOverAttributes = [this, &at] {
            const uint16_t count = wordAt(static_cast<uint32_t>(at));
            at += 2;
            for (int k = 0; k < count && at <= m_size; ++k)
                at += ClassAttributesAheadLocal::kAttributeHeaderSize + uint64_t(dwordAt(static_cast<uint32_t>(at) + 2));
        };
        for (int kind = 0; kind < 2 && at <= m_size; ++kind) {  // the fields, then the methods
            const uint16_t count = wordAt(static_cast<uint32_t>(at));
            at += 2;
            for (int k = 0; k < count && at <= m_size; ++k) {
                at += ClassAttributesAheadLocal::kMemberInfoSize;
                if (at <= m_size) stepOverAttributes();
            }
        }
        if (at > m_size) return;
        const uint16_t count = wordAt(static_cast<uint32_t>(at));
        at += 2;
        for (int k = 0; k < count && at <= m_size; ++k) {
            const uint32_t start = static_cast<uint32_t>(at);
            at += ClassAttributesAheadLocal::kAttributeHeaderSize + uint64_t(dwordAt(start + 2));
            const String name = getUtf8Text(wordAt(start));
            if (name.equals(String("BootstrapMethods"))) readBootstrapEntries(start);
            else if (name.equals(String("InnerClasses"))) readMemberClasses(start);
        }
    } catch (EOFException* e) {
        Throwable::Delete(e);
        m_bootstrapEntries.clear();
        m_memberClasses.clear();
        m_localClasses.clear();
    }
}

void ParserCLASS::readBootstrapEntries(uint32_t start) {
    const uint16_t entries = wordAt(start + ClassAttributesAheadLocal::kAttributeHeaderSize);
    uint64_t entry = uint64_t(start) + ClassAttributesAheadLocal::kAttributeHeaderSize + 2;
    for (int e = 0; e < entries && entry + 4 <= m_size; ++e) {
        m_bootstrapEntries.push_back(static_cast<uint32_t>(entry));
        entry += 4 + 2 * uint64_t(wordAt(static_cast<uint32_t>(entry) + 2));
    }
}

// Anonymous and local classes (no outer class or no name) have no Java
// name outside their own code: they are kept apart.
void ParserCLASS::readMemberClasses(uint32_t start) {
    const uint16_t entries = wordAt(start + ClassAttributesAheadLocal::kAttributeHeaderSize);
    for (int e = 0; e < entries; ++e) {
        const uint32_t entry = start + ClassAttributesAheadLocal::kAttributeHeaderSize + 2 + ClassAttributesAheadLocal::kInnerClassSize * e;
        checkRange(entry, ClassAttributesAheadLocal::kInnerClassSize);
        const int inner = wordAt(entry), outer = wordAt(entry + 2), name = wordAt(entry + 4);
        if (entryTag(inner) != ClassAttributesAheadLocal::tagClass) continue;
        if (entryTag(outer) != ClassAttributesAheadLocal::tagClass || entryTag(name) != ClassAttributesAheadLocal::tagUtf8) {
            m_localClasses.insert(getClassNameText(inner).c_str());
            continue;
        }
        m_memberClasses[getClassNameText(inner).c_str()] = {getClassNameText(outer).c_str(), getUtf8Text(name).c_str()};
    }
}

// The outermost class of a member class's chain of outer classes.
std::string ParserCLASS::outermostClass(std::string internalName) const {
    for (int depth = 0; depth < kMaxMemberDepth; ++depth) {
        auto member = m_memberClasses.find(internalName);
        if (member == m_memberClasses.end()) break;
        internalName = member->second.outer;
    }
    return internalName;
}

// A member class is named through its outer class: another library's as
// Java names it, one the class source holds because its outer class's text
// holds it. A class read alone names itself by its binary name; without a
// class source every class is written by its binary name.
bool ParserCLASS::isNamedThroughOuter(const std::string& internalName) {
    if (!m_classSource || !m_memberClasses.count(internalName)) return false;
    return m_nestDepth > 0 || internalName != getClassNameText(m_thisClass).c_str();
}

// An anonymous or local class the class source holds: its holder's text
// has it as a member under its binary simple name ("Outer$1"), which the
// code of the nest reaches without an import.
bool ParserCLASS::isNestedLocal(const std::string& internalName) {
    return m_classSource && m_localClasses.count(internalName) &&
           (m_nestDepth > 0 || internalName != getClassNameText(m_thisClass).c_str());
}

// "java/util/Map$Entry" as "java/util/Map" and ".Entry": the outermost
// class that is named by itself, and the names of the members below it.
std::string ParserCLASS::memberPath(std::string internalName, std::string* top) {
    std::string members;
    for (int depth = 0; depth < kMaxMemberDepth && isNamedThroughOuter(internalName); ++depth) {
        const MemberClass& member = m_memberClasses[internalName];
        members = "." + member.name + members;
        internalName = member.outer;
    }
    *top = internalName;
    return members;
}

// The tag of a pool entry, 0 for an index that holds none.
uint8_t ParserCLASS::entryTag(int index) const {
    if (index < 1 || index > static_cast<int>(m_poolOffsets.size()) || m_poolOffsets[index - 1] < 0) return 0;
    return byteAt(entryOffset(index));
}

// "Class.name" of the method a method handle entry refers to, empty for
// any other entry.
String ParserCLASS::handleMethodName(int index) {
    if (entryTag(index) != ClassAttributesAheadLocal::tagMethodHandle) return String();
    const int reference = wordAt(entryOffset(index) + 2);
    const uint8_t tag = entryTag(reference);
    if (tag != ClassAttributesAheadLocal::tagMethodref && tag != ClassAttributesAheadLocal::tagInterfaceMethodref) return String();
    const uint32_t entry = entryOffset(reference);
    const int cls = wordAt(entry + 1), nameAndType = wordAt(entry + 3);
    if (entryTag(cls) != ClassAttributesAheadLocal::tagClass || entryTag(nameAndType) != ClassAttributesAheadLocal::tagNameAndType) return String();
    return getClassNameText(cls) + "." + getUtf8Text(wordAt(entryOffset(nameAndType) + 1));
}

// The text a String entry holds or the descriptor a MethodType entry
// names, as `tag` says which: each is one u2 index of a Utf8 entry. False
// for an entry of any other tag.
bool ParserCLASS::utf8EntryText(int index, uint8_t tag, String* out) {
    if (entryTag(index) != tag) return false;
    const int text = wordAt(entryOffset(index) + 1);
    if (entryTag(text) != ClassAttributesAheadLocal::tagUtf8) return false;
    *out = getUtf8Text(text);
    return true;
}

// Throws EOFException where the pool ends early, as its callers expect.
bool ParserCLASS::bootstrapCallOf(int callSite, BootstrapCall* out) {
    if (entryTag(callSite) != ClassAttributesAheadLocal::tagInvokeDynamic) return false;
    const uint16_t which = wordAt(entryOffset(callSite) + 1);
    if (which >= m_bootstrapEntries.size()) return false;
    out->entry = m_bootstrapEntries[which];
    out->method = handleMethodName(wordAt(out->entry));
    out->statics = wordAt(out->entry + 2);
    return true;
}

int ParserCLASS::bootstrapArgument(const BootstrapCall& call, int k) {
    return static_cast<int>(wordAt(call.entry + 4 + 2 * k));
}

bool ParserCLASS::concatRecipe(int callSite, int arguments, ConcatRecipe* out) {
    out->clear();
    try {
        BootstrapCall call;
        if (!bootstrapCallOf(callSite, &call)) return false;
        const String& method = call.method;
        const uint16_t statics = call.statics;
        auto staticArgument = [this, &call](int k) { return bootstrapArgument(call, k); };
        if (method.equals(String("java/lang/invoke/StringConcatFactory.makeConcat"))) {
            for (int k = 0; k < arguments; ++k) out->push_back({k, String()});
            return true;
        }
        String recipe;
        if (!method.equals(String("java/lang/invoke/StringConcatFactory.makeConcatWithConstants")) || statics < 1 ||
            !utf8EntryText(staticArgument(0), ClassAttributesAheadLocal::tagString, &recipe))
            return false;
        StringBuffer text;
        int argument = 0, constant = 1;
        auto endText = [&] {
            if (text.length() > 0) out->push_back({-1, text.toString()});
            text.setLength(0);
        };
        for (int i = 0; i < recipe.length(); ++i) {
            const char c = recipe.charAt(i);
            if (c == ClassAttributesAheadLocal::kArgumentMark) {
                if (argument >= arguments) return false;
                endText();
                out->push_back({argument++, String()});
            } else if (c == ClassAttributesAheadLocal::kConstantMark) {
                String value;
                if (constant >= statics || !utf8EntryText(staticArgument(constant++), ClassAttributesAheadLocal::tagString, &value)) return false;
                text.append(value);
            } else {
                text.append(c);
            }
        }
        endText();
        return argument == arguments;
    } catch (EOFException* e) {
        Throwable::Delete(e);
        return false;
    }
}

// The handle's kind, the method it names, its class and its descriptor.
bool ParserCLASS::handleTarget(int index, LambdaSite* out) {
    if (entryTag(index) != ClassAttributesAheadLocal::tagMethodHandle) return false;
    out->kind = byteAt(entryOffset(index) + 1);
    const int reference = wordAt(entryOffset(index) + 2);
    const uint8_t tag = entryTag(reference);
    if (tag != ClassAttributesAheadLocal::tagMethodref && tag != ClassAttributesAheadLocal::tagInterfaceMethodref) return false;
    const uint32_t entry = entryOffset(reference);
    const int cls = wordAt(entry + 1), nameAndType = wordAt(entry + 3);
    if (entryTag(cls) != ClassAttributesAheadLocal::tagClass || entryTag(nameAndType) != ClassAttributesAheadLocal::tagNameAndType) return false;
    out->owner = getClassNameText(cls).c_str();
    out->targetName = getUtf8Text(wordAt(entryOffset(nameAndType) + 1)).c_str();
    out->targetDescriptor = getUtf8Text(wordAt(entryOffset(nameAndType) + 3)).c_str();
    out->target = asKind<MethodC>(getConstant(reference));
    return out->target != nullptr;
}

bool ParserCLASS::lambdaSite(int callSite, LambdaSite* out) {
    *out = LambdaSite();
    try {
        BootstrapCall call;
        if (!bootstrapCallOf(callSite, &call)) return false;
        const String& method = call.method;
        const bool alternative = method.equals(String("java/lang/invoke/LambdaMetafactory.altMetafactory"));
        if (!alternative && !method.equals(String("java/lang/invoke/LambdaMetafactory.metafactory"))) return false;
        const uint16_t statics = call.statics;
        auto staticArgument = [this, &call](int k) { return bootstrapArgument(call, k); };
        String function, instantiated;
        if (statics < 3 || !utf8EntryText(staticArgument(0), ClassAttributesAheadLocal::tagMethodType, &function) ||
            !handleTarget(staticArgument(1), out) || !utf8EntryText(staticArgument(2), ClassAttributesAheadLocal::tagMethodType, &instantiated))
            return false;
        out->function = function.c_str();
        out->instantiated = instantiated.c_str();
        if (!alternative || statics < 4) return true;
        if (entryTag(staticArgument(3)) != ClassAttributesAheadLocal::tagInteger) return false;
        const uint32_t flags = dwordAt(entryOffset(staticArgument(3)) + 1);
        if (flags & ClassAttributesAheadLocal::kFlagSerializable) out->markers.push_back("java/io/Serializable");
        if (!(flags & ClassAttributesAheadLocal::kFlagMarkers) || statics < 5 || entryTag(staticArgument(4)) != ClassAttributesAheadLocal::tagInteger) return true;
        const uint32_t markers = dwordAt(entryOffset(staticArgument(4)) + 1);
        for (uint32_t k = 0; k < markers && k < ClassAttributesAheadLocal::kMaxMarkers && 5 + k < statics; ++k) {
            const int marker = staticArgument(static_cast<int>(5 + k));
            if (entryTag(marker) != ClassAttributesAheadLocal::tagClass) return false;
            out->markers.push_back(getClassNameText(marker).c_str());
        }
        return true;
    } catch (EOFException* e) {
        Throwable::Delete(e);
        return false;
    }
}
