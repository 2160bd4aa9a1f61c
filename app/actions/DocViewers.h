// Document viewer entries: the registration objects through which the
// viewer registry turns an object, a file path or a class into a viewer
// component. An entry names a component class and knows how to hand it an
// object (IObjectViewer) or a file (ISaveFile); the registry only keeps
// entries and picks one. Entries are static objects of their modules:
// references change nothing.
#pragma once

#include <optional>

#include "core/Uncounted.h"
#include "larkwin/DocViewer.h"
#include "reflect/DataObject.h"

// The base of every entry; each operation answers nothing.
class DocViewerHelper : public UncountedObject<CodeObject, IDocViewer> {
    LARK_DECLARE_CLASS(DocViewerHelper)
    LARK_DECLARE_INTERFACE_MAP()
public:
    DocViewerHelper() {}

    String getName() override { return String(); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    void createViewer(SmartObject<Object>& component, IDocViewerRegistry*) override { component = nullptr; }
    void openObject(SmartObject<Object>& component, Object*, IDocViewerRegistry*) override { component = nullptr; }
    void openNamed(SmartObject<Object>& component, const String&, Object*, Object*) override { component = nullptr; }
    void openFile(SmartObject<Object>& component, const String&, IDocViewerRegistry*) override { component = nullptr; }
};

// The standard entry: its name is the component class it makes, so two
// entries for one component class are one entry to the registry.
class ClassDocViewer : public DocViewerHelper {
    LARK_DECLARE_DATA_OBJECT(ClassDocViewer)
public:
    ClassDocViewer() {}
    explicit ClassDocViewer(const String& viewerClass) : m_viewerClass(viewerClass) {}

    String getName() override { return m_viewerClass; }
    // A new object of the named class; null when the class is unknown.
    void createViewer(SmartObject<Object>& component, IDocViewerRegistry* registry) override;
    // The component when it takes the object (IObjectViewer), else null.
    void openObject(SmartObject<Object>& component, Object* object, IDocViewerRegistry* registry) override;
    // The component when it reads the file (ISaveFile), else null.
    void openFile(SmartObject<Object>& component, const String& path, IDocViewerRegistry* registry) override;

    String m_viewerClass;
};

// Enters DocViewerHelper, ClassDocViewer (with its field) and the registry
// class in the class registry.
void registerDocViewerClasses();

class InputStream;

// The workbench's big stream loader (DocViewerRegistryImpl): a text or
// binary viewer's bytes are read, and a text split into rows, on the worker
// while the window stays live; the viewer takes the result whole.
std::optional<bool> loadBigStreamOnWorker(Object* viewer, InputStream* stream);
