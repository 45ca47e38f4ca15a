#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

namespace marlo::tools {

// One sample photo: what the chalkboard says and which scene is drawn behind it.
struct TShot {
  QString FileName;
  QDateTime Shot;
  QString Project;
  QString WorkType;
  QString Station;
  QString Scene;  // before, excavation, base, paving, safety, complete, facade, scaffold,
                  // demolition, interior
};

inline constexpr int kPhotoWidth = 800;
inline constexpr int kPhotoHeight = 600;

// The chalkboard lines' fixed texts.
inline const QString kContractor = QStringLiteral("サンプル建設株式会社");

// Draws the site photo: the scene, then a construction chalkboard (project name, work type,
// station, shooting date, contractor) in the font family given, then a little sensor noise seeded
// by the file name, so the same shot always gives the same picture. Needs a GUI application
// object (fonts).
QImage RenderSitePhoto(const TShot& shot, const QString& fontFamily);

// True for a scene name RenderSitePhoto knows.
bool IsKnownScene(const QString& scene);

}  // namespace marlo::tools
