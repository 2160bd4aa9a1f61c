// libFuzzer target: the first byte chooses what the rest is. Even: a dialog
// template, read with its size, walked into Java source and into a live
// form and listed as the resource views list it, and measured without a
// size (from a copy padded with zeros to the measuring limit). Odd: a menu
// template, wrapped in a resource file, parsed, and written as Java source
// and as a live pop-up menu. A crash, a sanitizer report or a slow input is
// a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/MemoryFile.h"
#include "larkwin/Forms.h"
#include "winbin/dialogs/JavaDialogWriter.h"
#include "winbin/dialogs/Win32DialogTemplate.h"
#include "winbin/dialogs/forms/LiveDialogs.h"
#include "winbin/dialogs/forms/MenuSource.h"
#include "winbin/res/ParseRES.h"
#include "winbin/res/ResourceObjects.h"

namespace {

constexpr size_t kMeasureLimit = 0x10000;

void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerBinaryParserClasses();
    registerParseRES();
    registerResourceClasses();
}

void walkDialog(Win32DialogTemplate* dialog) {
    OutputStreamPtr stream = newByteArrayStream();
    writeDialogTemplateSource(dialog, String("Fuzz"), stream.get());
    SmartObject<JFormContainer> form = makeObject<JFormContainer>();
    FormDialogBuilder builder(form.get());
    DialogTemplateWalker(&builder).walk(dialog, String());
    for (int i = 0; i < dialog->getItemCount(); ++i) {
        SmartObject<Win32DialogItem> item = dialog->getItem(i);
        item->getStyleText();
        item->getId();
    }
}

void fuzzDialog(const uint8_t* data, size_t size) {
    // A size of 0 asks the template to measure itself, which only the
    // padded copy below may do.
    if (size == 0) return;
    walkDialog(makeObject<Win32DialogTemplate>(data, static_cast<uint32_t>(size)).get());
    // Measuring stays inside its limit.
    std::vector<uint8_t> padded(kMeasureLimit, 0);
    std::copy(data, data + (size < kMeasureLimit ? size : kMeasureLimit), padded.begin());
    if (Win32DialogTemplate::measure(padded.data(), kMeasureLimit) > kMeasureLimit) __builtin_trap();
}

void put16(std::string& b, uint32_t v) { b.push_back(char(v & 0xFF)), b.push_back(char((v >> 8) & 0xFF)); }
void put32(std::string& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }

// A resource file: the empty first entry, then the menu as RT_MENU 1.
std::string menuResFile(const uint8_t* data, size_t size) {
    std::string b;
    for (uint32_t type : {0u, 4u}) {
        put32(b, type == 0 ? 0 : static_cast<uint32_t>(size)), put32(b, 32);
        put16(b, 0xFFFF), put16(b, type), put16(b, 0xFFFF), put16(b, type == 0 ? 0 : 1);
        put32(b, 0), put16(b, 0x30), put16(b, 0x409), put32(b, 0), put32(b, 0);
        if (type != 0) b.append(reinterpret_cast<const char*>(data), size);
    }
    return b;
}

MenuResource* findMenu(Object* node, int depth) {
    if (!node || depth > 4) return nullptr;
    if (MenuResource::s_class.isKindOf(node)) return static_cast<MenuResource*>(node);
    if (!ObjectVector::s_class.isKindOf(node)) return nullptr;
    auto* list = static_cast<ObjectVector*>(node);
    for (int i = 0; i < list->size(); ++i)
        if (MenuResource* found = findMenu(list->getObject(i), depth + 1)) return found;
    return nullptr;
}

void fuzzMenu(const uint8_t* data, size_t size) {
    std::string file = menuResFile(data, size);
    OutputStreamPtr stream = newByteArrayStream();
    stream->write(reinterpret_cast<const uint8_t*>(file.data()), 0, static_cast<int>(file.size()));
    SmartInterface<IByteArray, &IID_IByteArray> bytes(stream.get());
    ParseRES parser;
    parser.setByteArray(bytes.get());
    SmartObject<ObjectByteArray> root = parser.parseResFile(String("fuzz.res"));
    MenuResource* menu = findMenu(root.get(), 0);
    if (!menu) return;
    OutputStreamPtr out = newByteArrayStream();
    writeMenuSource(menu, String("Fuzz"), out.get());
    createMenuPopup(menu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    if (data[0] % 2 == 0)
        fuzzDialog(data + 1, size - 1);
    else
        fuzzMenu(data + 1, size - 1);
    return 0;
}
