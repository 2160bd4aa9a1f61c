/*
 * Gives resources one way to reach their bytes, whether those were parsed from a file or belong to
 * a loaded module, and gives tree nodes their display text. A ResourceObject starts empty, and
 * setData or setModuleResource picks its form; getData and getSize then answer for that form, and
 * the stream and the basic properties are built on those two. The module form keeps only a
 * locator, so each call searches the module again. Type names come from one shared table, and the
 * function at the end registers these classes together with the typed ones.
 */
#include "winbin/res/ResourceModel.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/Class.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "util/Vector.h"
#include "winbin/WinBinConstants.h"
#include "winbin/dialogs/ResourceNameTables.h"
#include "winbin/res/ResourceObjects.h"
#include "winbin/res/ResourceTables.h"
#include "winbin/res/Win32Resources.h"

LARK_IMPLEMENT_CLASS(ResourceSet, ObjectVector)
LARK_IMPLEMENT_CLASS(ResourceTypes, ResourceSet)
LARK_IMPLEMENT_CLASS(ResourceType, ResourceSet)
LARK_IMPLEMENT_CLASS(ResourceCustomType, ResourceSet)
LARK_IMPLEMENT_CLASS(ResourceName, ResourceSet)
LARK_IMPLEMENT_CLASS(ResourceBase, ObjectValue)
LARK_IMPLEMENT_CLASS(ResourceProperty, ResourceBase)
LARK_IMPLEMENT_CLASS(ResourceObject, ObjectCollectionValue)

namespace {

// One more than the highest type number, 23. Raising it calls for a row for each new number: a
// missing row would hold null pointers, and the loop below reads the first character of each
// description.
constexpr int kTypeCount = 24;

struct ResourceTypeRow {
    String m_strDescription;
    String m_strCodeName;
    int32_t m_nNumber;
};

// Built on first use and kept to the end of the program.
const ResourceTypeRow* resourceTypeTable() {
    static const struct Table {
        ResourceTypeRow rows[kTypeCount];
        Table() {
            // The row index is the type number, so the Unknown rows at 13, 15 and 18 hold the gaps
            // open. Taking out row 13, for example, would move RT_VERSION from 16 to 15.
            static const char* const kRows[kTypeCount][2] = {
                {"Unknown", "Unknown"},
                {"RT_CURSOR", "Hardware-dependent cursor"},
                {"RT_BITMAP", "Bitmap"},
                {"RT_ICON", "Hardware-dependent icon"},
                {"RT_MENU", "Menu"},
                {"RT_DIALOG", "Dialog box"},
                {"RT_STRING", "String-table"},
                {"RT_FONTDIR", "Font directory"},
                {"RT_FONT", "Font"},
                {"RT_ACCELERATOR", "Accelerator table"},
                {"RT_RCDATA", "Application-defined resource (raw data)"},
                {"RT_MESSAGETABLE", "Message-table"},
                {"RT_GROUP_CURSOR", "Hardware-independent cursor"},
                {"Unknown", "Unknown"},
                {"RT_GROUP_ICON", "Hardware-independent icon"},
                {"Unknown", "Unknown"},
                {"RT_VERSION", "Version"},
                {"RT_DLGINCLUDE", "Dialog Include"},
                {"Unknown", "Unknown"},
                {"RT_PLUGPLAY", "Plug and play"},
                {"RT_VXD", "VXD"},
                {"RT_ANICURSOR", "Animated cursor"},
                {"RT_ANIICON", "Animated icon"},
                {"RT_HTML", "HTML document"},
            };
            for (int i = 0; i < kTypeCount; ++i) {
                rows[i].m_strCodeName = String(kRows[i][0]);
                // An empty description takes the code name.
                rows[i].m_strDescription = kRows[i][1][0] ? String(kRows[i][1]) : rows[i].m_strCodeName;
                rows[i].m_nNumber = i;
            }
        }
    } s_table;
    return s_table.rows;
}

// Gives lower-case digits without prefix or padding; 32 characters hold the 16 digits of a 64-bit
// address and the closing zero. getInputStream opens a file by this text, so its form matters
// beyond display.
String hexAddress(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
    return String(text);
}

// A value above 0xFFFF names the resource; the copy keeps the text.
uintptr_t copyIdOrName(uintptr_t value, String& copy) {
    // An id such as 5 comes back unchanged and leaves the copy empty. Otherwise the result points
    // into the copy, which must then neither change nor go away while the result is in use.
    if (value <= kLargestResourceId) return value;
    copy = String(reinterpret_cast<const char*>(value));
    return reinterpret_cast<uintptr_t>(copy.c_str());
}

}  // namespace

String getResourceTypeName(int32_t type) {
    if (type < 0 || type >= kTypeCount) return resourceTypeTable()[0].m_strDescription;
    return resourceTypeTable()[type].m_strDescription;
}

String getResourceTypeCodeName(int32_t type) {
    if (type < 0 || type >= kTypeCount) return resourceTypeTable()[0].m_strCodeName;
    return resourceTypeTable()[type].m_strCodeName;
}

String ResourceTypes::toString() const {
    static const String s_text("Resources");
    return s_text;
}

String ResourceType::toString() const { return getResourceTypeName(m_nType); }

