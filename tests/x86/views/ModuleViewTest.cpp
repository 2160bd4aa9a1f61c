// The views of a disassembled module over small hand-made models: filter
// titles and counts, the hexadecimal integer-set node, the function view,
// relocations, the call graph and trees, and the handlers' menus and
// command states.
#include "ViewsTestSupport.h"

#include <algorithm>

#include "../../app/actions/TextCatcher.h"
#include "TempDir.h"
#include "actions/ActionMenus.h"
#include "actions/LogItems.h"
#include "codemodel/BlockC.h"
#include "codemodel/CppFormatter.h"
#include "larkwin/IntegerSet.h"
#include "larkwin/Menu.h"
#include "larkwin/Testing.h"
#include "props/HexInteger.h"
#include "viewers/GraphModel.h"
#include "winbin/debug/DebugSymbols.h"
#include "x86/decoder/Instruction.h"
#include "x86/views/CallGraphViews.h"
#include "x86/views/StatisticsFilters.h"

namespace ModuleViewTestLocal {

namespace {

// A null list gives an empty vector, so callers can pass a getChildren result unchecked. The price
// is that a comparison with {} cannot tell a null list from an empty one.
std::vector<std::string> textsOf(VectorObject* list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->size(); ++i) out.push_back(textOf(static_cast<Object*>(list->get(i))));
    return out;
}

// Joins each item's text and command, as in "Call Graph=1", and writes a separator as "-", so one
// vector comparison checks order, titles and command numbers together. A null menu gives an empty
// vector.
std::vector<std::string> menuOf(Menu* menu) {
    std::vector<std::string> items;
    for (int i = 0; menu && i < menu->getItemCount(); ++i)
        items.push_back(menu->getItem(i)->isSeparator() ? std::string("-")
                                                        : str(menu->getItem(i)->getText()) + "=" +
                                                              str(menu->getItem(i)->getActionCommand()));
    return items;
}

// Both ends of a range belong to it: {0x20, 0x2F} is shown as "20 - 2f", and a single value is
// written with equal ends.
SmartObject<IntegerSet> setOf(std::initializer_list<std::pair<int, int>> ranges) {
    SmartObject<IntegerSet> set = makeObject<IntegerSet>();
    for (auto [first, last] : ranges) set->addRange(first, last);
    return set;
}

// Puts a one-byte body, a RET, at the address before declaring the export, replacing the byte that
// was there. The returned pointer holds no reference of its own, since the smart pointer ends
// here, so it is good only while the model keeps the function. It is null when the export is not a
// MethodPE.
MethodPE* exportAt(SmallImage& image, const char* name, int ordinal, uint32_t address) {
    image.put(address, {0xC3});
    SmartObject<Object> made = image.model->addExport(String(name), ordinal, address);
    return dynamic_cast<MethodPE*>(made.get());
}

}  // namespace

TEST(ObjectIntegerSetTest, RangesShowInHexadecimal) {
    struct Case {
        SmartObject<IntegerSet> set;
        std::vector<std::string> children;
    };
    // A range with equal ends shrinks to one number, and the digits are lower case without a
    // prefix. The last two cases differ only in having an empty set or none at all; both must give
    // a node without children.
    const Case cases[] = {
        {setOf({{0x10, 0x10}, {0x20, 0x2F}}), {"10", "20 - 2f"}},
        {setOf({{0, 0}, {0x1A, 0x1B}, {0x7FFF0000, 0x7FFF0000}}), {"0", "1a - 1b", "7fff0000"}},
        {setOf({}), {}},
        {SmartObject<IntegerSet>(), {}},
    };
    for (const Case& c : cases) {
        SmartObject<ObjectIntegerSet> node = makeObject<ObjectIntegerSet>(String("Labels"), c.set.get());
        EXPECT_EQ(textOf(node.get()), "Labels");
        EXPECT_EQ(node->hasChildren(), !c.children.empty());
        SmartObject<VectorObject> children = node->getChildren();
        EXPECT_EQ(textsOf(children.get()), c.children);
        if (children && !c.children.empty()) {
            // The text would look the same from a plain string node, so the class is checked
            // separately.
            EXPECT_TRUE(Integer::s_class.isKindOf(static_cast<Object*>(children->get(0))));
        }
    }
}

