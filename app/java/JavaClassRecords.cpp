/*
 * Describes the byte layout of a Java class file as a set of named record tables and enters them
 * in one namespace. Each table is built by a single chained statement on a temporary
 * RecordBuilder, which fills a static handle of JavaClassRecords and registers the record when the
 * statement ends. Later statements use earlier records through their handles or find them by name,
 * so the order runs from small pieces to the whole: enumerations, headers, constants, attributes,
 * then class and file. A handle that is already set makes its builder do nothing.
 */
#include "java/JavaClassRecords.h"

#include <utility>

#include "reflect/Namespace.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"

// Defines the storage of one handle. A handle that is still null is what RecordBuilder takes as
// "not built yet", so nothing should be assigned here. A member added to the struct needs its line
// in this list too, or its use fails at link time.
#define JAVA_CLASS_RECORD(R) SmartObject<ObjectFields> JavaClassRecords::R;
JAVA_CLASS_RECORD(FileHeader)
JAVA_CLASS_RECORD(Interfaces)
JAVA_CLASS_RECORD(JavaCode_Exception)
JAVA_CLASS_RECORD(Code_LineNumber)
JAVA_CLASS_RECORD(Code_LocalVariable)
JAVA_CLASS_RECORD(Code_ExceptionTable)
JAVA_CLASS_RECORD(Methods)
JAVA_CLASS_RECORD(MethodInfo)
JAVA_CLASS_RECORD(Attributes)
JAVA_CLASS_RECORD(AttributeInfo)
JAVA_CLASS_RECORD(FieldInfo)
JAVA_CLASS_RECORD(Fields)
JAVA_CLASS_RECORD(ClassHeader)
JAVA_CLASS_RECORD(ConstantPool_Info)
JAVA_CLASS_RECORD(CONSTANT_Class_info)
JAVA_CLASS_RECORD(CONSTANT_Fieldref_info)
JAVA_CLASS_RECORD(CONSTANT_Methodref_info)
JAVA_CLASS_RECORD(CONSTANT_InterfaceMethodref_info)
JAVA_CLASS_RECORD(CONSTANT_String_info)
JAVA_CLASS_RECORD(CONSTANT_Integer_info)
JAVA_CLASS_RECORD(CONSTANT_Float_info)
JAVA_CLASS_RECORD(CONSTANT_Long_info)
JAVA_CLASS_RECORD(CONSTANT_Double_info)
JAVA_CLASS_RECORD(CONSTANT_NameAndType_info)
JAVA_CLASS_RECORD(CONSTANT_Utf8_info)
JAVA_CLASS_RECORD(CONSTANT_MethodHandle_info)
JAVA_CLASS_RECORD(CONSTANT_MethodType_info)
JAVA_CLASS_RECORD(CONSTANT_Dynamic_info)
JAVA_CLASS_RECORD(CONSTANT_InvokeDynamic_info)
JAVA_CLASS_RECORD(CONSTANT_Module_info)
JAVA_CLASS_RECORD(CONSTANT_Package_info)
JAVA_CLASS_RECORD(ConstantPool_Union)
JAVA_CLASS_RECORD(ConstantPool_Object)
JAVA_CLASS_RECORD(LineNumberTable_attribute)
JAVA_CLASS_RECORD(LocalVariableTable_attribute)
JAVA_CLASS_RECORD(Exceptions_attribute)
JAVA_CLASS_RECORD(SourceFile_attribute)
JAVA_CLASS_RECORD(Code_attribute)
JAVA_CLASS_RECORD(ConstantValue_attribute)
JAVA_CLASS_RECORD(AttributeInfoVar)
JAVA_CLASS_RECORD(FieldInfoVar)
JAVA_CLASS_RECORD(MethodInfoVar)
JAVA_CLASS_RECORD(Class)
JAVA_CLASS_RECORD(JavaClass_File)
#undef JAVA_CLASS_RECORD

