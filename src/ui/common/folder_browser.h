#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

namespace marlo::ui {

// Options of the folder browser (the values of the original platform's browse flags, as callers
// combine them as numbers).
inline constexpr uint32_t BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr uint32_t BIF_EDITBOX = 0x0010;
inline constexpr uint32_t BIF_VALIDATE = 0x0020;
inline constexpr uint32_t BIF_NEWDIALOGSTYLE = 0x0040;
inline constexpr uint32_t BIF_NONEWFOLDERBUTTON = 0x0200;
inline constexpr uint32_t BIF_BROWSEINCLUDEFILES = 0x4000;
inline constexpr uint32_t BIF_SHAREABLE = 0x8000;

// Asks the user for a folder: prompt as the dialog's label, root (optional) as the top the user
// may not leave, folder in: the initial folder (ignored when it does not exist), out: the choice.
// The dialog is modal to the whole application; its parent is the owner or the active window.
// Returns whether a folder was chosen. UI thread only.
bool BrowseForFolder(QWidget* owner, const QString& prompt, const QString& root, QString& folder,
                     uint32_t options);

// The object name of the dialog while it is open (tests find it by this name).
inline constexpr char kFolderBrowserName[] = "FolderBrowser";

}  // namespace marlo::ui
