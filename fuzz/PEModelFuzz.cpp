// libFuzzer target: reads arbitrary bytes as a PE image into the program
// model, as a file and as a mapped module, then asks the model what its
// users ask: pages and their objects, functions at and before addresses
// (splitting included), relocations, imports, static objects and their
// bytes. A crash, a sanitizer report or a slow input is a fault.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "io/ByteReader.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "text/TokenizerCode.h"
#include "x86/model/MethodPE.h"
#include "x86/model/PEImageModel.h"
#include "x86/model/PagePE.h"
#include "x86/model/StaticObjectPE.h"

namespace {

void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
}

// Addresses to ask about: the pages' starts and some taken from the input.
void askAbout(ObjectFilePE* model, uint32_t address) {
    model->findMethod(address);
    model->findObjectAtOrBefore(address);
    model->getMethodFromPointer(address);
    model->isRelocated(address);
    model->nextRelocationTarget(address);
    model->nextRelocation(address);
    model->isInAddressTable(address);
    if (MethodPE* method = model->getMethodAt(address, true)) method->toString();
    if (StaticObjectPE* object = model->findStaticObject(model->m_nImageBase + address)) {
        object->toString();
        walkTree(object, 190);
        object->getVirtualTarget(1);
    }
}

void walkModel(ObjectFilePE* model, const uint8_t* data, size_t size) {
    int pages = model->m_vecPages->size();
    int asked = 0;
    for (int p = 0; p < pages && asked < 64; ++p) {
        PagePE* page = static_cast<PagePE*>(model->m_vecPages->get(p));
        if (!page) continue;
        ++asked;
        page->toString();
        for (int i = 0; i < page->size() && i < 32; ++i) {
            Object* object = page->getObject(i);
            object->toString();
            if (StaticObjectPE* found = dynamic_cast<StaticObjectPE*>(object)) walkTree(found, 190);
        }
        askAbout(model, page->getStart());
    }
    ByteReader words(data, size);
    uint32_t word = 0;
    for (size_t at = 0; at < 64 && words.peekU32(at, &word); at += 4) askAbout(model, word & 0xFFFFF);
    if (model->m_vecImportTables)
        for (int t = 0; t < model->m_vecImportTables->size(); ++t) walkTree(static_cast<Object*>(model->m_vecImportTables->get(t)), 198);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    for (bool mapped : {false, true}) {
        SmartObject<ObjectFilePE> model = PEImageModel::build(data, size, mapped);
        if (model) walkModel(model, data, size);
    }
    return 0;
}
