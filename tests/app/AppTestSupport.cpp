#include "AppTestSupport.h"

#include "ProgramModule.h"
#include "Registration.h"
#include "SettingsStore.h"
#include "WinMain.h"
#include "actions/ObjectActions.h"
#include "larkwin/EventQueue.h"
#include "larkwin/TestSeams.h"

namespace {

class Call : public ActionListener {
public:
    explicit Call(std::function<void()> call) : m_call(std::move(call)) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void actionPerformed(ActionEvent*) override { m_call(); }

private:
    std::function<void()> m_call;
};

}  // namespace

void startLikeANewProcess() {
    forgetStoredSettings();
    destroyGlobalObjectActions();
    larkwin::testing::drainEvents();
}

int runProgram(const std::function<void(WendleApp*)>& check) {
    Call call([&check] {
        check(static_cast<WendleApp*>(JWinApp::getApp()));
        JAppContext::quit();
    });
    SmartObject<ActionEvent> event = SmartObject<ActionEvent>::adopt(new ActionEvent(nullptr, 1001, String("0")));
    SmartObject<RunnableAction> action = SmartObject<RunnableAction>::adopt(new RunnableAction(&call, event));
    EventQueue::invokeLater(action);
    static const char anchor = 0;
    int result = WinMain(const_cast<char*>(&anchor), nullptr, nullptr, 1);
    larkwin::testing::drainEvents();
    return result;
}

StartedApp::StartedApp() {
    static const char anchor = 0;
    startLikeANewProcess();
    CodeModule& module = globalCodeModule();
    module.init(const_cast<char*>(&anchor));
    globalModuleRegistry()->setMainModule(&module);
    m_pApp = new WendleApp(nullptr);
    m_pApp->initInstance();
    larkwin::testing::drainEvents();
}

StartedApp::~StartedApp() {
    m_pApp->saveFrameState();
    unregisterAllModules();
    globalCodeModule().exit();
    m_pApp->Release();
    larkwin::testing::drainEvents();
}

std::string describeMenu(Menu* menu) {
    std::string out;
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        if (item->isSeparator())
            out += "-\n";
        else if (Menu* sub = item->asMenu())
            out += std::string(sub->getText().c_str()) + "[\n" + describeMenu(sub) + "]\n";
        else
            out += std::string(item->getText().c_str()) + "=" + std::to_string(item->getId()) + "\n";
    }
    return out;
}
