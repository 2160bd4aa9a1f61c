// Writing a file so that its previous content survives any failure: the new
// content goes to a file beside the target, which is made durable and then
// renamed over the target in one step.
#pragma once

#include "io/FileSystem.h"

class LARKOBJ_API ReplacementFile {
public:
    // A target that is a symbolic link is replaced where the link leads.
    explicit ReplacementFile(const String& target);
    // Removes the written file unless it replaced the target.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Where to write the new content.
    String getPath() const { return m_strTemp; }
    // Opens that file for writing. A failure to open it names the target the
    // caller asked for: the file beside it is ours, and the user never chose it.
    OutputStreamPtr openOutputStream();
    // The written (and closed) file takes the target's place, keeping the
    // target's permissions; failures throw ESystem and leave the target.
    void commit();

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
    write(out.get());
    out->flush();
    out->close();
    file.commit();
}
