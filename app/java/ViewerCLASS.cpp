#include "java/ClassFileParser.h"

#include "java/JavaClassRecords.h"
#include "lang/Throwable.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(ViewerCLASS, ParserByteArray)

namespace ViewerCLASSLocal {
namespace {

constexpr uint32_t kMagic = 0xCAFEBABEu;
constexpr int kHeaderSize = 10;

}  // namespace
}  // namespace ViewerCLASSLocal

int newerEntrySize(uint8_t tag) {
    switch (tag) {
    case 15: return 4;                     // MethodHandle: kind, reference
    case 16: case 19: case 20: return 3;   // MethodType, Module, Package
    case 17: case 18: return 5;            // Dynamic, InvokeDynamic
    default: return 0;
    }
}

ViewerCLASS::ViewerCLASS() : m_result(nullptr) {
    registerJavaClassRecords();
    m_swap = 1;
}

ViewerCLASS::~ViewerCLASS() {
    if (m_result) m_result->Release();
}

int ViewerCLASS::skipConstant() {
    uint8_t tag = byteAt(m_pos);
    switch (tag) {
    case 1: {
        uint32_t length = wordAt(m_pos + 1);
        advance(3 + uint64_t(length));
        return 0;
    }
    case 3: case 4: case 9: case 10: case 11: case 12: advance(5); return 0;
    case 5: case 6: advance(9); return 1;
    case 7: case 8: advance(3); return 0;
    default: advance(newerEntrySize(tag)); return 0;
    }
}

// The header and the pool walk read through the checked readers; a file
// that ends inside them gives no tree. The records are bound within the
// bytes, so a class part that runs past the end shows what is there.
SmartObject<Object> ViewerCLASS::parse(const String& name) {
    const uint32_t start = m_pos;
    try {
        if (dwordAt(m_pos) != ViewerCLASSLocal::kMagic) return SmartObject<Object>();
        checkRange(m_pos, ViewerCLASSLocal::kHeaderSize);
        SmartObject<ObjectByteArray> node = makeObject<ObjectByteArray>();
        node->init(name, m_pBytes);
        SmartObject<VectorObject> children = makeObject<VectorObject>();
        ObjectProperties::appendObjectFields(children, JavaClassRecords::JavaClass_File.get(), m_pBase + m_pos, true,
                                             m_pBase, m_size);
        const int slots = static_cast<int>(wordAt(m_pos + 8)) - 1;
        advance(ViewerCLASSLocal::kHeaderSize);
        for (int slot = 0; slot < slots;) slot += 1 + skipConstant();
        checkRange(m_pos, 0);
        int32_t size = ObjectProperties::appendObjectFields(children, JavaClassRecords::Class.get(), m_pBase + m_pos,
                                                            true, m_pBase, m_size);
        advance(size > 0 ? size : 0);
        node->m_objects.addVector(children);
        holdReference(m_result, node.get());
        return SmartObject<Object>(node.get());
    } catch (EOFException* e) {
        Throwable::Delete(e);
        m_pos = start;
        return SmartObject<Object>();
    }
}
