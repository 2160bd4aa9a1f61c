/*
 * Finds the viewer for an object, a file path or a stream, builds its component and can put it in
 * a frame. Registration makes one record per viewer name, which the extension, class and generic
 * bindings share. An object is looked up by its class and then the bases, or read as bytes when
 * nothing closer than Object is bound; a path uses the extension table or, with its extension
 * unbound, the generic list; a stream is tested for text or binary. Results come back through the
 * first parameter, which is cleared at the start. A new registry has no bindings until viewers are
 * registered or copyFromGlobal runs.
 */
#include "DocViewerRegistry.h"

#include <cstdlib>
#include <optional>

#include "ObjectActions.h"
#include "actions/LogItems.h"
#include "filesets/FileSet.h"
#include "io/Path.h"
#include "io/SaveInterfaces.h"
#include "io/Stream.h"
#include "lang/Throwable.h"
#include "larkwin/Frame.h"
#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(DocViewerRegistryImpl, CodeObject)
LARK_BEGIN_INTERFACE_MAP(DocViewerRegistryImpl, CodeObject)
LARK_INTERFACE(DocViewerRegistryImpl, IDocViewerRegistry)
LARK_INTERFACE(DocViewerRegistryImpl, IDocViewerRegistryConfig)
LARK_END_INTERFACE_MAP()

namespace DocViewerRegistryLocal {
namespace {

// These classes are created by name through the runtime, so they have to be registered there
// before a stream is opened or a frame is shown.
constexpr const char* kTextViewerClass = "TextFileEditor";
constexpr const char* kBinaryViewerClass = "BinaryFileViewer";
constexpr const char* kFrameClass = "JFrameAutoClose";
// Where a detached viewer frame opens, and its size.
constexpr int kFrameX = 100, kFrameY = 50, kFrameWidth = 600, kFrameHeight = 400;
// The read-ahead given to a stream that cannot go back by itself.
constexpr int kSniffBuffer = 4096;

using Entry = DocViewerRegistryImpl::Entry;

// The bytes a text may hold below 32: backspace, tab, line feed, return.
bool isTextByte(int b) { return b >= 32 || b == 8 || b == 9 || b == 10 || b == 13; }

// The containers keep plain void pointers. The cast holds because each of them is filled only with
// records that came from getOrCreateEntry.
Entry* entryOf(void* slot) { return static_cast<Entry*>(slot); }

}  // namespace
}  // namespace DocViewerRegistryLocal

// Each detach leaves this object one reference to the container, which the destructor gives back
// with Release.
DocViewerRegistryImpl::DocViewerRegistryImpl()
    : m_byName(makeObject<HashTableString>().detach()), m_byClass(makeObject<HashTable>().detach()),
      m_byExtension(makeObject<HashTableString>().detach()), m_generic(makeObject<LinkedList>().detach()),
      m_all(makeObject<Vector>().detach()), m_objectActions(nullptr) {
    m_byName->setType(2);
    m_byExtension->setType(2);
}

// m_byName holds every record; the other tables only point at them.
DocViewerRegistryImpl::~DocViewerRegistryImpl() {
    __Position* pos = m_byName->getFirstAssoc();
    // getNextAssoc moves pos on before the record is deleted. Only the record goes: the viewer it
    // points at is not owned here.
    while (pos) {
        String name;
        void* record;
        m_byName->getNextAssoc(pos, &name, &record);
        delete DocViewerRegistryLocal::entryOf(record);
    }
    m_all->Release();
    m_generic->Release();
    m_byExtension->Release();
    m_byClass->Release();
    m_byName->Release();
}

// Worked out at each use, so a dispatcher set after the viewers were registered still counts.
ObjectActions* DocViewerRegistryImpl::getObjectActions() const {
    return m_objectActions ? m_objectActions : globalObjectActions();
}

// ---------------------------------------------------------------------------
// Configuration

DocViewerRegistryLocal::Entry* DocViewerRegistryImpl::getOrCreateEntry(IDocViewer* viewer) {
    String name = viewer->getName();
    // The first viewer registered under a name stays: a later one with the same name gets the
    // existing record, and its own pointer is not stored.
    if (DocViewerRegistryLocal::Entry* known = DocViewerRegistryLocal::entryOf(m_byName->get(name))) return known;
    DocViewerRegistryLocal::Entry* made = new DocViewerRegistryLocal::Entry{viewer};
    m_byName->put(name, made);
    return made;
}

