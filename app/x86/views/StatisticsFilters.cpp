/*
 * Builds two statistics trees, for functions and for variables, by running sets of filters over a
 * module's pages. Opening a statistics node makes its filters on a worker and runs each with no
 * vector, which only counts; the node then arranges them into lists and groups. Opening a filter
 * runs the same walk again with a vector and keeps the result. In each run, acceptPage picks
 * pages, collect produces candidates, and includeObject decides on those passed to offer. A filter
 * needs its m_pFile set before it runs. A separate value class shows integer sets as hexadecimal
 * children.
 */
#include "x86/views/StatisticsFilters.h"

#include "resources/ProgramModule.h"
#include "actions/BackgroundWork.h"
#include "codemodel/BlockC.h"
#include "lang/Number.h"
#include "larkwin/IntegerSet.h"
#include "props/HexInteger.h"
#include "props/ObjectValue.h"
#include "reflect/Type.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"
#include "x86/model/StaticObjectPE.h"

LARK_IMPLEMENT_CLASS(ObjectIntegerSet, ObjectCollectionValue)
LARK_IMPLEMENT_CLASS(FilterVectorPE, FilterVector)

namespace StatisticsFiltersLocal {
namespace {

constexpr int kCallTypeStandard = 0;
constexpr int kCallTypeC = 1;
constexpr int kCallTypeObject = 3;
constexpr int kCallTypeUnknown = 4;
constexpr int kCallTypeHandler = 5;
constexpr int kCallTypeBlock = 6;
// A relocation entry packs its type into the top 4 bits and an offset within the 4096-byte page
// into the low 12. Entry 0x3123 thus has type 3 and offset 0x123.
constexpr uint16_t kRelocationOffsetMask = 0xFFF;

// ---------------------------------------------------------------------------
// Predicates of the function filters

bool isExport(MethodPE* method) { return MethodPEExport::s_class.isKindOf(method); }
int callTypeOf(MethodPE* method) { return static_cast<int>(method->m_callType); }
bool isHandlerOrBlock(MethodPE* method) {
    return callTypeOf(method) == kCallTypeHandler || callTypeOf(method) == kCallTypeBlock;
}
// Shared base of the caller-count predicates: exports, handlers and blocks are left out, so they
// do not appear as unreferenced functions. The predicates with an "all" prefix test only
// isHandlerOrBlock and therefore keep exports.
bool isPlain(MethodPE* method) { return !isExport(method) && !isHandlerOrBlock(method); }

// Being reached by a call, by a jump or through a reference each rules a function out. Together
// with noDirectCallers it divides the plain functions that nothing calls or jumps to: with no
// references they land here, with two references they land there.
bool unreferenced(MethodPE* m) {
    return isPlain(m) && m->m_grpCallers.size() == 0 && m->m_grpJumpFrom.size() == 0 &&
           m->m_grpReferencedBy.size() == 0;
}
bool noDirectCallers(MethodPE* m) {
    return isPlain(m) && m->m_grpCallers.size() == 0 && m->m_grpJumpFrom.size() == 0 &&
           m->m_grpReferencedBy.size() != 0;
}
// Looks at callers only, so a function with one caller and several incoming jumps still counts
// here. A plain function has at most one of oneCaller and multipleCallers true.
bool oneCaller(MethodPE* m) { return isPlain(m) && m->m_grpCallers.size() == 1; }
bool multipleCallers(MethodPE* m) { return isPlain(m) && m->m_grpCallers.size() > 1; }
bool calledBlock(MethodPE* m) {
    return !isExport(m) && callTypeOf(m) == kCallTypeBlock && m->m_grpCallers.size() != 0;
}
bool exported(MethodPE* m) { return isExport(m); }
// With no parent to name the class, the object call type is the only sign that the function is a
// method.
bool unknownClassMethod(MethodPE* m) {
    return !isExport(m) && !m->m_parent && callTypeOf(m) == kCallTypeObject;
}
// Any call type qualifies here, since the namespace alone decides.
bool knownClassMethod(MethodPE* m) { return !isExport(m) && m->m_namespace; }
// Wider than noDirectCallers: exports are included, and neither incoming jumps nor references are
// looked at. A function reached only by a jump is accepted here and again by allJumpOnly.
bool allNoDirectCallers(MethodPE* m) { return !isHandlerOrBlock(m) && m->m_grpCallers.size() == 0; }
bool allNoExternals(MethodPE* m) { return !isHandlerOrBlock(m) && m->m_grpReferences.size() == 0; }
bool allJumpOnly(MethodPE* m) {
    return !isHandlerOrBlock(m) && m->m_grpCallers.size() == 0 && m->m_grpJumpFrom.size() != 0;
}
bool allWithGoto(MethodPE* m) {
    return !isHandlerOrBlock(m) && m->m_grpCallers.size() == 0 && m->m_grpJumpInto.size() != 0;
}
// Either sign is enough: a call type still unknown, or the settled flag not yet set. A function
// with a known call type but without the flag is therefore counted.
bool unknownParameters(MethodPE* m) {
    return !isHandlerOrBlock(m) &&
           (callTypeOf(m) == kCallTypeUnknown || !(m->m_flagsPE & MethodPE::kParametersSettled));
}
// A call whose target was never resolved stays a link to something that
// is neither a function nor a static object.
bool unresolvedExternals(MethodPE* m) {
    // Handlers, blocks and exports are not excluded here, unlike in the other predicates. One
    // unresolved callee is enough, so the function counts once however many it has.
    for (int i = 0; i < m->m_grpCallees.size(); ++i) {
        Object* callee = m->m_grpCallees.get(i);
        // A weak link must be unwrapped before the class tests, or a link to an ordinary function
        // would itself look like an unresolved target. A link whose object is null is skipped and
        // does not count as unresolved.
        if (ObjectAggregateWeak* link = asKind<ObjectAggregateWeak>(callee)) callee = link->m_object;
        if (!callee) continue;
        if (!MethodPE::s_class.isKindOf(callee) && !StaticObjectPE::s_class.isKindOf(callee)) return true;
    }
    return false;
}

// A function filter given by its predicate.
class PredicateFilterPE : public MethodFilterPE {
public:
    typedef bool (*Predicate)(MethodPE*);

