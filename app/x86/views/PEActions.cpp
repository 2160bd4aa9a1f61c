/*
 * Answers what the object tree and its menus ask about the parts of a disassembled module: names,
 * children, images, properties, menus and commands. registerPEActions ties each model class to one
 * shared handler, and each handler method finds its object in the context it is given and fills
 * the caller's result. Analysing a module and translating a function run as background work, and
 * their results are listed or shown once that work is done. Other data, such as source lines and
 * debug symbols, is loaded when its node is first opened. Commands that a handler has dealt with
 * are marked consumed.
 */
#include "x86/views/PEActions.h"

#include "resources/ProgramModule.h"
#include "actions/ActionMenus.h"
#include "actions/BackgroundWork.h"
#include "actions/FormatVisitor.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "codemodel/BlockC.h"
#include "codemodel/Formatter.h"
#include "core/Uncounted.h"
#include "io/Stream.h"
#include "lang/Number.h"
#include "lang/Thread.h"
#include "lang/Throwable.h"
#include "larkwin/DocViewer.h"
#include "larkwin/IntegerSet.h"
#include "larkwin/Menu.h"
#include "larkwin/Values.h"
#include "props/HexInteger.h"
#include "props/ObjectProperties.h"
#include "props/ObjectValue.h"
#include "text/TokenStatistics.h"
#include "viewers/ComponentEx.h"
#include "viewers/GraphModel.h"
#include "winbin/debug/DebugSymbols.h"
#include "x86/decoder/Instruction.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"
#include "x86/model/StaticObjectPE.h"
#include "x86/translate/Parser_IntelVM.h"
#include "x86/translate/TranslatedCode.h"
#include "x86/views/CallGraphViews.h"
#include "x86/views/StatisticsFilters.h"

#include <string>

namespace PEActionsLocal {
namespace {

constexpr int kCallTypeUnknown = 4;
constexpr int kCallTypeHandler = 5;
constexpr int kCallTypeBlock = 6;
// Answers of the getCommandState methods below, which return 0 for a command they do not handle.
constexpr int kStateEnabled = 1;
constexpr int kStateDisabled = 3;
constexpr int kFunctionSymbolImage = 21;
constexpr int kOtherSymbolImage = 22;
constexpr int kOtherTypeImage = 32;

// A named list sharing the objects of a group; none for an empty group.
void addGroupList(VectorObject* children, const char* title, const ObjectGroup& group) {
    if (group.size() == 0) return;
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(String(title));
    // The list takes over the group's contents in one assignment, and the objects themselves stay
    // those of the model.
    list->m_objects = group;
    children->add(list.get());
}

// Puts the objects straight among the children, without a titled list around them as addGroupList
// makes.
void addGroupObjects(VectorObject* children, const ObjectGroup& group) {
    SmartObject<VectorObject> objects = group.getChildren();
    if (objects) children->addAll(objects.get());
}

}  // namespace
}  // namespace PEActionsLocal

// ---------------------------------------------------------------------------
// Functions

namespace PEActionsLocal {
namespace {

// Each property is added only when there is something to show, so a function without a known
// return type, convention or modifiers has fewer entries. An exported function also shows its
// export name as a bare string.
void addFunctionProperties(VectorObject* children, MethodPE* method) {
    if (method->m_returnType)
        children->add(makeObject<ObjectPropString>(String("Return Type"), method->m_returnType->toString()).get());
    String callType = callTypeName(static_cast<int>(method->m_callType));
    if (!callType.isEmpty()) children->add(makeObject<ObjectPropString>(String("Calling Convention"), callType).get());
    String modifiers = method->getModifiersString();
    if (!modifiers.isEmpty()) children->add(makeObject<ObjectPropString>(String("Modifiers"), modifiers).get());
    if (MethodPEExport* exported = asKind<MethodPEExport>(method))
        children->add(makeObject<ObjectString>(exported->m_strExportName).get());
}

// The first three lists hold what this function uses, calls or jumps to; the last three hold what
// refers to, calls or jumps into it. Empty groups leave no entry.
void addFunctionLinks(VectorObject* children, MethodPE* method) {
    addGroupList(children, "Externals", method->m_grpReferences);
    addGroupList(children, "Calls", method->m_grpCallees);
    addGroupList(children, "External Gotos", method->m_grpJumpInto);
    addGroupList(children, "Referenced By", method->m_grpReferencedBy);
    addGroupList(children, "Callers", method->m_grpCallers);
    addGroupList(children, "Jumps", method->m_grpJumpFrom);
}

}  // namespace
}  // namespace PEActionsLocal

void MethodPEActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    MethodPE* method = asKind<MethodPE>(ctx->m_pObject);
    if (!method) return;
    // Parsing has to come before the listing, since the listing, parsed assembly and C block read
    // further down are its results.
    method->parse(true);
    children = makeObject<VectorObject>();
    PEActionsLocal::addFunctionProperties(children, method);
    PEActionsLocal::addGroupObjects(children, method->m_objects);
    if (method->m_setLabels) children->add(makeObject<ObjectIntegerSet>(String("Labels"), method->m_setLabels).get());
    PEActionsLocal::addFunctionLinks(children, method);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    // Results the function does not have are null and are skipped.
    for (Object* result : {static_cast<Object*>(method->m_pListing), static_cast<Object*>(method->m_pParsedAsm),
                           static_cast<Object*>(method->m_pCBlock)})
        if (result) children->add(result);
}

// Also serves the statistics filters, which offer the same menu. The states are updated after the
// last item is in, so that they cover the whole menu.
void MethodPEActions::buildFunctionMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    MenuHelper helper;
    helper.newPopup();
    addFormattedMenuItems(helper.getMenu());
    helper.addSeparator();
    addStandardMenuItems(helper.getMenu(), 0);
    updateMenuStates(helper.getMenu(), ctx);
    menu = SmartObject<Menu>(helper.getMenu());
    ctx->setConsumed();
}

void MethodPEActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) { buildFunctionMenu(menu, ctx); }

// Functions whose signature is known show the image of their base class.
void MethodPEActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    // Stays -1 when this handler has no image of its own to offer: for handlers, blocks, declared
    // signatures, and settled parameters with a known call type. Settled parameters with an
    // unknown call type still get the image below.
    index = -1;
    MethodPE* method = asKind<MethodPE>(ctx->m_pObject);
    if (!method) return;
    int callType = static_cast<int>(method->m_callType);
    if (callType == PEActionsLocal::kCallTypeHandler || callType == PEActionsLocal::kCallTypeBlock) return;
    if (method->m_flagsPE & MethodPE::kSignatureDeclared) return;
    if ((method->m_flagsPE & MethodPE::kParametersSettled) && callType != PEActionsLocal::kCallTypeUnknown) return;
    // The upper 16 bits carry kImageHigh and the lower 16 the image itself, so a reader has to
    // split the two halves.
    index = (kImageHigh << 16) | (method->isStatic() ? kStaticImage : kMethodImage);
}

// Commands arrive as decimal text and are compared by number.
int MethodPEActions::getCommandState(const String& command, ObjectActionContext*) {
    int id = Integer::parseInt(command);
    return id == kCommandViewFormatted || id == kCommandSaveFormatted ? PEActionsLocal::kStateEnabled : 0;
}

namespace PEActionsLocal {
namespace {

// Keeps the text a formatter writes, so that what it names can be declared
// before it.
class TextKept : public Uncounted<OutputStream> {
public:
    // Closing and flushing do nothing, so the text is still there after a writer has finished with
    // the stream.
    void close() override {}
    void flush() override {}
    void write(int b) override { m_text.push_back(static_cast<char>(b)); }
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(const unsigned char* b, int off, int len) override {
        // The test also keeps a negative length from turning into a huge size_t.
        if (len > 0) m_text.append(reinterpret_cast<const char*>(b) + off, static_cast<size_t>(len));
    }

