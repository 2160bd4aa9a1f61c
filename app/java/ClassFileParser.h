// The two readers of Java class files. ViewerCLASS shows a class file as a
// tree of its records; ParserCLASS reads it into the source code model: a
// file holding the header group, the imports its descriptors call for, the
// constant pool with five groups of its entries by kind (each child a pool
// index with what its entry resolved to) and the class with its
// interfaces, fields and methods, each carrying its attributes as record
// groups.
//
// Both read big-endian through the checked readers of ParserByteArray: a
// count, index or length that points past the bytes ends the read (an
// EOFException caught by parse), never a read outside them.
//
// Constant pool (index i from 1; 8-byte constants take two indices):
//   1 Utf8 u2 length + bytes   3 Integer u4   4 Float u4   5 Long u8
//   6 Double u8   7 Class u2   8 String u2   9-11 refs u2 class, u2 n&t
//   12 NameAndType u2 name, u2 descriptor; 15 MethodHandle u1 kind, u2 ref
//   16 MethodType u2   17 Dynamic, 18 InvokeDynamic u2, u2   19 Module,
//   20 Package u2; any other tag stops the walk
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "filesets/ParserByteArray.h"
#include "lang/StringBuffer.h"
#include "token/Token.h"
#include "java/BytecodeTyping.h"
#include "util/HashTable.h"

struct HandlerRange;

class ClassC;
class LambdaC;
class MethodC;
class ObjectFileC;
class TokenDictionary;
class TypeBase;
class VariableC;

// The bytes a pool entry of the tags newer compilers write (15 to 20) takes,
// its tag included; 0 for any other tag, which is not stepped over.
int newerEntrySize(uint8_t tag);

class ViewerCLASS : public ParserByteArray {
    LARK_DECLARE_CLASS(ViewerCLASS)
public:
    ViewerCLASS();
    ~ViewerCLASS() override;

    // The record tree named after the file; none without the magic or when
    // the file ends inside its header.
    SmartObject<Object> parse(const String& name) override;
    // Steps over the pool entry at the position; the extra pool slots it
    // takes (1 for 8-byte constants).
    int skipConstant();

    ObjectByteArray* m_result;  // one reference, or null
};

