// The library's entry: registered last in the link order, so every static
// descriptor of the library is filled before the registration list runs.
#include "Library.h"

#include "archive/Archive.h"
#include "core/Class.h"
#include "core/resources/StringTable.h"
#include "io/FileException.h"
#include "io/FileSystem.h"
#include "io/MemMapFile.h"
#include "io/MemoryFile.h"
#include "lang/CharArray.h"
#include "lang/JavaUString.h"
#include "lang/Number.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"
#include "props/ObjectProperties.h"
#include "reflect/DataObject.h"
#include "reflect/TypeEx.h"
#include "token/TokenDictionary.h"
#include "token/Tokenizer.h"
#include "reflect/TypeVar.h"

namespace {

class LibraryInit final : public CodeModuleInit {
public:
    // One call per source file, in the library's fixed order.
    void init() override {
        installLibraryResources();
        registerDataObjectClasses();
        registerTypeExClasses();
        registerTypeVarClasses();
        registerPropertyObjectClasses();
        registerObjectPropertiesClasses();
        // Tokens and dictionaries, then tokenizers
        registerTokenDictionaryClasses();
        registerTokenizerClasses();
        registerExceptionClasses();
        // Files
        registerFileExceptionClasses();
        registerFileSystemClasses();
        registerMemMapFileClasses();
        registerMemoryFileClasses();
        // Archive
        registerArchiveClasses();
        // Number wrappers
        registerNumberClasses();
        registerJavaUStringClass();
    }

    void exit() override {
        releaseImageModules();
        destroyStringInternTables();
        deregisterTokenDictionaryClasses();
        deregisterPropertyObjectClasses();
        deregisterTypeVarClasses();
        deregisterTypeExClasses();
        deregisterDataObjectClasses();
    }
};

LibraryInit s_libraryInit;

// Loading and unloading the library runs its module's init and exit.
struct LibraryEntry {
    LibraryEntry() { libraryModule().init(reinterpret_cast<CodeModule::Handle>(&registerCoreClasses)); }
    ~LibraryEntry() {
        libraryModule().exit();
        // The module keeps tracing until the heap's own exit dump; its name
        // goes now, with the library's other strings.
        libraryModule() = CodeModule();
    }
};

}  // namespace

// In static storage that is never destroyed: traces go through the module
// until the process heap has written its exit dump.
CodeModule& libraryModule() {
    alignas(CodeModule) static unsigned char s_storage[sizeof(CodeModule)];
    static CodeModule* s_module = ::new (s_storage) CodeModule(String(kLibraryModuleName), &s_libraryInit);
    return *s_module;
}

void registerCoreClasses() {
    ConstCharArray::s_class.registerClass();
    Object::registerClass();
    ObjectRefCount::registerClass();
    CodeObject::registerClass();
}

static LibraryEntry s_libraryEntry;