namespace {

// Both constants are -1 but go to different parameters: kAfter as a field's offset, for a field
// that comes straight after the one before it, and kVariable as a record's size. Offset 0 could
// not serve for "after", since it is a real position.
constexpr int32_t kAfter = -1;
constexpr int32_t kVariable = -1;

typedef JavaClassRecords R;

// Builds one record: a new table in the record's handle, in the namespace,
// fixed (with its size) or variable; fields are added in order and the
// table is entered in the namespace at the end.
class RecordBuilder {
public:
    // m_bSkip is taken from the handle before the handle is filled, so it tells whether the record
    // existed on entry. The namespace is set before any field is added because elementType()
    // searches it while the chain is still running.
    RecordBuilder(SmartObject<ObjectFields>& handle, const char* name, int32_t size) : m_bSkip(handle) {
        if (m_bSkip) return;
        handle = makeObject<ObjectFields>();
        m_pTable = handle.get();
        m_pTable->m_name = String(name);
        m_pTable->setNamespace(String(kJavaClassNamespace));
        // A variable record gets only the flag and its m_size is left as constructed; the -1 is
        // never stored as a size.
        if (size == kVariable)
            m_pTable->m_flags |= ObjectFields::kVariableSize;
        else
            m_pTable->m_size = size;
    }
    // The builders here are unnamed temporaries, so this runs at the end of the full chained
    // statement, after the last field. From the next statement on, elementType() can find the
    // record by name. A builder kept in a named variable would register only at the end of its
    // scope.
    ~RecordBuilder() {
        if (!m_bSkip) m_pTable->registerTypeRecord();
    }

    RecordBuilder& unionFields() { return apply([&] { m_pTable->m_flags |= ObjectFields::kUnionFields; }); }
    // Enters the fields of a record built earlier. The caller's own offsets must start behind
    // them: after ConstantPool_Info (1 byte) at 1, after AttributeInfo (2 + 4 bytes) at 6. Call it
    // before array() when the count field comes from the base.
    RecordBuilder& base(ObjectFields* record) { return apply([&] { m_pTable->addAllFields(record); }); }
    RecordBuilder& byte(const char* n, int32_t at) { return apply([&] { m_pTable->addByte(String(n), at); }); }
    RecordBuilder& word(const char* n, int32_t at) { return apply([&] { m_pTable->addWord(String(n), at); }); }
    RecordBuilder& dword(const char* n, int32_t at) { return apply([&] { m_pTable->addDword(String(n), at); }); }
    // The nested record is passed as a pointer read from its handle when the statement runs, so it
    // must have been built by an earlier statement.
    RecordBuilder& record(const char* n, ObjectFields* r, int32_t at) {
        return apply([&] { m_pTable->addRecord(String(n), r, at); });
    }
    // A byte bound to an enumeration of the namespace.
    RecordBuilder& tag(const char* n, int32_t at) {
        return apply([&] {
            m_pTable->addByte(String(n), at);
            m_pTable->setEnum(String(), String("ConstantType"));
        });
    }
    // A word shown as the names of its AccessFlags bits.
    RecordBuilder& flags(const char* n, int32_t at) {
        // The type is built by hand because it needs a base type: as flags over TypeWord the field
        // still takes two bytes, which is why the next field in the records using it sits 2
        // further on.
        return apply([&] {
            SmartObject<TypeFlags> type = makeObject<TypeFlags>();
            type->setType(TypeWord::s_name);
            m_pTable->addField(String(n), type.get(), at);
            m_pTable->setEnum(String(), String("AccessFlags"));
        });
    }
    // Elements back to back, counted by an earlier field of the record.
    RecordBuilder& array(const char* n, const char* element, const char* countField,
                         int16_t op = TypeVarArray::value) {
        // The count field is looked up by name and kept as an index, so it must already be in the
        // table, added by this chain or brought in by base(). The array has no fixed offset and
        // starts behind the field before it.
        return apply([&] {
            SmartObject<TypeVarArray> type = makeObject<TypeVarArray>();
            type->setBaseType(elementType(element));
            type->m_sizeIndex = static_cast<int16_t>(m_pTable->findFieldIndex(String(countField)));
            type->m_op = op;
            m_pTable->addField(String(n), type.get(), kAfter);
        });
    }
    // The union of the pool's entries, chosen by the tag byte at its start.
    RecordBuilder& poolUnion(const char* n);

private:
    // Every step of the chain goes through here, since m_pTable is null when the builder skips; a
    // step that touched the table directly would dereference null on a record that already exists.
    // Returning the builder keeps the chain going in both cases.
    template <class F>
    RecordBuilder& apply(F f) {
        if (!m_bSkip) f();
        return *this;
    }
    // A record of the namespace, else a basic type.
    TypeBase* elementType(const char* name) {
        // Records win over basic types of the same name. "AttributeInfoVar" is found here only
        // once its own statement has ended, while "char", "byte" and "word" are not records of
        // this file and fall through to the basic types.
        if (TypeRecord* record = m_pTable->m_ns ? m_pTable->m_ns->findType(String(name)) : nullptr) return record;
        return TypeBase::getBasicType(String(name)).get();
    }

