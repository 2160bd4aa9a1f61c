// The archived forms of the method sets: each serialize writes the value
// when the archive is storing and reads it in place when loading. Values may
// sit anywhere in a record, so they are moved with memcpy.
#include <cstring>

#include "archive/Archive.h"
#include "reflect/TypeMethods.h"

namespace {

template <class T>
T loadValue(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void storeValue(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Writes the value at p with `write`, or reads it there with `read`.
template <class T, class Stored, void (Archive::*write)(Stored), Stored (Archive::*read)()>
void serializeRaw(void* p, Archive& ar) {
    if (ar.IsStoring())
        (ar.*write)(static_cast<Stored>(loadValue<T>(p)));
    else
        storeValue<T>(p, static_cast<T>((ar.*read)()));
}

}  // namespace

// The slot does not own the object: the reference the archive hands over
// is given back, and the archive's own table keeps the object alive.
void MethodsObjectWeakRef::serialize(void* value, Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeObject(loadValue<Object*>(value));
        return;
    }
    Object* object = ar.readObject();
    storeValue(value, object);
    if (object) object->Release();
}

// The slot owns the object read, with the reference the archive hands over.
void MethodsObject::serialize(void* value, Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeObject(loadValue<Object*>(value));
        return;
    }
    Object* old = loadValue<Object*>(value);
    storeValue<Object*>(value, nullptr);
    if (old) old->Release();
    storeValue(value, ar.readObject());
}

void MethodsString::serialize(void* value, Archive& ar) {
    String* text = static_cast<String*>(value);
    if (ar.IsStoring())
        ar.writeString(*text);
    else
        *text = ar.readString();
}

// Pointers are not archived: loading leaves the slot as constructed.
void MethodsReference::serialize(void*, Archive&) {}
void MethodsInterfaceWeakRef::serialize(void*, Archive&) {}

void MethodsDword::serialize(void* value, Archive& ar) {
    serializeRaw<uint32_t, uint32_t, &Archive::writeDword, &Archive::readDword>(value, ar);
}

void MethodsInteger::serialize(void* value, Archive& ar) {
    serializeRaw<int32_t, int32_t, &Archive::writeInt, &Archive::readInt>(value, ar);
}

// The word-wide slots of element types 3 and 4 take the forms of the 32-bit
// sets: their low 32 bits, zero- or sign-extended when read back.
void MethodsDwordSlot::serialize(void* value, Archive& ar) {
    serializeRaw<uintptr_t, uint32_t, &Archive::writeDword, &Archive::readDword>(value, ar);
}

void MethodsIntegerSlot::serialize(void* value, Archive& ar) {
    serializeRaw<intptr_t, int32_t, &Archive::writeInt, &Archive::readInt>(value, ar);
}

void MethodsShort::serialize(void* value, Archive& ar) {
    serializeRaw<int16_t, uint16_t, &Archive::writeWord, &Archive::readWord>(value, ar);
}

void MethodsWord::serialize(void* value, Archive& ar) {
    serializeRaw<uint16_t, uint16_t, &Archive::writeWord, &Archive::readWord>(value, ar);
}

void MethodsByte::serialize(void* value, Archive& ar) {
    serializeRaw<uint8_t, uint8_t, &Archive::writeByte, &Archive::readByte>(value, ar);
}

void MethodsTiny::serialize(void* value, Archive& ar) {
    serializeRaw<int8_t, uint8_t, &Archive::writeByte, &Archive::readByte>(value, ar);
}

// The stored byte may be any value, and the field may be a bool, which
// holds 0 or 1 only: the byte is read as a number and compared.
void MethodsBoolean::serialize(void* value, Archive& ar) {
    if (ar.IsStoring())
        ar.writeByte(loadValue<uint8_t>(value));
    else
        storeValue<uint8_t>(value, ar.readByte() != 0 ? 1 : 0);
}

void MethodsLong::serialize(void* value, Archive& ar) {
    serializeRaw<int64_t, int64_t, &Archive::writeLong, &Archive::readLong>(value, ar);
}

void MethodsFloat::serialize(void* value, Archive& ar) {
    serializeRaw<float, float, &Archive::writeFloat, &Archive::readFloat>(value, ar);
}

void MethodsDouble::serialize(void* value, Archive& ar) {
    serializeRaw<double, double, &Archive::writeDouble, &Archive::readDouble>(value, ar);
}
