// The document-viewer registry: which viewer shows an object, a file or a
// stream, for the whole program. Viewer modules register entries under a
// file extension, under a class, or for files of any extension; the
// dispatcher and the browsers ask it to open something and to show the
// component in a frame of its own. With nothing registered for a stream it
// chooses between the text editor and the binary viewer by the stream's
// first 320 bytes.
#pragma once

#include <optional>

#include "IDocViewerRegistry.h"

class HashTable;
class HashTableString;
class LinkedList;
class Vector;

class DocViewerRegistryImpl : public WithInterfaces<CodeObject, IDocViewerRegistry, IDocViewerRegistryConfig> {
    LARK_DECLARE_CLASS(DocViewerRegistryImpl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // How many bytes the text test looks at.
    static constexpr int kTextTestLength = 320;

    DocViewerRegistryImpl();
    ~DocViewerRegistryImpl() override;

    // Gives a big stream (a megabyte or more) to a new viewer some other
    // way than the viewer's own load, which would hold the window while it
    // reads: the answer is whether the viewer took it, none when the loader
    // cannot load that viewer (the viewer then loads the stream itself).
    typedef std::optional<bool> (*BigStreamLoader)(Object* viewer, InputStream* stream);
    static void setBigStreamLoader(BigStreamLoader loader);

    // --- Configuration ----------------------------------------------------
    void registerExtension(const String& extension, IDocViewer* viewer) override;
    void registerClass(IClass* cls, IDocViewer* viewer) override;
    void registerClassByName(IClass* cls, const String& entryName) override;
    void addViewer(IDocViewer* viewer) override;
    IDocViewer* getViewer(const String& name) override;
    void unregisterExtension(const String& extension, IDocViewer* viewer) override;
    void unregisterClass(IClass* cls) override;
    void copyFromGlobal() override;

    // --- Questions --------------------------------------------------------
    void setObjectActions(ObjectActions* actions) override { m_objectActions = actions; }
    // The dispatcher components report to: the one set, else the global one.
    ObjectActions* getObjectActions() const;
    void openFile(SmartObject<Object>& component, const String& path) override;
    void openObjectByClass(SmartObject<Object>& component, Object* object) override;
    void createViewer(SmartObject<Object>& component, IClass* cls, bool searchBases) override;
    void openStream(SmartObject<Object>& component, InputStream* stream) override;
    void createTextViewer(SmartObject<Object>& component, InputStream* stream) override;
    void createBinaryViewer(SmartObject<Object>& component, InputStream* stream) override;
    void findViewer(SmartObject<Object>& component, Object* object) override;
    void openAndShow(SmartObject<Object>& frame, Object* object, const String& title) override;
    void showViewer(SmartObject<Object>& frame, Component* component, const String& title) override;
    void getViewerOptions(Vector* options) override;

    // True when the stream's first 320 bytes hold no control character other
    // than backspace, tab, line feed and carriage return. The stream is
    // reset to where it was, so a viewer reads it from there.
    static bool isTextData(InputStream* in);

    // One record per entry name; every binding points at it.
    struct Entry {
        IDocViewer* viewer;  // static, not counted
    };

private:
    Entry* getOrCreateEntry(IDocViewer* viewer);
    // The entry of the class or of its nearest base that has one.
    Entry* walkClassChain(IClass* cls) const;
    void openWithEntry(SmartObject<Object>& component, Entry* entry, Object* object);
    void tryOpenFile(SmartObject<Object>& component, Entry* entry, const String& path);
    // A viewer of the class, loaded from the stream, or null.
    void createStreamViewer(SmartObject<Object>& component, const char* className, InputStream* stream);
    void logFailure(const String& text);

    HashTableString* m_byName;
    HashTable* m_byClass;
    HashTableString* m_byExtension;
    LinkedList* m_generic;
    Vector* m_all;
    ObjectActions* m_objectActions;
};

void registerDocViewerRegistryClass();
