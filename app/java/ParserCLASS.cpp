#include <bit>
#include <set>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "java/BytecodeDecompiler.h"
#include "java/BytecodeTyping.h"
#include "java/ClassFileParser.h"
#include "java/HeldBytes.h"
#include "java/InstructionType.h"
#include "java/JavaClassRecords.h"
#include "java/JavaNodes.h"
#include "lang/Number.h"
#include "lang/Throwable.h"
#include "token/TokenDictionary.h"

LARK_IMPLEMENT_CLASS(ParserCLASS, ParserByteArray)

using codemodel::asKind;

namespace {

constexpr uint32_t kMagic = 0xCAFEBABEu;
constexpr int kHeaderSize = 10;
constexpr int kMemberInfoSize = 6;  // access, name index, descriptor index

enum PoolTag : uint8_t {
    tagUtf8 = 1, tagInteger = 3, tagFloat = 4, tagLong = 5, tagDouble = 6, tagClass = 7, tagString = 8,
    tagFieldref = 9, tagMethodref = 10, tagInterfaceMethodref = 11, tagNameAndType = 12,
    tagInvokeDynamic = 18,
};

enum AccessBits : uint16_t {
    accPublic = 0x0001, accPrivate = 0x0002, accProtected = 0x0004, accStatic = 0x0008, accFinal = 0x0010,
    accSynchronized = 0x0020, accVolatile = 0x0040, accTransient = 0x0080, accNative = 0x0100,
    accInterface = 0x0200, accAbstract = 0x0400, accStrict = 0x0800, accSynthetic = 0x1000, accEnum = 0x4000,
};
// A method's bridge bit is the field's volatile bit.
constexpr uint16_t accBridge = accVolatile;

// Public wins over protected, protected over private.
int scopeOf(uint16_t access) {
    if (access & accPublic) return scopePublic;
    if (access & accProtected) return scopeProtected;
    if (access & accPrivate) return scopePrivate;
    return scopeNone;
}

// The first method with the name and signature that no method of the file
// has claimed yet (made for a Methodref).
MethodC* findReferencedMethod(ClassC* cls, const MethodC* wanted, const std::set<Object*>& declared) {
    SmartObject<VectorObject> children = cls->getChildren();
    for (int i = 0; children && i < children->size(); ++i) {
        MethodC* method = asKind<MethodC>(static_cast<Object*>(children->get(i)));
        if (method && !declared.count(method) && method->m_declarationOnly && method->m_name.equals(wanted->m_name) &&
            wanted->hasSameSignature(method))
            return method;
    }
    return nullptr;
}

}  // namespace

ParserCLASS::ParserCLASS()
    : m_dictionary(nullptr), m_poolObjects(nullptr), m_poolStart(0), m_method(nullptr), m_nameBuffer(16),
      m_file(nullptr) {
    registerJavaClassRecords();
    registerInstructionClasses();
    registerBytecodeDecompilerClasses();
    m_poolObjects = new VectorObject();
    m_classTypes.setType(0);
    m_swap = 1;
}

ParserCLASS::~ParserCLASS() {
    if (m_file) m_file->Release();
    if (m_poolObjects) m_poolObjects->Release();
    if (m_dictionary) m_dictionary->Release();
}

void ParserCLASS::setSiblings(SiblingBytes siblings) {
    if (!siblings) {
        m_classSource = ClassBytes();
        return;
    }
    m_classSource = [siblings](const std::string& internalName) {
        return siblings(internalName.substr(internalName.rfind('/') + 1) + ".class");
    };
}

Token ParserCLASS::token(const String& text) { return text.isEmpty() ? Token() : m_dictionary->getToken(text); }

// A file shorter than its header is no class file; one that ends later keeps
// what was read up to the end.
SmartObject<Object> ParserCLASS::parse(const String& name) {
    m_pos = 0;
    m_internalNames.clear();
    m_heldClasses.clear();
    if (m_nestDepth == 0) m_nestedBytes = 0;
    if (m_size < kHeaderSize || dwordAt(0) != kMagic) return SmartObject<Object>();
    // A constant's body is written within its enum's text, in its tokens.
    SmartObject<TokenDictionary> dictionary =
        m_sharedDictionary ? SmartObject<TokenDictionary>(m_sharedDictionary)
                           : createObjectAs<TokenDictionary>(String("TokenDictionaryJava"));
    if (!dictionary) return SmartObject<Object>();
    holdReference(m_dictionary, dictionary.get());
    SmartObject<ObjectFileC> file = makeObject<ObjectFileC>();
    holdReference(m_file, file.get());
    file->setDictionary(m_dictionary);
    file->setName(name);
    try {
        file->add(readGroup(JavaClassRecords::FileHeader.get()));
        indexPool(wordAt(8) - 1);
        readClass();
    } catch (EOFException* e) {
        Throwable::Delete(e);
    }
    m_method = nullptr;
    return SmartObject<Object>(file.get());
}

// ------------------------------------------------------------------ pool

void ParserCLASS::readPool(int count) {
    m_poolOffsets.assign(count > 0 ? count : 0, -1);
    m_resolving.assign(m_poolOffsets.size(), 0);
    m_poolObjects->removeAll();
    m_poolObjects->setSize(static_cast<int>(m_poolOffsets.size()));
    m_poolStart = static_cast<int32_t>(m_pos);
    for (int i = 0; i < count;) {
        m_poolOffsets[i] = static_cast<int32_t>(m_pos - m_poolStart);
        i += 1 + readPoolEntry(i + 1);
    }
}

