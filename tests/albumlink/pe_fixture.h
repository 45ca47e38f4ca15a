#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace marlo::test {

// A small Windows executable image (PE32, one ".rsrc" section) whose version resource carries
// ProductName and FileVersion in the string table of one translation. Only the parts that a
// version reader walks are filled in; the image runs nowhere.
QByteArray MakeVersionedExe(const QString& productName, const QString& fileVersion,
                            uint16_t language = 0x0411, uint16_t codePage = 0x04B0);

// The offset of the version resource inside MakeVersionedExe's image (for damage tests).
inline constexpr int kVersionInfoOffset = 0x258;

}  // namespace marlo::test
