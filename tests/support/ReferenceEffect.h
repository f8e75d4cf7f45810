#pragma once
// The skin effect written the plain way, pixel by pixel: the reference that
// the fast pass must match byte for byte, in the tests of the pass and of
// the programs that run it. It draws from the process-wide random source,
// as the window program's Apply does.

class CDib;

// The effect in its plainest form: a full noise field, every window summed
// cell by cell, every pixel read and written through the pixel operations.
// A 1 x 1 image with smoothing has no neighbour; its amount is the centre
// value times the block scale.
void ApplyReferenceSkinEffect(CDib& dib, int detailVariation, int smoothness, double centerWeight);
