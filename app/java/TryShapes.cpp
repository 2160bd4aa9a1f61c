#include "java/TryShapes.h"

#include <algorithm>

#include "codemodel/BlockC.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "java/Instruction.h"
#include "java/JavaNodes.h"
#include "java/StatementLists.h"
#include "lang/StringBuffer.h"

using codemodel::asKind;

// Shared with the other passes that reshape statements.
namespace sl = statementlists;

namespace {

bool isIfPart(Object* statement) { return asKind<IfConditionalC>(statement) || sl::isElsePart(statement); }

// The index of the last statement from from to before to, or -1. A label
// there is no end: a goto may run on from it.
int lastStatement(int from, int to) { return to > from ? to - 1 : -1; }

}  // namespace

std::vector<int32_t> TryShapes::labelledPcs(const std::vector<Handler>& table) {
    std::vector<int32_t> pcs;
    for (const Handler& entry : table) {
        if (!entry.type) continue;
        pcs.push_back(entry.start);
        pcs.push_back(entry.handler);
    }
    return pcs;
}

int TryShapes::run(VectorObject* statements, const std::vector<Handler>& table) {
    if (!statements || table.empty()) return 0;
    m_top = statements;
    std::vector<Range> ranges = rangesOf(table);
    // Inner ranges first: a range ending sooner, or starting later at the
    // same end, lies inside the others it meets.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return a.end != b.end ? a.end < b.end : a.start > b.start;
    });
    for (const Range& range : ranges) {
        scan(statements);
        if (m_stopped) break;
        if (tryRange(range, table)) ++m_made;
    }
    return m_made;
}

// The table's ranges whose entries all catch classes and whose handlers
// serve them alone, each with its catches in the table's order.
std::vector<TryShapes::Range> TryShapes::rangesOf(const std::vector<Handler>& table) const {
    typedef std::pair<int32_t, int32_t> Key;
    std::map<int32_t, std::set<Key>> servedBy;  // handler: its ranges
    for (const Handler& entry : table) servedBy[entry.handler].insert({entry.start, entry.end});
    std::map<Key, Range> found;
    std::vector<Key> order;
    std::set<Key> refused;
    for (const Handler& entry : table) {
        const Key key{entry.start, entry.end};
        if (refused.count(key)) continue;
        const bool usable = entry.type && entry.fits && entry.start < entry.end && entry.end <= entry.handler &&
                            servedBy[entry.handler].size() == 1;
        auto known = found.find(key);
        if (known == found.end()) {
            known = found.emplace(key, Range{entry.start, entry.end, {}}).first;
            order.push_back(key);
        }
        std::vector<Catch>& catches = known->second.catches;
        if (usable && !catches.empty() && catches.back().handler == entry.handler) {
            catches.back().types.push_back(entry.type.get());
        } else if (usable && (catches.empty() || catches.back().handler < entry.handler)) {
            catches.push_back(Catch{entry.handler, {entry.type.get()}});
        } else {
            refused.insert(key);
            found.erase(known);
        }
    }
    std::vector<Range> ranges;
    for (const Key& key : order)
        if (!refused.count(key)) ranges.push_back(std::move(found[key]));
    return ranges;
}

// The list each label stands in, where each list stands, and the count of
// the gotos to each label. A jump left as an instruction names labels the
// count cannot see: such a method is left as it is.
void TryShapes::scan(VectorObject* statements) {
    sl::JumpScan scan = sl::scanJumps(statements, m_dictionary, m_steps, kMaxSteps, kMaxDepth);
    m_gotoCount = std::move(scan.gotoCount);
    m_labelList = std::move(scan.labelList);
    m_places = std::move(scan.places);
    if (scan.stopped) m_stopped = true;
}

int32_t TryShapes::pcOf(Object* label) const { return sl::labelPc(m_dictionary, label); }

bool TryShapes::tryRange(const Range& range, const std::vector<Handler>& table) {
    Region region;
    if (!findParts(range, region) || !findAfter(region)) return false;
    const int catches = static_cast<int>(region.parts.size());
    if (!partEnds(region, region.first, region.parts[0], false)) return false;
    for (int k = 0; k < catches; ++k) {
        const int to = k + 1 < catches ? region.parts[k + 1] : region.past;
        if (!partEnds(region, region.parts[k], to, k + 1 == catches)) return false;
    }
    if (!catchStores(region) || !hasOneWayIn(region) || !nestsWith(range, region, table)) return false;
    makeTry(range, region);
    return true;
}

