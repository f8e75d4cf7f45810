#pragma once
// Every resource of the program in one table, for AfxSetResourceTable: the
// menu, accelerators, toolbar, icons, strings, version block and the About
// and Controls dialogs.

#include "platform/3-window/Resource.h"

#include <vector>

const CResourceTable* GetCorvaneResources();

// The pictures as the files they would be on disk: the toolbar's 64 x 15
// bitmap at 4 bits per pixel, and the icon with its 32 x 32 and 16 x 16
// images at 4 bits per pixel with transparency masks.
const std::vector<BYTE>& GetToolbarBitmapFile();
const std::vector<BYTE>& GetIconFile();
