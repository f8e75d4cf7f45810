#pragma once
// Every resource of the program in one table, for AfxSetResourceTable: the
// menu, accelerators, toolbar, icons, strings, version block and the About
// and Controls dialogs.

#include "platform/3-window/Resource.h"

#include <span>
#include <string_view>
#include <vector>

const CResourceTable* GetCorvaneResources();

// The pictures as the files they would be on disk: the toolbar's 64 x 15
// bitmap at 4 bits per pixel, and the icon with its 32 x 32 and 16 x 16
// images at 4 bits per pixel with transparency masks.
const std::vector<BYTE>& GetToolbarBitmapFile();
const std::vector<BYTE>& GetIconFile();

// The grids the pictures above are drawn from, one letter per pixel and one
// string per row from the top: the toolbar's buttons from left to right,
// and the icon's images, the larger first. A letter names a colour of the
// standard 16-colour palette; '.' is the button face in the toolbar and
// transparent in the icon. Tests hold the built files against them.
std::vector<std::span<const std::string_view>> GetToolbarButtonGrids();
std::vector<std::span<const std::string_view>> GetIconGrids();