    std::string m_text;
};

// A function's text opens with the declarations of the basic type names it
// uses, then its signature: the writer's leading line breaks are dropped.
class FunctionTextVisitor : public FormatVisitor {
public:
    // The formatter writes into a local buffer first, because the declarations depend on names
    // found in the finished text and yet have to stand before it. The output then gets the
    // declarations, if there are any, followed by the body. The result is that of the base visit,
    // and text made by a visit that answered false is still passed on.
    bool visit(Formater* formatter, Object* object, OutputStream* out) override {
        TextKept text;
        const bool written = FormatVisitor::visit(formatter, object, &text);
        // The writer keeps the stream it wrote to: its last line goes out
        // now, while this one is still there, and then it lets go.
        if (FormaterCode* code = dynamic_cast<FormaterCode*>(formatter)) {
            if (code->getWriter().getLineLength() > 0) code->getWriter().flushLine();
            code->getWriter().setOutput(nullptr);
        }
        // The text "\r\n\r\nint f()" becomes "int f()". Text made only of line breaks gives npos
        // and so an empty body; calling substr with npos would throw.
        const size_t first = text.m_text.find_first_not_of("\r\n");
        const std::string body = first == std::string::npos ? std::string() : text.m_text.substr(first);
        const String declarations = basicTypeDeclarations(String(body.c_str()));
        if (declarations.length() > 0)
            out->write(reinterpret_cast<const unsigned char*>(declarations.c_str()), 0, declarations.length());
        if (!body.empty()) out->write(reinterpret_cast<const unsigned char*>(body.data()), 0, static_cast<int>(body.size()));
        return written;
    }
};

// A function's translation and its text, both made on the worker.
struct TranslatedText {
    SmartObject<Object> written;  // what the text is of: titles the viewer
    TextKept text;
    // Stays false when no formatter could be made, and MadeTextVisitor returns it as its own
    // answer.
    bool formatted = false;
};

// Translates the function and writes its C as a function, titled and opened
// by its signature, or else its parsed assembly. Touches no window.
void translateAndWrite(MethodPE* method, TranslatedText& made) {
    // Parsing comes first because the choice below depends on what it produced: the C block if
    // there is one, else the parsed assembly, else the function object itself.
    method->parse(true);
    if (method->m_pCBlock) made.written = SmartObject<Object>(translatedFunction(method).get());
    else if (method->m_pParsedAsm) made.written = SmartObject<Object>(static_cast<Object*>(method->m_pParsedAsm));
    else made.written = SmartObject<Object>(static_cast<Object*>(method));
    // Holds the formatter for the rest of the call; the pointer taken from it below is only
    // borrowed.
    SmartObject<Object> created = globalRuntime()->createObject(String("FormaterCpp"));
    Formater* formatter = dynamic_cast<Formater*>(created.get());
    // The object to show is already chosen here, so the caller can still open a titled view,
    // though without text.
    if (!formatter) return;
    FunctionTextVisitor visitor;
    made.formatted = visitor.visit(formatter, made.written.get(), &made.text);
}

// Hands the viewer or the file the text made on the worker, once, whatever
// formatter the command made: Save Formatted writes what View Formatted
// shows.
class MadeTextVisitor : public FormatVisitor {
public:
    explicit MadeTextVisitor(TranslatedText& made) : m_made(made) {}
    // Ignores the formatter and object it is given. Only the first visit writes; later ones just
    // repeat the stored result, so the text cannot appear twice.
    bool visit(Formater*, Object*, OutputStream* out) override {
        const std::string& text = m_made.text.m_text;
        if (!m_bWritten && !text.empty())
            out->write(reinterpret_cast<const unsigned char*>(text.data()), 0, static_cast<int>(text.size()));
        m_bWritten = true;
        return m_made.formatted;
    }

private:
    // A reference to the caller's result, which therefore has to outlive this visitor.
    TranslatedText& m_made;
    bool m_bWritten = false;
};

}  // namespace
}  // namespace PEActionsLocal

// The source model has no handler of its own for these commands yet, so
// the function's handler writes the translation it makes. The translation
// and its text are made on the worker while the window stays live; only
// the viewer or the file dialog is the window's.
void MethodPEActions::performCommand(ObjectActionContext* ctx, int command) {
    MethodPE* method = asKind<MethodPE>(ctx->m_pObject);
    // Other commands return before setConsumed, so the context does not count them as handled.
    if (!method || (command != kCommandViewFormatted && command != kCommandSaveFormatted)) return;
    // Keeps the function alive while the worker uses it, as the window stays live and could let go
    // of it meanwhile.
    SmartObject<MethodPE> held(method);
    PEActionsLocal::TranslatedText made;
    // The work fills locals of this method by reference, and the lines after it read them, so this
    // relies on run returning only when the work is over.
    BackgroundWork::run(String("Translated ") + method->getName(), ctx->m_pActions,
                        [&] { PEActionsLocal::translateAndWrite(held.get(), made); });
    ctx->setConsumed();
    // Without an object the translation did not get far enough to show anything. The command
    // counts as consumed all the same.
    if (!made.written) return;
    // The same context with the translated object in place of the function, so the viewer is
    // titled after what the text shows.
    ObjectActionContext written(made.written.get(), *ctx);
    PEActionsLocal::MadeTextVisitor visitor(made);
    if (command == kCommandViewFormatted)
        visitor.viewFormattedCpp(&written);
    else
        visitor.saveViewedCpp(&written);
}

