#include "codemodel/ModelHelpers.h"

#include <exception>
#include <unordered_map>
#include <vector>

#include "archive/Archive.h"
#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/MethodC.h"
#include "lang/StringBuffer.h"
#include "memory/GlobalMemory.h"
#include "reflect/DataObject.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeMethods.h"
#include "util/Vector.h"
#include "reflect/TypeEx.h"
#include "token/Token.h"

namespace codemodel {

String headAndTail(const String& head, const char* separator, const Object* tail) {
    if (!tail) return head;
    StringBuffer text(128);
    text.append(head);
    text.append(separator);
    text.append(tail->toString());
    return text.toString();
}

int fittedBlockCount(int objectSize) {
    constexpr int kUsual = 32;
    // Header in front, origin record behind, the least free section.
    constexpr size_t kAround = MemoryPool::kHeaderSize + sizeof(MemoryTrackData);
    constexpr size_t kLeastFree = 2 * MemoryPool::kHeaderSize;
    if (objectSize <= 0) return kUsual;
    size_t stride = alignUp(alignUp(static_cast<size_t>(objectSize), sizeof(void*)), kObjectAlignment);
    size_t slot = blockAlignment(MemoryBlock::getSize(kUsual, stride));
    int best = kUsual;
    for (int n = kUsual + 1;; ++n) {
        size_t taken = MemoryBlock::getSize(n, stride) + kAround;
        if (taken > slot) break;
        if (taken == slot || taken + kLeastFree <= slot) best = n;
    }
    return best;
}

void fitPoolBlocks(int firstClass) {
    IRuntime* runtime = globalRuntime();
    for (int i = firstClass, n = runtime->getClassCount(); i < n; ++i) {
        auto* cls = static_cast<ClassHelper*>(runtime->getClassAt(i));
        if (!cls || cls->getAllocator() || cls->getElementsPerBlock() != 32) continue;
        cls->setElementsPerBlock(fittedBlockCount(cls->getObjectSize()));
    }
}

void appendKeywordFlags(StringBuffer& text, std::initializer_list<KeywordFlag> flags) {
    for (const KeywordFlag& flag : flags) {
        if (!flag.set) continue;
        text.append(' ');
        text.append(CodeKeyword::getName(flag.keyword));
    }
}

SmartObject<TypeBase> tokenFieldType() { return SmartObject<TypeBase>(makeObject<TypeToken>()); }

SmartObject<TypeFlags> flagsFieldType(const char* basicType, std::initializer_list<std::pair<const char*, int>> bits) {
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String(basicType));
    for (const auto& [name, width] : bits) flags->addBitfield(String(name), width);
    return flags;
}

namespace {

// The nodes read since the outermost pass on this thread opened.
thread_local std::vector<Object*> t_loadedNodes;

// One counted member: a field of a data object's tables, or a vector's
// element.
struct OwnedMember {
    Object* target;
    void* slot;
    ITypeMethods* methods;
    VectorObject* vector;
    int index;
    Object** ownSlot = nullptr;    // a class's own pointer holding one reference
    ObjectGroup* group = nullptr;  // a class's own group