TEST(StatisticsFiltersTest, TitlesCarryTheirCountsAndTheListOrderIsFixed) {
    SmallImage image;
    // Twelve one-byte exports at 0x1000, 0x1010 and so on up to 0x10B0. None has a caller, a
    // settled parameter list or a call type set here, which is why the "All No Direct Callers" and
    // "Unknown" filters below count 12.
    for (int i = 0; i < 12; ++i) {
        std::string name = "e" + std::to_string(i);
        exportAt(image, name.c_str(), i + 1, 0x1000 + 0x10 * i);
    }
    FunctionStatistics stats(image.model.get());
    EXPECT_EQ(textOf(&stats), "Function Statistics");
    SmartObject<VectorObject> children = stats.getChildren();
    // A filter that found nothing shows its bare title, as "One Caller" does. The numbers after
    // the two groups count the filters inside them, not functions: five under "Call Type" and six
    // under "Misc".
    EXPECT_EQ(textsOf(children.get()),
              (std::vector<std::string>{"Function Count = 12", "One Caller", "Multiple Callers", "Exports (12)",
                                        "Call Type (5)", "Misc (6)"}));
    // Positions 4 and 5 are "Call Type" and "Misc" in the list compared just above; a change of
    // that order has to be followed here.
    SmartObject<VectorObject> callTypes = static_cast<ObjectVector*>(children->get(4))->getChildren();
    EXPECT_EQ(textsOf(callTypes.get()), (std::vector<std::string>{"C Call Type", "Standard Call Type", "Exception Handlers",
                                                                   "Instruction Blocks", "Unknown Call Type (12)"}));
    SmartObject<VectorObject> misc = static_cast<ObjectVector*>(children->get(5))->getChildren();
    EXPECT_EQ(textsOf(misc.get()),
              (std::vector<std::string>{"All No Direct Callers (12)", "All No Externals (12)", "All Jump Only",
                                        "All Functions With Goto", "Unknown Parameters (12)", "Unresolved Externals"}));
    // The filters are kept: a second listing gives the same nodes.
    SmartObject<VectorObject> again = stats.getChildren();
    EXPECT_EQ(again->get(3), children->get(3));
    // The lookup takes the title without its count: "Exports" finds the node shown as "Exports
    // (12)".
    FilterVectorPE* exports = stats.getFilter(String("Exports"));
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(exports->getChildren()->size(), 12);
    EXPECT_EQ(exports->getClass(), &FilterVectorPE::s_class);
}

