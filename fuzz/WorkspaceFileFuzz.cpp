// libFuzzer target: reads random bytes as a workspace file (".src": the
// project tree under its RootProject) the way the workbench opens one, then
// asks each node what the workspace does without changing the disk: archive
// paths and names, the archive look-ups that never create, the checked-out
// test, and the tree written back. The tree's server is a fixed folder of
// one RCS archive, so stored archive names are resolved against a real
// archive tree; names that would leave it must be refused. Refusals are
// Throwables; a crash, a sanitizer report or a hang is a fault.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "archive/Archive.h"
#include "lang/Throwable.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/workspace/Project.h"

namespace {

const char kArchive[] =
    "head\t1.1;\naccess;\nsymbols;\nlocks; strict;\ncomment\t@# @;\n\n\n1.1\ndate\t2026.01.02.03.04.05;\tauthor "
    "fuzz;\tstate Exp;\nbranches;\nnext\t;\n\n\ndesc\n@@\n\n\n1.1\nlog\n@first\n@\ntext\n@x\n@\n";

// A server "fuzz" over a private folder holding A/rcs/x.c,v.
bool registerOnce() {
    registerProjectClasses();
    char folder[] = "/tmp/mirovex-fuzz-workspace-XXXXXX";
    if (!mkdtemp(folder)) return true;
    std::string base = folder;
    ::mkdir((base + "/A").c_str(), 0755);
    ::mkdir((base + "/A/rcs").c_str(), 0755);
    if (FILE* out = std::fopen((base + "/A/rcs/x.c,v").c_str(), "wb")) {
        std::fwrite(kArchive, 1, sizeof kArchive - 1, out);
        std::fclose(out);
    }
    globalProtocolRegistry()->getServers()->add(String("fuzz"), String(base.c_str()));
    return true;
}

void visit(FileSet* set, int depth) {
    if (depth > 64) return;
    if (Project* project = dynamic_cast<Project*>(set)) {
        project->getArchivePath();
        project->getArchiveSet(false);
        project->syncArchiveSetName();
    }
    for (__Position* pos = set->m_lstFiles ? set->m_lstFiles->getFirstEntry() : nullptr; pos;) {
        DataFile* file = static_cast<DataFile*>(set->m_lstFiles->getNext(pos));
        SourceFile* link = dynamic_cast<SourceFile*>(file);
        if (!link) continue;
        link->getArchivePath();
        link->findArchive(false);
        link->syncArchiveName();
        link->isCheckedOut();
        SourceFile::getStatusText(link->m_status);
    }
    for (__Position* pos = set->m_lstFileSets ? set->m_lstFileSets->getFirstEntry() : nullptr; pos;)
        visit(static_cast<FileSet*>(set->m_lstFileSets->getNext(pos)), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = registerOnce();
    (void)s_registered;
    Object* loaded = nullptr;
    try {
        Archive ar(new BufferMedium(data, size), String("fuzz.src"), Archive::kLoading);
        loaded = ar.readObject(&RootProject::s_class);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    RootProject* root = dynamic_cast<RootProject*>(loaded);
    if (root) {
        try {
            root->getUserName();
            root->getServer();
            visit(root, 0);
            writeBack(root, "fuzz.src");
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }
    if (loaded) loaded->Release();
    return 0;
}
