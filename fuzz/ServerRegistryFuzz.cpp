// libFuzzer target: reads random bytes as the server registry kept in the
// program's settings, then uses it as the settings pages and the project
// tree do: every entry's text and scheme, look-ups by name (the index is
// rebuilt from the list), an edit and a removal, and the registry written
// back. Nothing connects. Refusals are Throwables; a crash, a sanitizer
// report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "archive/Archive.h"
#include "lang/Throwable.h"
#include "revisions/workspace/ArchiveServers.h"

namespace {

bool registerOnce() {
    registerArchiveServerClasses();
    return true;
}

void use(ServerRegistry* servers) {
    if (!servers->m_servers) return;
    int count = servers->getCount();
    for (int i = 0; i < count; ++i) {
        ServerInfo* entry = servers->getAt(i);
        if (!entry) continue;
        entry->toString();
        schemeOfLocation(entry->m_strLocation);
        if (servers->find(entry->m_strName) == nullptr) __builtin_trap();
    }
    servers->find(String("local"));
    if (ServerInfo* first = servers->getAt(0)) {
        String name = first->m_strName;
        String location = first->m_strLocation;
        servers->update(first, location, name);
        servers->find(name);
        servers->remove(first);  // the list held the entry's one reference
        servers->find(location);
    }
    writeBack(servers, "settings");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = registerOnce();
    (void)s_registered;
    Object* loaded = nullptr;
    try {
        Archive ar(new BufferMedium(data, size), String("settings"), Archive::kLoading);
        loaded = ar.readObject(&ServerRegistry::s_class);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    if (ServerRegistry* servers = dynamic_cast<ServerRegistry*>(loaded)) {
        try {
            use(servers);
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }
    if (loaded) loaded->Release();
    return 0;
}
