// The interfaces of the document-viewer registry that the dispatcher uses:
// finding and showing a viewer component for an object or a stream.
#pragma once

#include "core/Class.h"

class ObjectActions;
class Component;
class InputStream;
class Vector;
class IDocViewer;

class IDocViewerRegistryConfig : public IUnknown {
public:
    virtual void registerExtension(const String& extension, IDocViewer* viewer) = 0;
    virtual void registerClass(IClass* cls, IDocViewer* viewer) = 0;
    virtual void registerClassByName(IClass* cls, const String& entryName) = 0;
    virtual void addViewer(IDocViewer* viewer) = 0;
    virtual IDocViewer* getViewer(const String& name) = 0;
    virtual void unregisterExtension(const String& extension, IDocViewer* viewer) = 0;
    virtual void unregisterClass(IClass* cls) = 0;
    // Takes over the bindings of the global registry.
    virtual void copyFromGlobal() = 0;

protected:
    ~IDocViewerRegistryConfig() = default;
};

class IDocViewerRegistry : public IUnknown {
public:
    virtual void setObjectActions(ObjectActions* actions) = 0;
    virtual void openFile(SmartObject<Object>& component, const String& path) = 0;
    virtual void openObjectByClass(SmartObject<Object>& component, Object* object) = 0;
    virtual void createViewer(SmartObject<Object>& component, IClass* cls, bool searchBases) = 0;
    virtual void openStream(SmartObject<Object>& component, InputStream* stream) = 0;
    virtual void createTextViewer(SmartObject<Object>& component, InputStream* stream) = 0;
    virtual void createBinaryViewer(SmartObject<Object>& component, InputStream* stream) = 0;
    virtual void findViewer(SmartObject<Object>& component, Object* object) = 0;
    virtual void openAndShow(SmartObject<Object>& frame, Object* object, const String& title) = 0;
    virtual void showViewer(SmartObject<Object>& frame, Component* component, const String& title) = 0;
    // Appends the options object of every named entry that has one.
    virtual void getViewerOptions(Vector* options) = 0;

protected:
    ~IDocViewerRegistry() = default;
};

extern const IID IID_IDocViewerRegistry;
extern const IID IID_IDocViewerRegistryConfig;

// The program's viewer registry; not counted for the caller. Null until a
// registry is installed.
IDocViewerRegistryConfig* globalDocViewerRegistry();
void setGlobalDocViewerRegistry(IDocViewerRegistryConfig* registry);
