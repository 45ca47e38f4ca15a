#include "ui/view/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace marlo::ui {

namespace {

// Fixed factors of modes 4..12; the fit modes have none.
constexpr double KModeFactor[ZoomModeCount] = {0, 0, 0, 0, 0.125, 0.25, 0.5, 1, 1.5, 2, 3, 4, 8};

int Half(int value) {
  return value / 2;
}  // toward zero, also for negative values

}  // namespace

// Returns a default record for an empty bitmap. The inner size is the scroll area less its border.
TViewLayoutRec ComputeViewLayout(int mode, int scrollWidth, int scrollHeight, int bitmapWidth,
                                 int bitmapHeight, const TViewMetricsRec& m) {
  TViewLayoutRec r;
  if (bitmapWidth <= 0 || bitmapHeight <= 0) return r;
  const double w = bitmapWidth;
  const double h = bitmapHeight;
  const int innerW = scrollWidth - m.BorderX;
  const int innerH = scrollHeight - m.BorderY;
  switch (mode) {
    case zmWhole:
      // Whole never enlarges: a 4000x3000 bitmap in an 800x600 inner area gives min(1, 0.2, 0.2) =
      // 0.2, so the box is 800x600.
      r.Factor = std::min({1.0, innerW / w, innerH / h});
      break;
    case zmFitWindow:
      r.Factor = std::min(innerW / w, innerH / h);
      break;
    case zmFitWidth:
      r.Factor = innerW / w;
      // If the height at the fitted width overflows, a vertical bar is needed and its width is
      // taken off: 1000x2000 in 800x600 gives 0.8, then 1600 > 600, so the factor becomes (800 −
      // 17) / 1000 with a 17-pixel bar.
      if (h * r.Factor > innerH) {
        r.VBar = true;
        r.Factor = (innerW - m.VScrollWidth) / w;
      }
      break;
    case zmFitHeight:
      r.Factor = innerH / h;
      if (w * r.Factor > innerW) {
        r.HBar = true;
        r.Factor = (innerH - m.HScrollHeight) / h;
      }
      break;
    default: {
      const int index = std::clamp(mode, 4, zmLargest);
      r.Factor = index <= zmOriginal ? 1.0 : KModeFactor[index];
      r.HBar = w * r.Factor > innerW;
      // The horizontal bar is decided first; the vertical test then allows for it, but a vertical
      // bar does not make the width be tested again.
      r.VBar = h * r.Factor > (r.HBar ? innerH - m.HScrollHeight : innerH);
      break;
    }
  }
  // An inner size below zero would give a negative factor; it is clamped to 0.
  r.Factor = std::max(r.Factor, 0.0);
  r.BoxWidth = static_cast<int>(std::trunc(w * r.Factor));
  r.BoxHeight = static_cast<int>(std::trunc(h * r.Factor));
  // The box is centred in the space left beside any bar; on an axis that has a bar the offset is
  // 0, since that axis scrolls.
  r.Left = r.HBar ? 0 : Half(innerW - (r.VBar ? m.VScrollWidth : 0) - r.BoxWidth);
  r.Top = r.VBar ? 0 : Half(innerH - (r.HBar ? m.HScrollHeight : 0) - r.BoxHeight);
  return r;
}

int DecodeScaleFor(int mode, uint8_t fileKind, int displayedWidth, int displayedHeight,
                   int clientWidth, int clientHeight) {
  // Modes 4, 5 and 6 always decode at eighth, quarter and half scale, whatever the photo.
  switch (mode) {
    case 4:
      return 3;
    case 5:
      return 2;
    case 6:
      return 1;
    default:
      break;
  }
  if (mode > zmFitHeight || mode < 0) return 0;
  // Only file kinds 1 and 4 get a reduced decode in the fit modes.
  if (fileKind != 1 && fileKind != 4) return 0;
  if (clientWidth <= 0 || clientHeight <= 0 || displayedWidth <= 0 || displayedHeight <= 0)
    return 0;  // the division would fail
  const double rw = static_cast<double>(displayedWidth) / clientWidth;
  const double rh = static_cast<double>(displayedHeight) / clientHeight;
  // For example, 6000x4000 fitted into 1000x800 gives rw 6 and rh 5, so r is 6 and the scale is 2
  // (quarter): 1500x1000 is still larger than the window.
  const double r = mode == zmFitWidth ? rw : mode == zmFitHeight ? rh : std::max(rw, rh);
  if (r >= 8) return 3;
  if (r >= 4) return 2;
  if (r >= 2) return 1;
  return 0;
}

// Fixed modes give their table factor; other modes derive the current scale as the box width over
// the displayed width, or 1 when either is zero.
double ZoomStepFactor(int mode, int boxWidth, int displayedWidth) {
  if (mode >= 4 && mode < ZoomModeCount) return KModeFactor[mode];
  if (displayedWidth <= 0 || boxWidth <= 0) return 1;
  return static_cast<double>(boxWidth) / displayedWidth;
}

// Zooming in picks the first table factor above s, and zooming out the first below it: s 1 goes to
// mode 8 (1.5) in and to mode 6 (0.5) out.
int NextZoomMode(bool zoomIn, double s) {
  if (zoomIn) {
    if (s >= 4) return 12;
    if (s >= 3) return 11;
    if (s >= 2) return 10;
    if (s >= 1.5) return 9;
    if (s >= 1) return 8;
    if (s >= 0.5) return 7;
    if (s >= 0.25) return 6;
    if (s >= 0.125) return 5;
    return 4;
  }
  if (s <= 0.25) return 4;
  if (s <= 0.5) return 5;
  if (s <= 1) return 6;
  if (s <= 1.5) return 7;
  if (s <= 2) return 8;
  if (s <= 3) return 9;
  if (s <= 4) return 10;
  if (s <= 8) return 11;
  return 12;
}

// Fits the source size sw x sh into the target tw x th, keeping the aspect and rounding half up; a
// zero target side leaves that side free. For example, 4000x3000 into 800x800 gives 800x600. Both
// results are at least 1.
void FitSaveSize(int tw, int th, int sw, int sh, int& rw, int& rh) {
  if (sw <= 0 || sh <= 0) {
    rw = std::max(tw, 1);
    rh = std::max(th, 1);
    return;
  }
  const double e = static_cast<double>(th) / sh;
  if (tw == 0 || (th != 0 && static_cast<double>(tw) / sw > e)) {
    rw = static_cast<int>(std::trunc(sw * e + 0.5));
    rh = th;
  } else {
    rw = tw;
    rh = static_cast<int>(std::trunc(static_cast<double>(sh) * tw / sw + 0.5));
  }
  rw = std::max(rw, 1);
  rh = std::max(rh, 1);
}

}  // namespace marlo::ui
