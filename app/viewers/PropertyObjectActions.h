// The object-browser handlers of the property-object tree: they pass the
// browsers' questions (properties, children, icons) on to the nodes
// themselves, and let an object that carries its own handler operations
// (ObjectWithUI) answer every question itself.
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectActions;

// Every operation answered by the ObjectWithUI object itself.
class DelegatingObjectActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasProperties(ObjectActionContext* ctx) override;
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext* ctx) override;
    void getRow(SmartObject<Object>& row, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void getImage(SmartObject<Image>& image, ObjectActionContext* ctx, int extra) override;
    void expandNode(ObjectActionContext* ctx, ObjectTree* tree, ObjectTree::Node node) override;
    void getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) override;
    void getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) override;
    bool addViewerTabs(ObjectActionContext* ctx, IViewerTabSet* tabs) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override;
};

// ObjectItem: the item's own properties; the icon is left to the class chain.
class ItemObjectActions : public ObjectActionHandler {
public:
    bool hasProperties(ObjectActionContext* ctx) override;
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
};

// ObjectProperties: a record's fields as its properties; a folder icon.
class PropertiesObjectActions : public ItemObjectActions {
public:
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

// ObjectCollection: properties and children of the node; a folder icon.
class CollectionObjectActions : public PropertiesObjectActions {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
};

// VectorObject: the vector's elements are its children.
class VectorObjectActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

// ObjectString and ObjectBinary share one leaf icon; ObjectProp has its own.
class LeafObjectActions : public ObjectActionHandler {
public:
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 49; }
};

class PropObjectActions : public ObjectActionHandler {
public:
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 20; }
};

// ObjectAggregate: its own children followed by those of the object it
// stands for, whose icon, viewer and commands it takes.
class AggregateObjectActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override;
};

// Builds the handlers once and puts them for ObjectWithUI, ObjectItem,
// ObjectCollection, VectorObject, ObjectString, ObjectBinary, ObjectProp,
// ObjectAggregate and the class registered as "ObjectProperties".
void registerPropertyObjectActions(ObjectActions* actions);
