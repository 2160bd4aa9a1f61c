// Document viewers as the layer and the program share them: the interface
// through which a viewer component takes the object it shows, a viewer
// entry (which turns an object, a file or a class into such a component),
// and the configuration and query sides of the registry that keeps the
// entries. The program owns the registry; the layer adds its own viewers to
// it (registerImageViewer).
#pragma once

#include "larkwin/Larkwin.h"

class ObjectActions;
class Component;
class InputStream;
class Vector;
class IDocViewerRegistry;

// A viewer component's object: setObject gives it one; getObject answers the
// object shown, null when the component could not take the one given.
class LARKWIN_API IObjectViewer : public IUnknown {
public:
    virtual Object* getObject() = 0;
    virtual void setObject(Object* object) = 0;
    // The dispatcher the component reports to; no reference.
    virtual ObjectActions* getOwner() = 0;
    virtual void setOwner(ObjectActions* owner) = 0;
    // Brings a part of the shown object into view (a line number as an
    // Integer, a node); components without such parts ignore it.
    virtual void revealObject(Object*) {}

protected:
    ~IObjectViewer() = default;
};

extern LARKWIN_API const IID IID_IObjectViewer;

// A registry entry. Entries are static objects: references change nothing.
// Every out result carries one reference for the caller, or is null.
class LARKWIN_API IDocViewer : public IUnknown {
public:
    // The name the registry keeps the entry under.
    virtual String getName() = 0;
    // The viewer's settings object, or null; one reference for the caller.
    virtual SmartObject<Object> getOptions() = 0;
    // A new, empty component.
    virtual void createViewer(SmartObject<Object>& component, IDocViewerRegistry* registry) = 0;
    virtual void openObject(SmartObject<Object>& component, Object* object, IDocViewerRegistry* registry) = 0;
    virtual void openFile(SmartObject<Object>& component, const String& path, IDocViewerRegistry* registry) = 0;
    // Answers null in every entry; the registry never calls it.
    virtual void openNamed(SmartObject<Object>& component, const String& name, Object* first, Object* second) = 0;

protected:
    ~IDocViewer() = default;
};

extern LARKWIN_API const IID IID_IDocViewer;

class LARKWIN_API IDocViewerRegistryConfig : public IUnknown {
public:
    // An empty extension adds the entry to the viewers of any extension.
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

class LARKWIN_API IDocViewerRegistry : public IUnknown {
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
