// libFuzzer target: Find in Files over a file of random bytes. The first
// byte picks the file's type (bits 0-2) and the search's options (bit 3:
// match case, bit 4: whole word); the second byte is the length (0-15) of
// the search text that follows; the rest is the file. The file is searched
// twice: first by a search that knows nothing yet, so that it reads the
// file's whole tokens, then by a search another file of the type has
// taught the key, which reads the bytes and tokenizes only the rows that
// hold the key. Both must log the same lines and count the same hits; a
// difference, a crash, a sanitizer report or a hang is a fault.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FindInFilesClasses.h"
#include "actions/ActionRegistry.h"
#include "actions/FileActions.h"
#include "actions/FindAction.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "codemodel/ObjectTokenized.h"
#include "lang/Throwable.h"
#include "text/TokenizeHTML.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerLog.h"
#include "text/TokenizerText.h"

namespace {

const char* const kExtensions[] = {".c", ".cpp", ".h", ".java", ".cs", ".txt", ".html", ".log"};

struct Setting {
    std::string folder;
    SmartObject<ActionRegistryImpl> registry;
    std::unique_ptr<TokenizeAction> tokenize;
    SmartObject<ObjectActions> actions;
    SmartObject<DirFileSetType> driver;
};

// The folder goes with the process: each run of the fuzzer makes its own.
std::string s_madeFolder;

void removeMadeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(s_madeFolder, ignored);
}

Setting& setting() {
    static Setting* s_setting = [] {
        registerFindInFilesClasses();
        auto* made = new Setting;
        char folder[] = "/tmp/find-in-files-fuzz.XXXXXX";
        if (!::mkdtemp(folder)) __builtin_trap();
        made->folder = folder;
        s_madeFolder = folder;
        std::atexit(removeMadeFolder);
        for (const char* sub : {"/cache", "/taught", "/fresh"})
            if (::mkdir((made->folder + sub).c_str(), 0700) != 0) __builtin_trap();
        made->registry = makeObject<ActionRegistryImpl>();
        made->registry->setCacheFolder(String((made->folder + "/cache").c_str()));
        setGlobalActionRegistry(made->registry.get());
        made->tokenize.reset(new TokenizeAction(made->registry.get()));
        made->registry->addAction(made->tokenize.get());
        made->actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(made->registry.get()));
        made->driver = makeObject<DirFileSetType>();
        return made;
    }();
    return *s_setting;
}

void writeFile(const std::string& path, const char* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(size));
}

// The files of a folder, in the folder's order.
std::vector<SmartObject<DataFile>> filesOf(RootFileSet* root) {
    std::vector<SmartObject<DataFile>> files;
    if (LinkedListObject* list = root->getFiles())
        for (__Position* pos = list->getFirstEntry(); pos;)
            files.emplace_back(static_cast<DataFile*>(list->getNext(pos)));
    return files;
}

// The lines a file logs, the file searched by the search given; each line
// without the path it begins with.
std::vector<std::string> searchFile(FindAction& find, DataFile* file) {
    Setting& at = setting();
    SmartObject<ProjectLog> projectLog = makeObject<ProjectLog>();
    SmartObject<LogItem> top = makeObject<LogItem>(String("search"));
    LogContext log(projectLog.get(), top.get());
    {
        ObjectActionContext ctx(file, at.actions.get());
        ctx.m_pOptions = &find;
        ctx.m_pLog = &log;
        try {
            find.performOn(&ctx);
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }
    at.registry->removeCacheObject(file);
    std::string path = file->getPath().c_str();
    std::vector<std::string> lines;
    for (int i = 0; i < top->getChildCount(); ++i) {
        std::string line = top->getChild(i)->toString().c_str();
        if (line.compare(0, path.size(), path) != 0) __builtin_trap();
        lines.push_back(line.substr(path.size()));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    Setting& at = setting();
    const char* extension = kExtensions[data[0] & 7];
    uint8_t matchCase = (data[0] >> 3) & 1;
    uint8_t wholeWord = (data[0] >> 4) & 1;
    size_t textLength = data[1] & 15;
    if (size < 2 + textLength) return 0;
    // The dialog's edit line holds no NUL and no line break.
    for (size_t i = 0; i < textLength; ++i)
        if (data[2 + i] == 0 || data[2 + i] == '\n' || data[2 + i] == '\r') return 0;
    String text(reinterpret_cast<const char*>(data + 2), static_cast<int>(textLength));
    const char* body = reinterpret_cast<const char*>(data + 2 + textLength);
    size_t bodySize = size - 2 - textLength;

    // The fresh search reads the file alone; the taught one reads a file of
    // the type first (its key learnt), then the random file ("z" sorts last).
    std::string fresh = at.folder + "/fresh";
    std::string taught = at.folder + "/taught";
    writeFile(fresh + "/z" + extension, body, bodySize);
    writeFile(taught + "/a" + extension, "teach\n", 6);
    writeFile(taught + "/z" + extension, body, bodySize);

    SmartObject<RootFileSet> freshRoot = makeObject<RootFileSet>(String(fresh.c_str()), at.driver.get());
    SmartObject<RootFileSet> taughtRoot = makeObject<RootFileSet>(String(taught.c_str()), at.driver.get());
    std::vector<SmartObject<DataFile>> freshFiles = filesOf(freshRoot.get());
    std::vector<SmartObject<DataFile>> taughtFiles = filesOf(taughtRoot.get());
    if (freshFiles.size() != 1 || taughtFiles.size() != 2) __builtin_trap();
    if (taughtFiles[0]->getPath().endsWith(String("z") + String(extension))) std::swap(taughtFiles[0], taughtFiles[1]);

    // The files go before the next input writes its own.
    struct Remove {
        std::vector<std::string> paths;
        ~Remove() {
            for (const std::string& path : paths) ::unlink(path.c_str());
        }
    } written{{fresh + "/z" + extension, taught + "/a" + extension, taught + "/z" + extension}};
    FindAction alone;
    alone.m_strText = text;
    alone.m_firstOption = wholeWord;
    alone.m_secondOption = matchCase;
    FindAction learnt;
    learnt.m_strText = text;
    learnt.m_firstOption = wholeWord;
    learnt.m_secondOption = matchCase;
    std::vector<std::string> whole = searchFile(alone, freshFiles[0].get());
    searchFile(learnt, taughtFiles[0].get());
    learnt.m_count = 0;
    std::vector<std::string> rows = searchFile(learnt, taughtFiles[1].get());
    if (whole != rows || alone.m_count != learnt.m_count) __builtin_trap();
    return 0;
}
