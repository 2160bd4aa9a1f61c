// libFuzzer target: reads arbitrary bytes as a PE image into the program
// model and runs the code analysis over it (the scan, the function tracer
// with its stack inference, the block pass), twice, then walks the pages.
// A crash, a sanitizer report, a hang or a slow input is a fault.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "text/TokenizerCode.h"
#include "x86/model/MethodPE.h"
#include "x86/model/PEImageModel.h"
#include "x86/model/PagePE.h"

namespace {

void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
}

void walkPages(ObjectFilePE* model) {
    int pages = model->m_vecPages->size();
    for (int p = 0; p < pages; ++p) {
        PagePE* page = static_cast<PagePE*>(model->m_vecPages->get(p));
        for (int i = 0; page && i < page->size() && i < 64; ++i) {
            Object* object = page->getObject(i);
            if (object) object->toString();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    for (bool mapped : {false, true}) {
        SmartObject<ObjectFilePE> model = PEImageModel::build(data, size, mapped);
        if (!model) continue;
        model->analyze();
        model->analyze();
        walkPages(model);
    }
    return 0;
}
