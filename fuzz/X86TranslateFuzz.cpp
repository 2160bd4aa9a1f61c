// libFuzzer target: translates arbitrary bytes as x86 functions. The first
// bytes choose the functions' call type, signature and relocations; the
// rest is the text section of a small image. One model gets two functions
// over the bytes (the second a block the first may jump into and inline),
// another runs the code analysis and translates every function it finds.
// Both passes run; the results are printed. A crash, a sanitizer report, a
// hang or a slow input is a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codemodel/BlockC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "codemodel/UnnamedBlockC.h"
#include "reflect/Type.h"
#include "text/TokenizerCode.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"

namespace {

constexpr uint32_t kBase = 0x400000;
constexpr uint32_t kText = 0x1000;
constexpr size_t kMaxCode = 0x4000;
constexpr size_t kHeader = 4;

void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerPEModelClasses();
}

void show(Object* object, int depth = 0) {
    ObjectBlock* block = dynamic_cast<ObjectBlock*>(object);
    if (!object || depth > 8) return;
    object->toString();
    for (int i = 0; block && i < block->getChildCount() && i < 256; ++i) show(block->getChild(i), depth + 1);
}

void translate(MethodPE* method) {
    method->parse(true);
    show(method->m_pParsedAsm);
    show(method->m_pCBlock);
    holdReference(method->m_pListing, static_cast<AsmBlockC*>(nullptr));
    holdReference(method->m_pParsedAsm, static_cast<ParsedAsmBlockC*>(nullptr));
    holdReference(method->m_pCBlock, static_cast<BlockC*>(nullptr));
}

SmartObject<ObjectFilePE> makeModel(const uint8_t* code, size_t size, const uint8_t* header) {
    SmartObject<ObjectFilePE> model = makeObject<ObjectFilePE>();
    model->setImageRange(kBase, 0x10000);
    model->setTextSection(SectionPE::make(code, size, 0, kText, static_cast<uint32_t>(size), static_cast<uint32_t>(size)));
    // Up to eight relocated words, at offsets the header picks.
    std::vector<uint16_t> entries;
    for (int i = 0; i < (header[1] & 7); ++i) {
        uint32_t offset = (static_cast<uint32_t>(header[2] + i * header[3]) * 4) % (size > 4 ? size - 3 : 1);
        entries.push_back(static_cast<uint16_t>(0x3000 | ((kText + offset) & 0xFFF)));
    }
    if (!entries.empty()) model->addRelocations(kText, entries.data(), static_cast<int>(entries.size()));
    return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    if (size <= kHeader) return 0;
    const uint8_t* header = data;
    std::vector<uint8_t> code(data + kHeader, data + std::min(size, kHeader + kMaxCode));
    {
        SmartObject<ObjectFilePE> model = makeModel(code.data(), code.size(), header);
        uint32_t length = static_cast<uint32_t>(code.size());
        SmartObject<MethodPE> block = model->newMethod(String(), kText + length / 2);
        block->m_size = length - length / 2;
        block->m_callType = 6;
        model->addToCodePage(block);
        SmartObject<MethodPE> first = model->newMethod(String(), kText);
        first->m_size = length;
        first->m_callType = header[0] & 7;
        first->m_flagsPE = (header[0] & 0x40) ? 1 : 0;
        if (header[0] & 0x10) first->setReturnType(TypeBase::getBasicType(TypeInteger::s_name));
        if (header[0] & 0x20) first->setReturnType(TypeBase::getBasicType(TypeDouble::s_name));
        if (header[0] & 0x08) {
            first->m_static = 0;
            model->findOrCreateClass(model->makeToken(String("C")))->add(first);
        }
        model->addToCodePage(first);
        MethodPE::addLink(block, first->m_grpCallers);
        translate(first);
        translate(block);
    }
    {
        SmartObject<ObjectFilePE> model = makeModel(code.data(), code.size(), header);
        model->setEntryPoint(kText);
        model->analyze();
        for (int p = 0; p < model->m_vecPages->size(); ++p) {
            CodePagePE* page = dynamic_cast<CodePagePE*>(static_cast<Object*>(model->m_vecPages->get(p)));
            for (int i = 0; page && i < page->size(); ++i)
                if (MethodPE* method = dynamic_cast<MethodPE*>(page->getObject(i))) translate(method);
        }
    }
    return 0;
}
