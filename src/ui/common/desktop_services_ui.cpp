/*
 * Implements the desktop services with Qt. Opening a folder or file checks that the path exists,
 * then hands a local file URL to QDesktopServices. The properties command shows a modal dialog
 * with the file's name, kind, location, size, modification time and read-only attribute.
 * InstallUiDesktopServices registers a shared instance with the platform layer.
 */
#include "ui/common/desktop_services_ui.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QUrl>
#include <QWidget>

namespace marlo::ui {

namespace {

QWidget* OwnerWidget(QObject* owner) {
  auto* widget = qobject_cast<QWidget*>(owner);
  // The dialog is parented to the owner's top-level window. A null or non-widget owner gives a
  // dialog with no parent.
  return widget ? widget->window() : nullptr;
}

QLabel* Value(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Values can be selected with the mouse for copying but not edited.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

bool TDesktopServicesUi::OpenFolder(QObject*, const QString& folder) {
  // The && skips openUrl when the path is not a directory, so false covers both a missing folder
  // and a failed open.
  return QFileInfo(folder).isDir() && QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool TDesktopServicesUi::OpenFile(QObject*, const QString& file) {
  return QFileInfo::exists(file) && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool TDesktopServicesUi::ShowProperties(QObject* owner, const QString& file) {
  const QFileInfo info(file);
  if (!info.exists()) return false;
  QDialog dialog(OwnerWidget(owner));
  dialog.setObjectName(QStringLiteral("TPropertiesDialog"));
  dialog.setWindowTitle(QStringLiteral("%1のプロパティ").arg(info.fileName()));
  auto* form = new QFormLayout(&dialog);
  const QLocale locale;
  form->addRow(QStringLiteral("名前:"), Value(info.fileName(), &dialog));
  form->addRow(
      QStringLiteral("種類:"),
      Value(info.isDir() ? QStringLiteral("フォルダー") : QStringLiteral("ファイル"), &dialog));
  form->addRow(QStringLiteral("場所:"),
               Value(QDir::toNativeSeparators(info.absolutePath()), &dialog));
  // The size row is shown only for files. For example, 1536 bytes in an English-style locale reads
  // "1.50 KiB (1,536 バイト)".
  if (!info.isDir())
    form->addRow(QStringLiteral("サイズ:"), Value(QStringLiteral("%1 (%2 バイト)")
                                                      .arg(locale.formattedDataSize(info.size()),
                                                           locale.toString(info.size())),
                                                  &dialog));
  form->addRow(QStringLiteral("更新日時:"),
               Value(info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), &dialog));
  // A writable file gets an empty attribute value.
  form->addRow(QStringLiteral("属性:"),
               Value(info.isWritable() ? QString() : QStringLiteral("読み取り専用"), &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  form->addRow(buttons);
  // exec blocks until OK or close. The result is true whenever the file existed, whatever the user
  // did.
  dialog.exec();
  return true;
}

void InstallUiDesktopServices() {
  platform::InstallDesktopServices(std::make_shared<TDesktopServicesUi>());
}

}  // namespace marlo::ui