    PredicateFilterPE(const char* title, Predicate predicate) : m_predicate(predicate) { m_name = String(title); }

protected:
    bool includeObject(Object* object) override {
        MethodPE* method = asKind<MethodPE>(object);
        return method && m_predicate(method);
    }

private:
    Predicate m_predicate;
};

// One row of the function statistics: a predicate, or a call type.
struct FunctionRow {
    const char* title;
    PredicateFilterPE::Predicate predicate;  // none: a call-type filter
    // Read only when predicate is null. The 0 in predicate rows is filler, although 0 is also the
    // standard call type, so the choice of filter must rest on predicate and not on this field.
    int callType;
};

// Row order must match FunctionRowIndex, because m_filters is filled by row number and read
// through those names. The array size comes from kFilterCount: too many rows fail to compile, but
// too few leave zeroed rows at the end, so change the count, the table and the enum together.
const FunctionRow kFunctionRows[FunctionStatistics::kFilterCount] = {
    {"Unreferenced", unreferenced, 0},
    {"No Direct Callers", noDirectCallers, 0},
    {"One Caller", oneCaller, 0},
    {"Multiple Callers", multipleCallers, 0},
    {"Called Instruction Blocks", calledBlock, 0},
    {"Exports", exported, 0},
    {"C Call Type", nullptr, kCallTypeC},
    {"Standard Call Type", nullptr, kCallTypeStandard},
    {"Exception Handlers", nullptr, kCallTypeHandler},
    {"Instruction Blocks", nullptr, kCallTypeBlock},
    {"Class Methods - Unknown Class", unknownClassMethod, 0},
    {"Class Methods - Known Class", knownClassMethod, 0},
    {"Unknown Call Type", nullptr, kCallTypeUnknown},
    {"All No Direct Callers", allNoDirectCallers, 0},
    {"All No Externals", allNoExternals, 0},
    {"All Jump Only", allJumpOnly, 0},
    {"All Functions With Goto", allWithGoto, 0},
    {"Unknown Parameters", unknownParameters, 0},
    {"Unresolved Externals", unresolvedExternals, 0},
};

// Positions in kFunctionRows and in FunctionStatistics::m_filters. The entries from
// kAllNoDirectCallers to kUnresolvedExternals must stay adjacent and last, since getChildren lists
// the "Misc" group by looping from 13 to 18.
enum FunctionRowIndex {
    kUnreferenced, kNoDirectCallers, kOneCaller, kMultipleCallers, kCalledBlocks, kExports,
    kCCallType, kStandardCallType, kExceptionHandlers, kInstructionBlocks, kUnknownClass, kKnownClass,
    kUnknownCallType, kAllNoDirectCallers, kAllNoExternals, kAllJumpOnly, kAllWithGoto,
    kUnknownParameters, kUnresolvedExternals,
};

// The caller receives the new filter's initial reference, which releaseFilters later gives up. The
// filter has no file yet and has counted nothing.
FilterVectorPE* makeFunctionFilter(const FunctionRow& row) {
    if (row.predicate) return new PredicateFilterPE(row.title, row.predicate);
    return new CallTypeFilterPE(String(row.title), row.callType);
}

// Filters listed only when they found something.
void addIfFound(VectorObject* list, FilterVectorPE* filter) {
    if (filter && filter->m_count > 0) list->add(filter);
}

void addAlways(VectorObject* list, FilterVectorPE* filter) {
    if (filter) list->add(filter);
}

// Empty slots are skipped, so a lookup before the filters are built gives null. The pointer
// returned stays owned by the array, and callers get no reference of their own.
FilterVectorPE* findByTitle(FilterVectorPE* const* filters, int count, const String& title) {
    for (int i = 0; i < count; ++i)
        if (filters[i] && filters[i]->m_name.equals(title)) return filters[i];
    return nullptr;
}

// Clearing each slot after its release makes a second call do nothing, and leaves no pointer to a
// filter that may be gone.
void releaseFilters(FilterVectorPE** filters, int count) {
    for (int i = 0; i < count; ++i) {
        if (filters[i]) filters[i]->Release();
        filters[i] = nullptr;
    }
}

// The wait cursor stays up for the whole count or listing.
struct WaitScope {
    CursorHelper cursor = globalCodeModule().setWaitCursor();
};

// Counting walks every page of the module (seconds for a big one), so it
// runs on the worker while the window stays live; the trees read the
// counts only once the work has ended.
void countOnWorker(const String& title, const std::function<bool()>& built, const std::function<void()>& count) {
    // The test is made here to avoid starting work for nothing, and repeated on the worker in case
    // the filters were built in between. The lambda captures the callbacks by reference, so they
    // must outlive the work.
    if (built()) return;
    BackgroundWork::run(String("Counted ") + title, nullptr, [&] {
        if (!built()) count();
    });
}

}  // namespace
}  // namespace StatisticsFiltersLocal

