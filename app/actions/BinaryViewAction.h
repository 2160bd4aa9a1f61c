// The "view" action: a binary file as a browsable structure. A file type
// with a record template is read straight from the bytes as one record
// tree; the other types are handed to their format's viewer class.
#pragma once

#include <map>

#include "core/Uncounted.h"
#include "FileActions.h"
#include "reflect/DataObject.h"

class ObjectFields;

// A record template for one file type.
class ObjectDefinition : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ObjectDefinition)
public:
    ObjectDefinition() : m_type(0), m_fields(nullptr), m_swap(false) {}

    int32_t m_type;          // the file-type code
    ObjectFields* m_fields;  // not owned: format tables live as long as the program
    bool m_swap;             // numbers are stored big-endian
};

class BinaryViewAction : public FileActionImpl {
    LARK_DECLARE_CLASS(BinaryViewAction)
public:
    BinaryViewAction() : m_definitions(this) {}
    explicit BinaryViewAction(IActionRegistry* registry);
    ~BinaryViewAction() override;

    bool isCacheable(ObjectActionContext*) override { return true; }
    // A definition for the file's type code, else a viewer class.
    int32_t appliesTo(ObjectActionContext* ctx) override;
    // Reads the file's bytes and hands them to performBytes.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    void performBytes(SmartObject<Object>& result, ObjectActionContext* ctx, IByteArray* bytes) override;

    // The definition for a type code; null when there is none.
    ObjectDefinition* findDefinition(int typeCode) const;

private:
    // The record-template side of the action: serves the outer action only,
    // and is never filed on its own.
    class DefinitionPart : public StaticUncounted<IObjectAction> {
    public:
        explicit DefinitionPart(BinaryViewAction* outer) : m_pOuter(outer) {}
        String getName() override { return "view"; }
        SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
        bool isCacheable(ObjectActionContext*) override { return true; }
        int32_t appliesTo(ObjectActionContext* ctx) override;
        void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
        // A record tree over the bytes, read with the type's definition.
        void performBytes(SmartObject<Object>& result, ObjectActionContext* ctx, IByteArray* bytes);

        BinaryViewAction* m_pOuter;
        std::map<int, ObjectDefinition*> m_table;  // owned
    };

    void addDefinitions();

    DefinitionPart m_definitions;
};

// Registers the class ObjectDefinition, builds the static action on the
// first call and files it.
void registerBinaryViewAction(IActionRegistry* registry);
