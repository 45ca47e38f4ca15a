# Cross-builds for 64-bit Windows with Debian's mingw-w64 (posix threads) and runs what it built
# under wine. The dependency prefix (Qt, ICU, libjpeg-turbo, GoogleTest built for Windows by
# scripts/windows-deps.sh) comes from MARLO_WINDOWS_PREFIX, as a cache variable or from the
# environment; without it the file serves for building that prefix itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MARLO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MARLO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MARLO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MARLO_MINGW_TRIPLE}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

if(NOT MARLO_WINDOWS_PREFIX AND DEFINED ENV{MARLO_WINDOWS_PREFIX})
  set(MARLO_WINDOWS_PREFIX "$ENV{MARLO_WINDOWS_PREFIX}")
endif()
# try_compile projects see the toolchain file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MARLO_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${MARLO_MINGW_TRIPLE})
if(MARLO_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${MARLO_WINDOWS_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${MARLO_WINDOWS_PREFIX}")
  set(ICU_ROOT "${MARLO_WINDOWS_PREFIX}")
  # pkg-config must see only the prefix's Windows libraries, never the host's.
  set(ENV{PKG_CONFIG_LIBDIR} "${MARLO_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under wine, in a wine prefix of the build's own: without WINEPREFIX wine would quietly
# make one in the home folder. wine drops QT_* variables on the way in; WINEQT_* reach the program
# under their own names.
find_program(MARLO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT MARLO_WINE64)
  find_program(MARLO_WINE64 NAMES wine64 wine)
endif()
if(MARLO_WINE64)
  get_filename_component(_marlo_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh" ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env "MARLO_WINDOWS_PREFIX=${MARLO_WINDOWS_PREFIX}" "${_marlo_wine_run}")
endif()
