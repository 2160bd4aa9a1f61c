// Writes the seed corpora of the workspace-file and server-registry fuzz
// targets with the real writers: a workspace with projects, file links and
// stored archive names of every form, and a server registry.
// Usage: MakeWorkspaceSeeds <workspace folder> <server-registry folder>
#include <cstdio>
#include <string>

#include "archive/Archive.h"
#include "io/FileSystem.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/workspace/Project.h"

namespace {

// Writes the object as the root of an archive at the path. The archive is declared after the
// stream and so is destroyed before it.
void save(Object* object, const std::string& path) {
    OutputStreamPtr out = globalFileSystem()->openOutputStream(String(path.c_str()), 3);
    Archive ar(out.get(), String(path.c_str()), 0);
    ar.writeObject(object);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeWorkspaceSeeds <workspace folder> <server-registry folder>\n");
        return 2;
    }
    // Must come before the first makeObject and save.
    registerProjectClasses();
    SmartObject<RootProject> root = makeObject<RootProject>();
    root->m_server = String("fuzz");
    root->m_userName = String("fuzz");
    // Each save is a snapshot of the same growing root: this one has the server and user name but
    // no projects yet.
    save(root.get(), std::string(argv[1]) + "/empty.src");
    Project* a = static_cast<Project*>(root->getOrCreateFileSet(String("A")));
    a->m_archiveSetName = String("/A/rcs");
    a->m_strDescription = String("Project A");
    a->getOrCreateFile(String("/home/fuzz/x.c"));
    SourceFile* other = static_cast<SourceFile*>(a->getOrCreateFile(String("/home/fuzz/w.c")));
    // A bare stored name that differs from the file's own: w.c points to x.c.
    other->m_archiveName = String("x.c");
    Project* b = static_cast<Project*>(a->getOrCreateFileSet(String("/home/fuzz/B")));
    SourceFile* far = static_cast<SourceFile*>(b->getOrCreateFile(String("y.c")));
    // A full stored name, which lies under project A's archive folder although the file belongs to
    // B.
    far->m_archiveName = String("/A/rcs/x.c");
    SourceFile* outside = static_cast<SourceFile*>(b->getOrCreateFile(String("z.c")));
    // The ".." steps climb above the root the name starts from.
    outside->m_archiveName = String("/../../etc/passwd");
    save(root.get(), std::string(argv[1]) + "/projects.src");
    // Windows-style stored names: backslashes and a drive prefix.
    b->m_archiveSetName = String("\\A\\rcs\\B");
    far->m_archiveName = String("\\A\\rcs\\x.c");
    outside->m_archiveName = String("c:\\A\\rcs\\x.c");
    // The "." step is redundant: the path means the same folder as "/A/rcs" but differs as text.
    a->m_archiveSetName = String("/A/./rcs");
    save(root.get(), std::string(argv[1]) + "/backslashes.src");

    SmartObject<ServerRegistry> servers = makeObject<ServerRegistry>();
    servers->add(String("local"), String("/home/fuzz/.config/mirovex/Archives"));
    servers->add(String("remote"), String("http://localhost/Archives"));
    servers->add(String("drive"), String("c:/docs/dev/Archives"));
    // The name "local" comes a second time with another location, so the seed also covers a
    // repeated name.
    servers->add(String("local"), String("/srv/archives"));
    save(servers.get(), std::string(argv[2]) + "/registry");
    return 0;
}
