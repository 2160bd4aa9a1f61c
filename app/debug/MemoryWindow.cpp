#include "MemoryWindow.h"

#include <cstring>

#include "ObjectDebugger.h"
#include "io/ByteArray.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "larkwin/BinaryViewer.h"
#include "larkwin/Component.h"
#include "larkwin/Forms.h"
#include "larkwin/Values.h"

LARK_IMPLEMENT_CLASS(Dlg_Memory, DialogLayout)

namespace {

constexpr int kAddressColumns = 12;

}  // namespace

Dlg_Memory::Dlg_Memory() : m_keys(this), m_address(0) {
    setTitle(String("Memory"));
    SmartObject<Font> dialogFont = makeObject<Font>(String("MS Sans Serif"), Font::PLAIN, 9);
    SmartObject<Font> fixedFont = makeObject<Font>(String("Courier New"), Font::PLAIN, 10);
    m_pForm->setFont(dialogFont.get());
    m_pForm->addLabel(String("Address:"), 0);
    if (Component* field = m_pForm->addTextField(kAddressColumns)) {
        field->addKeyListener(&m_keys);
        field->setFont(fixedFont.get());
    }
    m_viewer = makeObject<BinaryFileViewer>();
    m_viewer->setOption(BinaryFileViewer::OPTION_HEX_AND_CHARACTERS);
    m_viewer->setFont(fixedFont.get());
    m_pForm->addComponent(static_cast<Component*>(m_viewer.get()));
    showMemory(0, kBlockSize);
}

Dlg_Memory::~Dlg_Memory() {
    if (Component* field = m_pForm->getItemComponent(kAddressField)) field->removeKeyListener(&m_keys);
}

void Dlg_Memory::showMemory(uint32_t address, int size) {
    m_address = address;
    if (!m_bytes) m_bytes = newByteArrayStream();
    IGrowableByteArray* array = queryInterfaceOf<IGrowableByteArray>(m_bytes.get(), IID_IGrowableByteArray);
    if (!array || size < 0) return;
    // Bytes the debugger does not fill show as zeros.
    int kept = array->getLength();
    array->setLength(size);
    if (size > kept) std::memset(array->getData() + kept, 0, static_cast<size_t>(size - kept));
    if (IDebugger* debugger = globalObjectDebugger()->getDebugger())
        debugger->readMemory(address, size, array->getData());
    m_viewer->setBytes(array->getData(), static_cast<size_t>(array->getLength()));
}

// The address is hexadecimal, "0x" allowed; a text that is not reads as 0.
void Dlg_Memory::keyPressed(KeyEvent* event) {
    if (!event || event->getKeyCode() != KeyEvent::VK_ENTER) return;
    showMemory(static_cast<uint32_t>(Integer::parseInt(getText(kAddressField), 16)), kBlockSize);
    event->consume();
}

// The label at the top left, the field to its right, and the viewer below
// over the whole width and down to the bottom.
void Dlg_Memory::layout() {
    m_pForm->setDefaultBounds(0, 0, 0, 0);
    m_pForm->moveItem(kAddressLabel, 2, 2);
    m_pForm->alignRight(kAddressField, kAddressLabel, 4);
    m_pForm->alignBelow(kViewer, kAddressLabel, 8);
    m_pForm->setItemProps(kViewer, true, true, true);
}

void registerMemoryWindowClass() {
    // Made directly by the debug panes; not in the class registry.
    Dlg_Memory::initClass();
    Dlg_Memory::s_class.setElementsPerBlock(32);
}