// The start label and each handler's label, in one list and in order.
bool TryShapes::findParts(const Range& range, Region& region) {
    auto start = m_labelList.find(range.start);
    if (start == m_labelList.end()) return false;
    region.list = start->second;
    const int first = indexOfLabel(region.list, 0, range.start);
    if (first < 0) return false;
    // The try takes the statements after the labels at its start: a goto
    // to them comes from before the try or leaves it.
    region.first = first;
    const int count = sl::countOf(region.list);
    while (region.first < count && sl::isLabel(sl::itemOf(region.list, region.first))) ++region.first;
    int from = region.first;
    for (const Catch& handler : range.catches) {
        const int at = indexOfLabel(region.list, from, handler.handler);
        if (at < 0) return false;
        region.parts.push_back(partStart(region.list, at));
        from = at + 1;
    }
    return region.parts[0] > region.first;
}

int TryShapes::indexOfLabel(Object* list, int from, int32_t pc) {
    const int count = sl::countOf(list);
    for (int i = from; i < count; ++i) {
        if (++m_steps > kMaxSteps) {
            m_stopped = true;
            return -1;
        }
        Object* statement = sl::itemOf(list, i);
        if (sl::isLabel(statement) && pcOf(statement) == pc) return i;
    }
    return -1;
}

int TryShapes::labelRunStart(Object* list, int index) {
    while (index > 0 && sl::isLabel(sl::itemOf(list, index - 1))) --index;
    return index;
}

// A handler's labels with the declaration of its local, which the
// decompiler writes before them.
int TryShapes::partStart(Object* list, int index) {
    while (index > 0 && (sl::isLabel(sl::itemOf(list, index - 1)) || asKind<VariableC>(sl::itemOf(list, index - 1)))) --index;
    return index;
}

void TryShapes::finish() {
    for (auto& [variable, type] : m_joined) variable->setType(type.get());
    m_joined.clear();
}

// Where the try ends: at the label the body's or a catch's closing goto
// names, or at the end of a list that falls there; with no such goto, at
// the end of the method.
bool TryShapes::findAfter(Region& region) {
    std::vector<int> ends{region.parts.begin(), region.parts.end()};
    ends.push_back(sl::countOf(region.list));
    int from = region.first;
    for (int to : ends) {
        const int last = lastStatement(from, to);
        GotoStatementC* jump = last >= 0 ? asKind<GotoStatementC>(sl::itemOf(region.list, last)) : nullptr;
        from = to;
        if (!jump || to == ends.back()) continue;
        region.afterPc = pcOf(jump);
        break;
    }
    const int lastPart = region.parts.back();
    if (region.afterPc < 0 || (region.afterPc == m_endPc && !m_labelList.count(m_endPc) && region.list == m_top)) {
        // Past the end of the method, or to the return that ends it.
        region.past = sl::countOf(region.list);
        return region.list == m_top;
    }
    const int at = indexOfLabel(region.list, lastPart + 1, region.afterPc);
    if (at >= 0) {
        region.past = labelRunStart(region.list, at);
        return region.past > lastPart;
    }
    region.past = sl::countOf(region.list);
    return fallsTo(region.list, region.afterPc);
}

// Whether running off the end of the list reaches the label: the list is
// a part of an if chain that the label follows, or that ends a list that
// does.
bool TryShapes::fallsTo(Object* list, int32_t pc) {
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        if (!isIfPart(list)) return false;
        auto place = m_places.find(list);
        if (place == m_places.end()) return false;
        Object* parent = place->second.parent;
        int at = place->second.index + 1;
        const int count = sl::countOf(parent);
        while (at < count && sl::isElsePart(sl::itemOf(parent, at))) ++at;
        for (int j = at; j < count && sl::isLabel(sl::itemOf(parent, j)); ++j)
            if (pcOf(sl::itemOf(parent, j)) == pc) return true;
        if (at < count) return false;
        list = parent;
    }
    return false;
}

