// The file-type table: one record per known extension, giving the file-type
// code that file actions and parsers dispatch on and a flag byte (text or
// binary, kept out of projects, icon category). Built on the first look-up
// and never changed afterwards; an extension it does not hold gets the
// default record (code 64, no flags).
#pragma once

#include "reflect/DataObject.h"

class DataFile;

class FileType : public DataObject {
    LARK_DECLARE_CLASS(FileType)
public:
    // The code of files whose extension the table does not hold.
    static constexpr uint8_t kUnknownCode = 64;

    FileType() : m_typeCode(kUnknownCode), m_isText(0), m_isBinary(0), m_noProject(0), m_category(0), m_unused(0) {}

    String toString() const override { return m_strExtension; }
    // The flag byte: bit 0 text, bit 1 binary, bit 2 never in projects,
    // bits 3 to 6 the category.
    uint8_t getFlags() const;
    void setFlags(uint8_t flags);

    String m_strExtension;  // lower case, without the dot
    uint8_t m_typeCode;
    uint8_t m_isText : 1;
    uint8_t m_isBinary : 1;
    uint8_t m_noProject : 1;
    uint8_t m_category : 4;
    uint8_t m_unused : 1;
};

// Fills the table once; later calls do nothing.
void initFileTypeTable();
// At the process's end (the first build arranges it): lets go of the table;
// a later look-up would build it anew.
void releaseFileTypeTable();
// The record of exactly this extension (case-sensitive, no dot), else the
// default record; never null.
FileType* findFileType(const String& extension);
// The record at a position of the table, null out of range.
FileType* getFileTypeAt(int index);
int getFileTypeCount();
// A file's record, by its parent path and the extension of its name.
FileType* getFileType(const DataFile* file);
int getFileTypeCode(const DataFile* file);
