// The archived forms of the method sets: each serialize both writes (when
// the archive is storing) and reads its value in place. They are filled in
// together with the archive class; until it exists no caller can hold an
// Archive, so these bodies cannot be reached. The comment on each gives the
// form it is to take.
#include "reflect/TypeMethods.h"

// writeObject; loading keeps the pointer and gives back the reference the
// archive handed over (the slot does not own it).
void MethodsObjectWeakRef::serialize(void*, Archive&) {}

// writeObject; loading releases the old object and keeps the reference the
// archive handed over.
void MethodsObject::serialize(void*, Archive&) {}

// writeString / readString.
void MethodsString::serialize(void*, Archive&) {}

// Pointers are not archived: loading leaves the slot as constructed.
void MethodsReference::serialize(void*, Archive&) {}
void MethodsInterfaceWeakRef::serialize(void*, Archive&) {}

// writeDword / readDword; writeInt / readInt (the compact int form).
void MethodsDword::serialize(void*, Archive&) {}
void MethodsInteger::serialize(void*, Archive&) {}

// Slots of element types 3 and 4 keep four bytes per element in an archive:
// the low 32 bits of the word, zero- or sign-extended when read back.
void MethodsDwordSlot::serialize(void*, Archive&) {}
void MethodsIntegerSlot::serialize(void*, Archive&) {}

// writeWord / readWord for both 16-bit sets; writeByte / readByte for the
// three 8-bit sets.
void MethodsShort::serialize(void*, Archive&) {}
void MethodsWord::serialize(void*, Archive&) {}
void MethodsByte::serialize(void*, Archive&) {}
void MethodsTiny::serialize(void*, Archive&) {}
void MethodsBoolean::serialize(void*, Archive&) {}

// writeLong / readLong, writeFloat / readFloat, writeDouble / readDouble.
void MethodsLong::serialize(void*, Archive&) {}
void MethodsFloat::serialize(void*, Archive&) {}
void MethodsDouble::serialize(void*, Archive&) {}
