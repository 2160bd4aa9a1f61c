// An action filed with a dispatcher under a command id that takes the
// objects of one class, for tests of the menus that append an object's
// action menus.
#pragma once

#include "actions/IObjectAction.h"
#include "actions/ObjectActionContext.h"
#include "core/Uncounted.h"

class ClassMenuAction : public StaticUncounted<IObjectAction> {
public:
    ClassMenuAction(const char* name, IClass* takes, int32_t state = 1)
        : m_name(name), m_takes(takes), m_state(state) {}

    String getName() override { return String(m_name); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext* ctx) override {
        return ctx && ctx->m_pObject && m_takes->isKindOf(ctx->m_pObject) ? m_state : 0;
    }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        result = SmartObject<Object>();
        ++m_performed;
        ctx->setConsumed();
    }

    int m_performed = 0;

private:
    const char* m_name;
    IClass* m_takes;
    int32_t m_state;
};
