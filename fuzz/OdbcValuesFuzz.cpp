// libFuzzer target: what the database layer reads from a driver. The bytes
// are, in turn, a row buffer read as a value of every binding kind with a
// length indicator taken from the input (longer, shorter, negative,
// SQL_NO_TOTAL), a diagnostic message split into origin and text, and a
// completed connection text whose password is removed. Every value must
// be read within its buffer; a password given to the masker must not come
// back; a value quoted as a connection attribute must hold no separator
// outside its braces; a table name quoted as an identifier must come out
// as one identifier, in the bracket form of statements as well. A double or
// float value reads as Double::toText writes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lang/Number.h"
#include "odbc/OdbcDatabase.h"
#include "odbc/OdbcRecordset.h"

namespace {

SQLLEN lengthFrom(const uint8_t* data, size_t size) {
    if (size < 2) return SQL_NO_TOTAL;
    int16_t raw;
    std::memcpy(&raw, data, 2);
    return raw;
}

// A double or float value's text is the one Double::toText gives, however
// it is made.
void checkFloatingText(const std::vector<uint8_t>& buffer) {
    char expected[64];
    if (buffer.size() >= sizeof(double)) {
        double value;
        std::memcpy(&value, buffer.data(), sizeof value);
        const int n = Double::toText(value, expected, sizeof expected);
        const String text = valueToText(13, buffer.data(), 8, static_cast<int32_t>(buffer.size()));
        if (text.length() != n || std::memcmp(text.c_str(), expected, static_cast<size_t>(n)) != 0) std::abort();
    }
    if (buffer.size() >= sizeof(float)) {
        float value;
        std::memcpy(&value, buffer.data(), sizeof value);
        const int n = Double::toText(value, expected, sizeof expected);
        const String text = valueToText(12, buffer.data(), 4, static_cast<int32_t>(buffer.size()));
        if (text.length() != n || std::memcmp(text.c_str(), expected, static_cast<size_t>(n)) != 0) std::abort();
    }
}

void readValues(const uint8_t* data, size_t size) {
    SQLLEN length = lengthFrom(data, size);
    size_t skip = size < 2 ? size : 2;
    // A buffer of exactly the remaining bytes, so a read past it is seen.
    std::vector<uint8_t> buffer(data + skip, data + size);
    for (int kind = -1; kind <= 36; ++kind)
        valueToText(kind, buffer.empty() ? nullptr : buffer.data(), length, static_cast<int32_t>(buffer.size()));
    checkFloatingText(buffer);
}

// Outside braces, a quoted value holds no ';' and no '='.
void checkQuoted(const String& value) {
    String quoted = OdbcDatabase::quoteAttribute(value);
    if (quoted.length() == 0 || quoted.charAt(0) != '{') {
        if (quoted.indexOfFirstOf(";{}=") >= 0) std::abort();
        return;
    }
    for (int i = 1; i < quoted.length() - 1; ++i) {
        if (quoted.charAt(i) != '}') continue;
        if (quoted.charAt(i + 1) != '}') std::abort();
        ++i;
    }
    if (quoted.charAt(quoted.length() - 1) != '}') std::abort();
}

// An accepted name is the quote, the name unchanged, the quote; its
// bracket form rewrites to exactly that (a plain name between blanks for a
// driver without quotes).
void checkIdentifier(const String& name) {
    for (char quote : {'"', '`', ' '}) {
        String quoted, bracketed;
        bool accepted = OdbcDatabase::quoteIdentifier(name, quote, quoted);
        if (accepted != OdbcDatabase::bracketIdentifier(name, quote, bracketed)) std::abort();
        if (!accepted) continue;
        String rewritten = OdbcDatabase::rewriteBrackets(bracketed, quote);
        // A driver without quotes gets the plain name between blanks.
        if (quote == ' ') {
            if (!quoted.equals(name) || !rewritten.equals(String(" ") + name + " ")) std::abort();
            continue;
        }
        if (!rewritten.equals(quoted)) std::abort();
        if (quoted.length() != name.length() + 2 || quoted.charAt(0) != quote ||
            quoted.charAt(quoted.length() - 1) != quote || !quoted.substring(1, quoted.length() - 2).equals(name) ||
            name.indexOf(quote) >= 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readValues(data, size);
    // Drivers hand over zero-terminated texts.
    const void* zero = std::memchr(data, 0, size);
    size_t textSize = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
    String text(reinterpret_cast<const char*>(data), static_cast<int>(textSize));
    OdbcException diagnostic;
    diagnostic.addRecord(String("HY000"), 1, text);
    diagnostic.addRecord(String("01004"), -1, text);
    diagnostic.getMessage();
    String kept = OdbcDatabase::withoutPassword(text);
    if (kept.length() > text.length()) std::abort();
    if (text.indexOf(String("PWD=secret")) < 0 && kept.indexOf(String("PWD=secret")) >= 0) std::abort();
    checkQuoted(text);
    checkIdentifier(text);
    return 0;
}
