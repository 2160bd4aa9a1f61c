/*
 * Defines the identifier of IDirectoryCtrl and registers it by name.
 */
#include "IDirectoryCtrl.h"

const IID IID_IDirectoryCtrl = {0xC3F7CDCC, 0x245D, 0x11D0, {0xBB, 0xA6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
static RegisterIIDHelper s_registerDirectoryCtrl("IDirectoryCtrl", &IID_IDirectoryCtrl);
