#pragma once

#include <QString>
#include <QStringList>

namespace marlo::albumlink {

// The files the program writes into an older edition's album folder when it registers photos
// there. Each file is replaced atomically; failures raise core::EFCreateError /
// core::EWriteError. Any thread (the registration worker).

// Writes the classification path into the album folder's "kphotoInf.ini": section
// "[ALBUMXML]" with keys "0", "1", ... in path order. Other sections of an existing file stay.
void WriteAlbumKaisou(const QString& albumFolder, const QStringList& path);

// Writes the photo information file beside a photo (same name, extension ".xml"): UTF-16LE with
// a byte order mark, one element per classification level for the first five levels (the level
// text escaped for XML). Nothing
// is written for an empty path. Returns the file written, or empty.
QString WritePhotoInfoFile(const QString& photoPath, const QStringList& path);

// Writes the comment file beside a photo (same name, extension ".txt"): the mark FF FE and the
// comment in UTF-16LE. Nothing for an empty comment. Returns the file written, or empty.
QString WriteCommentFile(const QString& photoPath, const QString& comment);

// The photo's path with another extension (ext with its dot).
QString ChangeFileExt(const QString& path, const QString& ext);

}  // namespace marlo::albumlink