// ---------------------------------------------------------------------------
// Names of the call types

String callTypeName(int callType) {
    static const String s_names[] = {String("stdcall"), String("C"), String("fastcall"), String("objectcall")};
    // Covers just the four named types. Types 4 to 6 (unknown, handler, block) and the -1 that
    // getCallType gives would index outside the array, and so yield an empty string.
    return callType >= 0 && callType < 4 ? s_names[callType] : String();
}

int getCallType(const Object* method) {
    // The cast gives null both for a null pointer and for an object that is no MethodC; either way
    // the result is -1, which matches no call type.
    const MethodC* code = dynamic_cast<const MethodC*>(method);
    return code ? static_cast<int>(code->m_callType) : -1;
}

// ---------------------------------------------------------------------------
// ObjectIntegerSet

ObjectIntegerSet::ObjectIntegerSet(const String& name, IntegerSet* set) : m_strName(name), m_pSet(set) {
    if (m_pSet) m_pSet->AddRef();
}

ObjectIntegerSet::~ObjectIntegerSet() {
    if (m_pSet) m_pSet->Release();
}

bool ObjectIntegerSet::hasChildren() { return m_pSet && m_pSet->getRangeCount() > 0; }

SmartObject<VectorObject> ObjectIntegerSet::getChildren() {
    if (!hasChildren()) return SmartObject<VectorObject>();
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    for (int i = 0; i < m_pSet->getRangeCount(); ++i) {
        const IntegerRange* range = m_pSet->getRange(i);
        // A range holding one number becomes an integer object, while a wider one can only be
        // shown as text. The bounds are inclusive: first and last both 0x10 means the single
        // number 10.
        if (range->m_nFirst == range->m_nLast) {
            children->add(makeObject<HexInteger>(range->m_nFirst).get());
        } else {
            String text = Integer::toHexString(range->m_nFirst) + String(" - ") + Integer::toHexString(range->m_nLast);
            children->add(makeObject<ObjectString>(text).get());
        }
    }
    return children;
}

