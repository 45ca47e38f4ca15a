#include "ui/common/folder_browser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace marlo::ui {

namespace {

bool IsAtOrBelow(const QString& base, const QString& path) {
  const QString b = QDir::cleanPath(base);
  const QString p = QDir::cleanPath(path);
  if (b == QLatin1String("/")) return true;
  return p == b || p.startsWith(b + QLatin1Char('/'));
}

}  // namespace

bool BrowseForFolder(QWidget* owner, const QString& prompt, const QString& root, QString& folder,
                     uint32_t options) {
  QWidget* parent = owner != nullptr ? owner->window() : QApplication::activeWindow();
  QFileDialog dialog(parent, prompt);
  dialog.setObjectName(QString::fromLatin1(kFolderBrowserName));
  // Our own dialog everywhere, so that the options below mean the same on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setLabelText(QFileDialog::LookIn, prompt);
  const bool includeFiles = (options & BIF_BROWSEINCLUDEFILES) != 0 &&
                            (options & BIF_NEWDIALOGSTYLE) == 0 &&
                            (options & BIF_RETURNONLYFSDIRS) == 0;
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, !includeFiles);
  // Without the new-folder button the user cannot change the folder tree from here.
  const bool newFolderButton =
      (options & BIF_NEWDIALOGSTYLE) != 0 && (options & BIF_NONEWFOLDERBUTTON) == 0;
  dialog.setOption(QFileDialog::ReadOnly, !newFolderButton);

  const bool hasRoot = !root.isEmpty() && QFileInfo(root).isDir();
  QString start;
  if (!folder.isEmpty() && QFileInfo(folder).isDir() && (!hasRoot || IsAtOrBelow(root, folder)))
    start = folder;
  else if (hasRoot)
    start = root;
  if (!start.isEmpty()) dialog.setDirectory(start);
  if (hasRoot) {
    dialog.setSidebarUrls({QUrl::fromLocalFile(root)});
    // Keep the user inside the root.
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                     [&dialog, root](const QString& entered) {
                       if (!IsAtOrBelow(root, entered)) dialog.setDirectory(root);
                     });
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  QString result = QDir::cleanPath(chosen.first());
  if (hasRoot && !IsAtOrBelow(root, result)) return false;
  // Validation: the edit box may name a folder that does not exist.
  if ((options & BIF_VALIDATE) != 0 && !QFileInfo(result).exists()) return false;
  folder = result;
  return true;
}

}  // namespace marlo::ui