class ParserCLASS : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserCLASS)
public:
    ParserCLASS();
    ~ParserCLASS() override;

    // The source file read from the bytes; none for a wrong magic, a file
    // shorter than its header or without the Java dictionary class. A file
    // that ends early keeps what was read before the end.
    SmartObject<Object> parse(const String& name) override;

    // The bytes of another class file by its internal name ("p/E$1"), empty
    // when there is none. An enum's constant with a body is made by a class
    // of its own; read from there, the body is written with its constant.
    // The classes nested in the class are read from there too and written
    // within it, where they reach its private members as their bytecode
    // does.
    using ClassBytes = std::function<std::vector<uint8_t>(const std::string& internalName)>;
    void setClassSource(ClassBytes source) { m_classSource = std::move(source); }
    // The classes of the package are the class files of the folder.
    void setSiblings(SiblingBytes siblings) override;

    // Pool entries.
    Object* getConstant(int index);
    String getUtf8Text(int index);
    String getClassNameText(int index);
    // The method an invokedynamic entry names (its name and descriptor), or
    // none when the index holds no such entry.
    MethodC* getDynamicCallSite(int index);
    // How the invokedynamic entry at the index joins its arguments, when
    // it is a string concatenation whose recipe takes that many; else
    // false and an empty recipe.
    bool concatRecipe(int callSite, int arguments, ConcatRecipe* out);
    // A lambda or method reference's call site: what LambdaMetafactory is
    // given for it.
    struct LambdaSite {
        int kind = 0;                   // the handle's reference kind (5 to 9)
        MethodC* target = nullptr;      // the pool's method the handle names
        std::string owner;              // the target's class, internal name
        std::string targetName;
        std::string targetDescriptor;
        std::string function;           // the interface method's erased descriptor
        std::string instantiated;       // the descriptor the interface takes it at
        std::vector<std::string> markers;  // further interfaces, internal names
    };
    // The invokedynamic entry's lambda site; false when its bootstrap method
    // is no lambda factory or its arguments are not the factory's.
    bool lambdaSite(int callSite, LambdaSite* out);

    // The bootstrap entry an invokedynamic entry names: its method
    // ("Class.name") and the count of its static arguments.
    struct BootstrapCall {
        uint32_t entry = 0;
        String method;
        uint16_t statics = 0;
    };
    bool bootstrapCallOf(int callSite, BootstrapCall* out);
    // The pool index of the call's static argument k (below statics).
    int bootstrapArgument(const BootstrapCall& call, int k);

    // Descriptors, types and imports.
    SmartObject<TypeBase> typeFromDescriptor(const String& descriptor);
    SmartObject<TypeBase> makeType(const String& name, int dimensions);
    SmartObject<TypeBase> typeFromName(const String& name);
    SmartObject<MethodC> createMethod(const String& descriptor, const String& name);
    void addImport(const String& fullName);
    // The name a class (or array of one) is written by in this file.
    String writtenClassName(const String& internalName);
    static String descriptorLetterName(char c);
    static String arrayClassName(const String& internalName);

    // Attributes.
    SmartObject<ObjectVector> parseAttributes();
    void parseCode(ObjectVector* group, uint32_t attribute);

    TokenDictionary* m_dictionary;        // one reference
    std::vector<int32_t> m_poolOffsets;   // entry i+1: its tag's offset from m_poolStart
    VectorObject* m_poolObjects;          // one reference; entry i+1 at i, null when none
    int32_t m_poolStart;
    MethodC* m_method;                    // no reference
    StringBuffer m_nameBuffer;
    HashTableString m_imports;            // full name to its import (held by the file)
    std::map<std::string, std::string> m_shortNames;  // short class name to the class written by it
    HashTableString m_classTypes;         // class name to its interned type, one reference each
    ObjectFileC* m_file;                  // one reference

