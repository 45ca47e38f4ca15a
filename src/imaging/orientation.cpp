/*
 * Converts Exif orientation values 1-8 to and from a quarter-turn count plus two flips, and
 * applies the user's turn and flip commands by a lookup in one table: the row is the current
 * value, the column is the command.
 */
#include "imaging/orientation.h"

namespace marlo::imaging {

namespace {

// Rows: values 1-8; columns: turn right, turn left, flip top-bottom, flip left-right.
constexpr int32_t Transforms[8][4] = {
    {6, 8, 4, 2}, {7, 5, 3, 1}, {8, 6, 2, 4}, {5, 7, 1, 3},
    {2, 4, 8, 6}, {3, 1, 7, 5}, {4, 2, 6, 8}, {1, 3, 5, 7},
};

int32_t Transform(int32_t value, int column) {
  // A value outside 1-7, such as 0 or -3, uses row 7 and so counts as 8; TurnRight(1) reads row 0,
  // column 0 and gives 6.
  const int row = value >= 1 && value <= 7 ? value - 1 : 7;
  return Transforms[row][column];
}

}  // namespace

TOrientationParts SplitOrientation(int32_t value) {
  TOrientationParts parts;
  switch (value) {
    case 3:
      parts.Turn = 2;
      break;
    case 5:
    case 8:
      parts.Turn = 3;
      break;
    case 6:
    case 7:
      parts.Turn = 1;
      break;
    default:
      parts.Turn = 0;
      break;
  }
  parts.FirstFlip = value == 4 || value == 5 || value == 7;
  parts.SecondFlip = value == 2;
  return parts;
}

int32_t MakeOrientation(int32_t turn, bool firstFlip, bool secondFlip) {
  // Columns: both flips, first flip only, second flip only, no flip.
  static constexpr int32_t Values[4][4] = {
      {3, 4, 2, 1},
      {8, 7, 5, 6},
      {1, 2, 4, 3},
      {6, 5, 7, 8},
  };
  const int column = firstFlip && secondFlip ? 0 : firstFlip ? 1 : secondFlip ? 2 : 3;
  // The double modulo keeps a negative turn in 0-3: turn -1 picks row 3, so MakeOrientation(-1,
  // true, false) gives 5, which SplitOrientation takes apart as Turn 3 with FirstFlip.
  return Values[((turn % 4) + 4) % 4][column];
}

int32_t TurnRight(int32_t value) {
  return Transform(value, 0);
}

int32_t TurnLeft(int32_t value) {
  return Transform(value, 1);
}

int32_t FlipTopBottom(int32_t value) {
  return Transform(value, 2);
}

int32_t FlipLeftRight(int32_t value) {
  return Transform(value, 3);
}

}  // namespace marlo::imaging
