/*
 * A collapsible panel: a title bar widget above the content widget PanelBase, in a zero-margin
 * vertical layout. TFrameTitleBar paints a gradient from the frame's two shades, then the title
 * image, a chevron when collapsible, and the title. A left click released on it toggles the frame.
 * TCustomFrameBase keeps FExpandedHeight as the height to restore, and ApplyHeight turns the
 * expanded state and alignment into height limits and a size policy. SetExpanded notifies through
 * ExpandedChanged and OnExpandedChanged only after the layout has changed.
 */
#include "ui/panels/custom_frame_base.h"

#include <QtWidgets/qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/panels/panel_images.h"

namespace marlo::ui {

namespace {

// The image width plus 8; for 16-pixel images the bar is 24 high.
int TitleBarHeight() {
  return PanelImageList().Width() + 8;
}

}  // namespace

TFrameTitleBar::TFrameTitleBar(TCustomFrameBase* frame) : QWidget(frame), FFrame(frame) {
  setObjectName(QStringLiteral("PaintBoxTitle"));
  setFixedHeight(TitleBarHeight());
  // Opaque painting is fine because paintEvent fills the whole rectangle with the gradient first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFrameTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const bool expanded = FFrame->Expanded();
  QLinearGradient gradient(0, 0, 0, r.height());
  // The gradient flips with the state: dark on top when expanded, light on top when collapsed.
  gradient.setColorAt(0, expanded ? FFrame->GradientDark() : FFrame->GradientLight());
  gradient.setColorAt(1, expanded ? FFrame->GradientLight() : FFrame->GradientDark());
  p.fillRect(r, gradient);
  // The bar looks pressed only when releasing would toggle, the same condition mouseReleaseEvent
  // checks.
  const bool sunken = FPressed && (FFrame->Collapsible() || !expanded);
  if (sunken)
    qDrawShadePanel(&p, r, palette(), true, 1);
  else
    qDrawShadeRect(&p, r, palette(), true, 1, 0);
  const TImageList& images = PanelImageList();
  // At the bar's fixed height the offset is 1; a taller bar centres the image.
  images.Draw(p, 8, 1 + (height() - TitleBarHeight()) / 2, FFrame->TitleImage());
  if (FFrame->Collapsible()) {
    const bool bottom = FFrame->Align() == TPanelAlign::alBottom;
    // A bottom-aligned panel opens upward, so its chevrons are swapped.
    const int chevron =
        expanded ? (bottom ? piCollapse : piExpand) : (bottom ? piExpand : piCollapse);
    images.Draw(p, r.right() - 24, (height() - images.Width()) / 2, chevron);
  }
  p.setPen(FFrame->TitleColour());
  const int left = images.Width() + 16;
  // The text starts right of the image and stops 28 pixels short of the edge with a chevron, or 4
  // without; max keeps the width at or above 0.
  p.drawText(
      QRect(left, 0, std::max(0, r.width() - left - (FFrame->Collapsible() ? 28 : 4)), r.height()),
      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FFrame->Title());
}

void TFrameTitleBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  FPressed = true;
  update();
}

void TFrameTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !FPressed) return;
  FPressed = false;
  update();
  // Toggles only when released inside the bar, so dragging off it cancels the click.
  if (rect().contains(event->position().toPoint()) &&
      (FFrame->Collapsible() || !FFrame->Expanded()))
    FFrame->SetExpanded(!FFrame->Expanded());
}

TCustomFrameBase::TCustomFrameBase(QWidget* parent) : QFrame(parent) {
  FTitle = QStringLiteral("TCustomFrameBase");
  setObjectName(FTitle);
  FTitleColour = palette().color(QPalette::ButtonText);
  SetBaseColour(palette().color(QPalette::Button));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PaintBoxTitle = new TFrameTitleBar(this);
  PanelBase = new QWidget(this);
  PanelBase->setObjectName(QStringLiteral("PanelBase"));
  layout->addWidget(PaintBoxTitle);
  layout->addWidget(PanelBase, 1);
  // Starting expanded height: the layout's hint with the still-empty PanelBase.
  FExpandedHeight = sizeHint().height();
}

TCustomFrameBase::~TCustomFrameBase() = default;

QColor TCustomFrameBase::AdjustLuma(const QColor& colour, int delta) {
  const QColor hsl = colour.toHsl();
  // delta is on a 0..240 scale and is turned into 0..255 with integer division; 100 adds 106 and
  // -25 adds -26, clamped.
  const int lightness = std::clamp(hsl.lightness() + delta * 255 / 240, 0, 255);
  return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
}

void TCustomFrameBase::SetTitle(const QString& text) {
  if (text == FTitle) return;
  FTitle = text;
  PaintBoxTitle->update();
}

void TCustomFrameBase::SetTitleImage(int index) {
  if (index == FTitleImage) return;
  FTitleImage = index;
  PaintBoxTitle->update();
}

void TCustomFrameBase::SetBaseColour(const QColor& colour) {
  FGradientLight = AdjustLuma(colour, 100);
  FGradientDark = AdjustLuma(colour, -25);
  // Null-checked because the constructor calls this before the title bar exists.
  if (PaintBoxTitle != nullptr) PaintBoxTitle->update();
}

void TCustomFrameBase::SetCollapsible(bool value) {
  if (value == FCollapsible) return;
  FCollapsible = value;
  PaintBoxTitle->update();
}

void TCustomFrameBase::SetExpandedHeight(int height) {
  FExpandedHeight = height;
  if (FExpanded) ApplyHeight();
}

void TCustomFrameBase::FitHeightToContent() {
  QLayout* content = PanelBase->layout();
  if (content == nullptr) return;
  // Activated first so that sizeHint reflects the content's current children.
  content->activate();
  SetExpandedHeight(PaintBoxTitle->height() + content->sizeHint().height());
}

void TCustomFrameBase::SetAlign(TPanelAlign align) {
  FAlign = align;
  ApplyHeight();
}

void TCustomFrameBase::ApplyHeight() {
  const int barHeight = PaintBoxTitle->height();
  if (!FExpanded) {
    setFixedHeight(barHeight);
  } else if (FAlign == TPanelAlign::alClient) {
    setMinimumHeight(barHeight);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  } else {
    setFixedHeight(std::max(FExpandedHeight, barHeight));
  }
  if (FAlign != TPanelAlign::alClient || !FExpanded)
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TCustomFrameBase::SetExpanded(bool value) {
  if (value == FExpanded) return;
  if (value) {
    FExpanded = true;
    PanelBase->show();
    ApplyHeight();
  } else {
    // Collapsing a client panel turns it into alTop for good, so expanding it again gives a fixed
    // height.
    if (FAlign == TPanelAlign::alClient) FAlign = TPanelAlign::alTop;
    // A panel that was never laid out has no height of its own yet: keep the one it asked for.
    if (isVisible()) FExpandedHeight = height();
    FExpanded = false;
    PanelBase->hide();
    ApplyHeight();
  }
  PaintBoxTitle->update();
  ExpandedChanged();
  if (OnExpandedChanged) OnExpandedChanged(this);
}

void TCustomFrameBase::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Remembers heights set by layout or splitter while expanded; a height that is only the bar is
  // ignored.
  if (FExpanded && height() > PaintBoxTitle->height()) FExpandedHeight = height();
}

}  // namespace marlo::ui