private:
    void readPool(int count);
    int readPoolEntry(int index);
    Object* getConstantOfTag(int index, uint8_t tag);
    Object* getStoredText(int index);
    SmartObject<Object> resolveEntry(int index);
    SmartObject<Object> resolveClass(const String& internalName, int index);
    SmartObject<Object> resolveReference(uint32_t entry);
    SmartObject<Object> resolveNameAndType(uint32_t entry);
    void indexPool(int count);
    void readClass();
    void addClass(ClassC* cls, int thisClass);
    void readInterfaces(ClassC* cls);
    void readFields(ClassC* cls);
    void addConstantValue(ClassC* cls, VariableC* field, ObjectVector* attributes);
    void setClassModifiers(ClassC* cls, uint16_t access);
    void setAsideReferenced(ClassC* cls);
    void addPackage(int thisClass);
    void readMethods(ClassC* cls);
    void readMethod(ClassC* cls);
    void setAsideClashingSynthetics(ClassC* cls);
    void foldInterfaceInitialiser(ClassC* cls);
    void shapeLambdas();
    bool takeLambdaBody(LambdaC* lambda, const LambdaSite& site);
    bool takeReference(LambdaC* lambda, const LambdaSite& site);
    std::vector<String> markerNames(const LambdaSite& site);
    bool isEnum();
    void shapeEnum(ClassC* cls);
    bool takeEnumConstants(ClassC* cls, MethodC* initialiser);
    struct ConstantBody;
    bool readConstantBody(ClassC* cls, ClassC* bodyClass, ConstantBody* out);
    void keepConstantBodies(ClassC* cls, std::vector<ConstantBody>& bodies);
    void addAttribute(ObjectVector* group, uint32_t start);
    void addLocalVariables(ObjectVector* group, uint32_t start);
    void addCountedEntries(ObjectVector* group, uint32_t start, ObjectFields* header, ObjectFields* entry, int size);
    void readExceptionTable(ObjectVector* code);
    // Gives each invokedynamic of the list its call site as pool entry.
    void nameCallSites(VectorObject* instructions);
    // Runs the decompiler over the method's instructions; its statements
    // become the children of m_method.
    void decompileMethod(VectorObject* instructions, const std::vector<int32_t>& targets, uint32_t codeStart,
                         uint32_t codeLength);
    std::vector<HandlerRange> handlerRanges(uint32_t table) const;
    void findClassAttributes(uint32_t interfaces);
    void readBootstrapEntries(uint32_t start);
    void readMemberClasses(uint32_t start);
    std::string outermostClass(std::string internalName) const;
    bool isNamedThroughOuter(const std::string& internalName);
    bool isNestedLocal(const std::string& internalName);
    std::string nestedName(const std::string& internalName) const;
    void reserveNestedNames(const std::string& own, const std::set<std::string>& supers);
    std::set<std::string> superTypes();
    // Nesting: the member, anonymous and local classes held by the class.
    void nestClasses(ClassC* cls);
    SmartObject<ClassC> readNestedClass(const std::string& internalName, ObjectVector* files);
    void takeNestedNames(ParserCLASS& nested);
    void takeBodyLocals(const ParserCLASS& body, const std::string& bodyName, const std::string& enumName);
    std::string memberPath(std::string internalName, std::string* top);
    uint8_t entryTag(int index) const;
    String handleMethodName(int index);
    bool utf8EntryText(int index, uint8_t tag, String* out);
    bool handleTarget(int index, LambdaSite* out);
    // Appends the fields of the record bound at the position (checked
    // against the bytes) to the group.
    int32_t appendFieldsAt(ObjectVector* group, ObjectFields* record, uint32_t offset);
    Token token(const String& text);
    uint32_t entryOffset(int index) const;

    std::vector<uint8_t> m_resolving;  // 1 while entry i+1 is being resolved
    uint16_t m_classAccess = 0;        // of the class being read
    int m_thisClass = 0;
    int m_superClass = 0;
    std::vector<VariableC*> m_enumConstants;  // the fields of an enum's constants, in order
    std::set<Object*> m_declared;      // the members the class file declares
    std::set<Object*> m_synthetic;     // its bridge and other compiler-made methods
    std::map<const Object*, std::string> m_internalNames;  // a pool's class to its internal name
    ClassBytes m_classSource;          // none: an enum's constant bodies stay where they are
    TokenDictionary* m_sharedDictionary = nullptr;  // an enclosing reader's, no reference
    std::vector<uint32_t> m_bootstrapEntries;  // the offset of each bootstrap method entry
    struct MemberClass {
        std::string outer;  // internal name
        std::string name;   // simple name
    };
    std::map<std::string, MemberClass> m_memberClasses;  // by internal name
    std::set<std::string> m_localClasses;  // anonymous and local classes the InnerClasses attribute names
    std::set<std::string> m_heldClasses;   // classes whose members the class's text holds
    std::map<std::string, std::string> m_enclosingNames;  // short names the enclosing class has given out
    int m_nestDepth = 0;               // 0 for a class read alone
    std::string m_nestedAs;            // the internal name an enclosing reader asked for
    bool m_nestsClasses = true;        // false in an enum constant's body: it reads no class file
    // The anonymous and local classes of an enum's constant bodies, which
    // the enum's text holds; and each body's class, which Java cannot
    // name, by the enum that its text names instead.
    std::vector<std::string> m_bodyLocals;
    std::map<std::string, std::string> m_unnamedAs;
    size_t m_nestedBytes = 0;          // class-file bytes read for nested classes
    size_t* m_nestBudgetUsed = &m_nestedBytes;  // the outermost reader's count
    // Member classes nest at most this deep in a name.
    static constexpr int kMaxMemberDepth = 32;
    // The lambdas the methods made, with the method that made each and
    // its site, until the class's methods are all read.
    struct LambdaCall {
        SmartObject<LambdaC> call;
        MethodC* owner;  // no reference
        LambdaSite site;
    };
    std::vector<LambdaCall> m_lambdaCalls;
    size_t m_bodyBytes = 0;            // class-file bytes read for the bodies of an enum's constants
};

// Enters ParserCLASS and ViewerCLASS into the class registry.
void registerClassFileParser();
