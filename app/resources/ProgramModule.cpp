#include "ProgramModule.h"

#include "resources/ProgramResources.h"

CodeModule& globalCodeModule() {
    static CodeModule* s_module = [] {
        CodeModule* module = new CodeModule(String(kProgramModuleName));
        module->setResources(programResources());
        return module;
    }();
    return *s_module;
}

// Built at static initialisation, as the program's module object is.
static CodeModule& s_programModule = globalCodeModule();
