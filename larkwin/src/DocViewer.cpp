// The identifiers of the viewer interfaces, and the layer's own viewer entry:
// the image viewer, shown for ObjectImage objects and picture files.
#include "larkwin/DocViewer.h"

#include "core/Uncounted.h"
#include "io/SaveInterfaces.h"
#include "larkwin/ImageViewer.h"
#include "larkwin/Images.h"

const IID IID_IObjectViewer = {0xC3F7CDCE, 0x245D, 0x11D0, {0xBB, 0xA6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
const IID IID_IDocViewer = {0x5A3C00E7, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0xE7}};

static RegisterIIDHelper s_registerObjectViewer("IObjectViewer", &IID_IObjectViewer);
static RegisterIIDHelper s_registerDocViewer("IDocViewer", &IID_IDocViewer);

namespace {

// Serves both as the name of the entry and as the class name the runtime creates, so it must match
// the name the viewer class is registered under.
constexpr const char* kImageViewerClass = "ImageViewer";

// A static entry: references change nothing.
class ImageDocViewer : public UncountedObject<CodeObject, IDocViewer> {
    LARK_DECLARE_CLASS(ImageDocViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    String getName() override { return String(kImageViewerClass); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    void createViewer(SmartObject<Object>& component, IDocViewerRegistry*) override {
        component = globalRuntime()->createObject(String(kImageViewerClass));
    }
    // Hands the object to a new viewer and passes the viewer on only if it kept the object. One
    // that still has none afterwards is dropped with the local reference.
    void openObject(SmartObject<Object>& component, Object* object, IDocViewerRegistry* registry) override {
        SmartObject<Object> made;
        createViewer(made, registry);
        // Cleared first, so every early return leaves the caller with null and not with its former
        // component.
        component = nullptr;
        IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(made.get(), IID_IObjectViewer);
        if (!viewer) return;
        viewer->setObject(object);
        if (viewer->getObject()) component = made;
    }
    // Works like openObject(), but through ISaveFile: a viewer whose loadFile() fails is not
    // handed out.
    void openFile(SmartObject<Object>& component, const String& path, IDocViewerRegistry* registry) override {
        SmartObject<Object> made;
        createViewer(made, registry);
        component = nullptr;
        ISaveFile* file = queryInterfaceOf<ISaveFile>(made.get(), IID_ISaveFile);
        if (file && file->loadFile(path)) component = made;
    }
    // Opening by name is not supported; the null component tells the caller so.
    void openNamed(SmartObject<Object>& component, const String&, Object*, Object*) override { component = nullptr; }
};

LARK_IMPLEMENT_CLASS(ImageDocViewer, CodeObject)
LARK_BEGIN_INTERFACE_MAP(ImageDocViewer, CodeObject)
LARK_INTERFACE(ImageDocViewer, IDocViewer)
LARK_END_INTERFACE_MAP()

}  // namespace

// The picture files the viewer reads whole.
constexpr const char* kPictureExtensions[] = {"png", "bmp", "gif", "jpg", "jpeg"};

void registerImageViewer(IDocViewerRegistryConfig* registry) {
    // Static, so the address given to the registry stays valid after this function returns.
    static ImageDocViewer s_entry;
    if (!registry) return;
    registry->addViewer(&s_entry);
    // Objects are matched by class and files by extension, and both lead to the same entry.
    registry->registerClass(&ObjectImage::s_class, &s_entry);
    for (const char* extension : kPictureExtensions) registry->registerExtension(String(extension), &s_entry);
}