void DocViewerRegistryImpl::registerExtension(const String& extension, IDocViewer* viewer) {
    if (!viewer) return;
    DocViewerRegistryLocal::Entry* entry = getOrCreateEntry(viewer);
    // An empty extension means files of any extension. Those entries keep their order of
    // registration, which is the order openFile tries them in. Other extensions are stored in
    // lower case, so "TXT" and "txt" are one key.
    if (extension.isEmpty())
        m_generic->addLast(entry);
    else
        m_byExtension->put(extension.toLowerCase(), entry);
}

void DocViewerRegistryImpl::registerClass(IClass* cls, IDocViewer* viewer) {
    if (cls && viewer) m_byClass->put(cls, getOrCreateEntry(viewer));
}

// Binds a class to a viewer that is already known by name. An unknown name or a null class changes
// nothing, so the viewer has to be registered first.
void DocViewerRegistryImpl::registerClassByName(IClass* cls, const String& entryName) {
    if (DocViewerRegistryLocal::Entry* entry = DocViewerRegistryLocal::entryOf(m_byName->get(entryName)); entry && cls) m_byClass->put(cls, entry);
}

// Makes a viewer known by name without binding it to a class or an extension; getViewer and
// getViewerOptions then find it, and copyFromGlobal carries it over.
void DocViewerRegistryImpl::addViewer(IDocViewer* viewer) {
    if (viewer) m_all->add(getOrCreateEntry(viewer));
}

IDocViewer* DocViewerRegistryImpl::getViewer(const String& name) {
    DocViewerRegistryLocal::Entry* entry = DocViewerRegistryLocal::entryOf(m_byName->get(name));
    return entry ? entry->viewer : nullptr;
}

void DocViewerRegistryImpl::unregisterExtension(const String& extension, IDocViewer* viewer) {
    if (!extension.isEmpty()) {
        // An extension has a single binding, so it is removed whatever viewer was passed; the
        // viewer matters only for the generic list below.
        m_byExtension->remove(extension.toLowerCase());
        return;
    }
    for (__Position* pos = m_generic->getFirstEntry(); pos;) {
        // getNext advances pos, so the entry's own position is kept for remove. The loop ends
        // there: one call takes out one generic binding, and the record stays in m_byName.
        __Position* at = pos;
        if (DocViewerRegistryLocal::entryOf(m_generic->getNext(pos))->viewer == viewer) {
            m_generic->remove(at);
            return;
        }
    }
}

void DocViewerRegistryImpl::unregisterClass(IClass* cls) { m_byClass->remove(cls); }

void DocViewerRegistryImpl::copyFromGlobal() {
    auto* global = dynamic_cast<DocViewerRegistryImpl*>(globalDocViewerRegistry());
    // Copying a registry into itself would add to the generic list while walking it, so that case
    // is left out.
    if (!global || global == this) return;
    for (__Position* pos = global->m_byClass->getFirstAssoc(); pos;) {
        void* cls;
        void* record;
        global->m_byClass->getNextAssoc(pos, &cls, &record);
        // The global records are deleted with the global registry, so this one makes its own
        // around the same viewers instead of sharing the pointers.
        m_byClass->put(cls, getOrCreateEntry(DocViewerRegistryLocal::entryOf(record)->viewer));
    }
    for (__Position* pos = global->m_byExtension->getFirstAssoc(); pos;) {
        String extension;
        void* record;
        global->m_byExtension->getNextAssoc(pos, &extension, &record);
        registerExtension(extension, DocViewerRegistryLocal::entryOf(record)->viewer);
    }
    // The empty extension sends these to the generic list again. They go in after the entries
    // already here and keep the global order; a second copy would append them once more.
    for (__Position* pos = global->m_generic->getFirstEntry(); pos;)
        registerExtension(String(), DocViewerRegistryLocal::entryOf(global->m_generic->getNext(pos))->viewer);
    for (int i = 0; i < global->m_all->size(); ++i) addViewer(DocViewerRegistryLocal::entryOf(global->m_all->get(i))->viewer);
}

// ---------------------------------------------------------------------------
// Objects

DocViewerRegistryLocal::Entry* DocViewerRegistryImpl::walkClassChain(IClass* cls) const {
    // The nearest class wins: with bindings on both Object and a class derived from it, the
    // derived class gets its own entry. A null class skips the loop and gives null.
    for (; cls; cls = cls->getBaseClass())
        if (DocViewerRegistryLocal::Entry* entry = DocViewerRegistryLocal::entryOf(m_byClass->get(cls))) return entry;
    return nullptr;
}

