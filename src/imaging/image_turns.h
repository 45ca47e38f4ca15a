#pragma once

#include <cstdint>

#include "imaging/bitmap24.h"
#include "imaging/image_progress.h"

namespace marlo::imaging {

// Quarter turns and mirrors of a whole bitmap, in place (a turn swaps width and height). The
// caller owns the bitmap; any thread.

// Clockwise: new pixel (x, y) = old pixel (column y, row H - 1 - x).
void RotateBitmapRight(TBitmap24& bitmap, const TProgressEvent& progress = {});
// Counter-clockwise: new pixel (x, y) = old pixel (column W - 1 - y, row x).
void RotateBitmapLeft(TBitmap24& bitmap, const TProgressEvent& progress = {});
void RotateBitmap180(TBitmap24& bitmap, const TProgressEvent& progress = {});
// Row y and row H - 1 - y exchange.
void MirrorTopBottom(TBitmap24& bitmap, const TProgressEvent& progress = {});
// Every row is reversed.
void MirrorLeftRight(TBitmap24& bitmap, const TProgressEvent& progress = {});

// A photo's own orientation (its rotation in quarter turns clockwise and its two mirrors): turn
// 1 right, 2 half, 3 left, then the top-bottom mirror when mirrorA, then the left-right mirror
// when mirrorB.
void ApplyTurnAndFlips(int turn, bool mirrorA, bool mirrorB, const TProgressEvent& progress,
                       TBitmap24& bitmap);

// The Exif orientation code (1..8) turned into the upright picture; other codes change nothing.
void ApplyOrientation(TBitmap24& bitmap, int code, const TProgressEvent& progress = {});

}  // namespace marlo::imaging