// ---------------------------------------------------------------------------
// FilterVectorPE and its kinds

FilterVectorPE::~FilterVectorPE() {
    if (m_pListed) m_pListed->Release();
}

// Resetting the count first lets the same filter run repeatedly: once to count, again to list, or
// with changed settings as VariableStatistics does. A missing file or page vector leaves the count
// at 0. Null pages are passed over.
void FilterVectorPE::run(VectorObject* found) {
    m_count = 0;
    VectorObject* pages = m_pFile ? m_pFile->m_vecPages : nullptr;
    for (int i = 0; pages && i < pages->size(); ++i) {
        PagePE* page = static_cast<PagePE*>(pages->get(i));
        if (page && acceptPage(page)) collect(found, page);
    }
}

// Counting does not depend on the vector, so a counting run and a listing run of an unchanged
// module agree.
void FilterVectorPE::offer(VectorObject* found, Object* object) {
    if (!includeObject(object)) return;
    if (found) found->add(object);
    ++m_count;
}

void FilterVectorPE::collect(VectorObject* found, PagePE* page) {
    for (int i = 0; i < page->size(); ++i)
        if (Object* object = page->getObject(i)) offer(found, object);
}

SmartObject<VectorObject> FilterVectorPE::getChildren() {
    if (!m_pListed) {
        // Only the first opening walks the pages. This run also sets m_count afresh, so the number
        // shown then matches the list.
        StatisticsFiltersLocal::WaitScope wait;
        SmartObject<VectorObject> found = makeObject<VectorObject>();
        run(found.get());
        // The hook runs on the complete list before it is kept, and only this once; counting runs
        // never reach it. MethodFilterPE uses it to parse the functions found.
        listed(found.get());
        // Detaching hands the vector's reference to m_pListed, which the destructor releases.
        m_pListed = found.detach();
    }
    // Callers get a new vector each time, so adding to or reordering it leaves the kept list as it
    // was.
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    children->addAll(m_pListed);
    return children;
}

bool ClassFilterPE::includeObject(Object* object) { return m_pClass && m_pClass->isKindOf(object); }

MethodFilterPE::MethodFilterPE() : ClassFilterPE(&MethodPE::s_class), m_bParseMethods(true) {}

bool MethodFilterPE::acceptPage(PagePE* page) { return CodePagePE::s_class.isKindOf(page); }