// A component that takes the object itself wins; otherwise the entry's own
// way of opening it answers.
void DocViewerRegistryImpl::openWithEntry(SmartObject<Object>& component, DocViewerRegistryLocal::Entry* entry, Object* object) {
    SmartObject<Object> made;
    entry->viewer->createViewer(made, this);
    if (IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(made.get(), IID_IObjectViewer)) {
        // The owner is set first, so the viewer already has its dispatcher when the object
        // arrives. A viewer refuses an object by still returning null from getObject.
        viewer->setOwner(getObjectActions());
        viewer->setObject(object);
        if (viewer->getObject()) {
            component = made;
            return;
        }
    }
    // The refused component is not reused: the entry gets the object afresh and may build another
    // component, as ClassDocViewer does.
    entry->viewer->openObject(component, object, this);
}

void DocViewerRegistryImpl::openObjectByClass(SmartObject<Object>& component, Object* object) {
    component = nullptr;
    if (DocViewerRegistryLocal::Entry* entry = object ? walkClassChain(object->getClass()) : nullptr) openWithEntry(component, entry, object);
}

void DocViewerRegistryImpl::createViewer(SmartObject<Object>& component, IClass* cls, bool searchBases) {
    component = nullptr;
    // Without searchBases only a binding on exactly this class counts. No object is handed over
    // and no owner is set, so the caller gets a bare component.
    DocViewerRegistryLocal::Entry* entry = searchBases ? walkClassChain(cls) : (cls ? DocViewerRegistryLocal::entryOf(m_byClass->get(cls)) : nullptr);
    if (entry) entry->viewer->createViewer(component, this);
}

// Workspace folders and files are looked up from FileSet and DataFile, not
// from the node's own class, so that one entry shows every node of a kind;
// a node that is gone from disk has no viewer.
void DocViewerRegistryImpl::findViewer(SmartObject<Object>& component, Object* object) {
    component = nullptr;
    if (!object) return;
    DocViewerRegistryLocal::Entry* entry = nullptr;
    if (auto* set = dynamic_cast<FileSet*>(object)) {
        if (!set->exists()) return;
        entry = walkClassChain(&FileSet::s_class);
    } else if (auto* file = dynamic_cast<DataFile*>(object)) {
        if (!file->exists()) return;
        entry = walkClassChain(&DataFile::s_class);
    }
    if (entry) {
        openWithEntry(component, entry, object);
        return;
    }
    // Bytes that no viewer of their own class takes (differences, a text
    // made in memory) are read as what they hold, text or binary, not shown
    // as a node of the generic object tree.
    InputStream* stream = queryInterfaceOf<InputStream>(object, IID_InputStream);
    entry = walkClassChain(object->getClass());
    // An entry bound to Object matches whatever the walk starts from, so for a stream it counts as
    // no match. A stream whose class or nearer base has its own entry still goes to that viewer.
    if (stream && (!entry || entry == DocViewerRegistryLocal::entryOf(m_byClass->get(&Object::s_class))))
        openStream(component, stream);
    else
        openObjectByClass(component, object);
}

// ---------------------------------------------------------------------------
// Files and streams

// An Exception from the entry counts as no component.
void DocViewerRegistryImpl::tryOpenFile(SmartObject<Object>& component, DocViewerRegistryLocal::Entry* entry, const String& path) {
    component = nullptr;
    try {
        entry->viewer->openFile(component, path, this);
    } catch (Throwable* e) {
        // Only an Exception is taken as a refusal and freed here; other throwables go on to the
        // caller. The component is cleared again because the entry may have set it before
        // throwing.
        if (!dynamic_cast<Exception*>(e)) throw;
        Throwable::Delete(e);
        component = nullptr;
    }
}

void DocViewerRegistryImpl::openFile(SmartObject<Object>& component, const String& path) {
    component = nullptr;
    String extension = Path::getExtension(path).toLowerCase();
    DocViewerRegistryLocal::Entry* bound = extension.isEmpty() ? nullptr : DocViewerRegistryLocal::entryOf(m_byExtension->get(extension));
    // A bound extension is final: if its viewer fails, the generic entries are not tried. They
    // serve only files with an unbound extension or none, and the first to give a component ends
    // the search.
    if (bound) {
        tryOpenFile(component, bound, path);
    } else {
        for (__Position* pos = m_generic->getFirstEntry(); pos && !component;)
            tryOpenFile(component, DocViewerRegistryLocal::entryOf(m_generic->getNext(pos)), path);
    }
    if (IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(component.get(), IID_IObjectViewer))
        viewer->setOwner(getObjectActions());
}