    void letGo() const {
        if (vector) {
            vector->set(index, nullptr);
        } else if (methods) {
            Object* none = nullptr;
            methods->assign(slot, &none);
        } else if (ownSlot) {
            Object* held = *ownSlot;
            *ownSlot = nullptr;
            if (held) held->Release();
        } else if (group) {
            group->clear();
        }
    }
};

// The counted members read by a class's own serialize, which its field
// tables do not list; letting go of one clears it as the class would.
void listOwnMembers(Object* object, std::vector<OwnedMember>& members) {
    auto addPointer = [&](auto*& member) {
        // The member holds the loader's Object pointer, as its field does.
        Object** slot = reinterpret_cast<Object**>(&member);
        if (*slot) members.push_back({*slot, nullptr, nullptr, nullptr, -1, slot, nullptr});
    };
    auto addGroup = [&](ObjectGroup& group) {
        if (Object* content = group) members.push_back({content, nullptr, nullptr, nullptr, -1, nullptr, &group});
    };
    if (MethodC* method = asKind<MethodC>(object)) {
        addPointer(method->m_returnType);
        addPointer(method->m_params);
    } else if (ClassC* cls = asKind<ClassC>(object)) {
        addPointer(cls->m_fields);
        addGroup(cls->m_interfaces);
        addGroup(cls->m_friends);
    }
}

// The counted members archived with the object.
void listOwnedMembers(Object* object, std::vector<OwnedMember>& members) {
    members.clear();
    listOwnMembers(object, members);
    if (VectorObject* vector = asKind<VectorObject>(object)) {
        for (int i = 0; i < vector->size(); ++i)
            if (Object* element = static_cast<Object*>(vector->get(i))) members.push_back({element, nullptr, nullptr, vector, i});
        return;
    }
    if (!DataObject::s_class.isKindOf(object)) return;
    DataObject::forEachClass(object->getClass(), false, [&](IClass* cls) {
        ObjectFields* table = cls->getFields();
        for (int i = 0; table && i < table->getFieldCount(); ++i) {
            ClassFieldInfo* field = table->getField(i);
            ITypeMethods* methods = field->getMethods();
            if (!methods || field->m_offset < 0 || field->hasFlag(ClassFieldInfo::kTransient)) continue;
            // Counted object slots; interfaces are counted but not archived.
            constexpr uint32_t kCountedObject = kMethodsReferences | kMethodsSerialize;
            if ((methods->getType() & kCountedObject) != kCountedObject) continue;
            void* slot = reinterpret_cast<char*>(object) + field->m_offset;
            if (Object* target = *static_cast<Object**>(slot)) members.push_back({target, slot, methods, nullptr, -1});
        }
    });
}

// A depth-first walk from each node along counted members; a member
// leading back to an object on the current path closes a cycle and is let
// go of (the archive still holds its object). Without those members the
// graph holds no cycle. Answers how many were let go of.
size_t openOwnedCycles(const std::vector<Object*>& nodes, size_t first) {
    enum : uint8_t { kOnPath, kDone };
    std::unordered_map<Object*, uint8_t> seen;
    struct Step {
        Object* object;
        std::vector<OwnedMember> members;
        size_t next;
    };
    std::vector<Step> path;
    size_t opened = 0;
    auto enter = [&](Object* object) {
        seen[object] = kOnPath;
        path.push_back({object, {}, 0});
        listOwnedMembers(object, path.back().members);
    };
    for (size_t i = first; i < nodes.size(); ++i) {
        Object* start = nodes[i];
        if (seen.count(start)) continue;
        enter(start);
        while (!path.empty()) {
            Step& step = path.back();
            if (step.next == step.members.size()) {
                seen[step.object] = kDone;
                path.pop_back();
                continue;
            }
            OwnedMember member = step.members[step.next++];
            auto found = seen.find(member.target);
            if (found == seen.end()) {
                enter(member.target);
            } else if (found->second == kOnPath) {
                member.letGo();
                ++opened;
            }
        }
    }
    return opened;
}

}  // namespace

LoadingPass::LoadingPass(Archive& ar, DataObject* node)
    : ::LoadingPass(ar, node), m_nFirstNode(t_loadedNodes.size()), m_nUncaught(std::uncaught_exceptions()) {
    if (m_bOpen) t_loadedNodes.push_back(node);
}

// An archive refused before its end leaves the nodes read so far to the
// archive, which lets go of them; cycles among them are opened first, or
// they would keep one another alive.
LoadingPass::~LoadingPass() {
    if (!isOutermost()) return;
    if (std::uncaught_exceptions() > m_nUncaught) {
        try {
            openOwnedCycles(t_loadedNodes, m_nFirstNode);
        } catch (...) {
            // Out of memory while walking: the cycles stay, nothing worse.
        }
    }
    t_loadedNodes.clear();
}

bool LoadingPass::holds(Object* target) {
    if (target == m_pObject) return true;
    if (!m_bOwnedListed) {
        m_bOwnedListed = true;
        std::vector<Object*> pending{m_pObject};
        std::vector<OwnedMember> members;
        while (!pending.empty()) {
            Object* object = pending.back();
            pending.pop_back();
            listOwnedMembers(object, members);
            for (const OwnedMember& member : members)
                if (m_owned.insert(member.target).second) pending.push_back(member.target);
        }
    }
    return m_owned.count(target) != 0;
}

// Every cycle is opened before the archive is refused: one left closed
// would keep its objects alive after the archive lets go of them.
void LoadingPass::refuseCycles() {
    if (!m_bOpen) return;
    if (openOwnedCycles(t_loadedNodes, m_nFirstNode) > 0) throwArchiveException(EArchive::kBadFormat, m_ar.getName());
}

void LoadingPass::finish() {
    if (isOutermost()) refuseCycles();
    ::LoadingPass::finish();
}

}  // namespace codemodel