// Numbers are stored at once; references wait for their resolution.
int ParserCLASS::readPoolEntry(int index) {
    const uint8_t tag = byteAt(m_pos);
    SmartObject<Object> value;
    int extra = 0;
    switch (tag) {
    case tagUtf8: {
        const uint16_t length = wordAt(m_pos + 1);
        checkRange(uint64_t(m_pos) + 3, length);
        value = SmartObject<Object>(makeObject<ObjectString>(decodeModifiedUtf8(length, m_pBase + m_pos + 3)).get());
        advance(3 + uint64_t(length));
        break;
    }
    case tagInteger: value = SmartObject<Object>(makeObject<Integer>(static_cast<int32_t>(dwordAt(m_pos + 1))).get()); advance(5); break;
    case tagFloat: value = SmartObject<Object>(makeObject<Float>(std::bit_cast<float>(dwordAt(m_pos + 1))).get()); advance(5); break;
    case tagLong:
    case tagDouble: {
        const uint64_t bits = uint64_t(dwordAt(m_pos + 1)) << 32 | dwordAt(m_pos + 5);
        if (tag == tagLong) value = SmartObject<Object>(makeObject<Long>(static_cast<int64_t>(bits)).get());
        else value = SmartObject<Object>(makeObject<Double>(std::bit_cast<double>(bits)).get());
        advance(9);
        extra = 1;
        break;
    }
    case tagClass: case tagString: advance(3); break;
    case tagFieldref: case tagMethodref: case tagInterfaceMethodref: case tagNameAndType: advance(5); break;
    // The entries of newer compilers (method handles and types, dynamic
    // constants, modules, packages) resolve to nothing but are stepped
    // over, so the class part is read from its own bytes.
    default: advance(newerEntrySize(tag)); break;
    }
    if (value) m_poolObjects->set(index - 1, value.get());
    return extra;
}

uint32_t ParserCLASS::entryOffset(int index) const {
    return static_cast<uint32_t>(m_poolStart) + static_cast<uint32_t>(m_poolOffsets[index - 1]);
}

// An entry under resolution answers none to a reference back to itself, so
// a cycle of references ends. Entries resolve only the tags they may name
// (texts are stored as read, references name classes and name-and-types),
// so a chain of entries naming one another is at most three calls deep.
Object* ParserCLASS::getConstant(int index) {
    if (index < 1 || index > static_cast<int>(m_poolOffsets.size())) return nullptr;
    if (Object* stored = static_cast<Object*>(m_poolObjects->get(index - 1))) return stored;
    if (m_poolOffsets[index - 1] < 0 || m_resolving[index - 1]) return nullptr;
    m_resolving[index - 1] = 1;
    SmartObject<Object> value = resolveEntry(index);
    m_resolving[index - 1] = 0;
    if (!value) return nullptr;
    m_poolObjects->set(index - 1, value.get());
    return value.get();
}

// The entry at the index when it has the tag, else none.
Object* ParserCLASS::getConstantOfTag(int index, uint8_t tag) {
    if (index < 1 || index > static_cast<int>(m_poolOffsets.size()) || m_poolOffsets[index - 1] < 0) return nullptr;
    return byteAt(entryOffset(index)) == tag ? getConstant(index) : nullptr;
}

// The text a Utf8 entry holds; stored as the pool was read, so asking never
// resolves another entry.
Object* ParserCLASS::getStoredText(int index) {
    if (index < 1 || index > static_cast<int>(m_poolOffsets.size())) return nullptr;
    Object* stored = static_cast<Object*>(m_poolObjects->get(index - 1));
    return ObjectString::s_class.isKindOf(stored) && !ObjectStringLiteral::s_class.isKindOf(stored) ? stored : nullptr;
}

SmartObject<Object> ParserCLASS::resolveEntry(int index) {
    const uint32_t entry = entryOffset(index);
    switch (byteAt(entry)) {
    case tagString: {
        Object* text = getStoredText(wordAt(entry + 1));
        return makeObject<ObjectStringLiteral>(text ? text->toString() : String());
    }
    case tagNameAndType: return resolveNameAndType(entry);
    case tagClass: return resolveClass(getUtf8Text(wordAt(entry + 1)), index);
    case tagFieldref: case tagMethodref: case tagInterfaceMethodref: return resolveReference(entry);
    default: return SmartObject<Object>();
    }
}

SmartObject<Object> ParserCLASS::resolveNameAndType(uint32_t entry) {
    Object* nameEntry = getStoredText(wordAt(entry + 1));
    String name = nameEntry ? nameEntry->toString() : String();
    String descriptor = getUtf8Text(wordAt(entry + 3));
    if (descriptor.startsWith("(")) {
        // A name and type belongs to no class, so a constructor's keeps the
        // name the pool gives it; the references that copy it take their
        // class's name.
        SmartObject<MethodC> method = createMethod(descriptor, name);
        if (method->m_constructor) method->m_name = token(name);
        return SmartObject<Object>(method.get());
    }
    SmartObject<VariableC> variable = makeObject<VariableC>();
    variable->m_name = name;
    variable->setType(typeFromDescriptor(descriptor).get());
    return SmartObject<Object>(variable.get());
}

// An array class entry ("[I", "[[Ljava/lang/String;") names the array type:
// its element class and "[]" per dimension ("int[]", "java/lang/String[][]"),
// so casts to arrays and arrays of arrays read as Java.
String ParserCLASS::arrayClassName(const String& internalName) {
    int dimensions = 0;
    while (dimensions < internalName.length() && internalName.charAt(dimensions) == '[') ++dimensions;
    if (dimensions == 0 || dimensions == internalName.length()) return internalName;
    String element = internalName.substring(dimensions);
    if (element.charAt(0) == 'L' && element.endsWith(";")) element = element.substring(1, element.length() - 2);
    else if (element.length() == 1) element = descriptorLetterName(element.charAt(0));
    StringBuffer name(element.length() + 2 * dimensions);
    name.append(element);
    for (int i = 0; i < dimensions; ++i) name.append("[]");
    return name.toString();
}

