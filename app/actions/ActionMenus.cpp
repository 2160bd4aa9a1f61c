/*
 * Builds context menus, sets their item states from the context's dispatcher, passes commands one
 * level up to a parent object, and turns a file's type code and flags into an icon index.
 * makePropertiesMenu shows the order the menu functions need: items are appended first, and
 * updateMenuStates runs last because it sees just the items already there. The dispatcher's answer
 * has one meaning throughout: 0 leaves an action out or disables its item, 1 enables it, 2 enables
 * and checks it. The icon lookup stands apart and works from constant tables.
 */
#include "ActionMenus.h"

#include "ObjectActions.h"
#include "filesets/FileType.h"
#include "larkwin/Menu.h"

// Copies the fields as raw bytes, so both contexts point at the same objects and no reference is
// counted. The flags start at zero: a consumed or cancelled mark stays with the original, and
// whoever made the copy must carry its outcome back.
ObjectActionContext::ObjectActionContext(const ObjectActionContext& other) {
    std::memcpy(static_cast<void*>(this), &other, sizeof(*this));
    m_flags = 0;
}

void ObjectActionContext::reset() {
    Object* object = m_pObject;
    ObjectActions* actions = m_pActions;
    clear();
    m_pObject = object;
    m_pActions = actions;
}

// The fallback to the global dispatcher is for callers of this method. The menu and parent
// functions below read m_pActions directly and do nothing when it is null.
ObjectActions* ObjectActionContext::actions() const { return m_pActions ? m_pActions : globalObjectActions(); }

void ObjectActionHandler::getName(String& name, ObjectActionContext* ctx) {
    name = ctx && ctx->m_pObject ? ctx->m_pObject->toString() : String();
}

// ---------------------------------------------------------------------------
// Menus

void addFormattedMenuItems(Menu* menu) {
    MenuHelper helper(menu);
    helper.addItem(String("View Formatted"), kCommandViewFormatted);
    helper.addItem(String("Save Formatted..."), kCommandSaveFormatted);
}

void addStandardMenuItems(Menu* menu, int flags) {
    MenuHelper helper(menu);
    helper.addItem(String("Copy\t(Ctrl+C)"), kCommandCopy);
    helper.addItem(String("View As Text"), kCommandViewAsText);
    helper.addItem(String("View Detached"), kCommandViewDetached);
    // The flags are separate bits: 3 gives both items, Delete first.
    if (flags & kMenuWithDelete) helper.addItem(String("Delete"), kCommandDelete);
    if (flags & kMenuWithProperties) helper.addItem(String("Properties..."), kCommandProperties);
}

// An action answers 2 when it is on for the object: it shows as a check
// item, which updateMenuStates then checks.
void appendObjectActionMenus(Menu* menu, ObjectActionContext* ctx) {
    ObjectActions* actions = ctx ? ctx->m_pActions : nullptr;
    if (!menu || !actions) return;
    MenuHelper helper(menu);
    // The separator waits for the first action that applies, so a menu without such actions does
    // not end in a bare line.
    bool separated = false;
    for (auto [id, action] : actions->getCommandActions()) {
        int32_t state = action->appliesTo(ctx);
        if (state == 0) continue;
        if (!separated) helper.addSeparator();
        separated = true;
        if (state == 2)
            helper.addCheckItem(action->getName(), id);
        else
            helper.addItem(action->getName(), id);
    }
}

// The context must not be null here, though its dispatcher may be.
void updateMenuStates(Menu* menu, ObjectActionContext* ctx) {
    if (!menu || !ctx->m_pActions) return;
    for (int i = 0; i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        if (!item || item->isSeparator()) continue;
        // A sub-menu is entered instead of being asked for a state, so its own enabled state is
        // left alone.
        if (Menu* sub = item->asMenu()) {
            updateMenuStates(sub, ctx);
            continue;
        }
        int state = ctx->m_pActions->getCommandState(ctx, item->getActionCommand());
        item->setEnabled(state == 1 || state == 2);
        // The check is written both ways, so one left from an earlier state is cleared.
        if (item->isCheckable()) item->setState(state == 2);
    }
}

// ---------------------------------------------------------------------------
// Parents