// A part ends with a goto to after (which goes) or cannot run on past its
// end; the last may run on, to after.
bool TryShapes::partEnds(Region& region, int from, int to, bool last) {
    const int at = lastStatement(from, to);
    if (at < 0) return false;
    Object* statement = sl::itemOf(region.list, at);
    GotoStatementC* jump = asKind<GotoStatementC>(statement);
    if (jump && pcOf(jump) == region.afterPc) {
        region.dropped.push_back(jump);
        return true;
    }
    return last || !mayCompleteNormally(region.list, at, 0);
}

// Whether control may leave the statement at the index at its end: a
// chain ending in an else may where any of its parts may. Unsure is yes.
bool TryShapes::mayCompleteNormally(Object* list, int index, int depth) {
    if (++m_steps > kMaxSteps || depth > kMaxDepth) return true;
    Object* statement = sl::itemOf(list, index);
    if (sl::endsControl(statement)) return false;
    if (!asKind<ElseConditionalC>(statement)) return true;
    for (int j = index; j >= 0; --j) {
        ObjectBlock* part = asKind<ObjectBlock>(sl::itemOf(list, j));
        if (!part || !isIfPart(part)) return true;
        const int last = lastStatement(0, part->getChildCount());
        if (last < 0 || mayCompleteNormally(part, last, depth + 1)) return true;
        if (asKind<IfConditionalC>(part)) return false;
    }
    return true;
}

// Each catch begins, after its labels and declarations, with the store of
// the exception that the decompiler noted.
bool TryShapes::catchStores(Region& region) {
    const int catches = static_cast<int>(region.parts.size());
    for (int k = 0; k < catches; ++k) {
        const int to = k + 1 < catches ? region.parts[k + 1] : region.past;
        int j = region.parts[k];
        while (j < to && (sl::isLabel(sl::itemOf(region.list, j)) || asKind<VariableC>(sl::itemOf(region.list, j)))) ++j;
        if (j >= to) return false;
        AssignmentExpressionC* store = asKind<AssignmentExpressionC>(sl::itemOf(region.list, j));
        if (!store || store->m_right || !m_caught->count(store)) return false;
        region.stores.push_back(store);
    }
    return true;
}

// No goto outside a part (the body or a catch) names a label inside it,
// and none names a handler's entry.
bool TryShapes::hasOneWayIn(const Region& region) {
    std::vector<int> bounds{region.first};
    bounds.insert(bounds.end(), region.parts.begin(), region.parts.end());
    bounds.push_back(region.past);
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        std::map<int32_t, int> inside;
        std::vector<int32_t> labels;
        std::vector<Object*> open;
        for (int j = bounds[k]; j < bounds[k + 1]; ++j) open.push_back(sl::itemOf(region.list, j));
        while (!open.empty()) {
            Object* node = open.back();
            open.pop_back();
            if (++m_steps > kMaxSteps) {
                m_stopped = true;
                return false;
            }
            if (GotoStatementC* jump = asKind<GotoStatementC>(node)) ++inside[pcOf(jump)];
            else if (sl::isLabel(node)) labels.push_back(pcOf(node));
            else if (ObjectBlock* block = asKind<ObjectBlock>(node))
                for (int i = 0; i < block->getChildCount(); ++i) open.push_back(block->getChild(i));
        }
        for (int32_t pc : labels)
            if (inside[pc] != m_gotoCount[pc]) return false;
    }
    for (int part : region.parts)
        for (int j = part; j < region.past && sl::isLabel(sl::itemOf(region.list, j)); ++j)
            if (m_gotoCount[pcOf(sl::itemOf(region.list, j))] != 0) return false;
    return true;
}

// Every other entry of the table lies inside the body, inside one catch,
// outside the run, or around it (its range holds the whole run and its
// handler stands outside).
bool TryShapes::nestsWith(const Range& range, const Region& region, const std::vector<Handler>& table) {
    const int32_t past = region.afterPc < 0 || region.afterPc == m_endPc ? INT32_MAX : region.afterPc;
    std::vector<std::pair<int32_t, int32_t>> parts{{range.start, range.catches.front().handler}};
    for (size_t k = 0; k < range.catches.size(); ++k)
        parts.emplace_back(range.catches[k].handler, k + 1 < range.catches.size() ? range.catches[k + 1].handler : past);
    if (past <= range.catches.back().handler) return false;
    for (const Handler& entry : table) {
        if (++m_steps > kMaxSteps) {
            m_stopped = true;
            return false;
        }
        if (entry.start == range.start && entry.end == range.end) continue;
        auto within = [&](int32_t from, int32_t to) {
            return entry.start >= from && entry.end <= to && entry.handler >= from && entry.handler < to;
        };
        bool fits = std::any_of(parts.begin(), parts.end(), [&](const auto& part) { return within(part.first, part.second); });
        const bool handlerOutside = entry.handler < range.start || entry.handler >= past;
        fits = fits || (handlerOutside && (entry.end <= range.start || entry.start >= past));
        fits = fits || (handlerOutside && entry.start <= range.start && entry.end >= past);
        if (!fits) return false;
    }
    return true;
}

