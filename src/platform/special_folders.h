#pragma once

#include <QString>

namespace marlo::platform {

// Shell folder identifiers the program asks for (the values of the original platform, so that
// callers can keep passing them as numbers).
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_MYPICTURES = 0x0027;

// The folder of the current user for a shell identifier, without trailing delimiter: application
// data is the XDG data home, the others the XDG user folders. Empty for an unknown identifier.
// Any thread.
QString GetSpecialFolderPath(int id);

}  // namespace marlo::platform