// The class goes into the namespace of its package, named by its short name.
SmartObject<Object> ParserCLASS::resolveClass(const String& entryName, int index) {
    const String internalName = arrayClassName(entryName);
    SmartObject<ClassC> cls;
    if (index == m_thisClass && (m_classAccess & accInterface)) cls = SmartObject<ClassC>(makeObject<InterfaceC>().get());
    else if (index == m_thisClass && isEnum()) cls = SmartObject<ClassC>(makeObject<EnumClassC>().get());
    else cls = makeObject<ClassC>();
    cls->setDictionary(m_dictionary);
    cls->m_declarationOnly = 0;
    const int slash = internalName.lastIndexOf('/');
    if (slash > 0) {
        SmartObject<NamespaceC> package = m_file->getObjectPool()->getNamespace(token(internalName.substring(0, slash - 1)));
        if (package) package->add(cls);
    }
    // Every class the code names is imported, not only those of the
    // descriptors: a static call names its class too.
    m_internalNames[cls.get()] = internalName.c_str();
    // A nested class declares itself by its simple name; its code names
    // it through its outer class.
    cls->m_name = token(index == m_thisClass && m_nestDepth > 0 ? String(nestedName(internalName.c_str()).c_str())
                                                                : writtenClassName(internalName));
    m_file->getObjectPool()->addNamespace(cls);
    return SmartObject<Object>(cls.get());
}

SmartObject<Object> ParserCLASS::resolveReference(uint32_t entry) {
    ClassC* cls = asKind<ClassC>(getConstantOfTag(wordAt(entry + 1), tagClass));
    DataObject* member = asKind<DataObject>(getConstantOfTag(wordAt(entry + 3), tagNameAndType));
    if (!cls || !(asKind<MethodC>(member) || asKind<VariableC>(member))) return SmartObject<Object>();
    SmartObject<Object> copy = member->clone();
    // The copy takes the file's dictionary, so the class takes it as the
    // file's own member; a constructor is named after its class, as the
    // class's own constructors are.
    if (MethodC* method = asKind<MethodC>(copy.get())) {
        method->setDictionary(m_dictionary);
        if (method->m_constructor) method->m_name = cls->m_name;
    } else {
        static_cast<VariableC*>(copy.get())->setDictionary(nullptr, m_dictionary);
    }
    cls->add(copy.get());
    return copy;
}

// A call site stays out of the pool's groups; its name and type entry
// says what the call takes and gives.
MethodC* ParserCLASS::getDynamicCallSite(int index) {
    if (index < 1 || index > static_cast<int>(m_poolOffsets.size()) || m_poolOffsets[index - 1] < 0) return nullptr;
    const uint32_t entry = entryOffset(index);
    if (byteAt(entry) != tagInvokeDynamic) return nullptr;
    return asKind<MethodC>(getConstantOfTag(wordAt(entry + 3), tagNameAndType));
}

String ParserCLASS::getUtf8Text(int index) {
    if (Object* entry = getStoredText(index)) return entry->toString();
    return String::valueOf(index);
}

String ParserCLASS::getClassNameText(int index) {
    if (index >= 1 && index <= static_cast<int>(m_poolOffsets.size()) && m_poolOffsets[index - 1] >= 0) {
        const uint32_t entry = entryOffset(index);
        if (byteAt(entry) == tagClass) return getUtf8Text(wordAt(entry + 1));
    }
    return String::valueOf(index);
}

// Every entry that resolves gets an index node in the group of its kind:
// method references and the name-and-type entries of methods in "Methods",
// those of fields in "Fields". The class's own methods stand in the class.
void ParserCLASS::indexPool(int count) {
    SmartObject<ObjectVector> pool = makeObject<ObjectVector>(String("ConstantPool"));
    SmartObject<ObjectVector> texts = makeObject<ObjectVector>(String("Uft8"));
    SmartObject<ObjectVector> constants = makeObject<ObjectVector>(String("Constants"));
    SmartObject<ObjectVector> methods = makeObject<ObjectVector>(String("Methods"));
    SmartObject<ObjectVector> fields = makeObject<ObjectVector>(String("Fields"));
    SmartObject<ObjectVector> classes = makeObject<ObjectVector>(String("Classes"));
    readPool(count);
    // The class's access flags and own index, read ahead: the pool entry
    // of an interface makes an interface.
    m_classAccess = 0;
    m_thisClass = 0;
    if (uint64_t(m_pos) + 4 <= m_size) {
        m_classAccess = wordAt(m_pos);
        m_thisClass = wordAt(m_pos + 2);
    }
    m_superClass = uint64_t(m_pos) + 6 <= m_size ? wordAt(m_pos + 4) : 0;
    findClassAttributes(m_pos + 6);
    // The class's own short name is its own: another class of that short
    // name is written with its package.
    m_shortNames = m_enclosingNames;
    const String own = getClassNameText(m_thisClass);
    if (own.lastIndexOf('/') > 0) m_shortNames.emplace(own.substring(own.lastIndexOf('/') + 1).c_str(), own.c_str());
    reserveNestedNames(own.c_str(), superTypes());
    for (int j = 1; j <= count; ++j) {
        Object* value = getConstant(j);
        if (!value) continue;
        SmartObject<ObjectPropIndex> entry = makeObject<ObjectPropIndex>();
        entry->m_index = j;
        entry->setEntry(value);
        ObjectVector* group = constants.get();
        if (MethodC::s_class.isKindOf(value)) group = methods.get();
        else if (VariableC::s_class.isKindOf(value)) group = fields.get();
        else if (ClassC::s_class.isKindOf(value)) group = classes.get();
        else if (ObjectString::s_class.isKindOf(value) && !ObjectStringLiteral::s_class.isKindOf(value)) group = texts.get();
        group->addObject(entry.get());
    }
    pool->init(m_poolObjects);
    for (ObjectVector* group : {pool.get(), texts.get(), constants.get(), methods.get(), fields.get(), classes.get()})
        m_file->add(group);
}

