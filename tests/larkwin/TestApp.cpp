/*
 * Defines TestApp's class data and answers for ActionListener as well, through ActionListenerEx.
 */
#include "TestApp.h"

LARK_IMPLEMENT_CLASS_WITH(TestApp, "JWinApp", (void)storage)
LARK_BEGIN_INTERFACE_MAP(TestApp, CodeObject)
LARK_INTERFACE(TestApp, ActionListenerEx)
{&IID_ActionListener, interfaceOffset<TestApp, ActionListener, ActionListenerEx>()},
LARK_END_INTERFACE_MAP()
