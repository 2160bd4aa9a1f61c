/*
 * Makes the settings shared by the text views available as a workbench object and files the text
 * and binary viewers. The handler lists the settings as four property rows and opens a dialog on
 * them from its menu command or as an options page. The dialog works on copies of the values and
 * writes them back only on a save. Handler and viewer entries are built once and handed to each
 * dispatcher or registry that asks.
 */
#include "BuiltInViewers.h"

#include "ActionMenus.h"
#include "ObjectActions.h"
#include "larkwin/Menu.h"
#include "larkwin/TextViewer.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(TextEditorDocViewer, ClassDocViewer)
LARK_IMPLEMENT_CLASS(DlgTextViewerOptions, DlgEditorTabs)

namespace BuiltInViewersLocal {
namespace {

// The order must match the values array in getProperties, which pairs the two by index: index 2 is
// "Show Line Numbers" in both.
const char* const kPropertyNames[] = {"Tab Size", "Left Margin", "Show Line Numbers", "Auto Indent"};

// Null for a missing or foreign object; getProperties then leaves its output untouched, and a
// dialog made with null saves nothing.
TextViewerOptions* optionsOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && TextViewerOptions::s_class.isKindOf(object) ? static_cast<TextViewerOptions*>(object) : nullptr;
}

}  // namespace
}  // namespace BuiltInViewersLocal

SmartObject<Object> TextEditorDocViewer::getOptions() { return SmartObject<Object>(TextFileViewer::getGlobalOptions()); }

// ---------------------------------------------------------------------------
// The dialog

DlgTextViewerOptions::DlgTextViewerOptions(TextViewerOptions* options) : m_pOptions(options) {
    if (!options) return;
    m_nTabSize = options->getTabSize();
    m_nLeftMargin = options->getLeftMargin();
    m_bShowLineNumbers = options->getShowLineNumbers();
    m_bAutoIndent = options->getAutoIndent();
}

// The base class runs first, so the members copied below are as it left them. With save false the
// settings object is not changed.
void DlgTextViewerOptions::updateData(bool save) {
    DlgEditorTabs::updateData(save);
    if (!save || !m_pOptions) return;
    m_pOptions->setTabSize(m_nTabSize);
    m_pOptions->setLeftMargin(m_nLeftMargin);
    m_pOptions->setShowLineNumbers(m_bShowLineNumbers);
    m_pOptions->setAutoIndent(m_bAutoIndent);
}

// ---------------------------------------------------------------------------
// The handler

void TextViewerOptionsActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    TextViewerOptions* options = BuiltInViewersLocal::optionsOf(ctx);
    if (!options) return;
    // The rows hold integers, so the two switches are turned into 1 or 0.
    const int32_t values[] = {options->getTabSize(), options->getLeftMargin(), options->getShowLineNumbers() ? 1 : 0,
                              options->getAutoIndent() ? 1 : 0};
    properties = makeObject<VectorObject>();
    // The 4 is the length of both arrays; a new setting needs a name, a value and a higher bound.
    for (int i = 0; i < 4; ++i) {
        SmartObject<ObjectPropInt> row = makeObject<ObjectPropInt>(String(BuiltInViewersLocal::kPropertyNames[i]), values[i]);
        properties->add(row.get());
    }
}

void TextViewerOptionsActions::getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) {
    // Built on the first call; each caller gets the same vector, so a change made through one is
    // seen by the others.
    static SmartObject<VectorObject> s_names = [] {
        SmartObject<VectorObject> made = makeObject<VectorObject>();
        for (const char* name : BuiltInViewersLocal::kPropertyNames) {
            SmartObject<ObjectString> text = makeObject<ObjectString>(String(name));
            made->add(text.get());
        }
        return made;
    }();
    names = s_names;
}

void TextViewerOptionsActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    makePropertiesMenu(menu, ctx);
}

// The command arrives as text and is compared with the decimal form of the id: were the id 57,
// only "57" would answer 1.
int TextViewerOptionsActions::getCommandState(const String& command, ObjectActionContext*) {
    return command.equals(String::valueOf(int(kCommandProperties))) ? 1 : 0;
}

// The context must not be null for this command. It is marked consumed however the dialog was
// closed; saving is left to updateData.
void TextViewerOptionsActions::performCommand(ObjectActionContext* ctx, int command) {
    if (command != kCommandProperties) return;
    SmartObject<DlgTextViewerOptions> dialog = makeObject<DlgTextViewerOptions>(BuiltInViewersLocal::optionsOf(ctx));
    dialog->doModal();
    ctx->setConsumed();
}

void TextViewerOptionsActions::getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) {
    SmartObject<DlgTextViewerOptions> dialog = makeObject<DlgTextViewerOptions>(BuiltInViewersLocal::optionsOf(ctx));
    // The page takes its own reference, which keeps the dialog alive after the local one goes.
    page = dialog.get();
}

// ---------------------------------------------------------------------------
// Registration

void registerTextViewerOptionsActions(ObjectActions* actions) {
    static TextViewerOptionsActions* s_handler = nullptr;  // kept until exit: the dispatcher holds it unowned
    // One handler serves all dispatchers; a later call only puts it into the one given.
    if (!s_handler) {
        s_handler = new TextViewerOptionsActions();
        DlgTextViewerOptions::s_class.setElementsPerBlock(4);
    }
    if (actions) actions->put(&TextViewerOptions::s_class, s_handler);
}

// Nothing is undone: the handler lives until exit, so a pointer left in a dispatcher stays valid.
void unregisterTextViewerOptionsActions(ObjectActions*) {}

void registerTextFileEditorViewer(IDocViewerRegistryConfig* registry) {
    // Static, because the registry is given its address and not a copy.
    static TextEditorDocViewer s_entry;
    if (registry) registry->addViewer(&s_entry);
}

void registerBinaryFileViewer(IDocViewerRegistryConfig* registry) {
    // The plain base class with a class name is enough here, as no options are overridden.
    static ClassDocViewer s_entry(String("BinaryFileViewer"));
    if (registry) registry->addViewer(&s_entry);
}
