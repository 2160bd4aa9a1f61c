/*
 * Implements the entries that make a viewer component from a class name, and the loader for big
 * streams. The registry calls an entry's openObject or openFile; each makes a new component
 * through createViewer and returns it only if it accepts the data. The loader is handed a
 * component already made, reads on a worker, and gives it the finished result.
 */
#include "DocViewers.h"

#include "BackgroundWork.h"
#include "DocViewerRegistry.h"
#include "larkwin/BinaryViewer.h"
#include "larkwin/TextData.h"
#include "larkwin/TextViewer.h"
#include "io/SaveInterfaces.h"
#include "io/Stream.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(DocViewerHelper, CodeObject)
LARK_BEGIN_INTERFACE_MAP(DocViewerHelper, CodeObject)
LARK_INTERFACE(DocViewerHelper, IDocViewer)
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_DATA_OBJECT(ClassDocViewer, DocViewerHelper)

void ClassDocViewer::getFields(ObjectFields* table) {
    FieldTable<ClassDocViewer>(table).addString("m_viewerClass", &ClassDocViewer::m_viewerClass);
}

void ClassDocViewer::createViewer(SmartObject<Object>& component, IDocViewerRegistry*) {
    // An empty class name gives null without asking the runtime, and openObject and openFile then
    // find no interface and answer null.
    component = m_viewerClass.isEmpty() ? SmartObject<Object>() : globalRuntime()->createObject(m_viewerClass);
}

// A component made for an object or a file it refuses is released here.
void ClassDocViewer::openObject(SmartObject<Object>& component, Object* object, IDocViewerRegistry* registry) {
    SmartObject<Object> made;
    createViewer(made, registry);
    component = nullptr;
    IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(made.get(), IID_IObjectViewer);
    if (!viewer) return;
    viewer->setObject(object);
    if (viewer->getObject()) component = made;
}

void ClassDocViewer::openFile(SmartObject<Object>& component, const String& path, IDocViewerRegistry* registry) {
    SmartObject<Object> made;
    createViewer(made, registry);
    component = nullptr;
    ISaveFile* file = queryInterfaceOf<ISaveFile>(made.get(), IID_ISaveFile);
    if (file && file->loadFile(path)) component = made;
}

void registerDocViewerClasses() {
    // The base class is registered before the class derived from it.
    DocViewerHelper::s_class.setElementsPerBlock(4);
    DocViewerHelper::registerCodeObject();
    ClassDocViewer::s_class.setElementsPerBlock(32);
    ClassDocViewer::registerDataObject();
    registerDocViewerRegistryClass();
}

std::optional<bool> loadBigStreamOnWorker(Object* viewer, InputStream* stream) {
    InputStreamPtr held(stream);
    bool loaded = false;
    if (TextFileViewer* text = dynamic_cast<TextFileViewer*>(viewer)) {
        SmartObject<TextData> data = makeObject<TextData>();
        // The worker fills only the local data; the viewer is touched after run returns, and only
        // when the load succeeded.
        BackgroundWork::run(String("Reading the file"), nullptr, [&] { loaded = data->loadStream(held.get()); });
        if (loaded) text->setTextData(data.get());
        return loaded;
    }
    if (BinaryFileViewer* binary = dynamic_cast<BinaryFileViewer*>(viewer)) {
        // The viewer may take the stream directly, and then nothing is read into memory here.
        if (binary->viewStream(held.get())) return true;
        std::vector<uint8_t> bytes;
        BackgroundWork::run(String("Reading the file"), nullptr,
                            [&] { loaded = BinaryFileViewer::readStream(held.get(), &bytes); });
        if (loaded) binary->setBytes(std::move(bytes));
        return loaded;
    }
    // Nothing has been read from the stream yet, so the viewer's own load can still start at its
    // first byte.
    return std::nullopt;
}
