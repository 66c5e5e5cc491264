# Shared part of the mingw-w64 toolchains: set ZEL_MINGW_TRIPLET and
# ZEL_WINE_ARCH, then include this file.
set(CMAKE_SYSTEM_NAME Windows)

# The win32 thread model keeps the runtime free of winpthreads, whose
# imports (GetTickCount64 and the like) Windows XP does not have.
set(CMAKE_C_COMPILER ${ZEL_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZEL_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${ZEL_MINGW_TRIPLET}-windres)
# The compiler names end in -win32, so CMake cannot derive the binutils
# prefix from them: name the tools.
set(CMAKE_AR ${ZEL_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZEL_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${ZEL_MINGW_TRIPLET}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${ZEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine, in a prefix of this build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh --test ${ZEL_WINE_ARCH} ${CMAKE_BINARY_DIR}/wineprefix)
