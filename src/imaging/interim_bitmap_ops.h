#pragma once

#include <cstdint>

#include "imaging/bitmap24.h"

// Quarter turns, mirrors and the weak sharpen filter that the Exif writer's thumbnail and the
// photo tool need. They stand in for the shared bitmap operations of the corrections module
// until that is available here, and follow the same pixel rules so that swapping them changes
// no result.
namespace marlo::imaging::interim {

// New pixel (x, y) = old pixel (column y, row H - 1 - x).
void TurnRight(TBitmap24& bitmap);
// New pixel (x, y) = old pixel (column W - 1 - y, row x).
void TurnLeft(TBitmap24& bitmap);
void Turn180(TBitmap24& bitmap);
void MirrorTopBottom(TBitmap24& bitmap);
void MirrorLeftRight(TBitmap24& bitmap);
// turn 1 right, 2 half, 3 left; then the mirror top to bottom, then left to right.
void TurnAndFlips(TBitmap24& bitmap, int32_t turn, bool firstFlip, bool secondFlip);
// 3 x 3 weak sharpen: per channel clamp((24 C - sum of the eight neighbours) / 16), with the
// border pixels repeated outside the picture.
void WeakSharpen(TBitmap24& bitmap);

}  // namespace marlo::imaging::interim