// The internal names of the class's super class and interfaces, read
// ahead (m_pos at the class's access flags); none past the bytes.
std::set<std::string> ParserCLASS::superTypes() {
    std::set<std::string> supers;
    if (m_superClass) supers.insert(getClassNameText(m_superClass).c_str());
    if (uint64_t(m_pos) + 8 > m_size) return supers;
    const uint16_t count = wordAt(m_pos + 6);
    for (int i = 0; i < count && uint64_t(m_pos) + 10 + 2 * uint64_t(i) <= m_size; ++i)
        supers.insert(getClassNameText(wordAt(m_pos + 8 + 2 * i)).c_str());
    return supers;
}

// ----------------------------------------------------------------- class

void ParserCLASS::readClass() {
    checkRange(m_pos, 6);
    const uint16_t thisClass = wordAt(m_pos + 2);
    const uint16_t superClass = wordAt(m_pos + 4);
    SmartObject<ClassC> cls(asKind<ClassC>(getConstant(thisClass)));
    if (!cls) {
        cls = makeObject<ClassC>();  // a this_class that names no class still holds the members
        cls->setDictionary(m_dictionary);
        cls->m_declarationOnly = 0;
    }
    // An interface's super class entry is Object, which Java names nowhere.
    // An enum keeps Enum as its base in the model (class views show it
    // there); the Java writer leaves it unwritten.
    if (ClassC* base = asKind<ClassC>(getConstant(superClass)); base && !asKind<InterfaceC>(cls.get()))
        cls->m_baseClass = base->m_name;
    setClassModifiers(cls, wordAt(m_pos));
    addPackage(thisClass);
    advance(6);
    m_declared.clear();
    // A file that ends inside the class still shows the members read so far.
    try {
        readInterfaces(cls);
        readFields(cls);
        readMethods(cls);
        if (SmartObject<ObjectVector> attributes = parseAttributes()) cls->add(attributes.get());
    } catch (EOFException*) {
        setAsideReferenced(cls);
        addClass(cls, thisClass);
        throw;
    }
    setAsideReferenced(cls);
    addClass(cls, thisClass);
    nestClasses(cls);
}

// A package's own class file (package-info) carries what its package
// declaration does; Java has no class of that name, so the class goes
// into a group of its own, which the Java text leaves out, and the file
// does not import it.
void ParserCLASS::addClass(ClassC* cls, int thisClass) {
    const String name = getClassNameText(thisClass);
    if (!name.equals(String("package-info")) && !name.endsWith("/package-info")) {
        m_file->add(cls);
        return;
    }
    if (Object* import = static_cast<Object*>(m_imports.get(name))) {
        m_file->remove(import);
        m_imports.remove(name);
    }
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(String("package-info"));
    group->addObject(cls);
    m_file->add(group.get());
}

// public, final and abstract as the class file gives them; an interface
// is abstract by being one.
void ParserCLASS::setClassModifiers(ClassC* cls, uint16_t access) {
    if (access & accPublic) cls->m_scope = scopePublic;
    cls->m_final = (access & accFinal) != 0;
    cls->m_abstract = (access & accAbstract) != 0 && !(access & accInterface);
}

// Members of the class that only its references named (a Fieldref or a
// Methodref through this class to a member it inherits, or to none at all)
// are no members the class declares: written in it they would hide the
// inherited ones. They move into a group of their own, which keeps them
// for the names in the statements that refer to them.
void ParserCLASS::setAsideReferenced(ClassC* cls) {
    SmartObject<ObjectVector> referenced = makeObject<ObjectVector>(String("Referenced"));
    for (int i = cls->getChildCount() - 1; i >= 0; --i) {
        MethodC* method = asKind<MethodC>(cls->getChild(i));
        if (!method || m_declared.count(method)) continue;
        referenced->m_objects.add(0, method);
        cls->m_objects.remove(i);
    }
    for (int i = cls->m_fields ? cls->m_fields->getFieldCount() - 1 : -1; i >= 0; --i) {
        Object* field = cls->m_fields->getField(i);
        if (m_declared.count(field)) continue;
        referenced->m_objects.add(0, field);
        cls->m_fields->m_fields.remove(i);
    }
    if (cls->m_fields) cls->m_fields->mapNames();
    if (referenced->size() > 0) cls->ObjectBlock::add(referenced.get());
}

void ParserCLASS::readInterfaces(ClassC* cls) {
    const uint16_t count = wordAt(m_pos);
    advance(2);
    for (int i = 0; i < count; ++i) {
        ClassC* named = asKind<ClassC>(getConstant(readWord()));
        if (!named) continue;
        SmartObject<ClassInterfaceC> entry = makeObject<ClassInterfaceC>();
        entry->setParent(cls, m_dictionary);
        entry->m_name = named->m_name;
        cls->m_interfaces.add(entry.get());
    }
}

// An enum's class file: marked so, with Enum as its base (the classes of
// constants with bodies are marked too, with the enum as their base).
bool ParserCLASS::isEnum() {
    return (m_classAccess & accEnum) && getClassNameText(m_superClass).equals(String("java/lang/Enum"));
}

