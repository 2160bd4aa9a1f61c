// The program's compiled-in resources: menu 129, the messages of the ODBC
// layer and bitmap 1005, the pictures of the shared image list.
#pragma once

#include "core/Module.h"

constexpr int kMainMenuId = 129;
constexpr int kImageStripId = 1005;

ResourceTable* programResources();
