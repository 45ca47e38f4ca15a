#pragma once
#include <cstdint>

namespace marlo::ui {

// Zoom modes of the image view.
inline constexpr int zmWhole = 0;  // whole photo, never enlarged
inline constexpr int zmFitWindow = 1;
inline constexpr int zmFitWidth = 2;
inline constexpr int zmFitHeight = 3;
inline constexpr int zmEighth = 4;
inline constexpr int zmOriginal = 7;  // 1:1
inline constexpr int zmLargest = 12;  // 8 x
inline constexpr int ZoomModeCount = 13;

// Window metrics that the layout depends on: four times the border width and height, and the
// scroll bar extents.
struct TViewMetricsRec {
  int BorderX = 4;
  int BorderY = 4;
  int VScrollWidth = 16;
  int HScrollHeight = 16;
};

// Where the paint box goes inside a scroll box of a given outer size.
struct TViewLayoutRec {
  double Factor = 1;
  int BoxWidth = 0;
  int BoxHeight = 0;
  int Left = 0;  // unscrolled content coordinates
  int Top = 0;
  bool HBar = false;
  bool VBar = false;
};

// The layout of a decoded bitmap of w x h in a scroll box of W x H for a zoom mode. Pure.
TViewLayoutRec ComputeViewLayout(int mode, int scrollWidth, int scrollHeight, int bitmapWidth,
                                 int bitmapHeight, const TViewMetricsRec& metrics);

// The decode scale (0 full, 1 half, 2 quarter, 3 eighth) a zoom mode calls for. Only JPEG (file
// kind 1) and THM (4) files are decoded reduced in the fit modes. displayed* are the photo's
// stored sides, swapped for a quarter turn; client* the scroll box's client area. Pure.
int DecodeScaleFor(int mode, uint8_t fileKind, int displayedWidth, int displayedHeight,
                   int clientWidth, int clientHeight);

// The magnification that the zoom steps start from: the fixed factor of modes 4..12, or for the
// fit modes the paint box width over the displayed photo width (1 when that is unknown).
double ZoomStepFactor(int mode, int boxWidth, int displayedWidth);

// The mode a zoom step goes to from a factor.
int NextZoomMode(bool zoomIn, double factor);

// The fitting rule of the save page: a target of tw x th for a source of sw x sh, aspect kept.
// A side of 0 in the target leaves it to the other; no side of the result is below 1.
void FitSaveSize(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight,
                 int& resultWidth, int& resultHeight);

}  // namespace marlo::ui
