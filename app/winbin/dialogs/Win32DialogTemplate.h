// A dialog template (an RT_DIALOG resource) read for the resource views:
// the template object copies the bytes and answers the header's caption
// and control count; a control object reads one control of the copy and
// keeps the template alive. Standard and extended templates are told apart
// by 0xFFFF in the second word. Every read stays inside the copied bytes:
// a template cut short answers what is there (no caption, fewer controls).
//
// Layout: header (18 bytes standard, 26 extended), menu and class (each
// 0xFFFF and an ordinal, 0, or a UTF-16 string), the caption string, with
// DS_SETFONT the font (point size, plus weight, italic and charset when
// extended) and its face name; then each control at a 4-byte boundary
// from the template's start: header (18 or 24 bytes), class and title (as
// menu and class), a word count of creation bytes and those bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Object.h"
#include "lang/String.h"

class Win32DialogItem;

class Win32DialogTemplate : public ObjectRefCount {
public:
    // Copies the template. size 0 measures it from the bytes, which the
    // caller then vouches for; otherwise at most size bytes are read.
    Win32DialogTemplate(const uint8_t* data, uint32_t size);

    bool isExtended() const { return m_bExtended; }
    // The bytes the template spans (header and every control found).
    uint32_t getSize() const { return static_cast<uint32_t>(m_bytes.size()); }
    const uint8_t* getData() const { return m_bytes.data(); }
    uint32_t getStyle() const;
    // The title; an ordinal title is a string of the main module.
    String getCaption() const;
    // "cdit" or "cDlgItems".
    int getItemCount() const;
    // The control, or null for an index outside the count or the bytes.
    SmartObject<Win32DialogItem> getItem(int index);

    // Where control i starts in the copy, or -1.
    int64_t itemOffset(int index) const { return index >= 0 && index < int(m_items.size()) ? m_items[index] : -1; }

private:
    void layOut(uint32_t limit);
    // The offset after an ordinal-or-string field at `at`, or -1 past the end.
    int64_t skipField(int64_t at, uint32_t limit) const;
    int64_t skipString(int64_t at, uint32_t limit) const;

    std::vector<uint8_t> m_bytes;
    std::vector<int64_t> m_items;  // start of each control found
    bool m_bExtended = false;
    int64_t m_captionAt = -1;
};

class Win32DialogItem : public ObjectRefCount {
public:
    Win32DialogItem(Win32DialogTemplate* owner, const uint8_t* data, uint32_t size, bool extended);
    ~Win32DialogItem() override;

    bool isExtended() const { return m_bExtended; }
    const uint8_t* getData() const { return m_pData; }
    uint32_t getSize() const { return m_nSize; }
    // The word at byte 16 (standard) or the dword at byte 20 (extended).
    uint32_t getId() const;
    uint32_t getStyle() const;
    // "Button", "Edit", "Static", "List box", "Scroll bar", "Combo box" for
    // the predefined classes, else the class name as written.
    String getClassText() const;
    // The names of the class's style bits for buttons, edit boxes, combo
    // boxes and static controls; otherwise the style's low 16 bits in
    // lower-case hexadecimal.
    String getClassStyleText() const;

private:
    Win32DialogTemplate* m_pOwner;  // one reference held
    const uint8_t* m_pData;         // into the owner's copy
    uint32_t m_nSize;
    bool m_bExtended;
};
