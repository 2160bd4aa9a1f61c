// An application object for the layer's tests: it records the commands and
// idle passes it receives and answers command states from a table.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "larkwin/Events.h"
#include "larkwin/WinApp.h"

class TestApp : public WithInterfaces<JWinApp, ActionListenerEx> {
    LARK_DECLARE_CLASS(TestApp)
    LARK_DECLARE_INTERFACE_MAP()
public:
    TestApp() {}

    void actionPerformed(ActionEvent* event) override { commands.push_back(event->getActionCommand().c_str()); }
    int getState(const String& command) override {
        auto found = states.find(command.c_str());
        return found == states.end() ? 0 : found->second;
    }
    bool OnIdle(int count) override {
        idleCounts.push_back(count);
        if (idleFailure) {
            auto fail = std::move(idleFailure);
            idleFailure = nullptr;
            fail();
        }
        return JWinApp::OnIdle(count);
    }
    void outOfMemoryCaught() override { ++outOfMemoryReports; }

    std::vector<std::string> commands;
    std::map<std::string, int> states;
    std::vector<int> idleCounts;
    // Called once, from the next idle pass.
    std::function<void()> idleFailure;
    int outOfMemoryReports = 0;
};
