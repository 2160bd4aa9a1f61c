// Binds command ids to a handler's own member functions, so that its
// command states and commands become table lookups.
#pragma once

#include <unordered_map>

#include "ObjectActionContext.h"

template <class Owner>
class CommandMap {
public:
    typedef void (Owner::*Function)(ObjectActionContext*);

    explicit CommandMap(Owner* owner = nullptr) : m_pOwner(owner) {}

    void setOwner(Owner* owner) { m_pOwner = owner; }
    // Binds, replacing an earlier binding.
    void put(int command, Function function) { m_commands[command] = function; }
    bool contains(int command) const { return m_commands.count(command) != 0; }
    // False when the command is not bound; otherwise runs it on the owner
    // (when there is one), marks the context consumed and answers true.
    bool invoke(int command, ObjectActionContext* ctx) const {
        auto found = m_commands.find(command);
        if (found == m_commands.end()) return false;
        if (m_pOwner) (m_pOwner->*found->second)(ctx);
        ctx->setConsumed();
        return true;
    }

private:
    Owner* m_pOwner;
    std::unordered_map<int, Function> m_commands;
};
