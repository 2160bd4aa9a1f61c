/*
 * Defines and registers by name the identifiers of the action interfaces, and holds the
 * program-wide action registry.
 */
#include "IObjectAction.h"

const IID IID_IActionRegistry = {0xEFBAB9CD, 0x27D1, 0x4993, {0xA9, 0xB7, 0xB5, 0x5B, 0x54, 0x8C, 0xE9, 0x54}};
const IID IID_IObjectAction = {0xF413B2EA, 0xB973, 0x4AFC, {0x99, 0x95, 0xA3, 0xE0, 0x0F, 0x4A, 0xEC, 0xE5}};

const IID IID_IFileSetAction = {0xA82452F2, 0xCE7D, 0x4F8D, {0x89, 0x3F, 0xD4, 0x5D, 0x1A, 0x48, 0x49, 0xA5}};

static RegisterIIDHelper s_registerActionRegistry("IActionRegistry", &IID_IActionRegistry);
static RegisterIIDHelper s_registerObjectAction("IObjectAction", &IID_IObjectAction);
static RegisterIIDHelper s_registerFileSetAction("IFileSetAction", &IID_IFileSetAction);

// A plain pointer without a reference: the registry's owner must keep it alive while it is
// installed, or install null first.
static IActionRegistry* s_pRegistry = nullptr;

IActionRegistry* globalActionRegistry() { return s_pRegistry; }
void setGlobalActionRegistry(IActionRegistry* registry) { s_pRegistry = registry; }
