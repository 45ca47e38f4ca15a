#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>

namespace marlo::ui {

class TCustomFrameBase;

// How a panel sits in its column: stretched over the free space, or stacked at the top or the
// bottom with a height of its own.
enum class TPanelAlign : uint8_t { alTop = 0, alBottom = 1, alClient = 2 };

// The title bar of a panel: paints the gradient, image, text and chevron and toggles the panel
// on a click. Owned by its panel. UI thread.
class TFrameTitleBar : public QWidget {
 public:
  explicit TFrameTitleBar(TCustomFrameBase* frame);
  bool Pressed() const { return FPressed; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TCustomFrameBase* FFrame;
  bool FPressed = false;
};

// A panel of the side columns with a titled bar that can fold it up to the bar alone. The
// content goes into PanelBase. UI thread only.
class TCustomFrameBase : public QFrame {
 public:
  explicit TCustomFrameBase(QWidget* parent = nullptr);
  ~TCustomFrameBase() override;

  QString Title() const { return FTitle; }
  void SetTitle(const QString& text);
  int TitleImage() const { return FTitleImage; }
  void SetTitleImage(int index);
  QColor TitleColour() const { return FTitleColour; }
  // Recomputes the two gradient colours: base lightened by 100, base darkened by 25.
  void SetBaseColour(const QColor& colour);
  QColor GradientLight() const { return FGradientLight; }
  QColor GradientDark() const { return FGradientDark; }
  bool Collapsible() const { return FCollapsible; }
  void SetCollapsible(bool value);
  bool Expanded() const { return FExpanded; }
  // Folds the panel to its title bar or unfolds it to the height it had. A stretched panel that
  // folds becomes top-aligned, so its column gives the space to the others.
  void SetExpanded(bool value);
  TPanelAlign Align() const { return FAlign; }
  void SetAlign(TPanelAlign align);
  // The height the panel has when it is unfolded; a stacked panel takes it at once.
  int ExpandedHeight() const { return FExpandedHeight; }
  void SetExpandedHeight(int height);
  // The expanded height := the title bar and what the content's layout asks for.
  void FitHeightToContent();
  std::function<void(TCustomFrameBase*)> OnExpandedChanged;

  TFrameTitleBar* PaintBoxTitle = nullptr;
  QWidget* PanelBase = nullptr;

  // Luminance change on the 0..240 scale of the platform's colour functions.
  static QColor AdjustLuma(const QColor& colour, int delta);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Called after the panel folded or unfolded, before the owner's callback.
  virtual void ExpandedChanged() {}
  // The class name shown as the title until a panel sets its own.
  void SetDefaultTitle(const char* className) { FTitle = QString::fromLatin1(className); }

 private:
  void ApplyHeight();

  QString FTitle;
  QColor FTitleColour;
  QColor FGradientLight;
  QColor FGradientDark;
  int FTitleImage = -1;
  bool FExpanded = true;
  bool FCollapsible = false;
  int FExpandedHeight = 0;
  TPanelAlign FAlign = TPanelAlign::alTop;
};

}  // namespace marlo::ui
