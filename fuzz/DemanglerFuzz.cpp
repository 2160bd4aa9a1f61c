// libFuzzer target: reads arbitrary bytes as a decorated C++ name, into a
// new method and into a caller's method, and renders every text of the
// result (the method, its parameters and their types). A crash, a
// sanitizer report or a slow input (deep nesting) is a fault.
#include <cstddef>
#include <cstdint>

#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "codemodel/VariableC.h"
#include "text/TokenizerCode.h"
#include "winbin/CppDemangler.h"

namespace {

void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
}

// Touches every text the declaration can give.
size_t renderAll(const MethodC* method) {
    size_t total = method->toString().length() + method->getName().length();
    if (method->m_returnType) total += method->m_returnType->toString().length();
    for (int i = 0; i < method->getParameterCount(); i++) total += method->m_params->getParameter(i)->toString().length();
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    String decorated(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SmartObject<TokenDictionary> dictionary = createObjectAs<TokenDictionary>(String("TokenDictionaryCpp"));
    if (!dictionary) return 0;

    CppDemangler demangler;
    if (SmartObject<MethodC> method = demangler.createMethod(decorated, dictionary)) {
        renderAll(method);
        demangler.getScopeText();
    }
    CppDemangler().toString(decorated, dictionary);

    SmartObject<MethodC> target = makeObject<MethodC>();
    target->setDictionary(dictionary);
    CppDemangler().demangleInto(target, decorated);
    renderAll(target);
    return 0;
}