// ---------------------------------------------------------------------------
// Static objects

void StaticObjectPEActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    StaticObjectPE* data = asKind<StaticObjectPE>(ctx->m_pObject);
    if (!data) return;
    children = makeObject<VectorObject>();
    // The typed object may be an exported variable or an exported vftable. The two are tested in
    // turn, so at most one export name is listed.
    if (VariablePEExport* exported = asKind<VariablePEExport>(data->m_pTyped))
        children->add(makeObject<ObjectString>(exported->m_strExportName).get());
    else if (VariablePEVftableExport* table = asKind<VariablePEVftableExport>(data->m_pTyped))
        children->add(makeObject<ObjectString>(table->m_strExportName).get());
    PEActionsLocal::addGroupList(children, "Referenced By", data->m_grpReferrers);
    // The bytes come last, and an object without data simply has no such child.
    if (SmartObject<VariableDataPE> bytes = data->getData()) children->add(bytes.get());
}

// ---------------------------------------------------------------------------
// Modules

namespace PEActionsLocal {
namespace {

// The context's parent supplies the name when it is an executable. With any other parent, or no
// context at all, the work is called "Code".
String moduleName(ObjectActionContext* ctx) {
    if (ObjectExe* exe = asKind<ObjectExe>(ctx ? ctx->m_pParent : nullptr)) return exe->m_name;
    return String("Code");
}

}  // namespace
}  // namespace PEActionsLocal

// The analysis runs on the worker while the window stays live. Views that
// read the model meanwhile wait for it first (trees fill their nodes only
// once no background work runs), so nothing reads the model while the
// analysis changes it; a second request finds the model analysed.
void ObjectFilePEActions::analyzeOnce(ObjectFilePE* file, ObjectActionContext* ctx) {
    if (!file || file->isAnalyzed()) return;
    // The work captures the bare pointer, so this reference keeps the model alive through both the
    // wait and the analysis.
    SmartObject<ObjectFilePE> held(file);
    BackgroundWork::waitForRunning();
    // Asked again because the work just waited for may have been this very analysis. Two requests
    // can both pass the first test; the later one waits here, finds the model analysed and does
    // not start over.
    if (file->isAnalyzed()) return;
    ObjectActions* actions = ctx ? ctx->actions() : nullptr;
    BackgroundWork::run(String("Analysed ") + PEActionsLocal::moduleName(ctx), actions, [file] { file->analyze(); });
}

namespace PEActionsLocal {
namespace {

// Each label reads as the function before it and the distance from its start.
SmartObject<ObjectVector> globalLabels(ObjectFilePE* file) {
    SmartObject<ObjectVector> labels = makeObject<ObjectVector>(String("Global Labels"));
    for (int i = 0; i < file->m_arrLabels.m_nCount; ++i) {
        uint32_t address = static_cast<uint32_t>(file->m_arrLabels.m_pData[i]);
        // For a label at 0x1234 and a function starting at 0x1200 the name ends in ":0x34". Where
        // the nearest object is not a function, or there is none, the bare address is listed.
        MethodPE* method = asKind<MethodPE>(file->findObjectAtOrBefore(address));
        if (method) {
            String name = method->getName() + String(":0x") + Integer::toHexString(static_cast<int32_t>(address - method->m_offset));
            labels->addObject(makeObject<ObjectPropDword>(name, address).get());
        } else {
            labels->addObject(makeObject<HexInteger>(static_cast<int32_t>(address)).get());
        }
    }
    return labels;
}

// Gives one line for each range of the set, with both ends in hexadecimal, such as "1000 - 103f".
SmartObject<ObjectVector> switchTables(IntegerSet* tables) {
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(String("Switch Tables"));
    for (int i = 0; i < tables->getRangeCount(); ++i) {
        const IntegerRange* range = tables->getRange(i);
        list->addString(Integer::toHexString(range->m_nFirst) + String(" - ") + Integer::toHexString(range->m_nLast));
    }
    return list;
}

// The statistics nodes are made on the module's first listing and kept by
// the model, so their counts are computed once per opened module.
void addStatistics(VectorObject* children, ObjectFilePE* file) {
    if (file->m_grpViewNodes.size() == 0) {
        // adopt takes over the reference that new starts with. The group then has to hold its own,
        // because the temporary lets go at the end of the statement.
        file->m_grpViewNodes.add(SmartObject<Object>::adopt(new FunctionStatistics(file)).get());
        file->m_grpViewNodes.add(SmartObject<Object>::adopt(new VariableStatistics(file)).get());
    }
    addGroupObjects(children, file->m_grpViewNodes);
}

}  // namespace
}  // namespace PEActionsLocal

