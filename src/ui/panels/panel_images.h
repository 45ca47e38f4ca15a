#pragma once

#include "ui/projects/kouji_glyphs.h"

namespace marlo::ui {

// Indexes of the common image list of the side panels that the panels use.
inline constexpr int piSendTo = 23, piExif = 30, piCollapse = 35, piExpand = 36, piPreview = 37,
                     piInfo = 38, piTools = 40;

// The common image list of the side panels (16 pixels square, indexes 0..40), drawn here. The
// entries that no panel uses are transparent. UI thread; made once and shared.
const TImageList& PanelImageList();

}  // namespace marlo::ui