    bool m_bSkip;
    // Borrowed from the handle, which owns the table; stays null when the builder skips.
    ObjectFields* m_pTable = nullptr;
};

// Tag to member of ConstantPool_Union (field index); any other tag reads as
// the second member, integer_const. The tags of method handles, dynamic
// call sites and modules (15-20) read with their own short layouts, so the
// entries after them stay in step.
const std::pair<int, int> kPoolSelectors[] = {{1, 0},   {3, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 5},
                                              {8, 7},   {9, 6},   {10, 8},  {11, 9},  {12, 10}, {15, 11},
                                              {16, 12}, {17, 13}, {18, 14}, {19, 15}, {20, 16}};

RecordBuilder& RecordBuilder::poolUnion(const char* n) {
    // ConstantPool_Union must be built before this runs, as its handle is read here.
    return apply([&] {
        SmartObject<TypeUnion> type = makeObject<TypeUnion>();
        type->setDefinition(R::ConstantPool_Union.get());
        // The members differ in length, from 3 bytes for a class entry to a Utf8 entry of any
        // length, so no single size fits.
        type->m_size = TypeBase::kVariableSize;
        // No separate field of the record holds the selector: the tag is the first byte of the
        // union's own data, shared by all its members at offset 0.
        type->m_selectorIndex = -1;
        // The object returned by getBasicType() is a temporary that ends with this statement, so
        // the selector type needs a reference of its own.
        holdReference(type->m_selectorType, TypeBase::getBasicType(TypeByte::s_name).get());
        // Tag 7, for example, selects member 5, class_const. Tags 8 and 9 cross over, to members 7
        // and 6, because fieldref_const stands before string_const in the union.
        for (const auto& [tag, member] : kPoolSelectors) type->addSelectorValue(tag, member);
        type->m_defaultIndex = 2;
        m_pTable->addField(String(n), type.get(), kAfter);
    });
}

void registerEnumerations() {
    Namespace* ns = Namespace::getNamespace(String(kJavaClassNamespace), true);
    SmartObject<Enum> constants = makeObject<Enum>();
    constants->m_name = String("ConstantType");
    // Each name carries its own value, so the order of the list does not matter and the gaps at 2,
    // 13 and 14 need no filler.
    const std::pair<const char*, int> constantValues[] = {
        {"CONSTANT_Utf8", 1},   {"CONSTANT_Integer", 3},  {"CONSTANT_Float", 4},     {"CONSTANT_Long", 5},
        {"CONSTANT_Double", 6}, {"CONSTANT_Class", 7},    {"CONSTANT_Fieldref", 9},  {"CONSTANT_String", 8},
        {"CONSTANT_Methodref", 10}, {"CONSTANT_InterfaceMethodref", 11}, {"CONSTANT_NameAndType", 12},
        {"CONSTANT_MethodHandle", 15}, {"CONSTANT_MethodType", 16}, {"CONSTANT_Dynamic", 17},
        {"CONSTANT_InvokeDynamic", 18}, {"CONSTANT_Module", 19}, {"CONSTANT_Package", 20}};
    for (const auto& [name, value] : constantValues) constants->addValue(String(name), value);
    ns->addEnum(constants.get());

    SmartObject<Enum> access = makeObject<Enum>();
    access->m_name = String("AccessFlags");
    const char* accessNames[] = {"ACC_PUBLIC",   "ACC_PRIVATE",  "ACC_PROTECTED", "ACC_STATIC",
                                 "ACC_FINAL",    "ACC_SUPER",    "ACC_VOLATILE",  "ACC_TRANSIENT",
                                 "ACC_NATIVE",   "ACC_INTERFACE", "ACC_ABSTRACT", "ACC_STRICT"};
    // The position in accessNames is the bit number, so a name inserted in the middle would shift
    // all later ones. The flags 0x0021 read as bit 0, ACC_PUBLIC, and bit 5, ACC_SUPER. The same
    // names serve classes, fields and methods.
    for (int bit = 0; bit < 12; ++bit) access->addValue(String(accessNames[bit]), 1 << bit);
    ns->addEnum(access.get());
}

// Fixed sizes are the sum of the fields, as in FileHeader: 4 + 2 + 2 + 2 = 10. The records marked
// variable describe only the leading part, such as a count, and leave out the items that follow
// it.
void registerLayoutAndCountRecords() {
    RecordBuilder(R::FileHeader, "FileHeader", 10)
        .dword("magic", 0).word("minor_version", 4).word("major_version", 6).word("constant_pool_count", 8);
    RecordBuilder(R::Interfaces, "Interfaces", kVariable).word("interfaces_count", 0);
    RecordBuilder(R::JavaCode_Exception, "JavaCode_Exception", 8)
        .word("start_pc", 0).word("end_pc", 2).word("handler_pc", 4).word("catch_type", 6);
    RecordBuilder(R::Code_LineNumber, "Code_LineNumber", 4).word("start_pc", 0).word("line_number", 2);
    RecordBuilder(R::Code_LocalVariable, "Code_LocalVariable", 10)
        .word("start_pc", 0).word("length", 2).word("name_index", 4).word("descriptor_index", 6).word("index", 8);
    RecordBuilder(R::Code_ExceptionTable, "Code_ExceptionTable", kVariable).word("exception_table_length", 0);
    RecordBuilder(R::Methods, "Methods", kVariable).word("methods_count", 0);
    RecordBuilder(R::MethodInfo, "MethodInfo", kVariable)
        .flags("access_flags", 0).word("name_index", 2).word("descriptor_index", 4);
    RecordBuilder(R::Attributes, "Attributes", kVariable).word("attributes_count", 0);
    // These two fields make up 6 bytes, the offset at which every attribute record adds its first
    // own field.
    RecordBuilder(R::AttributeInfo, "AttributeInfo", kVariable).word("attribute_name_index", 0).dword("attribute_length", 2);
    RecordBuilder(R::FieldInfo, "FieldInfo", kVariable)
        .flags("access_flags", 0).word("name_index", 2).word("descriptor_index", 4);
    RecordBuilder(R::Fields, "Fields", kVariable).word("fields_count", 0);
    RecordBuilder(R::ClassHeader, "ClassHeader", 6).flags("access_flags", 0).word("this_class", 2).word("super_class", 4);
}

// The constants of method handles, dynamic call sites, modules and packages.
void registerLaterConstantRecords() {
    // Needs ConstantPool_Info already built. Each record below starts with its tag byte, so own
    // fields begin at 1 and the sizes include it: 1 + 1 + 2 = 4 for a method handle.
    ObjectFields* info = R::ConstantPool_Info.get();
    RecordBuilder(R::CONSTANT_MethodHandle_info, "CONSTANT_MethodHandle_info", 4)
        .base(info).byte("reference_kind", 1).word("reference_index", 2);
    RecordBuilder(R::CONSTANT_MethodType_info, "CONSTANT_MethodType_info", 3).base(info).word("descriptor_index", 1);
    RecordBuilder(R::CONSTANT_Dynamic_info, "CONSTANT_Dynamic_info", 5)
        .base(info).word("bootstrap_method_attr_index", 1).word("name_and_type_index", 3);
    RecordBuilder(R::CONSTANT_InvokeDynamic_info, "CONSTANT_InvokeDynamic_info", 5)
        .base(info).word("bootstrap_method_attr_index", 1).word("name_and_type_index", 3);
    RecordBuilder(R::CONSTANT_Module_info, "CONSTANT_Module_info", 3).base(info).word("name_index", 1);
    RecordBuilder(R::CONSTANT_Package_info, "CONSTANT_Package_info", 3).base(info).word("name_index", 1);
}

void registerConstantRecords() {
    // Must come first, as all the constant records take their tag from it.
    RecordBuilder(R::ConstantPool_Info, "ConstantPool_Info", 1).tag("tag", 0);
    RecordBuilder(R::CONSTANT_Class_info, "CONSTANT_Class_info", 3).base(R::ConstantPool_Info.get()).word("name_index", 1);
    // The three kinds of member reference share one layout and differ only in tag and name, so a
    // single loop builds them.
    const std::pair<SmartObject<ObjectFields>*, const char*> references[] = {
        {&R::CONSTANT_Fieldref_info, "CONSTANT_Fieldref_info"},
        {&R::CONSTANT_Methodref_info, "CONSTANT_Methodref_info"},
        {&R::CONSTANT_InterfaceMethodref_info, "CONSTANT_InterfaceMethodref_info"}};
    for (const auto& [handle, name] : references)
        RecordBuilder(*handle, name, 5).base(R::ConstantPool_Info.get()).word("class_index", 1).word("name_and_type_index", 3);
    RecordBuilder(R::CONSTANT_String_info, "CONSTANT_String_info", 3).base(R::ConstantPool_Info.get()).word("string_index", 1);
    RecordBuilder(R::CONSTANT_Integer_info, "CONSTANT_Integer_info", 5).base(R::ConstantPool_Info.get()).dword("bytes", 1);
    RecordBuilder(R::CONSTANT_Float_info, "CONSTANT_Float_info", 5).base(R::ConstantPool_Info.get()).dword("bytes", 1);
    // The high half comes first: high_bytes 1 and low_bytes 2 stand for 0x100000002.
    RecordBuilder(R::CONSTANT_Long_info, "CONSTANT_Long_info", 9)
        .base(R::ConstantPool_Info.get()).dword("high_bytes", 1).dword("low_bytes", 5);
    RecordBuilder(R::CONSTANT_Double_info, "CONSTANT_Double_info", 9)
        .base(R::ConstantPool_Info.get()).dword("high_bytes", 1).dword("low_bytes", 5);
    RecordBuilder(R::CONSTANT_NameAndType_info, "CONSTANT_NameAndType_info", 5)
        .base(R::ConstantPool_Info.get()).word("name_index", 1).word("descriptor_index", 3);
    // The text starts at offset 3, behind tag and length; a length of 5 makes an entry of 8 bytes.
    RecordBuilder(R::CONSTANT_Utf8_info, "CONSTANT_Utf8_info", kVariable)
        .base(R::ConstantPool_Info.get()).word("length", 1).array("bytes", "char", "length");
    // Has to run before the union below, which reads these handles; one not yet built would be
    // passed as null.
    registerLaterConstantRecords();
    // The order of the members is their index in kPoolSelectors, so a new member goes at the end,
    // or the table must be renumbered with it.
    RecordBuilder(R::ConstantPool_Union, "ConstantPool_Union", kVariable)
        .unionFields()
        .record("utf8_const", R::CONSTANT_Utf8_info.get(), 0)
        .record("integer_const", R::CONSTANT_Integer_info.get(), 0)
        .record("float_const", R::CONSTANT_Float_info.get(), 0)
        .record("long_const", R::CONSTANT_Long_info.get(), 0)
        .record("double_const", R::CONSTANT_Double_info.get(), 0)
        .record("class_const", R::CONSTANT_Class_info.get(), 0)
        .record("fieldref_const", R::CONSTANT_Fieldref_info.get(), 0)
        .record("string_const", R::CONSTANT_String_info.get(), 0)
        .record("methodref_const", R::CONSTANT_Methodref_info.get(), 0)
        .record("interface_methodref_const", R::CONSTANT_InterfaceMethodref_info.get(), 0)
        .record("name_and_type_const", R::CONSTANT_NameAndType_info.get(), 0)
        .record("method_handle_const", R::CONSTANT_MethodHandle_info.get(), 0)
        .record("method_type_const", R::CONSTANT_MethodType_info.get(), 0)
        .record("dynamic_const", R::CONSTANT_Dynamic_info.get(), 0)
        .record("invoke_dynamic_const", R::CONSTANT_InvokeDynamic_info.get(), 0)
        .record("module_const", R::CONSTANT_Module_info.get(), 0)
        .record("package_const", R::CONSTANT_Package_info.get(), 0);
    RecordBuilder(R::ConstantPool_Object, "ConstantPool_Object", kVariable).poolUnion("info");
}

void registerAttributeRecords() {
    ObjectFields* attribute = R::AttributeInfo.get();
    RecordBuilder(R::LineNumberTable_attribute, "LineNumberTable_attribute", kVariable)
        .base(attribute).word("line_number_table_length", 6);
    RecordBuilder(R::LocalVariableTable_attribute, "LocalVariableTable_attribute", kVariable)
        .base(attribute).word("local_variable_table_length", 6);
    RecordBuilder(R::Exceptions_attribute, "Exceptions_attribute", kVariable).base(attribute).word("number_of_exceptions", 6);
    RecordBuilder(R::SourceFile_attribute, "SourceFile_attribute", 8).base(attribute).word("sourcefile_index", 6);
    // Covers the fixed head only, 6 + 2 + 2 + 4 = 14 bytes; the bytecode starts right behind it
    // and its length is in code_length.
    RecordBuilder(R::Code_attribute, "Code_attribute", 14)
        .base(attribute).word("max_stack", 6).word("max_locals", 8).dword("code_length", 10);
    RecordBuilder(R::ConstantValue_attribute, "ConstantValue_attribute", 8).base(attribute).word("constant_value_index", 6);
    // Fits an attribute of any kind, as attribute_length alone tells where it ends: a length of 2
    // gives 6 + 2 = 8 bytes. The records below name it as an element type, so it must be
    // registered before them.
    RecordBuilder(R::AttributeInfoVar, "AttributeInfoVar", kVariable)
        .base(attribute).array("data", "byte", "attribute_length");
    // Takes the 6 bytes of FieldInfo, then the count, then the attributes. A field with one 8-byte
    // attribute takes 6 + 2 + 8 = 16 bytes.
    RecordBuilder(R::FieldInfoVar, "FieldInfoVar", kVariable)
        .base(R::FieldInfo.get()).word("attributes_count", kAfter).array("attributes", "AttributeInfoVar", "attributes_count");
    RecordBuilder(R::MethodInfoVar, "MethodInfoVar", kVariable)
        .base(R::MethodInfo.get()).word("attributes_count", kAfter).array("attributes", "AttributeInfoVar", "attributes_count");
}

void registerFileRecords() {
    // Every offset is kAfter because each list moves what follows it. With all four lists empty
    // the record takes 6 + 4 * 2 = 14 bytes. It is not a field of JavaClass_File, so whoever binds
    // it must supply the position where the constant pool ends.
    RecordBuilder(R::Class, "Class", kVariable)
        .record("class_header", R::ClassHeader.get(), kAfter)
        .word("interfaces_count", kAfter).array("interfaces", "word", "interfaces_count")
        .word("field_count", kAfter).array("fields", "FieldInfoVar", "field_count")
        .word("method_count", kAfter).array("methods", "MethodInfoVar", "method_count")
        .word("attributes_count", kAfter).array("attributes", "AttributeInfoVar", "attributes_count");
    // The pool's count is one more than its highest index, as index 0 is not stored, hence
    // valueMinusOne: a count of 10 asks for 9 elements, the first at offset 10.
    RecordBuilder(R::JavaClass_File, "JavaClass_File", kVariable)
        .base(R::FileHeader.get())
        .array("constants", "ConstantPool_Object", "constant_pool_count", TypeVarArray::valueMinusOne);
}

}  // namespace

void registerJavaClassRecords() {
    // FileHeader is the first record built, so its handle stands for the whole set; it also keeps
    // the enumerations, which have no check of their own, from being added twice.
    if (R::FileHeader) return;
    registerEnumerations();
    registerLayoutAndCountRecords();
    registerConstantRecords();
    registerAttributeRecords();
    registerFileRecords();
}