// Expects a file that is not null and lists the model as it stands. It does not start the
// analysis, so a caller that wants the full listing runs analyzeOnce first, as getChildren does.
SmartObject<VectorObject> ObjectFilePEActions::getModuleChildren(ObjectFilePE* file) {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    if (file->m_pGlobal) children->add(file->m_pGlobal);
    PEActionsLocal::addGroupList(children, "Classes", file->m_grpClasses);
    PEActionsLocal::addGroupList(children, "Auto Classes", file->m_grpAutoClasses);
    PEActionsLocal::addGroupList(children, "Auto Interfaces", file->m_grpInterfaces);
    PEActionsLocal::addGroupList(children, "Pure Interfaces", file->m_grpImportInterfaces);
    if (file->m_vecImportTables) {
        // The import tables are a plain vector, so they are put into a titled list to show as one
        // node.
        SmartObject<ObjectVector> imports = makeObject<ObjectVector>(String("Imports"));
        imports->init(file->m_vecImportTables);
        children->add(imports.get());
    }
    PEActionsLocal::addStatistics(children, file);
    children->add(makeObject<ObjectPropInt>(String("Padding"), file->m_nPaddingBytes).get());
    if (file->m_arrLabels.m_nCount > 0) children->add(PEActionsLocal::globalLabels(file).get());
    if (file->m_setTablesA) children->add(PEActionsLocal::switchTables(file->m_setTablesA).get());
    return children;
}

void ObjectFilePEActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    ObjectFilePE* file = asKind<ObjectFilePE>(ctx->m_pObject);
    if (!file) return;
    // The groups and labels are read right after this, and before the analysis they would not yet
    // be complete.
    analyzeOnce(file, ctx);
    children = getModuleChildren(file);
}

void ObjectFilePEActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Call Graph"), kCallGraph);
    helper.addItem(String("Call Tree"), kCallTree);
    helper.addItem(String("Caller Tree"), kCallerTree);
    helper.addSeparator();
    addStandardMenuItems(helper.getMenu(), 0);
    // Done after the last item is added, so the three views and the standard items all get their
    // states.
    updateMenuStates(helper.getMenu(), ctx);
    menu = SmartObject<Menu>(helper.getMenu());
    ctx->setConsumed();
}

int ObjectFilePEActions::getCommandState(const String& command, ObjectActionContext*) {
    int id = Integer::parseInt(command);
    return id == kCallGraph || id == kCallTree || id == kCallerTree ? PEActionsLocal::kStateEnabled : 0;
}

namespace PEActionsLocal {
namespace {

// Creates the viewer class by name and shows the model in it; a class the
// registry does not know shows nothing.
SmartObject<Object> showInViewer(ObjectActionContext* ctx, const char* className, Object* model, const char* title) {
    SmartObject<Object> created = globalRuntime()->createObject(String(className));
    // Both interfaces belong to the one object held by created. The viewer part receives the data,
    // the component part goes into the window, and an object lacking either is dropped again.
    IObjectViewer* viewer = interfaceOf<IObjectViewer>(created.get(), IID_IObjectViewer);
    Component* component = interfaceOf<Component>(created.get(), IID_Component);
    if (!viewer || !component) return SmartObject<Object>();
    ObjectActions* actions = ctx->actions();
    // The owner is set before the object, because a tree viewer names and expands its nodes
    // through it as soon as it has something to show.
    viewer->setOwner(actions);
    viewer->setObject(model);
    actions->showViewer(component, String(title));
    return created;
}

SmartObject<Object> showTree(ObjectActionContext* ctx, const SmartObject<ObjectVector>& tree, const char* title) {
    if (!tree) return SmartObject<Object>();
    // Returns what showInViewer returned, even if that is empty; the font is set only when there
    // is a component to take it.
    SmartObject<Object> shown = showInViewer(ctx, "ObjectTreeViewer", tree.get(), title);
    if (Component* component = interfaceOf<Component>(shown.get(), IID_Component))
        component->setFont(makeObject<Font>(String("Courier New"), 0, 10).get());
    return shown;
}

}  // namespace
}  // namespace PEActionsLocal

