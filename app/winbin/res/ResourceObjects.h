// The typed resources: each knows what its bytes are and shows them as a
// label, a property list over the resource record templates and, where the
// resource has parts, children (a dialog's controls, a menu's entries).
// All bytes are read through getData and getSize, and no read leaves them:
// a resource cut short shows what is there.
#pragma once

#include "winbin/res/ResourceModel.h"

class ObjectFields;
class Win32DialogItem;
class Win32DialogTemplate;

// A resource described by one record template (a cursor's hot spot, a
// version resource, a menu entry, a message table).
class ResourceObjectEx : public ResourceObject {
    LARK_DECLARE_CLASS(ResourceObjectEx)
public:
    ResourceObjectEx() : m_pRecord(nullptr) {}
    explicit ResourceObjectEx(ObjectFields* record) : m_pRecord(record) {}

    // "hResInfo", "Size" and the record over the bytes; null without bytes
    // or record.
    SmartObject<VectorObject> getProperties() override;

    ObjectFields* m_pRecord;  // not owned
};

// A dialog template, standard or extended.
class DialogResource : public ResourceObject {
    LARK_DECLARE_CLASS(DialogResource)
public:
    // The caption, and " - " and the language name for a language not 0.
    String toString() const override;
    // The fields of "DialogTemplateObject" over the bytes.
    SmartObject<VectorObject> getProperties() override;
    bool hasChildren() override { return true; }
    // One DlgItemResource per control.
    SmartObject<VectorObject> getChildren() override;
    // A new template over the bytes, owned by the caller; null without bytes.
    SmartObject<Win32DialogTemplate> getDialogTemplate() const;
};

// One control of a dialog; it keeps the template copy alive.
class DlgItemResource : public ObjectCollection {
    LARK_DECLARE_CLASS(DlgItemResource)
public:
    DlgItemResource() : m_pItem(nullptr) {}
    explicit DlgItemResource(Win32DialogItem* item);
    ~DlgItemResource() override;

    // The control's identifier in decimal.
    String toString() const override;
    bool hasProperties() override { return true; }
    // The control's record fields, then "Class Style".
    SmartObject<VectorObject> getProperties() override;

    Win32DialogItem* m_pItem;  // one reference held
};

// A whole menu (no bytes) or one of its pop-ups (bytes from the pop-up
// item to the end of the menu template).
class MenuResource : public ResourceObjectEx {
    LARK_DECLARE_CLASS(MenuResource)
public:
    MenuResource();
    ~MenuResource() override;

    // The language name for the whole menu; a pop-up's text, or "No Name".
    String toString() const override;
    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;

    void addItem(Object* entry);
    // The pop-up's text.
    String getText() const;
    // The pop-up's option word (MF_GRAYED 1, MF_DISABLED 2, ...); 0 for the
    // whole menu.
    uint16_t getFlags() const;

    VectorObject* m_lstItems;  // owned, holding the entries
};

// A normal menu item: option word, identifier word, text.
class MenuItemResource : public ResourceObjectEx {
    LARK_DECLARE_CLASS(MenuItemResource)
public:
    // The text, or 20 '-' for a separator.
    String toString() const override;
    String getText() const;
    uint16_t getId() const;
    // The option word: MF_GRAYED 1, MF_DISABLED 2, MF_CHECKED 8, ...
    uint16_t getFlags() const;
    bool isSeparator() const;
};

// A packed device-independent bitmap.
class BitmapResource : public ResourceObject {
    LARK_DECLARE_CLASS(BitmapResource)
public:
    // "Bitmap width, height, planes, bits".
    String toString() const override;
    SmartObject<VectorObject> getProperties() override;
};

// A cursor or icon group: header, then ResCount entries of 14 bytes.
class CursorResource : public ResourceObject {
    LARK_DECLARE_CLASS(CursorResource)
public:
    // "Cursor width, height, bits, count" from the first entry and the header.
    String toString() const override;
    SmartObject<VectorObject> getProperties() override;
};

class IconResource : public ResourceObject {
    LARK_DECLARE_CLASS(IconResource)
public:
    // "Icon width, height, bits, count" from the first entry and the header.
    String toString() const override;
    SmartObject<VectorObject> getProperties() override;
};

// The text of a UTF-16 run as 8-bit text, up to its terminator, `count`
// units or the end of the bytes, whichever comes first.
String utf16Text(const uint8_t* data, uint32_t size, uint32_t count = 0xFFFFFFFFu);
