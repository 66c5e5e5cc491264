# Cross build for 32-bit Windows (the panels: XP and NT 4.0 era) with Debian's mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZEL_MINGW_TRIPLET i686-w64-mingw32)
set(ZEL_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