// Parsing waits until a filter is opened because counting visits the functions of all code pages,
// while a listing needs only those accepted.
void MethodFilterPE::listed(VectorObject* found) {
    if (!m_bParseMethods) return;
    for (int i = 0; i < found->size(); ++i)
        if (MethodPE* method = asKind<MethodPE>(static_cast<Object*>(found->get(i)))) method->parse(false);
}

CallTypeFilterPE::CallTypeFilterPE(const String& title, int callType) : m_nCallType(static_cast<uint8_t>(callType)) {
    m_name = title;
}

// Exports are not excluded, so an exported C function counts both under "Exports" and under "C
// Call Type".
bool CallTypeFilterPE::includeObject(Object* object) {
    MethodPE* method = asKind<MethodPE>(object);
    return method && StatisticsFiltersLocal::callTypeOf(method) == m_nCallType;
}

StaticFilterPE::StaticFilterPE() : ClassFilterPE(&StaticObjectPE::s_class), m_bDataPagesOnly(true) {}

bool StaticFilterPE::acceptPage(PagePE* page) {
    return !m_bDataPagesOnly || DataPagePE::s_class.isKindOf(page);
}

VariableClassFilterPE::VariableClassFilterPE(const String& title, IClass* variableClass) {
    m_name = title;
    // Replaces the StaticObjectPE class set by the base constructor. Here m_pClass describes the
    // typed value inside a static object, not the static object itself, which is why includeObject
    // is overridden.
    m_pClass = variableClass;
}

bool VariableClassFilterPE::includeObject(Object* object) {
    StaticObjectPE* data = asKind<StaticObjectPE>(object);
    return data && data->m_pTyped && m_pClass && m_pClass->isKindOf(data->m_pTyped);
}

// The null type is the criterion itself: includeObject compares pointers, so this filter accepts
// the variables that have no type.
TypedStaticFilterPE::TypedStaticFilterPE() : m_pType(nullptr) { m_name = String("Unknown Variables"); }

TypedStaticFilterPE::TypedStaticFilterPE(const String& title, TypeBase* type) : m_pType(type) {
    m_name = title;
    if (m_pType) m_pType->AddRef();
}

TypedStaticFilterPE::~TypedStaticFilterPE() {
    if (m_pType) m_pType->Release();
}

// A static object with no typed value, or with one that is not a VariablePE, is rejected even when
// m_pType is null.
bool TypedStaticFilterPE::includeObject(Object* object) {
    StaticObjectPE* data = asKind<StaticObjectPE>(object);
    VariablePE* variable = data ? asKind<VariablePE>(data->m_pTyped) : nullptr;
    return variable && variable->m_type == m_pType;
}

RelocationTargetFilterPE::RelocationTargetFilterPE() { m_name = String("Unresolved Relocation Objects"); }

// Candidates come from the page's relocation targets, not from its objects as in the base version.
// Each target is an offset from the page start: 0x234 on a page starting at 0x5000 gives 0x5234.
// The cast to uint16_t keeps an offset with its top bit set from being added as a negative number.
void RelocationTargetFilterPE::collect(VectorObject* found, PagePE* page) {
    const ShortArray& targets = page->m_arrRelocationTargets;
    for (int i = 0; i < targets.m_nCount; ++i) {
        uint32_t address = page->getStart() + static_cast<uint16_t>(targets.m_pData[i]);
        if (m_pFile->isInAddressTable(address)) continue;
        SmartObject<Object> object(m_pFile->findMethod(address));
        // The bare address stands in for the object not found, and its being an integer is what
        // UnresolvedRelocationObjectFilterPE later recognises.
        if (!object) object = SmartObject<Object>(makeObject<HexInteger>(static_cast<int32_t>(address)).get());
        offer(found, object.get());
    }
}