void ParserCLASS::readFields(ClassC* cls) {
    m_enumConstants.clear();
    const uint16_t count = wordAt(m_pos);
    advance(2);
    for (int i = 0; i < count; ++i) {
        checkRange(m_pos, kMemberInfoSize);
        const uint16_t access = wordAt(m_pos);
        Object* nameEntry = getConstant(wordAt(m_pos + 2));
        const String name = ObjectString::s_class.isKindOf(nameEntry) ? nameEntry->toString() : String();
        const uint16_t descriptor = wordAt(m_pos + 4);
        advance(kMemberInfoSize);
        SmartObject<VariableC> field(asKind<VariableC>(name.isEmpty() ? nullptr : cls->findField(token(name))));
        if (!field) {
            field = makeObject<VariableC>();
            field->m_name = name;
            field->setType(typeFromDescriptor(getUtf8Text(descriptor)).get());
            cls->add(field.get());
        }
        m_declared.insert(field.get());
        if ((access & accEnum) && asKind<EnumClassC>(cls)) m_enumConstants.push_back(field.get());
        field->m_scope = scopeOf(access);
        field->m_static = (access & accStatic) != 0;
        field->m_final = (access & accFinal) != 0;
        field->m_volatile = (access & accVolatile) != 0;
        field->ClassFieldInfo::setFlag(ClassFieldInfo::kTransient, (access & accTransient) != 0);
        if (SmartObject<ObjectVector> attributes = parseAttributes()) {
            cls->add(attributes.get());
            addConstantValue(cls, field, attributes);
        }
    }
}

// A field with a ConstantValue attribute is declared with that value: a
// constant is never assigned by the code (javac folds its uses).
void ParserCLASS::addConstantValue(ClassC* cls, VariableC* field, ObjectVector* attributes) {
    if (!field->m_static) return;
    for (int i = 0; i < attributes->size(); ++i) {
        Object* value = attributes->getObject(i);
        if (!Number::s_class.isKindOf(value) && !ObjectStringLiteral::s_class.isKindOf(value)) continue;
        SmartObject<VariableInitializerC> initializer = makeObject<VariableInitializerC>();
        initializer->setDictionary(m_dictionary);
        initializer->setVariable(field);
        initializer->setExpression(BytecodeTyping::constantFor(value, field->m_type, m_dictionary).get());
        // The field is the class's already: the initialiser only stands
        // among the members.
        cls->ObjectBlock::add(initializer.get());
        return;
    }
}

// The package of the class, from its internal name.
void ParserCLASS::addPackage(int thisClass) {
    const String name = getClassNameText(thisClass);
    const int slash = name.lastIndexOf('/');
    if (slash <= 0) return;
    StringBuffer dotted(slash);
    const char* chars = name.c_str();
    for (int i = 0; i < slash; ++i) dotted.append(chars[i] == '/' ? '.' : chars[i]);
    SmartObject<PackageStatementC> package = makeObject<PackageStatementC>();
    package->setDictionary(m_dictionary);
    package->m_name = token(dotted.toString());
    m_file->insert(0, package.get());
}

void ParserCLASS::readMethods(ClassC* cls) {
    const uint16_t count = wordAt(m_pos);
    advance(2);
    m_synthetic.clear();
    m_lambdaCalls.clear();
    for (int i = 0; i < count; ++i) readMethod(cls);
    setAsideClashingSynthetics(cls);
    foldInterfaceInitialiser(cls);
    shapeEnum(cls);
    shapeLambdas();
}

// Java gives an interface no initialiser block: the stores of its class
// initialiser into its own fields are their initial values, in its order,
// so a value may read the fields stored before it. An initialiser that does
// more stays as it is.
void ParserCLASS::foldInterfaceInitialiser(ClassC* cls) {
    if (!asKind<InterfaceC>(cls)) return;
    MethodC* initialiser = nullptr;
    for (int i = 0; i < cls->getChildCount() && !initialiser; ++i) {
        MethodC* method = asKind<MethodC>(cls->getChild(i));
        if (method && m_declared.count(method) && method->getName().equals(String("<clinit>"))) initialiser = method;
    }
    if (!initialiser) return;
    std::vector<AssignmentExpressionC*> stores;
    std::set<VariableC*> stored;
    for (int i = 0; i < initialiser->getChildCount(); ++i) {
        Object* statement = initialiser->getChild(i);
        if (asKind<ObjectVector>(statement)) continue;  // the method's attributes
        if (ReturnStatementC* exit = asKind<ReturnStatementC>(statement); exit && !exit->m_expression) continue;
        AssignmentExpressionC* store = asKind<AssignmentExpressionC>(statement);
        FieldIdentifierC* target = store ? asKind<FieldIdentifierC>(store->m_left) : nullptr;
        VariableC* field = target ? target->m_var : nullptr;
        if (!field || !store->m_right || !m_declared.count(field) || stored.count(field)) return;
        if (asKind<AssignmentExpressionC>(store->m_right)) return;  // a value stored twice
        stores.push_back(store);
        stored.insert(field);
    }
    for (AssignmentExpressionC* store : stores) {
        SmartObject<AssignmentExpressionC> held(store);
        SmartObject<VariableInitializerC> value = makeObject<VariableInitializerC>();
        value->setDictionary(m_dictionary);
        value->setVariable(asKind<FieldIdentifierC>(store->m_left)->m_var);
        value->setExpression(store->m_right);
        cls->ObjectBlock::add(value.get());
        initialiser->remove(store);
    }
    initialiser->m_compilerMade = 1;
}

// A bridge (or other compiler-made method) with the name and parameters of
// a method the source declares cannot stand beside it in Java: the
// compiler makes it again from that method. It stays a member of the class
// read, but is not written as source.
void ParserCLASS::setAsideClashingSynthetics(ClassC* cls) {
    for (Object* candidate : m_synthetic) {
        const MethodC* synthetic = asKind<MethodC>(candidate);
        for (int i = 0; synthetic && i < cls->getChildCount(); ++i) {
            const MethodC* other = asKind<MethodC>(cls->getChild(i));
            if (!other || other == synthetic || !m_declared.count(const_cast<MethodC*>(other)) ||
                m_synthetic.count(const_cast<MethodC*>(other)) || !other->m_name.equals(synthetic->m_name))
                continue;
            const bool sameParameters = synthetic->m_params && other->m_params
                                            ? synthetic->m_params->equals(other->m_params)
                                            : !synthetic->m_params && !other->m_params;
            if (!sameParameters) continue;
            const_cast<MethodC*>(synthetic)->m_compilerMade = 1;
            break;
        }
    }
}