TEST(StatisticsFiltersTest, FunctionFiltersClassifyByCallersCallTypeAndFlags) {
    SmallImage image;
    MethodPE* cExport = exportAt(image, "cexport", 1, 0x1000);
    // Type 1 is listed under "C Call Type" and type 0 under "Standard Call Type". The caller's
    // type 4 belongs to neither, so it must be missing from both lists below.
    cExport->m_callType = 1;
    MethodPE* plain = image.function(0x1100, 4);
    MethodPE* caller = image.function(0x1200, 4);
    MethodPE* settled = image.function(0x1300, 4);
    plain->m_callType = 0;
    caller->m_callType = 4;
    settled->m_callType = 0;
    // The flag is or-ed in so that other bits stay set. "Unknown Parameters" lists the functions
    // without it, here the export and the caller.
    settled->m_flagsPE |= MethodPE::kParametersSettled;
    plain->m_flagsPE |= MethodPE::kParametersSettled;
    // The plain function and the export both get the same single caller. Only the plain one is
    // expected under "One Caller", so exports stay out of that filter however many callers they
    // have.
    MethodPE::addLink(caller, plain->m_grpCallers);
    MethodPE::addLink(caller, cExport->m_grpCallers);
    // A reference is not a call: the plain function still counts as having one caller. The link
    // does not help the function that refers either, which stays "Unreferenced" because nothing
    // points to it.
    MethodPE::addLink(settled, plain->m_grpReferencedBy);
    FunctionStatistics stats(image.model.get());
    SmartObject<VectorObject> children = stats.getChildren();
    struct Case {
        const char* title;
        std::vector<MethodPE*> accepted;
    };
    const Case cases[] = {
        {"C Call Type", {cExport}},
        {"Standard Call Type", {plain, settled}},
        {"One Caller", {plain}},
        {"Unknown Parameters", {cExport, caller}},
        {"Unreferenced", {caller, settled}},
        {"All No Direct Callers", {caller, settled}},
        {"Exports", {cExport}},
    };
    for (const Case& c : cases) {
        FilterVectorPE* filter = stats.getFilter(String(c.title));
        ASSERT_NE(filter, nullptr) << c.title;
        SmartObject<VectorObject> listed = filter->getChildren();
        std::vector<Object*> got;
        for (int i = 0; i < listed->size(); ++i) got.push_back(static_cast<Object*>(listed->get(i)));
        // The pointers are compared in sequence, so a filter must also keep the order of the
        // expected lists, which is by rising address. A new case has to be written in that order.
        EXPECT_EQ(got, std::vector<Object*>(c.accepted.begin(), c.accepted.end())) << c.title;
        EXPECT_EQ(filter->m_count, static_cast<int>(c.accepted.size())) << c.title;
    }
    // Listed only when they found something.
    std::vector<std::string> texts = textsOf(children.get());
    // std::count compares whole strings. The first check therefore rules out the bare title, the
    // form a filter takes when it found nothing, and the second wants the exact count for the two
    // functions without callers or references.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "No Direct Callers"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Unreferenced (2)"), 1);
}

TEST(StatisticsFiltersTest, RelocationsAreSortedIntoTargetsAndUnresolvedPointers) {
    SmallImage image;
    image.function(0x1600, 8);
    // The slots hold full virtual addresses, so the image base is added to each target. The views
    // take it off again, which is why the expected texts read 1500 and not the sum.
    image.putDword(0x3010, SmallImage::kBase + 0x1500);  // nothing there
    image.putDword(0x3020, SmallImage::kBase + 0x1600);  // a function
    image.putDword(0x3030, SmallImage::kBase + 0x1700);  // an address table
    image.model->addAddressTable(0x1700, 8, true);
    // Read as PE base relocation words, these have type 3 in the top four bits and the offset
    // within the page in the low twelve. 0x3010 is thus offset 0x010, which on page 0x3000 gives
    // the address 0x3010 again.
    const uint16_t entries[] = {0x3010, 0x3020, 0x3030};
    image.model->addRelocations(0x3000, entries, 3);
    VariableStatistics stats(image.model.get());
    SmartObject<VectorObject> children = stats.getChildren();
    // Of the three relocated pointers, the one into the address table is left out of "Relocation",
    // so two targets remain. Only 0x1500, where no object lies, is also counted as unresolved.
    EXPECT_EQ(textsOf(children.get()),
              (std::vector<std::string>{"Static Variable Count = 0", "Const Variable Count = 0", "Relocation (2)",
                                        "Unresolved Relocation Objects (1)", "Unresolved Relocations (1)"}));
    // A target with nothing at its address is listed as a bare hexadecimal number, while one that
    // meets a function is listed as the function object itself.
    SmartObject<VectorObject> targets = stats.getFilter(String("Relocation"))->getChildren();
    ASSERT_EQ(targets->size(), 2);
    EXPECT_EQ(textOf(static_cast<Object*>(targets->get(0))), "1500");
    EXPECT_TRUE(MethodPE::s_class.isKindOf(static_cast<Object*>(targets->get(1))));
    SmartObject<VectorObject> unresolved = stats.getFilter(String("Unresolved Relocations"))->getChildren();
    ASSERT_EQ(unresolved->size(), 1);
    EXPECT_EQ(textOf(static_cast<Object*>(unresolved->get(0))), "0x3010 = 0x1500");
}