String ResourceProperty::toString() const { return m_strName + " = " + m_strValue; }

// ---------------------------------------------------------------------------
// The module locator

ModuleResource::ModuleResource(CodeModule* module, uintptr_t type, uintptr_t name, uint16_t language)
    : m_pModule(module), m_type(0), m_name(0), m_wLanguage(language) {
    // Done in the body because m_type is declared, and so initialised, before m_strType: in the
    // initialiser list the name would be copied into a string not yet constructed.
    m_type = copyIdOrName(type, m_strType);
    m_name = copyIdOrName(name, m_strName);
}

// ---------------------------------------------------------------------------
// ResourceObject

ResourceObject::ResourceObject()
    : m_pData(nullptr), m_pModuleRes(nullptr), m_nSize(0), m_wLanguage(0), m_wImage(0), m_form(Form::empty) {}

ResourceObject::~ResourceObject() { delete m_pModuleRes; }

// Drops any locator first, so an object can change form or be given new bytes at any time. Only
// the pointer is stored, not a copy.
void ResourceObject::setData(const uint8_t* data, uint32_t size, uint16_t language) {
    delete m_pModuleRes;
    m_pModuleRes = nullptr;
    m_pData = data;
    m_nSize = size;
    m_wLanguage = language;
    m_form = Form::data;
}

void ResourceObject::setModuleResource(CodeModule* module, uintptr_t type, uintptr_t name, uint16_t language) {
    delete m_pModuleRes;
    m_pModuleRes = new ModuleResource(module, type, name, language);
    m_pData = nullptr;
    m_nSize = 0;
    // The language to search for lives in the locator. This field serves the labels, where 0 means
    // that no language is appended.
    m_wLanguage = 0;
    m_form = Form::module;
}

const uint8_t* ResourceObject::getData() const {
    if (m_form == Form::data) return m_pData;
    if (m_form != Form::module) return nullptr;
    const ModuleResource& at = *m_pModuleRes;
    // The locator's m_type and m_name are passed as they are, since FindResourceExA takes an
    // integer id or a name pointer in the same argument.
    HRSRC found = FindResourceExA(at.m_pModule, at.m_type, at.m_name, at.m_wLanguage);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(at.m_pModule, found);
    const void* locked = LockResource(loaded);
    (void)SizeofResource(at.m_pModule, found);
    // Under Win32 this does not unload the bytes: the locked pointer stays valid for as long as
    // the module is loaded, which is why it can still be returned.
    FreeResource(loaded);
    return static_cast<const uint8_t*>(locked);
}

uint32_t ResourceObject::getSize() const {
    if (m_form == Form::data) return m_nSize;
    if (m_form != Form::module) return 0;
    const ModuleResource& at = *m_pModuleRes;
    HRSRC found = FindResourceExA(at.m_pModule, at.m_type, at.m_name, at.m_wLanguage);
    return found ? SizeofResource(at.m_pModule, found) : 0;
}

// A memory file mapped over the bytes' address.
InputStreamPtr ResourceObject::getInputStream() const {
    const uint8_t* data = getData();
    // The test is on the pointer, not the size, so a data form of size 0 with a real pointer still
    // gets a stream, of length 0.
    if (!data) return InputStreamPtr();
    SmartObject<Object> made = globalRuntime()->createObject(String("MemoryFile"));
    FileObjectPtr file(static_cast<IUnknown*>(made.get()));
    if (!file || !file->open(hexAddress(data), 0)) return InputStreamPtr();
    // The name carries only the address, so the length has to be set separately, after opening.
    file->setLength(static_cast<int>(getSize()));
    return InputStreamPtr(static_cast<IUnknown*>(file.get()));
}

String ResourceObject::getLanguageText() const { return getLanguageName(m_wLanguage); }

String ResourceObject::toString() const { return getLanguageText(); }

void ResourceObject::addResourceProperties(VectorObject* list) const {
    list->add(makeObject<ResourceProperty>(getWinBinText(WinBinText::hResInfo), hexAddress(getData())).get());
    list->add(makeObject<ResourceProperty>(String("Size"), Integer::toString(static_cast<int32_t>(getSize()))).get());
}

// Unlike several typed overrides, this one gives a list even without bytes; an empty object then
// shows address 0 and size 0.
SmartObject<VectorObject> ResourceObject::getProperties() {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    addResourceProperties(list.get());
    return list;
}

// Base classes come before the classes derived from them, as with ResourceObject, ResourceObjectEx
// and then MenuResource; a new class should keep to that.
void registerResourceClasses() {
    ResourceSet::registerClass();
    ResourceTypes::registerClass();
    ResourceType::registerClass();
    ResourceCustomType::registerClass();
    ResourceName::registerClass();
    ResourceBase::registerClass();
    ResourceProperty::registerClass();
    ResourceObject::registerClass();
    ResourceObjectEx::registerClass();
    DialogResource::registerClass();
    DlgItemResource::registerClass();
    MenuResource::registerClass();
    MenuItemResource::registerClass();
    BitmapResource::registerClass();
    CursorResource::registerClass();
    IconResource::registerClass();
    StringTableResource::registerClass();
    MessageTableResource::registerClass();
}
