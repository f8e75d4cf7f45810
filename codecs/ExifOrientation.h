#pragma once
// The way a camera held the picture, as the EXIF block's orientation (tag
// 274) tells it, and the turning that shows the picture upright. Pictures are
// turned when they are read, so that the effect works on what the user sees,
// and the kept EXIF then says 1 (upright) for every later reader.

#include "codecs/CodecOutcome.h"
#include "codecs/PictureExtras.h"

#include <cstdint>
#include <vector>

class CDib;

// 1..8 from the first image's entry; 0 when the block has none, when the
// block or the entry is damaged, or when the value lies outside 1..8.
int ExifOrientationOf(const std::vector<std::uint8_t>& exif);

// Rewrites the entry's value as 1 in place, leaving every other byte as it
// is; false, with nothing changed, where ExifOrientationOf finds no value.
bool MarkExifUpright(std::vector<std::uint8_t>& exif);

// Replaces the picture (plain 24-bit rows) and its alpha plane, when it has
// one, by their upright form for an orientation of 1..8. False, with both
// as they were, when memory is short.
bool TurnPixelsUpright(CDib& dib, std::vector<std::uint8_t>& alpha, int orientation);

// Replaces the picture, its alpha plane and its 16-bit samples and
// opacities, where it has them, by their upright form for an orientation of
// 1..8: the values of a TIFF file's orientation tag, which EXIF took over.
// False, with all as they were, when memory is short or a plane does not
// cover the picture.
bool TurnPictureUprightAs(CDib& dib, CPictureExtras& extras, int orientation);

// Turns a picture just read upright as its EXIF block says and marks the
// block upright. A block without a usable orientation changes nothing. On
// failure (memory short) the picture is as it was read.
CCodecOutcome TurnPictureUpright(CDib& dib, CPictureExtras& extras);