TEST(CallGraphTest, ImportsAndBlocksStayOutAndNamelessFunctionsShowTheirAddress) {
    SmallImage image;
    ViewsDispatcher views;
    MethodPE* a = image.function(0x1000, 4);
    MethodPE* b = image.function(0x1100, 4);
    MethodPE* onlyImports = image.function(0x1200, 4);
    MethodPE* block = image.function(0x1300, 4);
    // A function with call type 6 gets neither a node nor an edge, although another function jumps
    // into it below.
    block->m_callType = 6;
    // An empty name forces the label to fall back on the address, 0x1100, written without a
    // prefix.
    b->m_name = Token();
    SmartObject<MethodPEImport> import = makeObject<MethodPEImport>();
    import->setDictionary(image.model->getDictionary());
    import->m_name = image.model->makeToken(String("GetTickCount"));
    // Together with the call in the other direction added below, this makes a cycle. The tree
    // builders further down have to end on it instead of descending without limit.
    a->addCallee(b);
    a->addJumpInto(block);
    // Its only callee is an import. Imports make no node, which leaves this function without an
    // edge, and so it is missing from the graph as well.
    onlyImports->addCallee(import.get());
    b->addCallee(a);
    CallGraphFilter filter;
    SmartObject<GraphModel> graph = filter.buildCallGraph(image.model.get());
    std::vector<std::string> edges;
    for (int i = 0; i < graph->getEdgeCount(); ++i)
        edges.push_back(str(graph->nodeAt(graph->edgeAt(i)->from)->name) + ">" + str(graph->nodeAt(graph->edgeAt(i)->to)->name));
    EXPECT_EQ(edges, (std::vector<std::string>{"fn_1>1100", "1100>fn_1"}));
    EXPECT_EQ(graph->getNodeCount(), 2);
    SmartObject<ObjectVector> tree = filter.buildCallTree(image.model.get());
    // rfind with position 0 tests for a prefix, so the title may be followed by more text, such as
    // a count.
    EXPECT_EQ(textOf(tree.get()).rfind("Call Tree", 0), 0u);
    SmartObject<ObjectVector> callers = filter.buildCallerTree(image.model.get());
    EXPECT_EQ(textOf(callers.get()).rfind("Caller Tree", 0), 0u);
    // A method of a class is labelled with its class.
    SmartObject<ClassC> owner = image.model->findOrCreateClass(image.model->makeToken(String("Shape")));
    a->setNamespace(owner.get());
    EXPECT_EQ(str(CallGraphFilter::methodLabel(a)), "Shape::fn_1");
}

TEST(PageViewTest, RelocationsComeFirstAndNameTheirTargets) {
    SmallImage image;
    ViewsDispatcher views;
    MethodPE* target = image.function(0x1600, 8);
    image.putDword(0x3010, SmallImage::kBase + 0x1600);
    // The function covers 0x1600 to 0x1607, so this pointer lands four bytes inside it. The view
    // then writes "-> 0x1604" before the function's text, where a pointer to the very start gets
    // only "=".
    image.putDword(0x3020, SmallImage::kBase + 0x1604);
    const uint16_t entries[] = {0x3010, 0x3020};
    image.model->addRelocations(0x3000, entries, 2);
    PagePE* page = image.model->getPage(0x3000, false);
    ASSERT_NE(page, nullptr);
    SmartObject<VectorObject> children = views.children(page);
    ASSERT_GE(children->size(), 1);
    ObjectVector* relocations = dynamic_cast<ObjectVector*>(static_cast<Object*>(children->get(0)));
    ASSERT_NE(relocations, nullptr);
    SmartObject<VectorObject> items = relocations->getChildren();
    std::string function = textOf(target);
    EXPECT_EQ(textsOf(items.get()), (std::vector<std::string>{"0x3010 = " + function, "0x3020 -> 0x1604 = " + function}));
    // A page without relocations shows only its own objects.
    PagePE* code = image.model->getPage(0x1000, false);
    // The function at 0x1600 lies on the 4 KB page that begins at 0x1000, and the page that holds
    // the relocated slots is another one.
    EXPECT_EQ(textsOf(views.children(code).get()), (std::vector<std::string>{function}));
}

