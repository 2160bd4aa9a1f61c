// The program's compiled-in resources: menu 129, the messages of the ODBC
// layer, bitmap 1005, the pictures of the shared image list, and dialog
// 156, "File Properties", and the property dialogs of version-controlled
// folders (129) and file links (131).
#pragma once

#include "core/Module.h"

constexpr int kMainMenuId = 129;
constexpr int kImageStripId = 1005;
constexpr int kFilePropertiesDialogId = 156;
constexpr int kFolderPropertiesDialogId = 129;
constexpr int kFileLinkPropertiesDialogId = 131;

ResourceTable* programResources();
