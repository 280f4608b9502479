# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX thread
# model, for std::thread), for the build without Qt. The programs are
# linked statically, so that Wine runs them without the toolchain's DLLs on
# its path, and a user copies orbi3-cli.exe alone.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-qt.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