TEST(FunctionViewTest, EntriesFollowTheCallTypeLabelsAndLinks) {
    SmallImage image;
    ViewsDispatcher views;
    image.put(0x1000, {0x55, 0x8B, 0xEC, 0x5D, 0xC3});
    MethodPE* exported = exportAt(image, "shown", 1, 0x1000);
    exported->m_size = 5;
    exported->m_callType = 4;
    // detach gives up the smart pointer's hold, so the set is not released with the temporary and
    // the method's raw pointer stays valid. The set is empty, yet its presence is enough for the
    // "Labels" entry.
    exported->m_setLabels = makeObject<IntegerSet>().detach();
    std::vector<std::string> texts = views.texts(exported);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Labels"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "shown"), 1);
    for (const std::string& text : texts) {
        // Call type 4 yields no "Calling Convention" line, and without callees there is no entry
        // that starts with "Calls".
        EXPECT_NE(text.rfind("Calling Convention", 0), 0u) << text;
        EXPECT_NE(text.rfind("Calls", 0), 0u) << text;
    }
    exported->m_callType = 1;
    // The entries are built from the method's present fields, so the changed call type shows up in
    // a new listing without any refresh.
    texts = views.texts(exported);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Calling Convention = C"), 1);
    EXPECT_EQ(str(callTypeName(0)), "stdcall");
    EXPECT_EQ(str(callTypeName(3)), "objectcall");
}

TEST(PEActionsTest, MenusAndCommandStatesOfModulesAndFilters) {
    SmallImage image;
    ViewsDispatcher views;
    ObjectActionContext ctx(image.model.get(), views.actions.get());
    SmartObject<Menu> menu = views.actions->getPopupMenu(&ctx);
    std::vector<std::string> items = menuOf(menu.get());
    // The check must stop the test here, because the range of the first four items would otherwise
    // run past the end of a shorter menu. Items after the fourth are left open.
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 4),
              (std::vector<std::string>{"Call Graph=1", "Call Tree=2", "Caller Tree=3", "-"}));
    for (const char* command : {"1", "2", "3"}) EXPECT_EQ(views.state(image.model.get(), command), 1) << command;

    FunctionStatistics stats(image.model.get());
    SmartObject<VectorObject> children = stats.getChildren();
    Object* filter = static_cast<Object*>(children->get(1));
    ObjectActionContext filterCtx(filter, views.actions.get());
    std::vector<std::string> filterItems = menuOf(views.actions->getPopupMenu(&filterCtx).get());
    ASSERT_GE(filterItems.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(filterItems.begin(), filterItems.begin() + 3),
              (std::vector<std::string>{"View Formatted=1110", "Save Formatted...=1115", "-"}));
    EXPECT_EQ(views.state(filter, "1110"), 1);
    // Being in the menu and being in state 1 are separate matters: "Save Formatted..." is listed
    // for this filter, but does not report 1.
    EXPECT_NE(views.state(filter, "1115"), 1);
    ObjectActionContext other(filter, views.actions.get());
    // The result is a set of flags. kConsumed must stay clear for a command the handler does not
    // take, so that a caller can tell it from one that was carried out.
    EXPECT_EQ(views.actions->performCommand(&other, 1113) & ObjectActionContext::kConsumed, 0);
}

