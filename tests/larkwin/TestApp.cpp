#include "TestApp.h"

LARK_IMPLEMENT_CLASS_WITH(TestApp, "JWinApp", (void)storage)
LARK_BEGIN_INTERFACE_MAP(TestApp, CodeObject)
LARK_INTERFACE(TestApp, ActionListenerEx)
{&IID_ActionListener, static_cast<ptrdiff_t>(reinterpret_cast<char*>(static_cast<ActionListener*>(
                          static_cast<ActionListenerEx*>(reinterpret_cast<TestApp*>(0x1000)))) -
                      reinterpret_cast<char*>(0x1000))},
LARK_END_INTERFACE_MAP()
