// The console window of a program the workbench started as a child: a log
// view of what the program's output produced and a one-line command field
// whose text, on "Send" or Enter, goes to the program's standard input with
// CR LF. Modeless; after a failed write its command line stays disabled.
#pragma once

#include "core/Uncounted.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Events.h"
#include "lang/Runtime.h"

class LogContext;
class OutputStream;

class Dlg_ConsoleApp : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_ConsoleApp)
public:
    enum Item { kCommandLabel, kCommandField, kSendButton, kLogView };
    static constexpr int kSendCommand = 10;

    Dlg_ConsoleApp();
    ~Dlg_ConsoleApp() override;

    // Feeds the process's standard input and shows the log from the context's entry on.
    void attach(Process* process, const LogContext& logContext);

    void processAction(int id) override;
    void layout() override;
    // Enter in the command field sends like the button.
    void keyPressed(KeyEvent* event);

    Process* getProcess() const { return m_process.get(); }
    Object* getLogView() const { return m_logView.get(); }

private:
    class Keys : public MemberOf<Dlg_ConsoleApp, KeyListener> {
    public:
        using MemberOf::MemberOf;
        void keyTyped(KeyEvent*) override {}
        void keyPressed(KeyEvent* event) override { m_pOwner->keyPressed(event); }
        void keyReleased(KeyEvent*) override {}
    };

    void sendLine(const String& text);
    void dropProcess();

    Keys m_keys;
    ProcessPtr m_process;
    OutputStream* m_output;  // the process's; not counted
    SmartObject<Object> m_logView;
};

void registerConsoleWindowClass();
