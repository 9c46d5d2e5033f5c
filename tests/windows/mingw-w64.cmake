# Cross-compiles the C++ tests for Windows with Debian's MinGW-w64 (the
# compiler of Rust's x86_64-pc-windows-gnu host, posix threads) and runs
# them under wine64: scripts/test's Windows stage passes this file as
# CMAKE_TOOLCHAIN_FILE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No DLL of the C++ runtime to find at run time: wine gets one file.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
find_program(QUILLET_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUILLET_WINE NAMES wine64 wine)
# Wine keeps its own Windows tree for this build dir, not in $HOME, and says
# nothing of the Windows calls it lacks. Not inside the build dir: its drive
# Z: is a link to /, which would lead anything that walks the checkout
# (cargo package, grep -r) through the whole file system.
if(DEFINED ENV{TMPDIR})
  set(QUILLET_WINE_BASE $ENV{TMPDIR})
else()
  set(QUILLET_WINE_BASE /tmp)
endif()
string(MD5 QUILLET_BUILD_HASH "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${QUILLET_BUILD_HASH}" 0 12 QUILLET_BUILD_HASH)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${QUILLET_WINE_BASE}/quillet-wine-${QUILLET_BUILD_HASH}
    WINEDEBUG=-all ${QUILLET_WINE})