SmartObject<Object> ObjectFilePEActions::openView(ObjectActionContext* ctx, int command) {
    ObjectFilePE* file = asKind<ObjectFilePE>(ctx->m_pObject);
    if (!file) return SmartObject<Object>();
    // All three views follow links between functions, so the model has to be analysed before any
    // of them is built.
    analyzeOnce(file, ctx);
    // A default filter has its three include flags at 0, so imports, handlers and instruction
    // blocks stay out of the graph and both trees.
    CallGraphFilter filter;
    if (command == kCallGraph) {
        SmartObject<GraphModel> graph = filter.buildCallGraph(file);
        return graph ? PEActionsLocal::showInViewer(ctx, "GraphViewer", graph.get(), "Call Graph") : SmartObject<Object>();
    }
    if (command == kCallTree) return PEActionsLocal::showTree(ctx, filter.buildCallTree(file), "Call Tree");
    if (command == kCallerTree) return PEActionsLocal::showTree(ctx, filter.buildCallerTree(file), "Caller Tree");
    return SmartObject<Object>();
}

void ObjectFilePEActions::performCommand(ObjectActionContext* ctx, int command) {
    // The range test relies on the three command ids being consecutive, with kCallGraph the lowest
    // and kCallerTree the highest. An id added between them would be let through here and open
    // nothing.
    if (!asKind<ObjectFilePE>(ctx->m_pObject) || command < kCallGraph || command > kCallerTree) return;
    // The viewer returned is not needed here, and the command counts as consumed even if none
    // could be shown.
    openView(ctx, command);
    ctx->setConsumed();
}

bool ObjectFilePEActions::addViewerTabs(ObjectActionContext* ctx, IViewerTabSet* tabs) {
    ObjectFilePE* file = asKind<ObjectFilePE>(ctx->m_pObject);
    // A wrong object, a missing file and a model without a dictionary all end as null here, so one
    // test covers them.
    TokenDictionary* dictionary = file ? file->getDictionary() : nullptr;
    if (!dictionary || !tabs) return false;
    SmartObject<TokenDictionaryNode> node = makeObject<TokenDictionaryNode>(dictionary);
    SmartObject<Object> created = globalRuntime()->createObject(String("ObjectTreeViewer"));
    IObjectViewer* viewer = interfaceOf<IObjectViewer>(created.get(), IID_IObjectViewer);
    if (!viewer || !interfaceOf<Component>(created.get(), IID_Component)) return false;
    // The tree names and expands its nodes through the asking dispatcher.
    viewer->setOwner(ctx->actions());
    viewer->setObject(node.get());
    tabs->addTab(created.get(), String("Token Dictionary"));
    return true;
}

// ---------------------------------------------------------------------------
// Executables, instructions, gotos, pages

// The tree shows more children than the executable's own list holds (see
// getChildren), and its count says how many the user will find below it.
void ObjectExeActions::getName(String& name, ObjectActionContext* ctx) {
    ObjectExe* exe = asKind<ObjectExe>(ctx->m_pObject);
    if (!exe) return;
    ObjectFilePE* file = exe->m_pModel;
    int count = exe->size();
    // Has to agree with getChildren: a model adds itself and the "Pages" folder, and one that is
    // not a mapped image also adds a module node. An executable with 5 entries of its own, such a
    // model and resources comes to 5 + 3 + 1, shown as "(9)".
    if (file) count += file->m_bMappedImage ? 2 : 3;
    if (exe->m_pResources) ++count;
    name = count > 0 ? exe->m_name + " (" + String::valueOf(count) + ")" : exe->m_name;
}

void ObjectExeActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    ObjectExe* exe = asKind<ObjectExe>(ctx->m_pObject);
    if (!exe) return;
    // The executable's own list may be its child group itself: copied, not
    // added to.
    children = makeObject<VectorObject>();
    if (SmartObject<VectorObject> own = exe->getChildren()) children->addAll(own.get());
    ObjectFilePE* file = exe->m_pModel;
    if (file) {
        children->add(file);
        // The folder keeps an uncounted pointer to the model, so it must not be used after the
        // model is gone.
        children->add(SmartObject<Object>::adopt(new PagesFolderPE(file)).get());
    }
    if (exe->m_pResources) children->add(exe->m_pResources);
    // The module node starts with only its name. Its contents are loaded when the node is first
    // opened, in ModulePEActions::getChildren.
    if (file && !file->m_bMappedImage) {
        SmartObject<ModulePE> module = makeObject<ModulePE>();
        module->m_strName = exe->m_name;
        children->add(module.get());
    }
}

