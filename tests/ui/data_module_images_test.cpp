#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "common/test_support.h"
#include "ui/common/data_module_images.h"

namespace marlo::ui {
namespace {

// The shared images exist only while the module lives; the overlays and the two folder icons are
// distinct entries of the common list, and the file icons come in their two sizes, also for a
// path that does not exist.
TEST(DataModuleImagesTest, ListsOverlaysFolderIconsAndFileIcons) {
  EXPECT_EQ(DataModuleImages(), nullptr);
  {
    const TDataModuleImages images;
    ASSERT_EQ(DataModuleImages(), &images);
    const int indexes[] = {images.OverlayImage(1), images.OverlayImage(2), images.FolderOpenIndex(),
                           images.FolderClosedIndex()};
    for (int a = 0; a < 4; ++a) {
      EXPECT_GE(indexes[a], 0);
      EXPECT_LT(indexes[a], images.CommonImages().Count());
      for (int b = a + 1; b < 4; ++b) EXPECT_NE(indexes[a], indexes[b]);
    }
    EXPECT_EQ(images.OverlayImage(0), -1);
    EXPECT_EQ(images.OverlayImage(3), -1);
    const QString folder = marlo::test::MakeTempFolder(QStringLiteral("icons"));
    EXPECT_EQ(images.SmallFileIcon(folder).size(), QSize(16, 16));
    EXPECT_EQ(images.LargeFileIcon(folder).size(), QSize(32, 32));
    EXPECT_EQ(images.SmallFileIcon(folder + QStringLiteral("/missing.jpg")).size(), QSize(16, 16));
    // An overlay leaves paint in the lower left of the icon's rectangle.
    QImage canvas(16, 16, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
      QPainter p(&canvas);
      images.DrawOverlay(p, QRect(0, 0, 16, 16), 1);
      images.DrawOverlay(p, QRect(0, 0, 16, 16), 7);  // no such overlay: nothing
    }
    EXPECT_GT(qAlpha(canvas.pixel(4, 12)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(14, 2)), 0);
  }
  EXPECT_EQ(DataModuleImages(), nullptr);
}

}  // namespace
}  // namespace marlo::ui