// Keeps just the integers that RelocationTargetFilterPE::collect creates for addresses where
// nothing was found. Changing the class of that placeholder would empty this filter.
bool UnresolvedRelocationObjectFilterPE::includeObject(Object* object) {
    return object && Integer::s_class.isKindOf(object);
}

UnresolvedRelocationFilterPE::UnresolvedRelocationFilterPE() { m_name = String("Unresolved Relocations"); }

// Only pointer entries (a type other than 0, the padding entry) are read.
void UnresolvedRelocationFilterPE::collect(VectorObject* found, PagePE* page) {
    const ShortArray& entries = page->m_arrRelocations;
    for (int i = 0; i < entries.m_nCount; ++i) {
        uint16_t entry = static_cast<uint16_t>(entries.m_pData[i]);
        if ((entry >> 12) == 0) continue;
        uint32_t position = page->getStart() + (entry & StatisticsFiltersLocal::kRelocationOffsetMask);
        uint32_t word = 0;
        if (!m_pFile->readDword(position, &word)) continue;
        // Lookups take addresses relative to the image base, as position already is, while the
        // stored word is absolute. A word below the base wraps around to a large unsigned value.
        uint32_t target = word - m_pFile->m_nImageBase;
        if (m_pFile->isInAddressTable(target) || m_pFile->findMethod(target)) continue;
        // This filter bypasses offer and includeObject, so it must count for itself, and do so
        // before the null test; otherwise a counting run would find 0. Stopping there also avoids
        // creating a property object for each hit while counting.
        ++m_count;
        if (!found) continue;
        // The prefix is added after upper-casing, so the digits become capitals but the "x" stays
        // small.
        String name = String("0x") + HexInteger::hexText(position).toUpperCase();
        found->add(makeObject<ObjectPropDword>(name, target).get());
    }
}

// ---------------------------------------------------------------------------
// FunctionStatistics

FunctionStatistics::FunctionStatistics(ObjectFilePE* file) : m_filters(), m_nFunctionCount(0), m_pFile(file) {}

FunctionStatistics::~FunctionStatistics() { StatisticsFiltersLocal::releaseFilters(m_filters, kFilterCount); }

String FunctionStatistics::toString() const { return String("Function Statistics"); }

FilterVectorPE* FunctionStatistics::getFilter(const String& title) const {
    return StatisticsFiltersLocal::findByTitle(m_filters, kFilterCount, title);
}

void FunctionStatistics::buildFilters() {
    for (int i = 0; i < kFilterCount; ++i) {
        m_filters[i] = StatisticsFiltersLocal::makeFunctionFilter(StatisticsFiltersLocal::kFunctionRows[i]);
        m_filters[i]->m_pFile = m_pFile;
        // Counts only; the objects are gathered when the filter is opened. The file must be
        // assigned first, since run finds no pages without it.
        m_filters[i]->run(nullptr);
    }
    // A plain MethodFilterPE accepts every MethodPE on the code pages, including exports, handlers
    // and blocks. The total is therefore not the sum of the rows, which overlap and leave some
    // functions out. This filter is temporary and freed on return.
    SmartObject<MethodFilterPE> all = SmartObject<MethodFilterPE>::adopt(new MethodFilterPE());
    all->m_pFile = m_pFile;
    all->run(nullptr);
    m_nFunctionCount = all->m_count;
}

