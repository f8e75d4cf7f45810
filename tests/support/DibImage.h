#pragma once
// Loaded images built in memory, as reading would leave them, for tests of
// what works on a CDib.

#include "dib/Dib.h"

#include <memory>
#include <random>
#include <vector>

// A loaded image with exactly the blocks Read would give it: a 40-byte header
// block and a bits block of imageBytes bytes (H x stride when 0), both from
// calloc as CDib frees them.
std::unique_ptr<CDibSkin> MakeDib(int width, int height, WORD bitCount = 24, DWORD imageBytes = 0,
                                  DWORD compression = BI_RGB);
std::unique_ptr<CDibSkin> CloneDib(const CDib& source);
std::vector<BYTE> BitsOf(const CDib& dib);
void FillGrey(CDib& dib, BYTE level);
// Random colours, with some black, white and saturated pixels among them
// because those take the edge paths of the colour shift.
void FillRandom(CDib& dib, std::mt19937& random);
