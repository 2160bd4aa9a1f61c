// The classes nested in a class, written within its text. Since Java 11 a
// nested class reaches the private members of the other classes of its
// nest directly (the bytecode calls no accessor methods), which Java
// source allows only within the outermost class's text. So a class read
// with a class source holds, as static members:
// - its member classes (InnerClasses entries whose outer class it is) by
//   their simple names; the code of every class names them through their
//   outer classes, Outer.Inner;
// - its anonymous and local classes (entries without an outer class, which
//   javac names after the class whose code makes them: "Outer$1",
//   "Outer$2Local") by their binary simple names, which the nest's code
//   names without an import.
// - the anonymous and local classes of its enum constants' bodies, whose
//   code names the body's class as the enum.
// An inner class keeps its outer instance as the explicit field and
// constructor parameter its bytecode has, so every nested class is
// written static. Nesting goes at most kMaxMemberDepth deep, and reads at
// most kNestedBytesBudget class-file bytes for one outermost class; the
// first file that does not fit spends the budget, so a class that names
// thousands of big files reads the budget and one file more, not them all.
#include <cctype>

#include "codemodel/BlockC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "java/ClassFileParser.h"
#include "java/HeldBytes.h"

namespace {

constexpr size_t kNestedBytesBudget = 32u << 20;

// The binary name of the class whose code makes the anonymous or local
// class ("p/Outer" for "p/Outer$1" and "p/Outer$2Local"); empty for a name
// not made so.
std::string localHolder(const std::string& internalName) {
    const size_t dollar = internalName.rfind('$');
    if (dollar == std::string::npos || dollar + 1 >= internalName.size() ||
        !std::isdigit(static_cast<unsigned char>(internalName[dollar + 1])))
        return std::string();
    return internalName.substr(0, dollar);
}

ClassC* classOfNestedFile(Object* file) {
    ObjectFileC* root = codemodel::asKind<ObjectFileC>(file);
    for (int i = 0; root && i < root->getChildCount(); ++i)
        if (ClassC* cls = codemodel::asKind<ClassC>(root->getChild(i))) return cls;
    return nullptr;
}

}  // namespace

// A member class by its simple name ("Entry"), any other class by its
// binary simple name ("Outer$1").
std::string ParserCLASS::nestedName(const std::string& internalName) const {
    auto member = m_memberClasses.find(internalName);
    if (member != m_memberClasses.end()) return member->second.name;
    return internalName.substr(internalName.rfind('/') + 1);
}

// Within the outermost class's text a member class of the nest hides a
// class of its simple name, and within a class so does a member class it
// inherits (one of its direct super types' the InnerClasses attribute
// names, such as System.Logger's Level in a class that implements it):
// another class of that short name is written with its package, even one
// the enclosing class's text names by its short name.
void ParserCLASS::reserveNestedNames(const std::string& own, const std::set<std::string>& supers) {
    if (!m_classSource) return;
    const std::string outermost = outermostClass(own);
    const std::string ownShort = own.substr(own.rfind('/') + 1);
    for (const auto& [internalName, member] : m_memberClasses) {
        if (member.name == ownShort) continue;
        if (supers.count(member.outer)) m_shortNames[member.name] = internalName;
        else if (outermostClass(internalName) == outermost) m_shortNames.emplace(member.name, internalName);
    }
}

void ParserCLASS::nestClasses(ClassC* cls) {
    if (!m_classSource || !m_nestsClasses || m_nestDepth >= kMaxMemberDepth) return;
    const std::string own = getClassNameText(m_thisClass).c_str();
    // A file that names another class than the one asked for holds none.
    if (m_nestDepth > 0 && own != m_nestedAs) return;
    std::vector<std::string> nested;
    for (const auto& [internalName, member] : m_memberClasses)
        if (member.outer == own && internalName != own) nested.push_back(internalName);
    for (const std::string& internalName : m_localClasses)
        if (localHolder(internalName) == own && !m_heldClasses.count(internalName)) nested.push_back(internalName);
    for (const std::string& internalName : m_bodyLocals)
        if (!m_heldClasses.count(internalName)) nested.push_back(internalName);
    if (nested.empty()) return;
    SmartObject<ObjectVector> files = makeObject<ObjectVector>(String("Nested class files"));
    for (const std::string& internalName : nested) {
        SmartObject<ClassC> member = readNestedClass(internalName, files.get());
        if (!member) continue;
        member->m_static = 1;
        cls->add(member.get());
        m_heldClasses.insert(internalName);
    }
    if (files->size() > 0) cls->ObjectBlock::add(files.get());
}

// The nested class read from its own class file by a reader that shares
// this one's tokens and starts from the short names this text has given
// out; its file (which keeps its pool) goes into the group. None when the
// class source lacks it, the budget is spent or the file names another
// class.
SmartObject<ClassC> ParserCLASS::readNestedClass(const std::string& internalName, ObjectVector* files) {
    if (*m_nestBudgetUsed >= kNestedBytesBudget) return SmartObject<ClassC>();
    const std::vector<uint8_t> bytes = m_classSource(internalName);
    if (bytes.size() > kNestedBytesBudget - *m_nestBudgetUsed) {
        *m_nestBudgetUsed = kNestedBytesBudget;  // spent: no file is read after one that does not fit
        return SmartObject<ClassC>();
    }
    if (bytes.empty()) return SmartObject<ClassC>();
    *m_nestBudgetUsed += bytes.size();
    SmartObject<ParserCLASS> reader = makeObject<ParserCLASS>();
    reader->m_sharedDictionary = m_dictionary;
    reader->m_enclosingNames = m_shortNames;
    reader->m_classSource = m_classSource;
    reader->m_nestDepth = m_nestDepth + 1;
    reader->m_nestedAs = internalName;
    reader->m_nestBudgetUsed = m_nestBudgetUsed;
    reader->m_unnamedAs = m_unnamedAs;
    reader->setByteArray(heldCopy(bytes).get());
    SmartObject<Object> file = reader->parse(String("nested"));
    reader->setByteArray(nullptr);
    ClassC* nested = classOfNestedFile(file.get());
    if (!nested || reader->m_internalNames[nested] != internalName) return SmartObject<ClassC>();
    takeNestedNames(*reader);
    SmartObject<ClassC> held(nested);
    reader->m_file->remove(nested);
    files->addObject(file.get());
    return held;
}

// An enum constant's body is an anonymous class, which may hold no static
// member (before Java 16): its own anonymous and local classes are the
// enum's members, and where their code names the body's class (the outer
// instance they keep) they name the enum, which the body extends.
void ParserCLASS::takeBodyLocals(const ParserCLASS& body, const std::string& bodyName, const std::string& enumName) {
    if (enumName.empty()) return;
    bool holds = false;
    for (const std::string& internalName : body.m_localClasses)
        if (localHolder(internalName) == bodyName) m_bodyLocals.push_back(internalName), holds = true;
    if (holds) m_unnamedAs[bodyName] = enumName;
}

// The short names the nested class's code gave out are this text's too,
// and the classes it imported are imported here.
void ParserCLASS::takeNestedNames(ParserCLASS& nested) {
    for (const auto& [shortName, element] : nested.m_shortNames)
        if (m_shortNames.emplace(shortName, element).second && nested.m_imports.containsKey(String(element.c_str())))
            addImport(String(element.c_str()));
}