SmartObject<VectorObject> FunctionStatistics::getChildren() {
    StatisticsFiltersLocal::countOnWorker(toString(), [this] { return m_filters[StatisticsFiltersLocal::kMultipleCallers] != nullptr; }, [this] { buildFilters(); });
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    list->add(makeObject<ObjectPropInt>(String("Function Count"), m_nFunctionCount).get());
    StatisticsFiltersLocal::addIfFound(list, m_filters[StatisticsFiltersLocal::kUnreferenced]);
    StatisticsFiltersLocal::addIfFound(list, m_filters[StatisticsFiltersLocal::kNoDirectCallers]);
    StatisticsFiltersLocal::addAlways(list, m_filters[StatisticsFiltersLocal::kOneCaller]);
    StatisticsFiltersLocal::addAlways(list, m_filters[StatisticsFiltersLocal::kMultipleCallers]);
    StatisticsFiltersLocal::addIfFound(list, m_filters[StatisticsFiltersLocal::kCalledBlocks]);
    StatisticsFiltersLocal::addAlways(list, m_filters[StatisticsFiltersLocal::kExports]);

    // The four basic call types and the unknown one are shown even at zero, while the two
    // class-method rows appear only when they found something.
    SmartObject<ObjectVector> callTypes = makeObject<ObjectVector>(String("Call Type"));
    SmartObject<VectorObject> types = makeObject<VectorObject>();
    for (int i : {StatisticsFiltersLocal::kCCallType, StatisticsFiltersLocal::kStandardCallType, StatisticsFiltersLocal::kExceptionHandlers, StatisticsFiltersLocal::kInstructionBlocks}) StatisticsFiltersLocal::addAlways(types, m_filters[i]);
    StatisticsFiltersLocal::addIfFound(types, m_filters[StatisticsFiltersLocal::kUnknownClass]);
    StatisticsFiltersLocal::addIfFound(types, m_filters[StatisticsFiltersLocal::kKnownClass]);
    StatisticsFiltersLocal::addAlways(types, m_filters[StatisticsFiltersLocal::kUnknownCallType]);
    callTypes->init(types);
    list->add(callTypes.get());

    SmartObject<ObjectVector> misc = makeObject<ObjectVector>(String("Misc"));
    SmartObject<VectorObject> rest = makeObject<VectorObject>();
    for (int i = StatisticsFiltersLocal::kAllNoDirectCallers; i <= StatisticsFiltersLocal::kUnresolvedExternals; ++i) StatisticsFiltersLocal::addAlways(rest, m_filters[i]);
    misc->init(rest);
    list->add(misc.get());
    return list;
}

// ---------------------------------------------------------------------------
// VariableStatistics

namespace StatisticsFiltersLocal {
namespace {

// Positions in VariableStatistics::m_filters, and the cases of makeVariableFilter. A new entry
// needs a case there and a larger kFilterCount; without its own case it would fall to the default
// and become a second exception-frame filter.
enum VariableRowIndex {
    kRelocation, kUnresolvedObjects, kUnresolvedRelocations, kUnknownVariables, kStrings, kUnicodeStrings,
    kVirtualTables, kFunctionPointers, kSwitchTables, kExceptionBlocks, kExceptionFrames,
};

// The title of a type filter is its type's name.
FilterVectorPE* typedFilter(const String& title, const SmartObject<TypeBase>& type) {
    // The filter takes its own reference, so it keeps the type after the caller's temporary smart
    // pointer is gone.
    return new TypedStaticFilterPE(title, type.get());
}

FilterVectorPE* makeVariableFilter(int index, ObjectFilePE* file) {
    switch (index) {
    case kRelocation: {
        // The class names itself "Unresolved Relocation Objects" for the sake of its subclass, so
        // the filter that shows all targets has to be renamed.
        FilterVectorPE* filter = new RelocationTargetFilterPE();
        filter->m_name = String("Relocation");
        return filter;
    }
    case kUnresolvedObjects: return new UnresolvedRelocationObjectFilterPE();
    case kUnresolvedRelocations: return new UnresolvedRelocationFilterPE();
    case kUnknownVariables: return new TypedStaticFilterPE();
    case kStrings: return typedFilter(String("Strings"), file->getStringType(true));
    case kUnicodeStrings: return typedFilter(String("Unicode Strings"), file->getStringType(false));
    case kVirtualTables: return new VariableClassFilterPE(String("Virtual Function Tables"), &VariablePEVftable::s_class);
    case kFunctionPointers: return new VariableClassFilterPE(String("FunctionPointer"), &VariablePEFunction::s_class);
    case kSwitchTables: {
        SmartObject<TypeBase> type = file->getSwitchTableType();
        return typedFilter(type ? type->m_name : String("SwitchTable"), type);
    }
    case kExceptionBlocks: return typedFilter(String("ExceptionBlocks"), file->getExceptionBlocksType());
    default: return typedFilter(String("ExceptionFrame"), file->getExceptionFrameType());
    }
}

}  // namespace
}  // namespace StatisticsFiltersLocal

