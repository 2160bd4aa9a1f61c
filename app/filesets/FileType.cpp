#include "filesets/FileType.h"

#include <cstdlib>

#include "filesets/FileSet.h"
#include "io/Path.h"
#include "util/HashTable.h"
#include "util/Vector.h"

// The record is counted like any object but has no field table and is never
// made by name, so its class record names the counted root as its base.
LARK_IMPLEMENT_CLASS_WITH(FileType, "ObjectRefCount", new (storage) FileType())

uint8_t FileType::getFlags() const {
    return static_cast<uint8_t>(m_isText | (m_isBinary << 1) | (m_noProject << 2) | (m_category << 3));
}

void FileType::setFlags(uint8_t flags) {
    m_isText = flags & 1;
    m_isBinary = (flags >> 1) & 1;
    m_noProject = (flags >> 2) & 1;
    m_category = (flags >> 3) & 0x0f;
}

namespace {

struct FileTypeRow {
    const char* extension;
    uint8_t code;
    uint8_t flags;
};

// Flags: 0x09 source text, 0x11 project text, 0x12 project binary, 0x1a
// code, 0x22 images and fonts, 0x2a video, 0x32 sound, 0x3a archives, 0x41
// document text, 0x42 document binary, 0x45 text kept out of projects,
// 0x4a databases and mail stores.
constexpr FileTypeRow kFileTypeRows[] = {
    {"tav", 1, 0x09},      {"c", 3, 0x09},        {"cpp", 3, 0x09},     {"h", 3, 0x09},
    {"inl", 3, 0x09},      {"hpp", 3, 0x09},      {"java", 5, 0x09},    {"cs", 8, 0x09},
    {"csharp", 8, 0x09},   {"idl", 15, 0x09},     {"odl", 15, 0x09},    {"cbl", 10, 0x09},
    {"cpy", 10, 0x09},     {"sqb", 10, 0x09},     {"bas", 9, 0x09},     {"frm", 9, 0x09},
    {"cls", 9, 0x09},      {"ctl", 9, 0x09},      {"dsr", 9, 0x09},     {"vbp", 14, 0x41},
    {"vbg", 14, 0x41},     {"vbw", 14, 0x41},     {"dsw", 12, 0x11},    {"dsp", 13, 0x11},
    {"def", 15, 0x11},     {"mak", 15, 0x11},     {"csproj", 20, 0x11}, {"resx", 20, 0x11},
    {"aspx", 19, 0x11},    {"tavproj", 63, 0x12}, {"src", 63, 0x42},    {"plg", 20, 0x45},
    {"clw", 16, 0x45},     {"rc", 4, 0x11},       {"rc2", 4, 0x11},     {"html", 19, 0x41},
    {"htm", 19, 0x41},     {"xml", 20, 0x41},     {"dtd", 21, 0x09},    {"ent", 22, 0x09},
    {"xsl", 23, 0x09},     {"css", 24, 0x09},     {"mail", 25, 0x41},   {"exe", 26, 0x1a},
    {"dll", 27, 0x1a},     {"ocx", 28, 0x1a},     {"cpl", 33, 0x1a},    {"drv", 34, 0x1a},
    {"fon", 35, 0x22},     {"obj", 29, 0x1a},     {"lib", 30, 0x1a},    {"res", 37, 0x1a},
    {"cur", 38, 0x22},     {"ico", 39, 0x22},     {"dbg", 31, 0x1a},    {"tlb", 32, 0x1a},
    {"class", 6, 0x1a},    {"ini", 16, 0x41},     {"inf", 16, 0x41},    {"log", 17, 0x41},
    {"bmp", 42, 0x22},     {"gif", 41, 0x22},     {"jpg", 40, 0x22},    {"jpeg", 40, 0x22},
    {"png", 43, 0x22},     {"tif", 44, 0x22},     {"tiff", 44, 0x22},   {"psd", 45, 0x22},
    {"wav", 46, 0x32},     {"avi", 47, 0x2a},     {"doc", 54, 0x42},    {"dot", 54, 0x42},
    {"xls", 55, 0x42},     {"stg", 56, 0x42},     {"ssh", 57, 0x42},    {"sig", 58, 0x32},
    {"txt", 15, 0x41},     {"rtf", 48, 0x41},     {"pdf", 49, 0x42},    {"ps", 50, 0x41},
    {"zip", 51, 0x3a},     {"jar", 52, 0x3a},     {"cab", 53, 0x3a},    {"gz", 59, 0x3a},
    {"tar", 60, 0x3a},     {"mdb", 62, 0x4a},     {"sql", 18, 0x41},    {"dbx", 61, 0x4a},
};

// Files under a web address are typed by this position of the table.
constexpr int kWebFilePosition = 19;

// The two views of the table; the hash table owns the records, the vector
// lends them by position. Both live until the process ends: look-ups hand
// out plain pointers to the records, which any thread may still hold while
// the program exits.
struct FileTypeTable {
    VectorObject* records = nullptr;
    HashTableString* byExtension = nullptr;
    FileType* defaultType = nullptr;
};

FileTypeTable& table() {
    static FileTypeTable s_table;
    return s_table;
}

}  // namespace

void releaseFileTypeTable() {
    FileTypeTable& t = table();
    if (t.records) t.records->Release();
    if (t.byExtension) t.byExtension->Release();
    if (t.defaultType) t.defaultType->Release();
    t = FileTypeTable();
}

void initFileTypeTable() {
    FileTypeTable& t = table();
    if (t.records && t.records->size() > 0) return;
    if (!t.records) {
        std::atexit(releaseFileTypeTable);
        t.records = new VectorObject;
        t.byExtension = new HashTableString;
        t.byExtension->setType(0);
        t.defaultType = new FileType;
    }
    for (const FileTypeRow& row : kFileTypeRows) {
        SmartObject<FileType> type = makeObject<FileType>();
        type->m_strExtension = String(row.extension);
        type->m_typeCode = row.code;
        type->setFlags(row.flags);
        t.records->add(type.get());
        t.byExtension->put(type->m_strExtension, type.get());
    }
}

FileType* findFileType(const String& extension) {
    initFileTypeTable();
    FileType* type = static_cast<FileType*>(table().byExtension->get(extension));
    return type ? type : table().defaultType;
}

FileType* getFileTypeAt(int index) {
    initFileTypeTable();
    if (index < 0 || index >= table().records->size()) return nullptr;
    return static_cast<FileType*>(table().records->get(index));
}

int getFileTypeCount() {
    initFileTypeTable();
    return table().records->size();
}

FileType* getFileType(const DataFile* file) {
    initFileTypeTable();
    if (file->getParentPath().startsWith(String::borrowConstant("http://"))) return getFileTypeAt(kWebFilePosition);
    String extension = Path::getExtension(file->m_strFileName).toLowerCase();
    return extension.isEmpty() ? table().defaultType : findFileType(extension);
}

int getFileTypeCode(const DataFile* file) {
    FileType* type = getFileType(file);
    return type ? type->m_typeCode : FileType::kUnknownCode;
}