bool ObjectExeActions::addViewerTabs(ObjectActionContext* ctx, IViewerTabSet* tabs) {
    ObjectExe* exe = asKind<ObjectExe>(ctx->m_pObject);
    if (!exe || !exe->m_pModel) return false;
    // Passes the question on to the model's handlers, so the tabs they offer, such as the token
    // dictionary, also appear for the executable.
    return ctx->actions()->queryHandlers(exe->m_pModel, tabs);
}

namespace x86 {

void InstructionActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    Instruction* instruction = asKind<Instruction>(ctx->m_pObject);
    // The offset must lie inside the code. This also keeps the unsigned subtraction below from
    // wrapping around.
    if (!instruction || !instruction->m_base || instruction->m_offset >= instruction->m_nSize) return;
    int length = instruction->getLength();
    int available = static_cast<int>(instruction->m_nSize - instruction->m_offset);
    children = makeObject<VectorObject>();
    // Shows the instruction's bytes, cut off where the code ends: a length of 7 with only 3 bytes
    // left shows 3.
    children->add(makeObject<ObjectBinary>(instruction->m_base + instruction->m_offset,
                                           length < available ? length : available).get());
}

}  // namespace x86

// The function jumped to is the only child, which lets the user open the target from the goto
// itself. A goto without a target leaves the result untouched.
void GotoMethodPEActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    GotoMethodPE* jump = asKind<GotoMethodPE>(ctx->m_pObject);
    if (!jump || !jump->m_method) return;
    children = makeObject<VectorObject>();
    children->add(jump->m_method);
}

void PagePEActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    if (PagePE* page = asKind<PagePE>(ctx->m_pObject)) children = getPageChildren(page);
}

// ---------------------------------------------------------------------------
// Statistics filters

void FilterVectorPEActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    MethodPEActions::buildFunctionMenu(menu, ctx);
}

// Only "View Formatted" works on a filter; "Save Formatted..." stays off.
int FilterVectorPEActions::getCommandState(const String& command, ObjectActionContext*) {
    int id = Integer::parseInt(command);
    if (id == kCommandViewFormatted) return PEActionsLocal::kStateEnabled;
    return id == kCommandSaveFormatted ? PEActionsLocal::kStateDisabled : 0;
}

void FilterVectorPEActions::performCommand(ObjectActionContext* ctx, int command) {
    // One visitor serves each of the formats, so static strings are written as initialised
    // variables whichever command is chosen. An unknown command returns before it can be marked
    // consumed.
    StaticStringInitializerVisitor visitor;
    switch (command) {
    case kCommandViewFormatted: visitor.viewFormatted(ctx); break;
    case 1111: visitor.viewFormattedJava(ctx); break;
    case 1112: visitor.viewFormattedCpp(ctx); break;
    case kCommandSaveFormatted: visitor.saveFormatted(ctx); break;
    default: return;
    }
    ctx->setConsumed();
}

// ---------------------------------------------------------------------------
// Debug symbols

void SymbolPEActions::getName(String& name, ObjectActionContext* ctx) {
    if (SymbolPE* symbol = asKind<SymbolPE>(ctx->m_pObject)) name = symbol->m_name;
}

void SymbolPEActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    SymbolPE* symbol = asKind<SymbolPE>(ctx->m_pObject);
    if (!symbol) return;
    properties = makeObject<VectorObject>();
    // The field table is taken from the object's own class, so a more specific kind of symbol
    // shows its own fields. The symbol's child objects follow after them.
    ObjectProperties::appendObjectFields(properties, symbol->getClass()->getFields(), symbol, false);
    PEActionsLocal::addGroupObjects(properties, symbol->m_children);
}

void SymbolPEActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    Object* object = ctx->m_pObject;
    // Each path sets an index, so no symbol is left without an image. Functions are tested first,
    // then types by their tag, and whatever remains shares one image.
    if (FunctionPE::s_class.isKindOf(object)) {
        index = PEActionsLocal::kFunctionSymbolImage;
    } else if (TypePE* type = asKind<TypePE>(object)) {
        switch (type->m_tag) {
        case TAG_Typedef: index = 45; break;
        case TAG_UDT: index = 24; break;
        case TAG_Enum: index = 40; break;
        case TAG_FunctionType: index = 23; break;
        default: index = PEActionsLocal::kOtherTypeImage; break;
        }
    } else {
        index = PEActionsLocal::kOtherSymbolImage;
    }
}

