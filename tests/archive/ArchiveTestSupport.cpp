/*
 * Runs archives over byte vectors, so that a test can compare or supply exact bytes. storeBytes
 * and loadBytes each put an Archive over a new VectorMedium, run the caller's body and end the
 * archive in an inner scope, while the vector is still alive. The medium deletes itself when
 * closed, so it has to come from new. registerArchiveTestClasses comes before loading, since class
 * records hold names.
 */
#include "ArchiveTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

uint32_t VectorMedium::read(void* buffer, uint32_t n) {
    size_t left = m_pBytes->size() - m_nPos;
    // Near the end fewer bytes than asked for are given, and 0 once all are read: with 3 left, a
    // request for 8 returns 3.
    uint32_t count = left < n ? static_cast<uint32_t>(left) : n;
    if (count) std::memcpy(buffer, m_pBytes->data() + m_nPos, count);
    m_nPos += count;
    return count;
}

void VectorMedium::write(const void* buffer, uint32_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    m_pBytes->insert(m_pBytes->end(), p, p + n);
}

Bytes storeBytes(const std::function<void(Archive&)>& body, uint32_t flags) {
    Bytes bytes;
    {
        Archive ar(new VectorMedium(&bytes), String("x.src"), flags);
        body(ar);
    }
    return bytes;
}

size_t loadBytes(Bytes bytes, const std::function<void(Archive&)>& body, uint32_t flags) {
    Bytes unread;
    {
        Archive ar(new VectorMedium(&bytes), String("x.src"), flags);
        body(ar);
        uint8_t rest[4096];
        // Draining what the body left gives the result. An exception from the body skips this and
        // goes on to the caller.
        for (uint32_t n; (n = ar.read(rest, sizeof rest)) > 0;) unread.insert(unread.end(), rest, rest + n);
    }
    return unread.size();
}

Bytes hexBytes(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

std::string toHex(const Bytes& bytes) {
    std::string text;
    // Four characters hold a space, two digits and the terminating zero.
    char piece[4];
    for (uint8_t b : bytes) {
        std::snprintf(piece, sizeof piece, text.empty() ? "%02X" : " %02X", b);
        text += piece;
    }
    return text;
}

// Exceptions of other types pass through to the caller.
int archiveCause(const std::function<void()>& body) {
    try {
        body();
    } catch (EArchive* e) {
        int cause = e->getCause();
        Throwable::Delete(e);
        return cause;
    }
    return -1;
}

LARK_IMPLEMENT_CLASS(Point, ObjectRefCount)
LARK_IMPLEMENT_CLASS(Node, ObjectRefCount)
LARK_IMPLEMENT_CLASS(LeafNode, Node)
LARK_IMPLEMENT_CLASS(Unarchivable, ObjectRefCount)
LARK_IMPLEMENT_ABSTRACT_CLASS(AbstractShape, ObjectRefCount)

void Point::serialize(Archive& ar) {
    if (ar.IsStoring())
        ar << m_nX << m_nY;
    else
        ar >> m_nX >> m_nY;
}

// Reads a link into an owning pointer, taking over the archive's reference.
static void serializeLink(Archive& ar, SmartObject<Object>& link) {
    if (ar.IsStoring())
        ar << link.get();
    else
        link.attach(ar.readObject());
}

// Loading takes the fields in the order they were stored, since the bytes carry no field names.
void Node::serialize(Archive& ar) {
    if (ar.IsStoring())
        ar << m_strName << m_nValue;
    else
        ar >> m_strName >> m_nValue;
    serializeLink(ar, m_first);
    serializeLink(ar, m_second);
}

void registerArchiveTestClasses() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    Point::registerClass();
    Point::s_class.setSchema(1);
    Node::registerClass();
    LeafNode::registerClass();
    Unarchivable::registerClass();
    Unarchivable::s_class.setSchema(kSchemaNotSerializable);
    AbstractShape::registerClass();
}
