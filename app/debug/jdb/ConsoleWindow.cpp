#include "ConsoleWindow.h"

#include "actions/LogItems.h"
#include "io/Stream.h"
#include "lang/Throwable.h"
#include "larkwin/Component.h"
#include "larkwin/Forms.h"
#include "larkwin/Values.h"
#include "viewers/LogViewer.h"

LARK_IMPLEMENT_CLASS(Dlg_ConsoleApp, DialogLayout)

namespace ConsoleWindowLocal {
namespace {

constexpr int kFieldColumns = 64;
constexpr int kLogHeight = 320;

}  // namespace
}  // namespace ConsoleWindowLocal

Dlg_ConsoleApp::Dlg_ConsoleApp() : m_keys(this), m_output(nullptr) {
    setTitle(String("Console"));
    SmartObject<Font> dialogFont = makeObject<Font>(String("MS Sans Serif"), Font::PLAIN, 9);
    SmartObject<Font> fixedFont = makeObject<Font>(String("Courier New"), Font::PLAIN, 10);
    m_pForm->setFont(dialogFont.get());
    m_pForm->addLabel(String("Command:"), 0);
    if (Component* field = m_pForm->addTextField(ConsoleWindowLocal::kFieldColumns)) {
        field->addKeyListener(&m_keys);
        field->setFont(fixedFont.get());
    }
    m_pForm->addButton(String("Send"), false, kSendCommand);
    m_logView = globalRuntime()->createObject(String("LogViewer"));
    if (Component* view = queryInterfaceOf<Component>(m_logView.get(), IID_Component)) {
        view->setFont(fixedFont.get());
        m_pForm->addComponent(view);
        m_pForm->setBorder(view);
    }
    m_pForm->setFocusItem(kCommandField);
}

// The output stream belongs to the process.
Dlg_ConsoleApp::~Dlg_ConsoleApp() {
    if (Component* field = m_pForm->getItemComponent(kCommandField)) field->removeKeyListener(&m_keys);
}

void Dlg_ConsoleApp::attach(Process* process, const LogContext& logContext) {
    m_process = ProcessPtr(process);
    m_output = process ? process->getOutputStream() : nullptr;
    if (ILogViewer* view = queryInterfaceOf<ILogViewer>(m_logView.get(), IID_ILogViewer))
        view->setLog(logContext.getLog(), logContext.getParent());
}

void Dlg_ConsoleApp::processAction(int id) {
    String text = getText(kCommandField);
    if (id != kSendCommand || text.isEmpty()) return;
    sendLine(text);
    setText(kCommandField, String());
}

// Sent exactly as typed, then CR LF. A program that ended or closed its
// input makes the write fail: the command line is disabled for good.
void Dlg_ConsoleApp::sendLine(const String& text) {
    try {
        if (!m_output) throw new IOException(String("The program's input is closed"));
        m_output->write(reinterpret_cast<const unsigned char*>(text.c_str()), text.length());
        m_output->write(13);
        m_output->write(10);
    } catch (Throwable* e) {
        Throwable::Delete(e);
        dropProcess();
    }
}

void Dlg_ConsoleApp::dropProcess() {
    setEnabled(kCommandField, false);
    setEnabled(kSendButton, false);
    m_process = ProcessPtr();
    m_output = nullptr;
}

void Dlg_ConsoleApp::keyPressed(KeyEvent* event) {
    if (!event || event->getKeyCode() != KeyEvent::VK_ENTER) return;
    processAction(kSendCommand);
    event->consume();
}

// The label, the field with the button to its right, and below them a log
// view as wide as field and button together.
void Dlg_ConsoleApp::layout() {
    m_pForm->setDefaultBounds(0, 0, 0, 0);
    m_pForm->alignBelow(kCommandField, kCommandLabel, 1);
    m_pForm->alignRight(kSendButton, kCommandField, 8);
    m_pForm->alignBelow(kLogView, kCommandField, 16);
    RectangleOb button = m_pForm->getItemBounds(kSendButton);
    RectangleOb view = m_pForm->getItemBounds(kLogView);
    m_pForm->setItemSize(kLogView, button.getX() + button.getWidth() - view.getX(), ConsoleWindowLocal::kLogHeight);
}

void registerConsoleWindowClass() {
    // Made directly by the debugger; not in the class registry.
    Dlg_ConsoleApp::initClass();
    Dlg_ConsoleApp::s_class.setElementsPerBlock(32);
}
