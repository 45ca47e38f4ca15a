#pragma once

#include <QString>
#include <QVariant>
#include <initializer_list>

namespace marlo::imaging {

// Number and text formatting of the Exif value texts, with the separators of the user's locale.

// Fixed decimals with thousands separators ("%n", "%.1n").
QString FormatNumber(double value, int decimals);

// Picture formats: "#,##0.##" thousands separators and at most two decimals, "0" digits that
// always show, "#" digits that show when needed, text in double quotes copied literally.
QString FormatPicture(const QString& picture, double value);

// A printf-like format with the directives %s, %d and %n, each with an optional "-" (left
// alignment), width and precision ("%-17s", "%7.3n", "%5.0n"). Widths count display columns, so
// that full-width characters take two columns as they do on screen. Arguments: QString for %s,
// integers for %d, doubles for %n. A directive without an argument raises.
QString FormatText(const QString& format, std::initializer_list<QVariant> args);

// Display columns of a text: two for full-width characters, one otherwise.
int DisplayWidth(const QString& text);

}  // namespace marlo::imaging
