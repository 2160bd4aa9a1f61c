// A listener for tests that runs a callable on each event, and posting to
// a listener. The listener lives on the stack: its reference counting does
// nothing.
#pragma once

#include <functional>

#include "core/Uncounted.h"
#include "larkwin/EventQueue.h"

class CallListener : public Uncounted<ActionListener> {
public:
    explicit CallListener(std::function<void(ActionEvent*)> call) : m_call(std::move(call)) {}
    void actionPerformed(ActionEvent* event) override { m_call(event); }

private:
    std::function<void(ActionEvent*)> m_call;
};

// Posts an event with the command text to the listener.
inline void postTo(ActionListener* listener, const char* command) {
    SmartObject<ActionEvent> event = makeObject<ActionEvent>(nullptr, 1001, String(command));
    SmartObject<RunnableAction> action = makeObject<RunnableAction>(listener, event);
    EventQueue::invokeLater(action);
}
