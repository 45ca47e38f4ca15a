/*
 * Builds the file, Exif and project information panels. The file and project panels use TInfoRows
 * to lay out caption/value label rows, some with a "..." button that opens an edit dialog for the
 * current photo. Each panel fills itself again from Photo() when a photo is entered, when it is
 * activated, or when an update event arrives for its photo with a reason it displays. Texts that
 * are shortened to fit are kept in full, so a resize can shorten them again for the new width. The
 * Exif panel reads the file only while it is visible and unfolded, and otherwise waits for the
 * next show.
 */
#include "ui/panels/frame_info_panels.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/custom_folder.h"
#include "imaging/exif_format.h"
#include "imaging/exif_item.h"
#include "projects/photo_info_edit.h"
#include "ui/common/error_box.h"
#include "ui/dialogs/info_edit_forms.h"
#include "ui/panels/panel_images.h"

namespace marlo::ui {

using namespace engine;  // update codes and presence values

namespace {

// A photo whose file is marked deleted is shown like no photo: the labels are empty and the edit
// buttons are disabled.
bool Blank(const TCatalogItem* photo) {
  return photo == nullptr || photo->Presence() == psDeleted;
}

bool ReasonIn(uint8_t reason, std::initializer_list<uint8_t> reasons) {
  for (uint8_t r : reasons)
    if (r == reason) return true;
  return false;
}

// The tooltip shows the full text when the label is too narrow to show all of it.
void SetTextAndHint(QLabel* label, const QString& text) {
  label->setText(text);
  label->setToolTip(text);
}

// The label shows the path shortened in the middle to the width it has.
void SetPathText(QLabel* label, const QString& path) {
  // Clamped at 0 for a label that has no width yet, such as before the first layout pass.
  const int width = std::max(0, label->width() - 2);
  label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, width));
  label->setToolTip(path);
}

// The shooting-date and comment buttons that both photo panels carry: each opens its dialog for
// the panel's photo.
void ConnectDateAndCommentButtons(TFrameInfoBase* panel, QToolButton* date, QToolButton* comment) {
  // The photo is read when the click happens, not when the connection is made. The panel as
  // context object ends the connection when the panel is destroyed.
  QObject::connect(date, &QToolButton::clicked, panel, [panel] {
    GuardedCall(panel, [panel] { EditShootingDate(panel, panel->Photo()); });
  });
  QObject::connect(comment, &QToolButton::clicked, panel, [panel] {
    GuardedCall(panel, [panel] { EditComment(panel, panel->Photo(), panel->WriteToFile()); });
  });
}

}  // namespace

// ---- rows ----

TInfoRows::TInfoRows(QWidget* parent) : FParent(parent), FGrid(new QGridLayout(parent)) {
  // Column 1 stretches, so the values take all the extra width.
  FGrid->setContentsMargins(6, 4, 4, 4);
  FGrid->setHorizontalSpacing(2);
  FGrid->setVerticalSpacing(2);
  FGrid->setColumnStretch(1, 1);
}

// A TInfoRows is used only inside a constructor. The grid becomes its parent's layout and stays
// with that parent, while FRows counts rows only while the panel is being built.
QLabel* TInfoRows::AddRow(const QString& caption, const char* name, QToolButton** button,
                          const char* buttonName) {
  auto* title = new QLabel(caption, FParent);
  title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* value = new QLabel(FParent);
  value->setObjectName(QString::fromLatin1(name));
  value->setTextFormat(Qt::PlainText);
  value->setMinimumWidth(20);
  // The Ignored policy with a 20-pixel minimum keeps a long value from widening the panel, and the
  // text is cut off instead.
  value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FGrid->addWidget(title, FRows, 0);
  FGrid->addWidget(value, FRows, 1);
  // buttonName is used only when a button is asked for, and the new button goes into column 2.
  if (button != nullptr) {
    auto* b = new QToolButton(FParent);
    b->setObjectName(QString::fromLatin1(buttonName));
    b->setAutoRaise(true);
    b->setText(QStringLiteral("..."));
    b->setFixedSize(20, 18);
    FGrid->addWidget(b, FRows, 2);
    *button = b;
  }
  ++FRows;
  return value;
}

