// Writing a file so that its previous content survives any failure: the new
// content goes to a file beside the target, which is made durable and then
// renamed over the target in one step.
//
// The file beside the target is named after it: the target's name, ".tmp-",
// the writing process's id, "-", eight random hexadecimal digits, "-" and
// eight more that check the rest under a key of this program. It is created
// by the save itself (never an existing name, never through a link planted
// under that name), and a save removes those of a process that is gone (a
// save killed half-way), so they do not pile up beside the target. A name
// whose check fails is a user's file, however like ours it looks, and stays.
#pragma once

#include "io/FileException.h"
#include "io/FileSystem.h"

class LARKOBJ_API ReplacementFile {
public:
    // A target that is a symbolic link is replaced where the link leads.
    explicit ReplacementFile(const String& target);
    // Removes the written file unless it replaced the target.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Where the new content is written; empty until the stream is opened.
    String getPath() const { return m_strTemp; }
    // Creates that file and opens it for writing. A failure to create it
    // names the target the caller asked for: the file beside it is ours,
    // and the user never chose it. When every name tried is taken, an
    // IOException says so.
    OutputStreamPtr openOutputStream();
    // The written (and closed) file takes the target's place, keeping the
    // target's permissions; failures throw ESystem and leave the target.
    void commit();

    // A failure on the file beside the target, worded for the target: the
    // exception itself when it names another file, else a new one (the old
    // one deleted).
    FileException* namedForTarget(FileException* e) const;

    // Removes the files beside the target that a save of a process no
    // longer running left; answers how many went.
    static int removeStaleFiles(const String& target);
    // Random words for the names from source (null: the system's), so
    // that a test can make every name collide.
    static void setNameSourceForTesting(uint32_t (*source)());

private:
    String m_strRequested;
    String m_strTarget;
    String m_strTemp;
    bool m_bCommitted;
};

// Writes a whole file through write (given the open output stream) and puts
// it in the target's place; a failure leaves the target as it was.
template <class Write>
void replaceFile(const String& target, Write write) {
    ReplacementFile file(target);
    OutputStreamPtr out = file.openOutputStream();
    try {
        write(out.get());
        out->flush();
        out->close();
    } catch (FileException* e) {
        throw file.namedForTarget(e);
    }
    file.commit();
}
