#include "ObjectDebugger.h"

#include <algorithm>

#include "props/ObjectCollection.h"
#include "util/Vector.h"

const IID IID_IDebugger = {0x8F1D2A40, 0x6B3C, 0x11D1, {0x9E, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
const IID IID_IDebuggerListener = {0x8F1D2A41, 0x6B3C, 0x11D1, {0x9E, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

namespace {

std::string keyOf(const String& text) { return text.c_str() ? std::string(text.c_str()) : std::string(); }

// Whether a kept object has elements: a list's entries, else any object.
bool hasElements(Object* object) {
    if (!object) return false;
    if (VectorString::s_class.isKindOf(object)) return static_cast<VectorString*>(object)->size() > 0;
    if (VectorObject::s_class.isKindOf(object)) return static_cast<VectorObject*>(object)->size() > 0;
    if (ObjectCollection::s_class.isKindOf(object)) return static_cast<ObjectCollection*>(object)->hasChildren();
    return true;
}

}  // namespace

ObjectDebugger::ObjectDebugger() : m_debugger(nullptr) {}

ObjectDebugger::~ObjectDebugger() { setDebugger(nullptr); }

void ObjectDebugger::setDebugger(IDebugger* debugger) {
    if (debugger) debugger->AddRef();
    if (IDebugger* old = m_debugger.exchange(debugger, std::memory_order_acq_rel)) old->Release();
}

const std::vector<Breakpoint>* ObjectDebugger::getFileBreakpoints(const String& path) const {
    auto found = m_breakpoints.find(keyOf(path));
    return found == m_breakpoints.end() || found->second.empty() ? nullptr : &found->second;
}

bool ObjectDebugger::toggleBreakpoint(const String& path, const String& location, int line) {
    std::vector<Breakpoint>& list = m_breakpoints[keyOf(path)];
    auto at = std::find_if(list.begin(), list.end(), [&](const Breakpoint& b) { return b.line == line; });
    if (at != list.end()) {
        list.erase(at);
        if (list.empty()) m_breakpoints.erase(keyOf(path));
        return false;
    }
    list.push_back(Breakpoint{location, line});
    return true;
}

Object* ObjectDebugger::getModule(const String& key) const {
    auto found = m_modules.find(keyOf(key));
    return found == m_modules.end() ? nullptr : found->second.get();
}

void ObjectDebugger::setModule(const String& key, Object* object) {
    if (hasElements(object))
        m_modules[keyOf(key)] = object;
    else
        removeModule(key);
}

void ObjectDebugger::removeModule(const String& key) { m_modules.erase(keyOf(key)); }

String debuggerConsoleText(const String& text) {
    std::string kept;
    for (int i = 0; i < text.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(text.charAt(i));
        if (c >= 32 && c != 127) kept.push_back(static_cast<char>(c));
    }
    return static_cast<int>(kept.size()) == text.length() ? text : String(kept.c_str());
}

ObjectDebugger* globalObjectDebugger() {
    static ObjectDebugger* s_debugger = new ObjectDebugger;
    return s_debugger;
}
