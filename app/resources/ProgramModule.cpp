#include "ProgramModule.h"

#include "resources/ProgramResources.h"

// In static storage, gone at the process's end with the program's other
// statics, before the heap reports what is left.
CodeModule& globalCodeModule() {
    static CodeModule s_module = [] {
        CodeModule module{String(kProgramModuleName)};
        module.setResources(programResources());
        return module;
    }();
    return s_module;
}

// Built at static initialisation, as the program's module object is.
static CodeModule& s_programModule = globalCodeModule();
