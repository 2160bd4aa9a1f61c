// The object-action handlers that make a disassembled executable browsable:
// what the trees and browsers of the workbench show for a module
// (ObjectFilePE), a function, a static data object, a statistics filter, a
// page, an x86 instruction and the debug-symbol objects of a module. Each
// handler is one static object per process, put under its class by
// registerPEActions; an operation a handler does not override leaves the
// question to the handler of a base class.
//
// The first listing of a module's children runs the code analysis once, on
// a worker thread while the wait cursor shows, and leaves a timed line in
// the project log. Listing a function reads it anew (assembly, statements
// and, for call types up to 4, C).
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectFilePE;

class MethodPEActions : public ObjectActionHandler {
public:
    static constexpr int kStaticImage = 23;
    static constexpr int kMethodImage = 21;
    static constexpr int kImageHigh = 32;

    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int) override;
    // "View Formatted" and "Save Formatted..." write the function's C (its
    // parsed assembly when it has no C).
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;

    // "View Formatted", "Save Formatted...", then the standard items.
    static void buildFunctionMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx);
};

class StaticObjectPEActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
};

class ObjectFilePEActions : public ObjectActionHandler {
public:
    enum Command { kCallGraph = 1, kCallTree = 2, kCallerTree = 3 };

    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    // Builds the call graph, call tree or caller tree and shows it in a
    // viewer made by class name; the viewer, or none.
    static SmartObject<Object> openView(ObjectActionContext* ctx, int command);
    // A "Token Dictionary" tab when the module has a dictionary.
    bool addViewerTabs(ObjectActionContext* ctx, IViewerTabSet* tabs) override;

    // Runs the analysis once: on a worker thread, with the wait cursor and
    // a timed line in the context's project log.
    static void analyzeOnce(ObjectFilePE* file, ObjectActionContext* ctx);
    // The module view: "Global", the class and interface lists, "Imports",
    // the statistics, "Padding", "Global Labels", "Switch Tables".
    static SmartObject<VectorObject> getModuleChildren(ObjectFilePE* file);
};

class ObjectExeActions : public ObjectActionHandler {
public:
    // The name and the number of children getChildren gives.
    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    // A viewer of a parsed executable holds the executable, not its
    // program model: the model's handlers add the tabs.
    bool addViewerTabs(ObjectActionContext* ctx, IViewerTabSet* tabs) override;
};

namespace x86 {

// The instruction's bytes as one hex-dump line.
class InstructionActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 40;

    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
};

}  // namespace x86

class GotoMethodPEActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
};

class PagePEActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
};

// Children come from the filter itself, through the handler of
// ObjectCollection.
class FilterVectorPEActions : public ObjectActionHandler {
public:
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
};

class SymbolPEActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasProperties(ObjectActionContext*) override { return true; }
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int) override;
};

class FileLinePEActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 40;

    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasProperties(ObjectActionContext*) override { return true; }
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
};

class SourceFilePEActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 51;

    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
};

class ModulePEActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 73;

    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
};

// Registers ObjectIntegerSet and FilterVectorPE, then puts the handlers of
// the program model and of the debug-symbol objects.
void registerPEActions(ObjectActions* actions);
