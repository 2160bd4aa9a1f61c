// Text operations on file paths. Both '/' and '\' separate; nothing here
// touches the disk, changes case or checks that a path exists.
#pragma once

#include "lang/String.h"
#include "lang/StringBuffer.h"

class LARKOBJ_API Path {
public:
    explicit Path(const String& path) : m_strPath(path) {}

    static int getFirstSeparatorIndex(const String& s);
    static int getFirstSeparatorIndex(const StringBuffer& s);
    static int getLastSeparatorIndex(const String& s);
    static int getLastSeparatorIndex(const StringBuffer& s);
    static String getFileName(const String& s);
    static String getPath(const String& s);
    static String getExtension(const String& s);
    static String stripExtension(const String& s);
    static String getName(const String& s);
    static String normalize(const String& s);
    static String cleanupPath(const String& s);
    static bool isParentChild(const String& parent, const String& child);
    static String merge(const String& base, const String& relative);

    // Joins a name that comes from outside (an archive member, a project
    // entry) to a base folder. Names that are absolute (a leading separator
    // or a drive) or whose ".." steps would leave the base are refused with
    // IllegalArgumentException; "." and ".." inside the name are resolved.
    static String mergeChecked(const String& base, const String& name);

    int getFirstSeparatorIndex() const { return getFirstSeparatorIndex(m_strPath); }
    int getLastSeparatorIndex() const { return getLastSeparatorIndex(m_strPath); }
    String getName() const { return getName(m_strPath); }
    String getFileName() const { return getFileName(m_strPath); }
    String getPath() const { return getPath(m_strPath); }
    String getExtension() const { return getExtension(m_strPath); }
    String normalize() const { return normalize(m_strPath); }
    String append(const String& relative) const { return merge(m_strPath, relative); }
    String toString() const { return m_strPath; }

private:
    String m_strPath;
};
