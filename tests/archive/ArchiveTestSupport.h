// Byte media and small serializable classes shared by the archive tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/Archive.h"

typedef std::vector<uint8_t> Bytes;

// A medium over a byte vector owned by the test: writes append to it,
// reads consume it from the front.
class VectorMedium final : public IMedium {
public:
    explicit VectorMedium(Bytes* bytes, int* flushes = nullptr) : m_pBytes(bytes), m_pFlushes(flushes) {}
    void close() override { delete this; }
    uint32_t read(void* buffer, uint32_t n) override;
    void write(const void* buffer, uint32_t n) override;
    void flush() override {
        if (m_pFlushes) ++*m_pFlushes;
    }

private:
    Bytes* m_pBytes;
    int* m_pFlushes;
    size_t m_nPos = 0;
};

// The bytes that `body` writes to a storing archive.
Bytes storeBytes(const std::function<void(Archive&)>& body, uint32_t flags = 0);
// Runs `body` over a loading archive of `bytes`; answers the bytes left unread.
size_t loadBytes(Bytes bytes, const std::function<void(Archive&)>& body, uint32_t flags = Archive::kLoading);
// Parses "FE 2C 01" into bytes.
Bytes hexBytes(const std::string& text);
std::string toHex(const Bytes& bytes);

// The cause of the EArchive that `body` throws, or -1 when it throws none.
int archiveCause(const std::function<void()>& body);

// A point: two ints, schema 1.
class Point : public ObjectRefCount {
    LARK_DECLARE_CLASS(Point)
public:
    Point() : m_nX(0), m_nY(0) {}
    Point(int x, int y) : m_nX(x), m_nY(y) {}
    void serialize(Archive& ar) override;
    int m_nX, m_nY;
};

// A graph node: a name, a number and two owned links; enough for shared
// objects and cycles.
class Node : public ObjectRefCount {
    LARK_DECLARE_CLASS(Node)
public:
    Node() : m_nValue(0) {}
    explicit Node(const char* name, int value = 0) : m_strName(name), m_nValue(value) {}
    void serialize(Archive& ar) override;
    String m_strName;
    int m_nValue;
    SmartObject<Object> m_first;
    SmartObject<Object> m_second;
};

// A node class derived from Node, for expected-class checks.
class LeafNode : public Node {
    LARK_DECLARE_CLASS(LeafNode)
};

// Objects of this class are never archived (schema 0xFFFF).
class Unarchivable : public ObjectRefCount {
    LARK_DECLARE_CLASS(Unarchivable)
};

// A class created only through subclasses.
class AbstractShape : public ObjectRefCount {
    LARK_DECLARE_CLASS(AbstractShape)
public:
    virtual int corners() const = 0;
};

// Registers the classes above once per test program.
void registerArchiveTestClasses();