// The empty initialiser sets all slots to null, which the destructor, getFilter and the check for
// built filters rely on.
VariableStatistics::VariableStatistics(ObjectFilePE* file)
    : m_filters(), m_nStaticCount(0), m_nConstCount(0), m_pFile(file) {}

VariableStatistics::~VariableStatistics() { StatisticsFiltersLocal::releaseFilters(m_filters, kFilterCount); }

String VariableStatistics::toString() const { return String("Variable Statistics"); }

FilterVectorPE* VariableStatistics::getFilter(const String& title) const {
    return StatisticsFiltersLocal::findByTitle(m_filters, kFilterCount, title);
}

void VariableStatistics::buildFilters() {
    for (int i = 0; i < kFilterCount; ++i) {
        m_filters[i] = StatisticsFiltersLocal::makeVariableFilter(i, m_pFile);
        m_filters[i]->m_pFile = m_pFile;
        m_filters[i]->run(nullptr);
    }
    SmartObject<StaticFilterPE> statics = SmartObject<StaticFilterPE>::adopt(new StaticFilterPE());
    statics->m_pFile = m_pFile;
    statics->run(nullptr);
    m_nStaticCount = statics->m_count;
    // The same filter runs twice: first over data pages alone, then over all pages. As run
    // restarts the count, the second result includes the first, and the difference is what lies
    // outside data pages: 120 and then 150 give 120 static and 30 const variables.
    statics->m_bDataPagesOnly = false;
    statics->run(nullptr);
    m_nConstCount = statics->m_count - m_nStaticCount;
}

SmartObject<VectorObject> VariableStatistics::getChildren() {
    StatisticsFiltersLocal::countOnWorker(toString(), [this] { return m_filters[StatisticsFiltersLocal::kRelocation] != nullptr; }, [this] { buildFilters(); });
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    list->add(makeObject<ObjectPropInt>(String("Static Variable Count"), m_nStaticCount).get());
    list->add(makeObject<ObjectPropInt>(String("Const Variable Count"), m_nConstCount).get());
    for (int i : {StatisticsFiltersLocal::kRelocation, StatisticsFiltersLocal::kUnresolvedObjects, StatisticsFiltersLocal::kUnresolvedRelocations}) StatisticsFiltersLocal::addAlways(list, m_filters[i]);
    // The display order is set here and differs from the enum, with the unknown variables placed
    // last. Rows that found nothing are left out, unlike the three relocation rows above.
    for (int i : {StatisticsFiltersLocal::kStrings, StatisticsFiltersLocal::kUnicodeStrings, StatisticsFiltersLocal::kVirtualTables, StatisticsFiltersLocal::kFunctionPointers, StatisticsFiltersLocal::kSwitchTables, StatisticsFiltersLocal::kExceptionBlocks,
                  StatisticsFiltersLocal::kExceptionFrames, StatisticsFiltersLocal::kUnknownVariables})
        StatisticsFiltersLocal::addIfFound(list, m_filters[i]);
    return list;
}

// The other filter kinds declare no class record of their own, so registering FilterVectorPE
// covers them.
void registerStatisticsClasses() {
    ObjectIntegerSet::registerClass();
    ObjectIntegerSet::s_class.setElementsPerBlock(32);
    FilterVectorPE::registerClass();
    FilterVectorPE::s_class.setElementsPerBlock(32);
}