namespace {

// A copy aimed at the parent, with the asking object as its child; false when
// the context has no parent or was handed up already.
bool parentContext(ObjectActionContext* ctx, ObjectActionContext& copy) {
    if (!ctx->m_pParent || ctx->m_pChild || !ctx->m_pActions) return false;
    copy = ObjectActionContext(ctx->m_pParent, *ctx);
    // Either field alone stops a second step up: parentContext called on this copy would return
    // false.
    copy.m_pParent = nullptr;
    copy.m_pChild = ctx->m_pObject;
    return true;
}

}  // namespace

void performParentCommand(ObjectActionContext* ctx, int command) {
    ObjectActionContext copy;
    if (!parentContext(ctx, copy)) return;
    ctx->m_pActions->performCommand(&copy, command);
    // The command ran on a copy whose flags began apart, so its consumed or cancelled outcome is
    // handed back here.
    ctx->m_flags = copy.m_flags;
}

int getParentCommandState(ObjectActionContext* ctx, const String& command) {
    ObjectActionContext copy;
    if (!parentContext(ctx, copy)) return 0;
    return ctx->m_pActions->getCommandState(&copy, command);
}

// ---------------------------------------------------------------------------
// File icons

namespace {

constexpr int kBinaryFlag = 0x02;
constexpr int kCategoryShift = 3;
constexpr int kCategoryMask = 0x0F;

struct IconRow {
    int code;
    int index;
};

// By file-type code, tried before the categories.
constexpr IconRow kBinaryIcons[] = {
    {6, 97},   // Java class files
    {26, 74},  // executables
    {27, 73},  // dynamic libraries
    {49, 57},  // PDF documents
    {54, 54},  // Word documents
    {55, 56},  // Excel sheets
    {62, 55},  // Access databases
    {63, 50},  // the program's own project and workspace files
};

constexpr IconRow kTextIcons[] = {
    {3, 93},   // C and C++ sources
    {4, 95},   // resource scripts
    {5, 96},   // Java sources
    {9, 80},   // Visual Basic sources
    {12, 50},  // Visual C++ workspaces
    {13, 50},  // and projects
    {19, 52},  // HTML pages
    {20, 90},  // XML-based files
};

enum Category { kSources = 1, kImages = 4, kVideo = 5, kSound = 6, kArchives = 7 };

// Returns -1 for a code not in the table; no row holds a negative index, so the two cannot be
// confused.
template <size_t N>
int findIcon(const IconRow (&rows)[N], int code) {
    for (const IconRow& row : rows)
        if (row.code == code) return row.index;
    return -1;
}

int binaryCategoryIcon(int code, int category) {
    switch (category) {
    case kArchives:
        return 75;
    case kImages:
        return code == 45 ? 58 : code == 40 ? 78 : 76;  // PSD, JPEG, the others
    case kVideo:
    case kSound:
        return 53;
    default:
        return -1;
    }
}

}  // namespace

int getFileTypeImageIndex(const FileType* type) {
    return type ? getFileTypeImageIndex(type->m_typeCode, type->getFlags()) : -1;
}

// A specific code wins over its category. Flags 0x22 have the binary bit, and 0x22 >> 3 gives
// category 4, images: code 40 is in no binary row and gets 78, code 45 gets 58. Text code 3 gets
// 93, while an unlisted text code of category 1 gets 51.
int getFileTypeImageIndex(int typeCode, int typeFlags) {
    int category = (typeFlags >> kCategoryShift) & kCategoryMask;
    if (typeFlags & kBinaryFlag) {
        int index = findIcon(kBinaryIcons, typeCode);
        return index != -1 ? index : binaryCategoryIcon(typeCode, category);
    }
    int index = findIcon(kTextIcons, typeCode);
    if (index != -1) return index;
    return category == kSources ? 51 : -1;
}

void makePropertiesMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx, bool withActionMenus) {
    MenuHelper helper;
    helper.newPopup();
    addStandardMenuItems(helper.getMenu(), kMenuWithProperties);
    if (withActionMenus) appendObjectActionMenus(helper.getMenu(), ctx);
    updateMenuStates(helper.getMenu(), ctx);
    menu = helper.getMenu();
    ctx->setConsumed();
}

int propertiesCommandState(const String& command) {
    return command.equals(String::valueOf(int(kCommandProperties))) || command.equals(String("1")) ? 1 : 0;
}