// ---- file ----

TFrameInfoFile::TFrameInfoFile(QWidget* parent) : TFrameInfoBase(parent) {
  setObjectName(QStringLiteral("TFrameInfoFile"));
  SetTitle(QStringLiteral("ファイル情報"));
  SetTitleImage(piInfo);
  TInfoRows rows(PanelBase);
  LBName = rows.AddRow(QStringLiteral("ファイル名　："), "LBName", &BtnFileName, "BtnFileName");
  LBExifDate =
      rows.AddRow(QStringLiteral("撮影日時　："), "LBExifDate", &BtnExifDate, "BtnExifDate");
  LBComment = rows.AddRow(QStringLiteral("コメント　："), "LBComment", &BtnComment, "BtnComment");
  LBFileDate = rows.AddRow(QStringLiteral("更新日時　："), "LBFileDate");
  LBFolder = rows.AddRow(QStringLiteral("フォルダ　："), "LBFolder");
  LBImageSize = rows.AddRow(QStringLiteral("写真サイズ　："), "LBImageSize");
  LBFileSize = rows.AddRow(QStringLiteral("ファイルサイズ　："), "LBFileSize");
  connect(BtnFileName, &QToolButton::clicked, this,
          [this] { GuardedCall(this, [this] { EditFileName(this, Photo()); }); });
  ConnectDateAndCommentButtons(this, BtnExifDate, BtnComment);
  // Run after every row is added, so the height covers all of them.
  FitHeightToContent();
  Fill();
}

void TFrameInfoFile::Activate() {
  TFrameInfoBase::Activate();
  // Events that arrived while the panel was inactive were missed, so it refills on activation.
  Fill();
}

void TFrameInfoFile::Fill() {
  TCatalogItem* photo = Photo();
  const bool blank = Blank(photo);
  LBName->setText(blank ? QString() : photo->FileName());
  LBExifDate->setText(blank ? QString() : projects::FormatDateTimeShort(photo->ShootingDate()));
  LBComment->setText(blank ? QString() : photo->Comment());
  LBFileDate->setText(blank ? QString() : projects::FormatDateTimeShort(photo->FileDate()));
  LBImageSize->setText(blank ? QString()
                             : projects::ImageSizeText(photo->Width(), photo->Height()));
  LBFileSize->setText(blank ? QString() : projects::FileSizeText(photo->FileSize()));
  // The full path is kept so that FillFolder can shorten it again after every resize.
  FFolderPath = blank ? QString() : photo->FolderPath();
  FillFolder();
  for (QToolButton* b : {BtnFileName, BtnExifDate, BtnComment}) b->setEnabled(!blank);
}

void TFrameInfoFile::FillFolder() {
  SetPathText(LBFolder, FFolderPath);
}

void TFrameInfoFile::PhotoEntered(TCatalogItem* photo) {
  TFrameInfoBase::PhotoEntered(photo);
  Fill();
}

void TFrameInfoFile::PhotoUpdated(TCatalogItem* photo, uint8_t reason) {
  if (photo != Photo()) return;
  // cuAlbumChanged is not in the list because this panel shows nothing that depends on the
  // registration album.
  if (ReasonIn(reason,
               {cuRenamed, cuFileDeleted, cuShootingDateEdited, cuShootingDateEdited2,
                cuCommentChanged, cuThumbnailDone, cuPhotographerChanged, cuRegistrationTexts}))
    Fill();
}

void TFrameInfoFile::resizeEvent(QResizeEvent* event) {
  // A new width needs the folder path shortened again.
  TFrameInfoBase::resizeEvent(event);
  FillFolder();
}

// ---- Exif ----