void FileLinePEActions::getName(String& name, ObjectActionContext* ctx) {
    if (FileLinePE* line = asKind<FileLinePE>(ctx->m_pObject)) name = String::valueOf(static_cast<int>(line->m_line));
}

void FileLinePEActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    FileLinePE* line = asKind<FileLinePE>(ctx->m_pObject);
    if (!line) return;
    properties = makeObject<VectorObject>();
    // The properties come straight from the class's field table, so a field registered there shows
    // up without a change here.
    ObjectProperties::appendObjectFields(properties, line->getClass()->getFields(), line, false);
}

void SourceFilePEActions::getName(String& name, ObjectActionContext* ctx) {
    if (SourceFilePE* file = asKind<SourceFilePE>(ctx->m_pObject)) name = file->m_strFileName;
}

void SourceFilePEActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    SourceFilePE* file = asKind<SourceFilePE>(ctx->m_pObject);
    if (!file) return;
    children = makeObject<VectorObject>();
    children->add(makeObject<ObjectPropString>(String("Path"), file->m_strPath).get());
    // An empty list stands for lines not loaded yet, so they are read when the file is first
    // opened and reused afterwards.
    if (file->m_lines.size() == 0) file->loadLines();
    PEActionsLocal::addGroupObjects(children, file->m_lines);
}

void ModulePEActions::getName(String& name, ObjectActionContext* ctx) {
    if (ModulePE* module = asKind<ModulePE>(ctx->m_pObject)) name = module->m_strName;
}

void ModulePEActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    ModulePE* module = asKind<ModulePE>(ctx->m_pObject);
    if (!module) return;
    // The function list alone decides whether the module still has to be loaded. The other groups
    // are listed below from the same load.
    if (module->m_functions.size() == 0) {
        // Lives until the end of the block, so the wait cursor covers the load, which runs right
        // here and not as background work.
        CursorHelper wait = globalCodeModule().setWaitCursor();
        module->load();
    }
    children = makeObject<VectorObject>();
    PEActionsLocal::addGroupList(children, "Source Files", module->m_files);
    PEActionsLocal::addGroupList(children, "Types", module->m_types);
    PEActionsLocal::addGroupList(children, "Exports", module->m_exports);
    PEActionsLocal::addGroupList(children, "Functions", module->m_functions);
    PEActionsLocal::addGroupList(children, "Variables", module->m_data);
}

// ---------------------------------------------------------------------------
// Registration

namespace PEActionsLocal {
namespace {

// Each handler type gets its own static pointer, so registering with a second dispatcher, or a
// second time, reuses the same handler objects.
template <class Handler>
Handler* handler() {
    static Handler* s_handler = nullptr;  // kept until exit: the dispatcher holds it unowned
    if (!s_handler) s_handler = new Handler();
    return s_handler;
}

}  // namespace
}  // namespace PEActionsLocal

void registerPEActions(ObjectActions* actions) {
    // Registers the statistics classes before FilterVectorPE's class record is used as a key
    // below. It runs even without a dispatcher, as does the registration of the debug symbol
    // classes.
    registerStatisticsClasses();
    if (actions) {
        actions->put(&MethodPE::s_class, PEActionsLocal::handler<MethodPEActions>());
        actions->put(&StaticObjectPE::s_class, PEActionsLocal::handler<StaticObjectPEActions>());
        actions->put(&ObjectFilePE::s_class, PEActionsLocal::handler<ObjectFilePEActions>());
        actions->put(&ObjectExe::s_class, PEActionsLocal::handler<ObjectExeActions>());
        actions->put(&x86::Instruction::s_class, PEActionsLocal::handler<x86::InstructionActions>());
        actions->put(&GotoMethodPE::s_class, PEActionsLocal::handler<GotoMethodPEActions>());
        actions->put(&PagePE::s_class, PEActionsLocal::handler<PagePEActions>());
        actions->put(&FilterVectorPE::s_class, PEActionsLocal::handler<FilterVectorPEActions>());
    }
    registerDebugSymbolClasses();
    // A null dispatcher means that only the classes are wanted, so registration ends here without
    // attaching handlers.
    if (!actions) return;
    actions->put(&SymbolPE::s_class, PEActionsLocal::handler<SymbolPEActions>());
    actions->put(&FileLinePE::s_class, PEActionsLocal::handler<FileLinePEActions>());
    actions->put(&SourceFilePE::s_class, PEActionsLocal::handler<SourceFilePEActions>());
    actions->put(&ModulePE::s_class, PEActionsLocal::handler<ModulePEActions>());
}
