#pragma once

#include <cstdint>

namespace marlo::imaging {

// An Exif orientation value (1-8) taken apart into the transform that shows the picture upright:
// clockwise quarter turns, then a mirror top to bottom (first flip), then a mirror left to right
// (second flip). Drawing applies the parts in that order.
struct TOrientationParts {
  int32_t Turn = 0;  // 0-3
  bool FirstFlip = false;
  bool SecondFlip = false;
};

// Pure functions; any thread.
TOrientationParts SplitOrientation(int32_t value);
// The value of a turn (taken modulo 4) and two flips.
int32_t MakeOrientation(int32_t turn, bool firstFlip, bool secondFlip);

// The user's turn and flip commands applied to a value; any value outside 1-7 counts as 8.
int32_t TurnRight(int32_t value);
int32_t TurnLeft(int32_t value);
int32_t FlipTopBottom(int32_t value);
int32_t FlipLeftRight(int32_t value);

}  // namespace marlo::imaging
