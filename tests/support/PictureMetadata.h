#pragma once
// The smallest metadata blocks that PNG and JPEG readers take, for tests that
// follow them from an input to an output.

#include "tests/support/Files.h"

// A display profile in RGB: a 128-byte header and one tag, a copyright
// that starts "Corvane".
Bytes MinimalIccProfile();
// A little-endian TIFF block with one entry, the camera's make "Corvane".
Bytes MinimalExif();

// The PNG file with its chunk of this type (such as "eXIf") taken from where
// it stands and put behind the last image data chunk, just before the end
// chunk, where PNG allows metadata too. Empty when the file holds no such
// chunk or its chunks do not add up.
Bytes WithPngChunkAfterImageData(const Bytes& png, const char* pszType);