bool DocViewerRegistryImpl::isTextData(InputStream* in) {
    // The mark limit equals the most bytes the loop reads, so reset stays valid even when all 320
    // are used.
    in->mark(kTextTestLength);
    bool text = true;
    for (int i = 0; i < kTextTestLength; ++i) {
        int b = in->read();
        // The end of the stream stops the test without a verdict against it: an empty stream is
        // text, and so is a short one such as 72, 105, 10. A 0 or a 27 anywhere in the tested
        // bytes makes it binary, while values from 128 up pass as text.
        if (b < 0) break;
        if (!DocViewerRegistryLocal::isTextByte(b)) {
            text = false;
            break;
        }
    }
    in->reset();
    return text;
}

namespace DocViewerRegistryLocal {
namespace {

// Past this many bytes a stream is given to the big stream loader.
constexpr int kBigStreamBytes = 1 << 20;

// Shared by every registry in the process. While it is null, each viewer loads its stream itself,
// whatever the size.
DocViewerRegistryImpl::BigStreamLoader s_bigStreamLoader = nullptr;

}  // namespace
}  // namespace DocViewerRegistryLocal

void DocViewerRegistryImpl::setBigStreamLoader(BigStreamLoader loader) { DocViewerRegistryLocal::s_bigStreamLoader = loader; }

void DocViewerRegistryImpl::createStreamViewer(SmartObject<Object>& component, const char* className,
                                               InputStream* stream) {
    component = nullptr;
    SmartObject<Object> made = globalRuntime()->createObject(String(className));
    // The limit itself counts as big: 1048576 available bytes go to the loader, 1048575 to the
    // viewer's own load.
    if (DocViewerRegistryLocal::s_bigStreamLoader && stream && stream->available() >= DocViewerRegistryLocal::kBigStreamBytes) {
        if (std::optional<bool> loaded = DocViewerRegistryLocal::s_bigStreamLoader(made.get(), stream)) {
            // Any answer ends the matter. After false the stream may be partly read, so the
            // viewer's own load is not tried on it and the component stays null. Only an empty
            // answer goes on to loadStream.
            if (*loaded) component = made;
            return;
        }
    }
    ISaveIOStream* loader = queryInterfaceOf<ISaveIOStream>(made.get(), IID_ISaveIOStream);
    if (loader && loader->loadStream(stream)) component = made;
}

// Skips the text test, for a caller that already knows the kind. Unlike openStream, a failed load
// leaves the component null instead of giving an empty viewer.
void DocViewerRegistryImpl::createTextViewer(SmartObject<Object>& component, InputStream* stream) {
    createStreamViewer(component, DocViewerRegistryLocal::kTextViewerClass, stream);
}

void DocViewerRegistryImpl::createBinaryViewer(SmartObject<Object>& component, InputStream* stream) {
    createStreamViewer(component, DocViewerRegistryLocal::kBinaryViewerClass, stream);
}

// A stream that cannot go back is read through a buffer that can, so the
// viewer still gets it from its first byte. A stream that cannot be read
// gives an empty viewer and a line in the log.
void DocViewerRegistryImpl::openStream(SmartObject<Object>& component, InputStream* stream) {
    component = nullptr;
    if (!stream) return;
    // Holds the stream while it is tested and loaded. When a buffer replaces it, source is also
    // what keeps the buffer alive after the block below ends.
    InputStreamPtr source(stream);
    if (!stream->markSupported()) {
        // The 4096 byte buffer is larger than the 320 bytes of the test, so going back stays
        // within it.
        SmartObject<BufferedInputStream> buffered = makeObject<BufferedInputStream>(stream, DocViewerRegistryLocal::kSniffBuffer);
        source = static_cast<InputStream*>(*buffered.get());
    }
    bool text = true;
    try {
        // Both the test and the load use source, not stream: once a buffer is in place, the tested
        // bytes have already left the original stream.
        text = isTextData(source);
    } catch (Throwable* e) {
        logFailure(e->toString());
        Throwable::Delete(e);
        component = globalRuntime()->createObject(String(DocViewerRegistryLocal::kTextViewerClass));
        return;
    }
    const char* className = text ? DocViewerRegistryLocal::kTextViewerClass : DocViewerRegistryLocal::kBinaryViewerClass;
    createStreamViewer(component, className, source);
    if (component) return;
    // The viewer that failed to load may hold part of the data, so a new, empty one of the same
    // class is shown instead. The failure is logged only when that viewer could be made.
    component = globalRuntime()->createObject(String(className));
    if (component) logFailure(String("Error : Opening [") + className + "] failed");
}