const std::vector<int>& ExifDisplayOrder() {
  // Built once, on the first call. The order lists every item number from 0 to 94 exactly once, 95
  // entries in all, and the loop in Refresh follows it.
  static const std::vector<int> order = [] {
    std::vector<int> o{0, 1, 3, 4, 5, 6, 7, 2, 10, 8, 9};
    for (int i = 11; i <= 19; ++i) o.push_back(i);
    o.push_back(49);
    for (int i = 20; i <= 43; ++i) o.push_back(i);
    for (int i : {46, 62, 47, 50, 44, 45, 52, 53, 57, 51, 54, 55, 56, 58, 59, 60, 61, 63, 48})
      o.push_back(i);
    for (int i = 64; i <= 94; ++i) o.push_back(i);
    return o;
  }();
  return order;
}

TFrameInfoExif::TFrameInfoExif(QWidget* parent) : TFrameInfoBase(parent) {
  setObjectName(QStringLiteral("TFrameInfoExif"));
  SetTitle(QStringLiteral("EXIF情報"));
  SetTitleImage(piExif);
  auto* layout = new QVBoxLayout(PanelBase);
  layout->setContentsMargins(2, 2, 2, 2);
  MemoExif = new QPlainTextEdit(PanelBase);
  MemoExif->setObjectName(QStringLiteral("MemoExif"));
  MemoExif->setReadOnly(true);
  MemoExif->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoExif->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font;
  // The families are tried in order. A fixed-pitch font keeps the padded item names in one column.
  font.setFamilies(
      {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(12);
  MemoExif->setFont(font);
  layout->addWidget(MemoExif);
}

void TFrameInfoExif::Refresh() {
  MemoExif->clear();
  // Reading the file costs a disk read at every focus move: only for a panel the user sees.
  FStale = !isVisible();
  if (FStale) return;
  TCatalogItem* photo = Photo();
  // When the panel is folded or has no photo, the memo stays empty, but FStale is false, so a
  // later show does not reload it.
  if (!Expanded() || photo == nullptr) return;
  const QString path = photo->FullPath();
  if (!QFileInfo::exists(path)) return;
  imaging::TExifItem exif;
  // A file that cannot be read leaves the memo empty.
  if (!exif.LoadFromFile(path)) return;
  QStringList lines;
  for (int number : ExifDisplayOrder()) {
    const auto item = static_cast<imaging::TExifInfoType>(number);
    if (!exif.Has(item)) continue;
    QString text = exif.GetItemLine(item, false, QString(), QString());
    // An item that is present but has no text is listed as "---", so its row is still there.
    if (text.isEmpty()) text = QStringLiteral("---");
    // The name is left-justified to 17 characters, then comes the colon. For example, "Model" is
    // followed by 12 spaces before ":" and its value.
    lines << imaging::FormatText(QStringLiteral("%-17s:%s"), {imaging::ExifItemName(item), text});
  }
  MemoExif->setPlainText(lines.join(u'\n'));
}

void TFrameInfoExif::PhotoEntered(TCatalogItem* photo) {
  TFrameInfoBase::PhotoEntered(photo);
  Refresh();
}

void TFrameInfoExif::PhotoUpdated(TCatalogItem* photo, uint8_t reason) {
  if (photo == Photo() && ReasonIn(reason, {cuShootingDateEdited, cuRegistrationTexts})) Refresh();
}

void TFrameInfoExif::ExpandedChanged() {
  Refresh();
}

void TFrameInfoExif::showEvent(QShowEvent* event) {
  TFrameInfoBase::showEvent(event);
  // The deferred read runs inside the event loop, so a failure is shown rather than thrown.
  if (FStale) GuardedCall(this, [this] { Refresh(); });
}

// ---- project ----

TFrameInfoKouji::TFrameInfoKouji(QWidget* parent) : TFrameInfoBase(parent) {
  setObjectName(QStringLiteral("TFrameInfoKouji"));
  SetTitle(QStringLiteral("工事情報"));
  SetTitleImage(piInfo);
  TInfoRows rows(PanelBase);
  LabelKoujiName = rows.AddRow(QStringLiteral("工事名称　："), "LabelKoujiName");
  LabelKoujiKaisou = rows.AddRow(QStringLiteral("場所　："), "LabelKoujiKaisou");
  LabelPhotographer = rows.AddRow(QStringLiteral("撮影者　："), "LabelPhotographer",
                                  &BtnPhotographer, "BtnPhotographer");
  LabelExifDate =
      rows.AddRow(QStringLiteral("撮影日時　："), "LabelExifDate", &BtnExifDate, "BtnExifDate");
  LabelComment =
      rows.AddRow(QStringLiteral("コメント　："), "LabelComment", &BtnComment, "BtnComment");
  connect(BtnPhotographer, &QToolButton::clicked, this, [this] {
    GuardedCall(this, [this] { EditPhotographer(this, Photo(), WriteToFile()); });
  });
  ConnectDateAndCommentButtons(this, BtnExifDate, BtnComment);
  FitHeightToContent();
  Fill();
}

void TFrameInfoKouji::Activate() {
  TFrameInfoBase::Activate();
  Fill();
}

void TFrameInfoKouji::Fill() {
  // A folded panel keeps its old texts, and ExpandedChanged refills it when it is unfolded.
  if (!Expanded()) return;
  TCatalogItem* photo = Photo();
  const bool blank = Blank(photo);
  QString name, location;
  if (!blank) {
    TCustomFolder* album = photo->RegistrationAlbum(9);
    TCustomFolder* root = Root();
    // When the album of kind 9 is the current root or lies under it, the name and location come
    // from the root.
    if (album != nullptr && root != nullptr && (album == root || album->IsDescendantOf(root))) {
      name = root->GetDisplayName();
      location = projects::KoujiLocationText(album, root);
    } else if (album != nullptr || !photo->RegistrationName(9).isEmpty()) {
      name = photo->RegistrationName(9);
      location = photo->RegistrationPath(9);
    }
  }
  SetTextAndHint(LabelKoujiName, name);
  // Kept in full, so that ShowLocation can shorten it again on resize.
  FLocation = location;
  ShowLocation();
  SetTextAndHint(LabelPhotographer, blank ? QString() : photo->Photographer());
  SetTextAndHint(LabelExifDate,
                 blank ? QString() : projects::FormatDateTimeShort(photo->ShootingDate()));
  SetTextAndHint(LabelComment, blank ? QString() : photo->Comment());
  for (QToolButton* b : {BtnPhotographer, BtnExifDate, BtnComment}) b->setEnabled(!blank);
}

void TFrameInfoKouji::ShowLocation() {
  SetPathText(LabelKoujiKaisou, FLocation);
}

void TFrameInfoKouji::PhotoEntered(TCatalogItem* photo) {
  TFrameInfoBase::PhotoEntered(photo);
  Fill();
}

void TFrameInfoKouji::RootChanged(TCustomFolder* root) {
  TFrameInfoBase::RootChanged(root);
  Fill();
}

void TFrameInfoKouji::FolderChanged(TCustomFolder* folder) {
  TFrameInfoBase::FolderChanged(folder);
  Fill();
}

void TFrameInfoKouji::PhotoUpdated(TCatalogItem* photo, uint8_t reason) {
  if (photo != Photo()) return;
  // Unlike the file panel, this panel reacts to cuAlbumChanged, because the name and location come
  // from the registration album.
  if (ReasonIn(reason,
               {cuFileDeleted, cuAlbumChanged, cuShootingDateEdited, cuShootingDateEdited2,
                cuCommentChanged, cuThumbnailDone, cuPhotographerChanged, cuRegistrationTexts}))
    Fill();
}

void TFrameInfoKouji::ExpandedChanged() {
  // This refill is needed because Fill skips a folded panel.
  Fill();
}

void TFrameInfoKouji::resizeEvent(QResizeEvent* event) {
  TFrameInfoBase::resizeEvent(event);
  // The location label's width changed, so the location is shortened again.
  ShowLocation();
}

}  // namespace marlo::ui