// A method a Methodref already put into the class moves to its place in
// the file's order. Only such a reference is taken over: two methods of the
// file whose types differ only in their packages compare equal by their
// short names, and both must stay.
void ParserCLASS::readMethod(ClassC* cls) {
    checkRange(m_pos, kMemberInfoSize);
    const uint16_t access = wordAt(m_pos);
    Object* nameEntry = getConstant(wordAt(m_pos + 2));
    const String name = ObjectString::s_class.isKindOf(nameEntry) ? nameEntry->toString() : String();
    const String descriptor = getUtf8Text(wordAt(m_pos + 4));
    advance(kMemberInfoSize);
    SmartObject<MethodC> method = createMethod(descriptor, name);
    if (method->m_constructor) method->m_name = cls->m_name;
    if (MethodC* earlier = findReferencedMethod(cls, method.get(), m_declared)) {
        method = SmartObject<MethodC>(earlier);
        cls->remove(earlier);
    }
    method->setNamespace(nullptr);
    cls->add(method.get());
    m_declared.insert(method.get());
    if (access & (accBridge | accSynthetic)) m_synthetic.insert(method.get());
    // An abstract or native method has no code: it is declared, not defined.
    method->m_declarationOnly = (access & (accAbstract | accNative)) != 0;
    method->m_scope = scopeOf(access);
    method->m_static = (access & accStatic) != 0;
    method->m_final = (access & accFinal) != 0;
    method->m_synchronized = (access & accSynchronized) != 0;
    method->m_native = (access & accNative) != 0;
    method->m_abstract = (access & accAbstract) != 0;
    method->m_strict = (access & accStrict) != 0;
    m_method = method.get();
    SmartObject<ObjectVector> attributes = parseAttributes();
    m_method = nullptr;
    if (attributes) method->add(attributes.get());
}

namespace {

MethodC* declaredMethod(ClassC* cls, const std::set<Object*>& declared, const char* name, int parameters,
                        bool isStatic) {
    for (int i = 0; i < cls->getChildCount(); ++i) {
        MethodC* method = asKind<MethodC>(cls->getChild(i));
        if (method && declared.count(method) && method->getName().equals(String(name)) &&
            method->getParameterCount() == parameters && bool(method->m_static) == isStatic)
            return method;
    }
    return nullptr;
}

// The statements of a method, its attribute groups left out.
std::vector<Object*> statementsOf(MethodC* method) {
    std::vector<Object*> statements;
    for (int i = 0; i < method->getChildCount(); ++i)
        if (!asKind<ObjectVector>(method->getChild(i))) statements.push_back(method->getChild(i));
    return statements;
}

bool isBareReturn(Object* statement) {
    ReturnStatementC* exit = asKind<ReturnStatementC>(statement);
    return exit && !exit->m_expression;
}

}  // namespace

// An enum is written as Java writes it: its constants first, each with the
// arguments its constructor gets past the name and ordinal, and none of
// what the compiler makes again (values(), valueOf(String), the call of
// Enum's constructor; the writer leaves out the constants' fields, the array
// of values and the name and ordinal parameters). Every enum gets values()
// and valueOf(String) from the compiler again, also one whose constants
// stay as they are (a constant with a body is made by a class of its own,
// whose class file may not be at hand).
void ParserCLASS::shapeEnum(ClassC* cls) {
    if (!asKind<EnumClassC>(cls)) return;
    for (MethodC* made : {declaredMethod(cls, m_declared, "$values", 0, true),
                          declaredMethod(cls, m_declared, "values", 0, true),
                          declaredMethod(cls, m_declared, "valueOf", 1, true)})
        if (made) made->m_compilerMade = 1;
    MethodC* initialiser = declaredMethod(cls, m_declared, "<clinit>", 0, true);
    if (initialiser && takeEnumConstants(cls, initialiser)) {
        bool initialises = false;
        for (Object* statement : statementsOf(initialiser)) initialises = initialises || !isBareReturn(statement);
        if (!initialises) initialiser->m_compilerMade = 1;
    }
    // The name and ordinal parameters stay in the model, as the class file
    // has them; the writer leaves them out.
    for (int i = 0; i < cls->getChildCount(); ++i) {
        MethodC* constructor = asKind<MethodC>(cls->getChild(i));
        if (!constructor || !constructor->m_constructor) continue;
        for (Object* statement : statementsOf(constructor)) {
            if (asKind<SuperCallC>(statement)) {
                constructor->remove(statement);
            } else if (ThisCallC* call = asKind<ThisCallC>(statement); call && call->m_params.size() >= 2) {
                call->m_params.remove(0);
                call->m_params.remove(0);
            }
        }
    }
}

// A constant with a body read from its class: the reader that read it
// (its file keeps the body's pool alive) and the class.
struct ParserCLASS::ConstantBody {
    SmartObject<ParserCLASS> reader;
    SmartObject<Object> file;
    SmartObject<ClassC> body;
};