SmartObject<VariableC> TryShapes::caughtVariable(const Catch& handler) {
    SmartObject<VariableC> variable = makeObject<VariableC>();
    StringBuffer name(24);
    name.append("caught_").append(m_made + 1);
    variable->m_name = name.toString();
    variable->m_scope = scopeParameter;
    if (handler.types.size() == 1) {
        variable->setType(handler.types.front());
        return variable;
    }
    // "A | B": the writer spells each class as it spells one.
    StringBuffer types(128);
    for (TypeBase* type : handler.types) {
        if (types.length() > 0) types.append(" | ");
        types.append(type->toString());
    }
    SmartObject<TypeObject> joined = makeObject<TypeObject>();
    joined->setClassName(types.toString());
    // The local the handler stores into is typed from its value: until
    // the typing is done the parameter is a Throwable.
    m_joined.emplace_back(variable, SmartObject<TypeBase>(joined.get()));
    variable->setType(m_throwable.get());
    return variable;
}

// The try block and its catches take the place of the run; the goto to
// after ending each part goes, and each catch's store takes its
// parameter.
void TryShapes::makeTry(const Range& range, Region& region) {
    std::vector<SmartObject<Object>> held;
    for (int j = region.first; j < region.past; ++j) held.emplace_back(sl::itemOf(region.list, j));
    const std::set<Object*> dropped(region.dropped.begin(), region.dropped.end());
    for (GotoStatementC* jump : region.dropped) --m_gotoCount[pcOf(jump)];
    std::vector<SmartObject<ConditionalC>> blocks;
    SmartObject<ConditionalC> body(makeObject<TryC>().get());
    blocks.push_back(body);
    std::vector<int> bounds{region.parts.begin(), region.parts.end()};
    bounds.push_back(region.past);
    for (size_t k = 0; k < range.catches.size(); ++k) {
        SmartObject<CatchC> handler = makeObject<CatchC>();
        SmartObject<VariableC> parameter = caughtVariable(range.catches[k]);
        handler->setVariable(parameter.get());
        AssignmentExpressionC* store = static_cast<AssignmentExpressionC*>(region.stores[k]);
        SmartObject<FieldIdentifierC> name = makeObject<FieldIdentifierC>();
        name->setDictionary(m_dictionary);
        name->m_var = parameter.get();
        store->setRight(name.get());
        if (range.catches[k].types.size() > 1) (*m_caught)[store] = m_throwable;
        blocks.push_back(SmartObject<ConditionalC>(handler.get()));
    }
    size_t part = 0;
    SmartObject<VectorObject> contents = makeObject<VectorObject>();
    std::vector<SmartObject<VectorObject>> bodies;
    for (int j = region.first; j <= region.past; ++j) {
        if (part < bounds.size() && j == bounds[part]) {
            bodies.push_back(contents);
            contents = makeObject<VectorObject>();
            ++part;
        }
        if (j == region.past) break;
        Object* statement = held[j - region.first].get();
        if (dropped.count(statement)) continue;
        contents->add(statement);
    }
    for (size_t k = 0; k < blocks.size(); ++k) {
        VectorObject* statements = bodies[k].get();
        // A catch's own labels before its store go: no goto names them.
        while (k > 0 && statements->size() > 0 && sl::isLabel(static_cast<Object*>(statements->get(0)))) statements->remove(0, 1);
        for (int i = 0; i < statements->size(); ++i)
            sl::reparent(static_cast<Object*>(statements->get(i)), region.list, blocks[k].get());
        blocks[k]->setDictionary(m_dictionary);
        blocks[k]->initObjects(statements);
    }
    sl::eraseItems(region.list, region.first, region.past - region.first);
    for (size_t k = 0; k < blocks.size(); ++k) sl::insertItem(region.list, region.first + static_cast<int>(k), blocks[k].get());
}
