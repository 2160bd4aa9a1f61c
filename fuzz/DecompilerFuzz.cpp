// libFuzzer target: reads arbitrary bytes as a class file into the source
// model, which decompiles every method's code, and writes the model as
// Java text. A crash, a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "codemodel/CodeKeyword.h"
#include "codemodel/JavaFormatter.h"
#include "codemodel/ObjectFileC.h"
#include "io/Stream.h"
#include "java/ClassFileParser.h"
#include "java/JavaNodes.h"
#include "text/TokenizerCode.h"

namespace {

// Counts what the formatter writes and keeps nothing.
class NullOutput : public OutputStream {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void close() override {}
    void flush() override {}
    void write(const unsigned char*, int len) override { m_count += len; }
    void write(int) override { ++m_count; }
    void write(const unsigned char*, int, int len) override { m_count += len; }

    long m_count = 0;
};

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerTokenizerCodeClasses();
    registerCodeModelClasses();
    registerJavaNodeClasses();
    registerFormaterJavaClasses();
    CodeKeyword::initTables();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    if (size > 1 << 20) return 0;
    SmartObject<ParserCLASS> reader = makeObject<ParserCLASS>();
    // Every other class reads as the input again: an enum's constant
    // bodies are read through the same checks as the class itself.
    reader->setClassSource([data, size](const std::string&) { return std::vector<uint8_t>(data, data + size); });
    reader->setBuffer(data, static_cast<uint32_t>(size));
    SmartObject<Object> result = reader->parse(String("Fuzz.class"));
    if (!result) return 0;
    SmartObject<FormaterJava> formater = makeObject<FormaterJava>();
    NullOutput output;
    formater->format(result.get(), &output);
    formater->getWriter().setOutput(nullptr);
    return 0;
}
