// What the option pages of a target share: the set-up of their forms, the
// exchange of one control with one record field, and the placements every
// page makes. Items are addressed by number in the order they were added.
#pragma once

#include <initializer_list>

#include "larkwin/Dialogs.h"
#include "larkwin/Forms.h"
#include "larkwin/Prompts.h"
#include "larkwin/Values.h"

namespace optionpage {

// Title, the font "MS Sans Serif" 9 and the OK and Cancel buttons (items 0
// and 1), so the page's own controls start at item 2.
inline void startForm(JFormContainer* form, const char* title) {
    form->setTitle(String(title));
    form->setFont(makeObject<Font>(String("MS Sans Serif"), 0, 9).get());
    form->addOkCancelButtons();
}

inline void addLabel(JFormContainer* form, const char* text) { form->addLabel(String(text), 0); }

// A drop-down list with its entries in order; answers its item number.
inline int addChoice(JFormContainer* form, std::initializer_list<const char*> entries) {
    form->addChoice();
    int item = form->getItemCount() - 1;
    for (const char* entry : entries) form->add(item, String(entry));
    return item;
}

inline void setWidth(JFormContainer* form, int item, int width) {
    form->setItemSize(item, width, form->getItemBounds(item).m_nHeight);
}

// OK at the default place with the offset -4, Cancel below it.
inline void placeButtons(JFormContainer* form) {
    form->setDefaultBounds(JFormContainer::IDOK_ITEM, -4, 0, 0);
    form->alignBelow(JFormContainer::IDCANCEL_ITEM, JFormContainer::IDOK_ITEM, 4);
}

// An item below a label that has a box to its right: below whichever of
// the two reaches lower, the gap counted from the label.
inline void placeBelowLabelAndBox(JFormContainer* form, int item, int label, int box, int gap) {
    RectangleOb l = form->getItemBounds(label);
    RectangleOb b = form->getItemBounds(box);
    int lower = b.m_y + b.m_nHeight - (l.m_y + l.m_nHeight);
    form->alignBelow(item, label, gap + (lower > 0 ? lower : 0));
}

// The arrangement of a page that holds one label above one field.
inline void placeLabelAboveField(JFormContainer* form) {
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(3, 2, 1);
    placeButtons(form);
}

// Grows a frame so that it reaches the given gaps beyond the right edge of
// one item and the bottom of another.
inline void encloseIn(JFormContainer* form, int frame, int right, int bottom, int gap) {
    RectangleOb box = form->getItemBounds(frame);
    RectangleOb r = form->getItemBounds(right);
    RectangleOb b = form->getItemBounds(bottom);
    form->setItemSize(frame, r.m_x + r.m_nWidth + gap - box.m_x, b.m_y + b.m_nHeight + gap - box.m_y);
}

// A browse button sits right after its text field: a folder chooser preset
// with the field's text; a cancelled chooser changes nothing.
inline void chooseFolderFor(DialogLayout* page, int button) {
    DirDialog chooser(page->getText(button - 1));
    if (chooser.doModal() == 1) page->setText(button - 1, chooser.getFolder());
}

// Moves values between a page's controls and its record: save true reads
// the controls into the fields, false fills the controls.
class FieldExchange {
public:
    FieldExchange(DialogLayout* page, bool save) : m_pPage(page), m_save(save) {}

    void text(int item, String& field) {
        if (m_save) field = m_pPage->getText(item);
        else m_pPage->setText(item, field);
    }
    void flag(int item, bool& field) {
        if (m_save) field = m_pPage->getBoolean(item);
        else m_pPage->setBoolean(item, field);
    }
    // A value the choice does not list shows no entry; saving a choice
    // without a selection keeps the field as loaded, so such a value
    // survives opening and confirming the options.
    template <class Field>
    void choice(int item, Field& field) {
        if (!m_save) {
            m_pPage->setSel(item, static_cast<int>(field));
            return;
        }
        int selected = m_pPage->getSel(item);
        if (selected >= 0) field = static_cast<Field>(selected);
    }

private:
    DialogLayout* m_pPage;
    bool m_save;
};

}  // namespace optionpage
