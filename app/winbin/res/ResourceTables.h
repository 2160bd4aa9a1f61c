// String-table blocks and message tables: their texts become ResourceProperty
// leaves named by the text's identifier and valued with the text in C
// literal style (line feed, carriage return and tab as \n, \r and \t,
// backslash and double quote escaped, other control characters as octal
// escapes, zero characters dropped), so a text can be put between double
// quotes in generated source as it is. The walks never read past the bytes
// and stop at a count or length that leaves them.
#pragma once

#include <string>

#include "winbin/res/ResourceObjects.h"

// One block of 16 counted UTF-16 strings; string i of block b has the
// identifier (b - 1) * 16 + i.
class StringTableResource : public ResourceObject {
    LARK_DECLARE_CLASS(StringTableResource)
public:
    StringTableResource() : m_nBlock(0) {}

    bool hasChildren() override { return true; }
    // One property per non-empty string, in block order.
    SmartObject<VectorObject> getChildren() override;

    int32_t m_nBlock;
};

// Blocks of message entries, each for a range of identifiers.
class MessageTableResource : public ResourceObjectEx {
    LARK_DECLARE_CLASS(MessageTableResource)
public:
    MessageTableResource();

    bool hasChildren() override { return true; }
    // One list per block, "Offset = 0x" and the entries' offset, holding
    // one property per message named by its identifier in hexadecimal.
    SmartObject<VectorObject> getChildren() override;
};

// Appends one character in the C-literal style of the tables.
void appendLiteralChar(std::string& out, uint32_t character);
