// The reader of type libraries: one tree holding the library's source
// model and a record view of what the loader reports about the library
// and each of its types (documentation, TLIBATTR and TYPEATTR, the members
// with their FUNCDESC and VARDESC, the implemented interfaces expanded in
// turn). Reached through the "parse" action for files of type code 32.
#pragma once

#include <vector>

#include "actions/IObjectAction.h"
#include "core/Uncounted.h"
#include "filesets/ParserByteArray.h"

class TypeInformation;
struct TlbDocumentation;

class ParserTlb : public ParserBinary {
    LARK_DECLARE_CLASS(ParserTlb)
public:
    // Builds the record templates on the first construction.
    ParserTlb();

    // The top group named by the path; never null, never throws.
    SmartObject<ObjectVector> parse();

    // Adds "Name", "Description", "Help File" and "Help Context" as there
    // are values; answers the name.
    static String addDocumentation(const TlbDocumentation& doc, ObjectVector* group);
    // A group named by the member's name holding its further names (at
    // most 10 names in all); null when the names cannot be read.
    static SmartObject<ObjectVector> getMemberNames(TypeInformation* info, int32_t memid);
    // Fills the group as a type group.
    void addTypeInfo(TypeInformation* info, ObjectVector* group);
    // "enum", "record", ... "union"; "max" for kind 8 and every other value.
    static String getTypeKindName(int32_t typekind);

    String m_strPath;

private:
    void addMemberGroups(TypeInformation* info, ObjectVector* group, int32_t memid, const char* name);
    void addFunctions(TypeInformation* info, ObjectVector* group, int count);
    void addVariables(TypeInformation* info, ObjectVector* group, int count);
    void addInterfaces(TypeInformation* info, ObjectVector* group, int count);

    // The types being expanded, so that a type implementing itself is
    // shown once.
    std::vector<TypeInformation*> m_expanding;
};

// The "parse" action of type libraries. One static instance per process,
// not reference counted.
class TlbParseAction : public StaticUncounted<IObjectAction> {
public:
    explicit TlbParseAction(IActionRegistry* registry) : m_registry(registry) {}

    String getName() override;
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return true; }
    int32_t appliesTo(ObjectActionContext* ctx) override;
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    // The parse result of the file at the path.
    static SmartObject<Object> parseFile(const String& path);

    static TlbParseAction* s_action;

    IActionRegistry* m_registry;
};

// The 32-bit byte images of the descriptions, in the templates' layouts.
std::vector<uint8_t> tlbLibAttrImage(const struct TlbLibAttr& attr);
std::vector<uint8_t> tlbTypeAttrImage(const struct TlbTypeAttr& attr);
std::vector<uint8_t> tlbFuncDescImage(const struct TlbFuncDesc& desc);
std::vector<uint8_t> tlbVarDescImage(const struct TlbVarDesc& desc);

// Enters ParserTlb into the class registry and files the "parse" action.
void registerTlbParser(IActionRegistry* registry);
