// Helpers of the module-view tests: a dispatcher with the program model's
// handlers, and the texts of a node's children as the trees show them.
#pragma once

#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "actions/ObjectActions.h"
#include "viewers/PropertyObjectActions.h"
#include "x86/views/PEActions.h"

// Registers the property-object and PE handlers on one ObjectActions, which every query then goes
// through. Listing starts in children(), which wraps the object in a context with an optional
// parent; texts() and child() walk its result, and a null list gives an empty vector or a null
// child. state() asks for a command's state on the object itself, with no parent set.
struct ViewsDispatcher {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));

    ViewsDispatcher() {
        registerPropertyObjectActions(actions.get());
        registerPEActions(actions.get());
    }
    SmartObject<VectorObject> children(Object* object, Object* parent = nullptr) {
        ObjectActionContext ctx(object, actions.get());
        ctx.m_pParent = parent;
        return actions->getChildren(&ctx);
    }
    std::vector<std::string> texts(Object* object, Object* parent = nullptr) {
        std::vector<std::string> out;
        SmartObject<VectorObject> list = children(object, parent);
        for (int i = 0; list && i < list->size(); ++i) {
            Object* child = static_cast<Object*>(list->get(i));
            ObjectActionContext ctx(child, actions.get());
            // The display name comes from the handlers through a fresh context for the child,
            // which carries no parent.
            out.push_back(str(actions->getDisplayName(&ctx)));
        }
        return out;
    }
    // The child whose text starts with the prefix, or none.
    SmartObject<Object> child(Object* object, const std::string& prefix, Object* parent = nullptr) {
        SmartObject<VectorObject> list = children(object, parent);
        for (int i = 0; list && i < list->size(); ++i) {
            Object* child = static_cast<Object*>(list->get(i));
            // Matches toString(), not the display name that texts() collects; rfind from position
            // 0 accepts only a leading match, and the first one wins.
            if (str(child->toString()).rfind(prefix, 0) == 0) return child;
        }
        return nullptr;
    }
    int state(Object* object, const char* command) {
        ObjectActionContext ctx(object, actions.get());
        return actions->getCommandState(&ctx, String(command));
    }
};

inline std::string textOf(Object* object) { return object ? str(object->toString()) : std::string("<none>"); }
