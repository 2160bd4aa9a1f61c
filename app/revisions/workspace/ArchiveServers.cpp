/*
 * Keeps a list of named server locations and connects to a server by name. ProtocolRegistry takes
 * the list from the module settings, finds the entry, derives a scheme from its location and hands
 * the entry to the handler stored for that scheme. The file handler opens the folder and wraps its
 * root in a ServerObject. Unknown names and schemes without a handler give an empty result rather
 * than an exception. ServerRegistry's name index is a cache over its vector, and the global
 * registry is made on first use, after its classes are registered.
 */
#include "revisions/workspace/ArchiveServers.h"

#include "ModuleSettings.h"
#include "archive/LoadedKinds.h"
#include "core/Module.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"
#include "revisions/workspace/RcsFolderDriver.h"

LARK_IMPLEMENT_DATA_OBJECT(ServerInfo, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ServerRegistry, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ServerObject, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ProtocolHandler, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(FileProtocolHandler, ProtocolHandler)
LARK_IMPLEMENT_DATA_OBJECT(ProtocolRegistry, DataObject)

namespace {

// Where the "remote" server of new settings is looked for.
const char* const kDefaultRemoteLocation = "http://localhost/Archives";
constexpr int kFirstSchemeColumn = 3;

}  // namespace

String schemeOfLocation(const String& location) {
    int colon = location.indexOf(':');
    if (colon >= kFirstSchemeColumn) return String(location.c_str(), colon);
    return String::borrowConstant("file");
}

String defaultLocalServerLocation() {
    String folder = ModuleSettings::getFolder();
    // Without a settings folder the location stays empty, and FileProtocolHandler::connect answers
    // an empty location with no server.
    return folder.isEmpty() ? String() : folder + "/Archives";
}

// ---------------------------------------------------------------------------
// ServerInfo

void ServerInfo::getFields(ObjectFields* table) {
    FieldTable<ServerInfo>(table)
        .addString("m_strName", &ServerInfo::m_strName)
        .addString("m_strLocation", &ServerInfo::m_strLocation);
}

String ServerInfo::toString() const {
    StringBuffer text(128);
    text.append(m_strName);
    text.append(" = ");
    text.append(m_strLocation);
    return text.toString();
}

// ---------------------------------------------------------------------------
// ServerRegistry

ServerRegistry::ServerRegistry() : m_servers(makeObject<VectorObject>()), m_index(nullptr) {}

ServerRegistry::~ServerRegistry() {
    if (m_index) m_index->Release();
}

void ServerRegistry::getFields(ObjectFields* table) {
    FieldTable<ServerRegistry>(table).addVector("m_servers", "ServerInfo", &ServerRegistry::m_servers);
}

// The settings file is outside bytes: the list must be a vector of server
// entries, or the file is refused.
void ServerRegistry::serialize(Archive& ar) {
    DataObject::serialize(ar);
    if (!ar.IsLoading()) return;
    // The index holds uncounted pointers to the entries from before loading, so it is emptied. The
    // next find sees the differing counts and rebuilds it.
    if (m_index) m_index->clear();
    VectorObject* servers = m_servers.detach();
    bool kept = keepElements(servers, {&ServerInfo::s_class});
    // A missing list becomes an empty vector, because getCount and add use m_servers without a
    // null check. This is done before refuseDropped, so the registry has a list even when the load
    // is refused.
    m_servers.attach(servers ? servers : static_cast<VectorObject*>(makeObject<VectorObject>().detach()));
    refuseDropped(ar, kept);
}

// Null for an index outside the list and for an element that is no ServerInfo, so loops over
// getCount must test each result.
ServerInfo* ServerRegistry::getAt(int index) const {
    if (!m_servers || index < 0 || index >= m_servers->size()) return nullptr;
    Object* item = static_cast<Object*>(m_servers->get(index));
    return item && ServerInfo::s_class.isKindOf(item) ? static_cast<ServerInfo*>(item) : nullptr;
}

ServerInfo* ServerRegistry::add(const String& name, const String& location) {
    SmartObject<ServerInfo> entry = makeObject<ServerInfo>(name, location);
    m_servers->add(entry.get());
    // Keeps the index in step: with 2 entries indexed, adding a new name makes both counts 3.
    // Adding a name already present leaves the index at 2, and the next find rebuilds it.
    if (m_index) m_index->put(name, entry.get());
    return entry.get();
}

// A later entry of a name replaces an earlier one.
void ServerRegistry::reindex() {
    m_index->clear();
    for (int i = 0; i < getCount(); ++i)
        if (ServerInfo* entry = getAt(i)) m_index->put(entry->m_strName, entry);
}

ServerInfo* ServerRegistry::find(const String& name) {
    if (!m_index) m_index = new HashTableString();
    // Comparing counts catches entries put into or taken from the public vector directly. A name
    // changed directly on an entry leaves the counts equal, so renames must go through update.
    if (m_index->size() != getCount()) reindex();
    return static_cast<ServerInfo*>(m_index->get(name));
}

void ServerRegistry::update(ServerInfo* entry, const String& name, const String& location) {
    if (!entry) return;
    if (m_index) {
        // The old key is removed before the name changes, as it could not be found afterwards. The
        // comparison protects another entry of the same name that the index points to.
        if (m_index->get(entry->m_strName) == entry) m_index->remove(entry->m_strName);
        m_index->put(name, entry);
    }
    entry->m_strName = name;
    entry->m_strLocation = location;
}

void ServerRegistry::remove(ServerInfo* entry) {
    int at = entry ? m_servers->indexOf(entry) : -1;
    if (at < 0) return;
    // The index is cleared of the entry first, since the vector may hold the last reference to it.
    if (m_index && m_index->get(entry->m_strName) == entry) m_index->remove(entry->m_strName);
    m_servers->remove(at, 1);
}

// ---------------------------------------------------------------------------
// ServerObject, handlers

ServerObject::ServerObject(RootArchiveSet* root) : m_root(nullptr), m_other(nullptr) { holdReference(m_root, root); }

ServerObject::~ServerObject() {
    if (m_root) m_root->Release();
    if (m_other) m_other->Release();
}

void ServerObject::getFields(ObjectFields*) {}

void ProtocolHandler::getFields(ObjectFields* table) {
    FieldTable<ProtocolHandler>(table).addString("m_strText", &ProtocolHandler::m_strText);
}

void FileProtocolHandler::getFields(ObjectFields*) {}

SmartObject<ServerObject> FileProtocolHandler::connect(ServerInfo* server) {
    if (!server || server->m_strLocation.isEmpty()) return SmartObject<ServerObject>();
    SmartObject<RootArchiveSet> root = RcsFolderDriver::openFolder(server->m_strLocation);
    // The server object takes its own reference to the root; the local one ends on return.
    return makeObject<ServerObject>(root.get());
}

// ---------------------------------------------------------------------------
// ProtocolRegistry

ProtocolRegistry::ProtocolRegistry() : m_servers(nullptr), m_protocols(new HashTableString()) {
    // The temporary handler lives only until this statement ends, so putHandler must have taken
    // its reference by then.
    putHandler(String::borrowConstant("file"), makeObject<FileProtocolHandler>().get());
}

ProtocolRegistry::~ProtocolRegistry() {
    // The table stores bare pointers, so each handler's reference is given back by hand before the
    // table itself goes.
    __Position* pos = m_protocols->getFirstAssoc();
    while (pos) {
        String scheme;
        void* handler = nullptr;
        m_protocols->getNextAssoc(pos, &scheme, &handler);
        if (handler) static_cast<ProtocolHandler*>(handler)->Release();
    }
    m_protocols->Release();
    if (m_servers) m_servers->Release();
}

void ProtocolRegistry::getFields(ObjectFields*) {}

void ProtocolRegistry::putHandler(const String& scheme, ProtocolHandler* handler) {
    // The new handler is counted before the old one is released, so putting the same handler again
    // cannot destroy it. A null handler removes the scheme.
    if (handler) handler->AddRef();
    if (void* old = m_protocols->get(scheme)) static_cast<ProtocolHandler*>(old)->Release();
    if (handler)
        m_protocols->put(scheme, handler);
    else
        m_protocols->remove(scheme);
}

// The returned pointer carries no reference for the caller. A setting that is missing or of the
// wrong class is replaced by a new registry with the two default entries.
ServerRegistry* ProtocolRegistry::getServers() {
    if (m_servers) return m_servers;
    Object* stored = globalModuleRegistry()->getSetting(&ServerRegistry::s_class);
    if (stored && ServerRegistry::s_class.isKindOf(stored)) {
        holdReference(m_servers, static_cast<ServerRegistry*>(stored));
        return m_servers;
    }
    SmartObject<ServerRegistry> made = makeObject<ServerRegistry>();
    made->add(String::borrowConstant("local"), defaultLocalServerLocation());
    made->add(String::borrowConstant("remote"), String(kDefaultRemoteLocation));
    // The settings and this object share one registry, so later edits made through it are also
    // seen by the settings.
    globalModuleRegistry()->putSetting(made.get());
    holdReference(m_servers, made.get());
    return m_servers;
}

void ProtocolRegistry::forgetServers() {
    if (m_servers) m_servers->Release();
    m_servers = nullptr;
}

// For the default "remote" entry the scheme is "http". With only the built-in "file" handler
// present, the lookup finds nothing and the result is empty.
SmartObject<ServerObject> ProtocolRegistry::connect(const String& serverName) {
    ServerRegistry* servers = getServers();
    ServerInfo* entry = servers ? servers->find(serverName) : nullptr;
    if (!entry) return SmartObject<ServerObject>();
    void* handler = m_protocols->get(schemeOfLocation(entry->m_strLocation));
    if (!handler) return SmartObject<ServerObject>();
    return static_cast<ProtocolHandler*>(handler)->connect(entry);
}

namespace {
ProtocolRegistry* s_pProtocols = nullptr;
}  // namespace

// Kept until the program's exit: the servers' archive trees may be in use to
// the end.
ProtocolRegistry* globalProtocolRegistry() {
    if (!s_pProtocols) {
        // The classes are registered before the first object of them is made. detach then leaves
        // that object's reference with s_pProtocols, to be given back by releaseProtocolRegistry.
        registerArchiveServerClasses();
        s_pProtocols = makeObject<ProtocolRegistry>().detach();
    }
    return s_pProtocols;
}

void releaseProtocolRegistry() {
    if (s_pProtocols) s_pProtocols->Release();
    // Back to null, so a later globalProtocolRegistry makes a new registry instead of returning a
    // released one.
    s_pProtocols = nullptr;
}

void registerArchiveServerClasses() {
    static bool s_done = false;
    if (s_done) return;
    // Set before the work starts, so a nested call returns at once and each class is registered a
    // single time.
    s_done = true;
    registerRcsFolderDriverClasses();
    ServerInfo::registerDataObject();
    ServerRegistry::registerDataObject();
    ServerObject::registerDataObject();
    ProtocolHandler::registerDataObject();
    FileProtocolHandler::registerDataObject();
    ProtocolRegistry::registerDataObject();
}