namespace {

// The most class-file bytes the bodies of one enum's constants may take.
constexpr size_t kConstantBodiesBudget = 16u << 20;

// javac names the class of a constant's body after its enum: "p/E$1".
bool isBodyName(const std::string& enumName, const std::string& name) {
    if (name.size() <= enumName.size() + 1 || name.size() > enumName.size() + 10 ||
        name.compare(0, enumName.size(), enumName) != 0 || name[enumName.size()] != '$')
        return false;
    for (size_t i = enumName.size() + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

ClassC* classOfFile(Object* file) {
    ObjectFileC* root = asKind<ObjectFileC>(file);
    for (int i = 0; root && i < root->getChildCount(); ++i)
        if (ClassC* cls = asKind<ClassC>(root->getChild(i))) return cls;
    return nullptr;
}

bool isThis(Object* value) {
    ConstantIdentifierC* self = asKind<ConstantIdentifierC>(value);
    return self && self->m_name.isKeyword(KeywordId::kThis);
}

// The field of its own class a statement of a body's constructor stores
// ("this.f = value"), or none.
VariableC* ownFieldStored(ClassC* body, Object* statement) {
    AssignmentExpressionC* store = asKind<AssignmentExpressionC>(statement);
    ReferenceExpressionC* target = store ? asKind<ReferenceExpressionC>(store->m_left) : nullptr;
    FieldIdentifierC* name = target ? asKind<FieldIdentifierC>(target->m_right) : nullptr;
    if (!name || !name->m_var || name->m_var->m_static || !isThis(target->m_left) || !store->m_right)
        return nullptr;
    for (int i = 0; body->m_fields && i < body->m_fields->getFieldCount(); ++i)
        if (body->m_fields->getField(i) == name->m_var) return name->m_var;
    return nullptr;
}

// The stores of a body's constructor after its call of the enum's are
// the initial values of its fields, in the order javac wrote them: a body
// stands in the enum's initialiser, where it reads no local, so javac puts
// nothing else there. They move from the constructor to the fields. False,
// leaving the body as it is, when the constructor does more, stores before
// its call of the enum's or stores a field twice.
bool takeFieldValues(ClassC* body, MethodC* constructor, TokenDictionary* dictionary) {
    std::vector<std::pair<VariableC*, AssignmentExpressionC*>> values;
    std::set<VariableC*> stored;
    bool called = false;
    for (Object* statement : statementsOf(constructor)) {
        if (asKind<SuperCallC>(statement) && !called) {
            called = true;
            continue;
        }
        if (isBareReturn(statement)) continue;
        VariableC* field = called ? ownFieldStored(body, statement) : nullptr;
        if (!field || !stored.insert(field).second) return false;
        values.emplace_back(field, static_cast<AssignmentExpressionC*>(statement));
    }
    for (const auto& [field, store] : values) {
        SmartObject<AssignmentExpressionC> held(store);
        SmartObject<VariableInitializerC> value = makeObject<VariableInitializerC>();
        value->setDictionary(dictionary);
        value->setVariable(field);
        value->setExpression(store->m_right);
        body->ObjectBlock::add(value.get());
        constructor->remove(store);
    }
    return true;
}

// A body's constructor that does more than give its fields their values
// (an initialiser block of the source, with or without field values
// around it): what follows its call of the enum's becomes one initialiser
// block of the body, in order, since the source's initialisers and field
// values run there in the order written. False, leaving the body as it
// is, when something stands before that call or a return before the end.
bool takeInitialiser(ClassC* body, MethodC* constructor, TokenDictionary* dictionary) {
    const std::vector<Object*> statements = statementsOf(constructor);
    size_t first = 0;
    while (first < statements.size() && asKind<VariableC>(statements[first])) ++first;
    if (first >= statements.size() || !asKind<SuperCallC>(statements[first])) return false;
    std::vector<Object*> moved(statements.begin(), statements.begin() + static_cast<std::ptrdiff_t>(first));
    for (size_t i = first + 1; i < statements.size(); ++i) {
        if (isBareReturn(statements[i]) && i + 1 == statements.size()) continue;
        if (asKind<ReturnStatementC>(statements[i]) || asKind<SuperCallC>(statements[i]) ||
            asKind<ThisCallC>(statements[i]))
            return false;
        moved.push_back(statements[i]);
    }
    if (moved.size() == first) return false;
    SmartObject<UnnamedBlockC> block = makeObject<UnnamedBlockC>();
    block->setDictionary(dictionary);
    for (Object* statement : moved) {
        SmartObject<Object> held(statement);
        constructor->remove(statement);
        block->add(statement);
    }
    body->ObjectBlock::add(block.get());
    return true;
}

// A body Java can write after its constant (a class that extends the
// enum): its constructor passes its arguments on to the enum's and gives
// its fields their initial values, and it declares nothing static but
// what javac makes again (the methods of its lambdas); a body is an
// anonymous class, which Java 8 lets hold no static member. Its
// constructor becomes the compiler's.
bool isWritableBody(ClassC* body, TokenDictionary* dictionary) {
    if (!body || asKind<EnumClassC>(body) || asKind<InterfaceC>(body)) return false;
    for (int i = 0; body->m_fields && i < body->m_fields->getFieldCount(); ++i) {
        VariableC* field = asKind<VariableC>(body->m_fields->getField(i));
        if (field && field->m_static) return false;
    }
    std::vector<MethodC*> constructors;
    for (int i = 0; i < body->getChildCount(); ++i) {
        MethodC* method = asKind<MethodC>(body->getChild(i));
        if (!method) continue;
        if (method->m_static && !method->m_compilerMade) return false;
        if (method->m_constructor) constructors.push_back(method);
    }
    if (constructors.size() != 1 ||
        (!takeFieldValues(body, constructors[0], dictionary) && !takeInitialiser(body, constructors[0], dictionary)))
        return false;
    constructors[0]->m_compilerMade = 1;
    return true;
}

}  // namespace

// The class of a constant's body, read from its own class file by a reader
// that shares this one's tokens and the short names it has given out, so
// the body's text reads the same within the enum. The reader reads no
// class file further.
bool ParserCLASS::readConstantBody(ClassC* cls, ClassC* bodyClass, ConstantBody* out) {
    if (!m_classSource || !m_nestsClasses || !bodyClass) return false;
    const auto enumName = m_internalNames.find(cls);
    const auto bodyName = m_internalNames.find(bodyClass);
    if (enumName == m_internalNames.end() || bodyName == m_internalNames.end() ||
        !isBodyName(enumName->second, bodyName->second))
        return false;
    if (m_bodyBytes >= kConstantBodiesBudget) return false;
    const std::vector<uint8_t> bytes = m_classSource(bodyName->second);
    if (bytes.size() > kConstantBodiesBudget - m_bodyBytes) {
        m_bodyBytes = kConstantBodiesBudget;  // spent: no file is read after one that does not fit
        return false;
    }
    if (bytes.empty()) return false;
    m_bodyBytes += bytes.size();
    out->reader = makeObject<ParserCLASS>();
    out->reader->m_sharedDictionary = m_dictionary;
    out->reader->m_enclosingNames = m_shortNames;
    // The body names the classes of the nest as the enum does; it holds
    // none of its own.
    out->reader->m_classSource = m_classSource;
    out->reader->m_nestDepth = m_nestDepth + 1;
    out->reader->m_nestsClasses = false;
    out->reader->setByteArray(heldCopy(bytes).get());
    out->file = out->reader->parse(String("body"));
    const bool extendsEnum =
        out->reader->getClassNameText(out->reader->m_superClass).equals(String(enumName->second.c_str()));
    out->reader->setByteArray(nullptr);
    out->body = SmartObject<ClassC>(classOfFile(out->file.get()));
    return out->reader->m_internalNames.count(out->body.get()) &&
           out->reader->m_internalNames[out->body.get()] == bodyName->second &&
           extendsEnum && isWritableBody(out->body.get(), m_dictionary);
}

// The bodies taken: the classes their text names are imported here (the
// body's own class is no class of the source), the enum's constructors
// javac made for the bodies are its own again, and the bodies' files stay
// with the enum, which keeps their pools.
void ParserCLASS::keepConstantBodies(ClassC* cls, std::vector<ConstantBody>& bodies) {
    if (bodies.empty()) return;
    SmartObject<ObjectVector> files = makeObject<ObjectVector>(String("Constant bodies"));
    for (ConstantBody& body : bodies) {
        const std::string own = body.reader->m_internalNames[body.body.get()];
        m_heldClasses.insert(own);
        for (const auto& [shortName, element] : body.reader->m_shortNames) {
            if (m_shortNames.emplace(shortName, element).second && element != own) addImport(String(element.c_str()));
        }
        if (Object* import = static_cast<Object*>(m_imports.get(String(own.c_str())))) {
            m_file->remove(import);
            m_imports.remove(String(own.c_str()));
        }
        body.reader->m_file->remove(body.body.get());
        files->addObject(body.file.get());
        const auto enumName = m_internalNames.find(cls);
        if (enumName != m_internalNames.end()) takeBodyLocals(*body.reader, own, enumName->second);
    }
    for (Object* method : m_synthetic)
        if (MethodC* constructor = asKind<MethodC>(method); constructor && constructor->m_constructor)
            constructor->m_compilerMade = 1;
    cls->ObjectBlock::add(files.get());
}

// The initialiser's leading stores of new constants (and of the array of
// values) become the constants; false, leaving all as it is, when a
// constant is made otherwise (with a body whose class is not at hand or
// does not read as a body).
bool ParserCLASS::takeEnumConstants(ClassC* cls, MethodC* initialiser) {
    std::vector<Object*> taken;
    std::vector<SmartObject<Object>> constants;
    std::vector<ConstantBody> bodies;
    m_bodyBytes = 0;
    for (Object* statement : statementsOf(initialiser)) {
        AssignmentExpressionC* store = asKind<AssignmentExpressionC>(statement);
        FieldIdentifierC* target = store ? asKind<FieldIdentifierC>(store->m_left) : nullptr;
        VariableC* field = target ? target->m_var : nullptr;
        if (!field) break;
        if (field->m_name.equals(String("$VALUES"))) {
            taken.push_back(statement);
            continue;
        }
        // javac sets the flag its assert statements read before the
        // constants; it stays in the initialiser, after them.
        if (field->m_name.equals(String("$assertionsDisabled"))) continue;
        if (constants.size() >= m_enumConstants.size() || field != m_enumConstants[constants.size()]) break;
        NewClassExpressionC* creation = asKind<NewClassExpressionC>(store->m_right);
        CallExpressionC* constructor = creation ? creation->m_constructor : nullptr;
        if (!constructor || !constructor->m_method || constructor->m_params.size() < 2) return false;
        ConstantBody body;
        if (constructor->m_method->m_namespace != cls &&
            !readConstantBody(cls, asKind<ClassC>(constructor->m_method->m_namespace), &body))
            return false;
        SmartObject<CallExpressionC> constant = makeObject<CallExpressionC>();
        constant->setDictionary(m_dictionary);
        constant->m_name = token(field->m_name);
        for (int i = 2; i < constructor->m_params.size(); ++i) constant->m_params.add(constructor->m_params.get(i));
        if (body.body) {
            // Written as the constant followed by the body's members.
            SmartObject<NewClassExpressionC> withBody = makeObject<NewClassExpressionC>();
            withBody->setDictionary(m_dictionary);
            holdReference(withBody->m_constructor, constant.get());
            withBody->setBody(body.body.get());
            constants.push_back(SmartObject<Object>(withBody.get()));
            bodies.push_back(body);
        } else {
            constants.push_back(SmartObject<Object>(constant.get()));
        }
        taken.push_back(statement);
    }
    if (constants.size() != m_enumConstants.size()) return false;
    keepConstantBodies(cls, bodies);
    for (size_t i = 0; i < constants.size(); ++i) cls->insert(static_cast<int>(i), constants[i].get());
    for (Object* statement : taken) initialiser->remove(SmartObject<Object>(statement).get());
    return true;
}

void registerClassFileParser() {
    ParserCLASS::registerClass();
    // A class model saved from the object browser is read back by the
    // class names of its nodes.
    registerJavaNodeClasses();
    ViewerCLASS::registerClass();
}
