#pragma once
// The smallest metadata blocks that PNG and JPEG readers take, for tests that
// follow them from an input to an output.

#include "tests/support/Files.h"

#include <cstdint>

// A display profile in RGB: a 128-byte header and one tag, a copyright
// that starts "Corvane".
Bytes MinimalIccProfile();
// A little-endian TIFF block with one entry, the camera's make "Corvane".
Bytes MinimalExif();
// A TIFF block of two entries in either byte order: the make, then the
// orientation (tag 274, one short) with the value given. The value's two
// bytes lie at offset 30.
Bytes ExifWithOrientation(std::uint16_t value, bool bBigEndian = false);

// A little-endian TIFF block as a camera writes it: the make "Corvane" and
// the orientation given in the first directory, which points at an EXIF
// directory of one entry, the time taken "2026:12:31 23:59:58".
Bytes CameraExif(std::uint16_t orientation);

// The PNG file with its chunk of this type (such as "eXIf") taken from where
// it stands and put behind the last image data chunk, just before the end
// chunk, where PNG allows metadata too. Empty when the file holds no such
// chunk or its chunks do not add up.
Bytes WithPngChunkAfterImageData(const Bytes& png, const char* pszType);
