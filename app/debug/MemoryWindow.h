// A block of the debugged program's memory in a binary viewer, read through
// the running debugger; Enter in the address field shows 4,096 bytes from
// the hexadecimal address typed. A debugger that cannot read memory leaves
// the bytes as they were: zeros in a new window.
#pragma once

#include "core/Uncounted.h"
#include "io/Stream.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Events.h"

class BinaryFileViewer;

class Dlg_Memory : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_Memory)
public:
    enum Item { kAddressLabel, kAddressField, kViewer };
    static constexpr int kBlockSize = 4096;

    Dlg_Memory();
    ~Dlg_Memory() override;

    void showMemory(uint32_t address, int size);
    void keyPressed(KeyEvent* event);
    void layout() override;

    BinaryFileViewer* getViewer() const { return m_viewer.get(); }
    uint32_t getAddress() const { return m_address; }

private:
    class Keys : public MemberOf<Dlg_Memory, KeyListener> {
    public:
        using MemberOf::MemberOf;
        void keyTyped(KeyEvent*) override {}
        void keyPressed(KeyEvent* event) override { m_pOwner->keyPressed(event); }
        void keyReleased(KeyEvent*) override {}
    };

    Keys m_keys;
    SmartObject<BinaryFileViewer> m_viewer;
    OutputStreamPtr m_bytes;
    uint32_t m_address;
};

void registerMemoryWindowClass();
