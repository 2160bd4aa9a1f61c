/*
 * Builds a tree over the chunks of a RIFF file without copying or interpreting their data. parse
 * checks the leading mark and hands the root to readList, which reads a size and a type and then
 * collects chunks from readChunk; that calls readList again for a nested list. They share the read
 * position, which readList sets to the list's stated end when it finishes.
 */
#include "containers/Riff.h"

#include "containers/FormatSignatures.h"

LARK_IMPLEMENT_CLASS(ObjectRiff, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ObjectList, ObjectVector)
LARK_IMPLEMENT_CLASS(ObjectChunk, ObjectBinaryVector)
LARK_IMPLEMENT_CLASS(ParserRIFF, ParserByteArray)

namespace {

// Low byte first, which undoes the little-endian read and gives the characters in file order.
String fourCharacters(uint32_t value) {
    char text[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    return String(text, 4);
}

}  // namespace

String ObjectList::toString() const { return m_name + " " + String::valueOf(static_cast<int>(m_length)); }

String ObjectChunk::toString() const { return m_name + " " + String::valueOf(static_cast<int>(m_size)); }

SmartObject<Object> ParserRIFF::parse(const String& fileName) {
    if (m_size < 4 || readDword() != FormatSignature::kRiff) return SmartObject<Object>();
    SmartObject<ObjectRiff> root = makeObject<ObjectRiff>();
    root->init(fileName, m_pBytes);
    readList(root, 0);
    return root;
}

// The list's end comes from its own size field; the walk goes on there,
// whatever its chunks consumed. A size below 4 puts the end before the
// position reached, still past the list's start.
void ParserRIFF::readList(ObjectVector* node, int depth) {
    if (uint64_t(m_pos) + 8 > m_size) {
        m_pos = m_size;
        return;
    }
    int64_t length = int64_t(readDword()) - 4;
    uint32_t type = readDword();
    // The root is not an ObjectList, so its size and form type are read but not kept.
    if (ObjectList* list = dynamic_cast<ObjectList*>(node)) {
        list->m_name = fourCharacters(type);
        list->m_length = static_cast<int32_t>(length);
        list->m_offset = m_pos;
    }
    int64_t end = int64_t(m_pos) + length;
    if (end > m_size) end = m_size;
    while (m_pos < end) {
        SmartObject<Object> chunk = readChunk(depth);
        if (!chunk) break;
        node->addObject(chunk);
    }
    m_pos = static_cast<uint32_t>(end);
}

SmartObject<Object> ParserRIFF::readChunk(int depth) {
    if (uint64_t(m_pos) + 4 > m_size) return SmartObject<Object>();
    uint32_t id = readDword();
    if (id == FormatSignature::kList) {
        // Null ends the enclosing list's walk, and readList then skips to that list's end.
        if (depth >= kMaxDepth) return SmartObject<Object>();
        SmartObject<ObjectList> list = makeObject<ObjectList>();
        readList(list, depth + 1);
        return list;
    }
    if (id == 0 || uint64_t(m_pos) + 4 > m_size) return SmartObject<Object>();
    uint32_t size = readDword();
    uint32_t shown = size < m_size - m_pos ? size : m_size - m_pos;
    SmartObject<ObjectChunk> chunk = makeObject<ObjectChunk>();
    chunk->init(m_pBase, m_pos, static_cast<int32_t>(shown));
    chunk->m_name = fourCharacters(id);
    // Data is padded to an even length, so size 5 advances by 6. In 64 bits, rounding up
    // 0xFFFFFFFF cannot wrap to 0.
    advance((uint64_t(size) + 1) & ~uint64_t(1));
    return chunk;
}

void registerRiffParser() {
    ObjectChunk::registerClass();
    ObjectList::registerClass();
    ObjectRiff::registerClass();
    ParserRIFF::initClass();
    ParserRIFF::s_class.setElementsPerBlock(4);
    ParserRIFF::registerClass();
}
