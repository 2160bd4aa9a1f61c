// The archive servers known to the workbench and how they are reached. The
// server registry (named locations) lives with the program's settings; a
// location's scheme picks a protocol handler, whose connection gives a
// server object carrying the server's root archive folder.
//
// A location has a scheme only when its first ':' stands at index 3 or
// later ("http://host/x" has "http"); a drive letter ("c:/x"), a ':' at
// index 2 or no ':' at all mean a folder, scheme "file". Only "file" has a
// handler: a folder of RCS ",v" archives on the disk. Other schemes connect
// to nothing.
//
// Settings form: ServerRegistry keeps its entries (a vector of ServerInfo,
// each a name and a location string).
#pragma once

#include "revisions/workspace/ArchiveSets.h"
#include "util/HashTable.h"
#include "util/Vector.h"

class ServerInfo : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ServerInfo)
public:
    ServerInfo() {}
    ServerInfo(const String& name, const String& location) : m_strName(name), m_strLocation(location) {}

    // "name = location".
    String toString() const override;

    String m_strName;
    String m_strLocation;
};

class ServerRegistry : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ServerRegistry)
public:
    ServerRegistry();
    ~ServerRegistry() override;

    void serialize(Archive& ar) override;

    // The new entry, held by the list.
    ServerInfo* add(const String& name, const String& location);
    // The entry of that name (the later of two), or null.
    ServerInfo* find(const String& name);
    void update(ServerInfo* entry, const String& name, const String& location);
    // Takes an entry of the list out; one not in the list changes nothing.
    void remove(ServerInfo* entry);
    int getCount() const { return m_servers->size(); }
    ServerInfo* getAt(int index) const;

    SmartObject<VectorObject> m_servers;  // ServerInfo, in the order added

private:
    void reindex();
    HashTableString* m_index;  // name to entry (not counted), made on first find
};

class ServerObject : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ServerObject)
public:
    ServerObject() : m_root(nullptr), m_other(nullptr) {}
    explicit ServerObject(RootArchiveSet* root);
    ~ServerObject() override;

    RootArchiveSet* m_root;  // one reference
    Object* m_other;         // one reference
};

class ProtocolHandler : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ProtocolHandler)
public:
    ProtocolHandler() {}

    // The connected server, or none.
    virtual SmartObject<ServerObject> connect(ServerInfo*) { return SmartObject<ServerObject>(); }

    String m_strText;
};

// Folders of ",v" archives on the disk.
class FileProtocolHandler : public ProtocolHandler {
    LARK_DECLARE_DATA_OBJECT(FileProtocolHandler)
public:
    FileProtocolHandler() { m_strText = String::borrowConstant("file"); }

    SmartObject<ServerObject> connect(ServerInfo* server) override;
};

class ProtocolRegistry : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ProtocolRegistry)
public:
    // With the "file" handler.
    ProtocolRegistry();
    ~ProtocolRegistry() override;

    // The registry of the settings, made with its two default entries
    // when the settings have none.
    ServerRegistry* getServers();
    // The server of that name connected, or none.
    SmartObject<ServerObject> connect(const String& serverName);
    // Holds the handler for the scheme, replacing an earlier one.
    void putHandler(const String& scheme, ProtocolHandler* handler);
    // Lets the server registry go, so that the next use takes the
    // settings' one again.
    void forgetServers();

    ServerRegistry* m_servers;       // one reference
    HashTableString* m_protocols;    // scheme to handler, one reference each
};

// The scheme of a location: the text before the first ':' when it stands
// at index 3 or later, else "file".
String schemeOfLocation(const String& location);
// The folder of the "local" server that the settings start with.
String defaultLocalServerLocation();

ProtocolRegistry* globalProtocolRegistry();
// At the program's exit: lets go of the protocols and of the registry's hold
// on the server list (the module settings keep theirs until they are saved).
void releaseProtocolRegistry();

void registerArchiveServerClasses();