// Without a dispatcher, set or global, the message is dropped.
void DocViewerRegistryImpl::logFailure(const String& text) {
    if (ObjectActions* actions = getObjectActions()) actions->getProjectLog()->addText(text);
}

// ---------------------------------------------------------------------------
// Showing

void DocViewerRegistryImpl::openAndShow(SmartObject<Object>& frame, Object* object, const String& title) {
    frame = nullptr;
    // This reference keeps the component alive until showViewer has added it to the frame. With no
    // viewer, or one that is not a Component, frame stays null.
    SmartObject<Object> viewer;
    findViewer(viewer, object);
    if (Component* component = queryInterfaceOf<Component>(viewer.get(), IID_Component))
        showViewer(frame, component, title);
}

void DocViewerRegistryImpl::showViewer(SmartObject<Object>& frame, Component* component, const String& title) {
    frame = nullptr;
    if (!component) return;
    SmartObject<Object> made = globalRuntime()->createObject(String(DocViewerRegistryLocal::kFrameClass));
    Frame* shown = queryInterfaceOf<Frame>(made.get(), IID_Frame);
    if (!shown) return;
    shown->setBounds(DocViewerRegistryLocal::kFrameX, DocViewerRegistryLocal::kFrameY, DocViewerRegistryLocal::kFrameWidth, DocViewerRegistryLocal::kFrameHeight);
    SmartObject<BorderLayout> layout = makeObject<BorderLayout>(0, 0);
    // The layout has to be in place before add, which passes a position that belongs to it.
    shown->setLayout(layout);
    shown->setTitle(title);
    shown->add(component, JBorderLayout::CENTER);
    shown->show();
    // The fixed bounds serve for the opening; the frame then fits itself to its content. The
    // caller's reference is set last, so it never sees a frame that is only partly set up.
    shown->sizeToContent();
    frame = made;
}

void DocViewerRegistryImpl::getViewerOptions(Vector* options) {
    if (!options) return;
    // Walking the names rather than the bindings gives each viewer one turn: one bound to three
    // extensions and a class still adds its options once. Viewers without options are skipped.
    for (__Position* pos = m_byName->getFirstAssoc(); pos;) {
        String name;
        void* record;
        m_byName->getNextAssoc(pos, &name, &record);
        SmartObject<Object> own = DocViewerRegistryLocal::entryOf(record)->viewer->getOptions();
        if (own) options->add(own.get());
    }
}

// ---------------------------------------------------------------------------
// The global registry

namespace DocViewerRegistryLocal {
namespace {

// Holds one counted reference, given back at exit. Callers of globalDocViewerRegistry get the
// plain pointer with no reference added for them.
DocViewerRegistryImpl* s_pGlobal = nullptr;

void releaseGlobalRegistry() {
    if (s_pGlobal) s_pGlobal->Release();
    s_pGlobal = nullptr;
}

}  // namespace
}  // namespace DocViewerRegistryLocal

void registerDocViewerRegistryClass() {
    // Both registerDocViewerClasses and the first use of the global registry come here, in either
    // order, so a class that is already registered is left alone.
    if (globalRuntime()->findClass(DocViewerRegistryImpl::s_className)) return;
    DocViewerRegistryImpl::s_class.setElementsPerBlock(4);
    DocViewerRegistryImpl::registerCodeObject();
}

// Built on the first call, which also registers the class; released at the
// process's exit (dispatchers that still hold it keep it until they go).
IDocViewerRegistryConfig* globalDocViewerRegistry() {
    if (!DocViewerRegistryLocal::s_pGlobal) {
        registerDocViewerRegistryClass();
        DocViewerRegistryLocal::s_pGlobal = makeObject<DocViewerRegistryImpl>().detach();
        // Registered inside the first-call branch, so the exit handler is installed once for the
        // one reference it releases.
        std::atexit(DocViewerRegistryLocal::releaseGlobalRegistry);
    }
    return DocViewerRegistryLocal::s_pGlobal;
}
