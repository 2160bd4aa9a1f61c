// The class-file format as type records of the namespace "JavaClass", with
// the enumerations "ConstantType" and "AccessFlags". Binding a record to
// bytes (with the byte-swap flag set: the format is big-endian) shows the
// file as a tree of fields.
//
//   JavaClass_File  magic u4, minor u2, major u2, constant_pool_count u2,
//                   constants: (count - 1) x ConstantPool_Object
//   Class           access u2, this u2, super u2, interfaces, fields,
//                   methods and attributes, each a u2 count and its items
//   ConstantPool_Object  a union chosen by the tag byte at its start:
//                   1 Utf8 (u2 length, bytes), 3 Integer, 4 Float (u4),
//                   5 Long, 6 Double (two u4), 7 Class, 8 String (u2),
//                   9-11 member references, 12 NameAndType (two u2),
//                   15 MethodHandle (u1 kind, u2), 16 MethodType (u2),
//                   17 Dynamic, 18 InvokeDynamic (two u2), 19 Module,
//                   20 Package (u2); any other tag reads as an Integer
//
// `constants` counts an 8-byte constant as one element although it takes
// two slots of the count, so it runs on past the pool by one element per
// Long or Double; readers bound to the file's bytes stop at their end.
#pragma once

#include "reflect/ObjectFields.h"

struct JavaClassRecords {
    static SmartObject<ObjectFields> FileHeader;
    static SmartObject<ObjectFields> Interfaces;
    static SmartObject<ObjectFields> JavaCode_Exception;
    static SmartObject<ObjectFields> Code_LineNumber;
    static SmartObject<ObjectFields> Code_LocalVariable;
    static SmartObject<ObjectFields> Code_ExceptionTable;
    static SmartObject<ObjectFields> Methods;
    static SmartObject<ObjectFields> MethodInfo;
    static SmartObject<ObjectFields> Attributes;
    static SmartObject<ObjectFields> AttributeInfo;
    static SmartObject<ObjectFields> FieldInfo;
    static SmartObject<ObjectFields> Fields;
    static SmartObject<ObjectFields> ClassHeader;
    static SmartObject<ObjectFields> ConstantPool_Info;
    static SmartObject<ObjectFields> CONSTANT_Class_info;
    static SmartObject<ObjectFields> CONSTANT_Fieldref_info;
    static SmartObject<ObjectFields> CONSTANT_Methodref_info;
    static SmartObject<ObjectFields> CONSTANT_InterfaceMethodref_info;
    static SmartObject<ObjectFields> CONSTANT_String_info;
    static SmartObject<ObjectFields> CONSTANT_Integer_info;
    static SmartObject<ObjectFields> CONSTANT_Float_info;
    static SmartObject<ObjectFields> CONSTANT_Long_info;
    static SmartObject<ObjectFields> CONSTANT_Double_info;
    static SmartObject<ObjectFields> CONSTANT_NameAndType_info;
    static SmartObject<ObjectFields> CONSTANT_Utf8_info;
    static SmartObject<ObjectFields> CONSTANT_MethodHandle_info;
    static SmartObject<ObjectFields> CONSTANT_MethodType_info;
    static SmartObject<ObjectFields> CONSTANT_Dynamic_info;
    static SmartObject<ObjectFields> CONSTANT_InvokeDynamic_info;
    static SmartObject<ObjectFields> CONSTANT_Module_info;
    static SmartObject<ObjectFields> CONSTANT_Package_info;
    static SmartObject<ObjectFields> ConstantPool_Union;
    static SmartObject<ObjectFields> ConstantPool_Object;
    static SmartObject<ObjectFields> LineNumberTable_attribute;
    static SmartObject<ObjectFields> LocalVariableTable_attribute;
    static SmartObject<ObjectFields> Exceptions_attribute;
    static SmartObject<ObjectFields> SourceFile_attribute;
    static SmartObject<ObjectFields> Code_attribute;
    static SmartObject<ObjectFields> ConstantValue_attribute;
    static SmartObject<ObjectFields> AttributeInfoVar;
    static SmartObject<ObjectFields> FieldInfoVar;
    static SmartObject<ObjectFields> MethodInfoVar;
    static SmartObject<ObjectFields> Class;
    static SmartObject<ObjectFields> JavaClass_File;
};

// The namespace of the records.
constexpr const char* kJavaClassNamespace = "JavaClass";

// Registers the enumerations and the records once per process.
void registerJavaClassRecords();