TEST(PEActionsTest, TheFirstListingOfAModuleRunsTheAnalysisOnce) {
    SmallImage image;
    ViewsDispatcher views;
    image.put(0x1000, {0xC3});
    image.model->setEntryPoint(0x1000);
    EXPECT_FALSE(image.model->isAnalyzed());
    // Listing the module's children has a side effect: the first call runs the analysis, as the
    // checks before and after it show. Reading the model's results before a listing or an explicit
    // analyze would find them missing.
    std::vector<std::string> first = views.texts(image.model.get());
    EXPECT_TRUE(image.model->isAnalyzed());
    // Kept so that the second listing can be shown to leave the analysis results as they were, not
    // only the texts.
    int padding = image.model->m_nPaddingBytes;
    std::vector<std::string> second = views.texts(image.model.get());
    EXPECT_EQ(first, second);
    EXPECT_EQ(image.model->m_nPaddingBytes, padding);
    // Gives the position of the first text with the prefix, or -1 when there is none. The order
    // checks compare positions, and the check for "Imports" relies on the -1.
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < first.size(); ++i)
            if (first[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(at("Function Statistics"), at("Variable Statistics"));
    EXPECT_LT(at("Variable Statistics"), at("Padding = "));
    EXPECT_EQ(at("Imports"), -1);
    // The statistics nodes are the module's own, kept between listings.
    EXPECT_EQ(views.child(image.model.get(), "Function Statistics").get(), views.child(image.model.get(), "Function Statistics").get());
    // The log has a timed line of the analysis.
    EXPECT_GE(views.actions->getProjectLog()->getCount(), 1);
}

TEST(DebugSymbolViewsTest, NamesImagesAndTheModuleGroups) {
    ViewsDispatcher views;
    auto image = [&](Object* object) {
        ObjectActionContext ctx(object, views.actions.get());
        return views.actions->getImageIndex(&ctx);
    };
    auto name = [&](Object* object) {
        ObjectActionContext ctx(object, views.actions.get());
        return str(views.actions->getDisplayName(&ctx));
    };
    SmartObject<FunctionPE> function = makeObject<FunctionPE>();
    function->m_name = String("main");
    EXPECT_EQ(name(function.get()), "main");
    EXPECT_EQ(image(function.get()), 21);
    struct Case {
        uint32_t tag;
        int image;
    };
    // One class, TypePE, stands for all these kinds, so its image must be chosen by the tag and
    // not by the class.
    for (const Case& c : {Case{TAG_Typedef, 45}, Case{TAG_UDT, 24}, Case{TAG_Enum, 40}, Case{TAG_FunctionType, 23},
                          Case{TAG_BaseType, 32}}) {
        SmartObject<TypePE> type = makeObject<TypePE>();
        type->m_tag = c.tag;
        EXPECT_EQ(image(type.get()), c.image) << c.tag;
    }
    SmartObject<SymbolPE> symbol = makeObject<SymbolPE>();
    EXPECT_EQ(image(symbol.get()), 22);
    SmartObject<FileLinePE> line = makeObject<FileLinePE>();
    line->m_line = 42;
    EXPECT_EQ(name(line.get()), "42");
    EXPECT_EQ(image(line.get()), 40);
    ObjectActionContext lineCtx(line.get(), views.actions.get());
    EXPECT_TRUE(views.actions->hasProperties(&lineCtx));
    SmartObject<VectorObject> properties = views.actions->getProperties(&lineCtx);
    ASSERT_TRUE(properties);
    EXPECT_GT(properties->size(), 0);
    // A module with functions is not loaded again, and empty groups stay out.
    SmartObject<ModulePE> module = makeObject<ModulePE>();
    // The path need not exist: the function added below keeps the module from being loaded, so no
    // file is opened for it.
    module->m_strName = String("/nowhere/lib.dll");
    module->m_functions.add(function.get());
    EXPECT_EQ(name(module.get()), "/nowhere/lib.dll");
    EXPECT_EQ(image(module.get()), 73);
    EXPECT_EQ(views.texts(module.get()), (std::vector<std::string>{"Functions (1)"}));
    SmartObject<SourceFilePE> source = makeObject<SourceFilePE>();
    source->m_strFileName = String("a.c");
    source->m_strPath = String("/src");
    source->m_lines.add(line.get());
    EXPECT_EQ(name(source.get()), "a.c");
    // The path comes first, then the lines. The line object is the one made above, so it appears
    // here by its number, 42.
    EXPECT_EQ(views.texts(source.get()), (std::vector<std::string>{"Path = /src", "42"}));
}

// A jump the trace keeps as an instruction stays alive with its function:
// the function view lists it under "External Gotos" after the trace ended.
TEST(FunctionViewTest, AKeptJumpInstructionOutlivesTheTrace) {
    SmallImage image;
    ViewsDispatcher views;
    // The E9 jump has a displacement of zero, so it goes to the instruction right after it. It
    // starts at 0x1003 and is five bytes long, which makes the target 0x1008, inside the same
    // function.
    image.put(0x1000, {0x55, 0x89, 0xE5, 0xE9, 0x00, 0x00, 0x00, 0x00, 0x5D, 0xC3});
    MethodPE* method = exportAt(image, "jumper", 1, 0x1000);
    // exportAt replaced the first byte with a RET, so the whole body is written again. Otherwise
    // the analysis would end at the first instruction and never meet the jump.
    image.put(0x1000, {0x55, 0x89, 0xE5, 0xE9, 0x00, 0x00, 0x00, 0x00, 0x5D, 0xC3});
    image.model->analyze();
    ASSERT_GE(method->m_grpJumpInto.size(), 1);
    // Taken after analyze has returned, so the instruction lives only by the group's hold on it.
    // The size check before this makes index 0 valid.
    Object* kept = method->m_grpJumpInto.get(0);
    ASSERT_TRUE(x86::Instruction::s_class.isKindOf(kept));
    SmartObject<Object> gotos = views.child(method, "External Gotos");
    ASSERT_TRUE(gotos);
    EXPECT_EQ(views.texts(gotos.get()).size(), 1u);
    CallGraphFilter filter;
    // The function only jumps and calls nothing, so the tree is empty and its title is compared
    // whole, with no count behind it.
    EXPECT_EQ(textOf(filter.buildCallTree(image.model.get()).get()), "Call Tree");
}

TEST(PEActionsTest, GlobalLabelsAndSwitchTablesReadInHexadecimal) {
    SmallImage image;
    image.function(0x1000, 0x10);
    // A padding count of 0 makes the model pass as analysed. The listing then does not start an
    // analysis that could add to the labels and tables set by hand below.
    image.model->m_nPaddingBytes = 0;  // analysed: nothing more to find
    image.model->m_arrLabels.addSorted(0x1018);  // past the function's end
    image.model->m_arrLabels.addSorted(0x0800);  // before any object
    image.model->addAddressTable(0x2000, 0x10, false);
    image.model->addAddressTable(0x2040, 0x4, false);
    SmartObject<VectorObject> children = ObjectFilePEActions::getModuleChildren(image.model.get());
    std::vector<std::string> texts = textsOf(children.get());
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Global Labels (2)");
    EXPECT_EQ(texts.back(), "Switch Tables (2)");
    SmartObject<VectorObject> labels = static_cast<ObjectVector*>(children->get(children->size() - 2))->getChildren();
    // The labels were added in falling order and come out rising. 0x1018 is named by the function
    // that starts before it, as the distance 0x1018 - 0x1000 = 0x18, even though the function ends
    // at 0x100F. 0x0800 has no object before it and stays a bare number.
    EXPECT_EQ(textsOf(labels.get()), (std::vector<std::string>{"800", "fn_1:0x18 = 0x1018"}));
    SmartObject<VectorObject> tables = static_cast<ObjectVector*>(children->get(children->size() - 1))->getChildren();
    // The last address shown is inclusive: start plus size less one, so 0x2000 with 0x10 bytes
    // ends at 0x200f.
    EXPECT_EQ(textsOf(tables.get()), (std::vector<std::string>{"2000 - 200f", "2040 - 2043"}));
    // Without import tables there is no "Imports".
    for (const std::string& text : texts) EXPECT_NE(text.rfind("Imports", 0), 0u);
}

// A function the analysis gives up takes its links back from the functions
// and static objects it met, so no view follows a link to it.
TEST(CallGraphTest, AGivenUpFunctionLeavesNoLinkBehind) {
    SmallImage image;
    MethodPE* kept = image.function(0x1000, 4);
    StaticObjectPE* data = image.model->addStaticObject(0x3000, 4);
    ASSERT_NE(data, nullptr);
    // The smart pointer keeps the dropped function alive after it is detached, so its own groups
    // can still be read at the end.
    SmartObject<MethodPE> dropped = image.model->newMethod(String(), 0x1100);
    dropped->addCallee(kept);
    kept->addCallee(dropped.get());
    kept->addJumpInto(dropped.get());
    dropped->addJumpFrom(kept, 0);
    data->addReferrer(dropped.get());
    dropped->addReference(data);
    // Has to clear both sides: the entries in the groups of the other function and the data
    // object, and the dropped function's own lists. An entry left on either side would still lead
    // from one to the other.
    dropped->detachFromPeers();
    EXPECT_EQ(kept->m_grpCallers.size(), 0);
    EXPECT_EQ(kept->m_grpCallees.size(), 0);
    EXPECT_EQ(kept->m_grpJumpInto.size(), 0);
    EXPECT_EQ(data->m_grpReferrers.size(), 0);
    EXPECT_EQ(dropped->m_grpCallees.size(), 0);
    EXPECT_EQ(dropped->m_grpReferences.size(), 0);
}

// View Formatted on a function writes its C under its signature, after the
// typedef of the basic type it names; the text is whole however many times
// it is asked. The function sets EAX before its RET, so it returns it.
TEST(PEActionsTest, ViewFormattedWritesAFunctionUnderItsSignature) {
    // Done first so that the C++ formatter's classes are known to the runtime when the command
    // needs them.
    registerFormaterCppClasses();
    SmallImage image;
    ViewsDispatcher views;
    // mov eax,[esp+4]; mov ecx,[esp+8]; mov [ecx],eax; ret
    image.put(0x1000, {0x8B, 0x44, 0x24, 0x04, 0x8B, 0x4C, 0x24, 0x08, 0x89, 0x01, 0xC3});
    MethodPE* method = exportAt(image, "store", 1, 0x1000);
    ASSERT_NE(method, nullptr);
    // Restores the first byte, which exportAt had overwritten with a RET.
    image.put(0x1000, {0x8B, 0x44, 0x24, 0x04, 0x8B, 0x4C, 0x24, 0x08, 0x89, 0x01, 0xC3});
    // No analysis runs in this test, so the size and parameters are set by hand. The instructions
    // take 4 + 4 + 2 + 1 = 11 bytes, and the reads at esp+4 and esp+8 are the two stack
    // parameters.
    method->m_size = 11;
    method->ensureParameters(2);
    SmartObject<TextCatcher> viewers = makeObject<TextCatcher>();
    views.actions->setDocViewerRegistry(viewers.get());
    // The second round shows that formatting leaves the function unchanged. The text is cleared
    // each time so that it is judged alone, while the count of opened viewers keeps rising with
    // the round.
    for (int round = 1; round <= 2; ++round) {
        viewers->m_text.clear();
        ObjectActionContext ctx(method, views.actions.get());
        EXPECT_TRUE(views.actions->performCommand(&ctx, kCommandViewFormatted) & ObjectActionContext::kConsumed);
        ASSERT_EQ(viewers->m_opened, round);
        const std::string& text = viewers->m_text;
        EXPECT_EQ(text.substr(0, text.find("{")), "typedef unsigned int dword;\r\ndword store( dword param_1, dword param_2)\r\n")
            << text;
        EXPECT_NE(text.find("return param_1;"), std::string::npos) << text;
        // The registers are replaced by what they hold: ecx was loaded from the second parameter
        // and eax from the first, so the store through ecx becomes an assignment through param_2.
        EXPECT_NE(text.find("param_2->member_0 = param_1;"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 3), "}\r\n") << text;
    }
    // The catcher is unhooked from the handlers, but its text from the second round stays and
    // serves as the expected content of the saved file.
    views.actions->setDocViewerRegistry(nullptr);

    // Save Formatted writes what the view showed, byte for byte: the
    // typedef line too, and the line ends of generated source.
    TempDir dir;
    // The answer must be queued before the command runs, because the command asks for the file
    // name while it executes. The pending count of 0 at the end shows that the answer was used.
    larkwin::testing::Script::get().answerFileDialog(String((dir / "store.c").c_str()));
    ObjectActionContext save(method, views.actions.get());
    EXPECT_TRUE(views.actions->performCommand(&save, kCommandSaveFormatted) & ObjectActionContext::kConsumed);
    EXPECT_EQ(TempDir::read(dir / "store.c"), viewers->m_text);
    EXPECT_EQ(larkwin::testing::Script::get().getPendingCount(), 0);
}

}  // namespace ModuleViewTestLocal
