# The window program for 64-bit Windows: MinGW-w64 linking dynamically, as
# Qt's DLLs do (mingw-w64-qt.cmake), against the Qt that
# scripts/build-qt-windows installed (ORBI_QT_WINDOWS), with Debian's own
# moc, uic and rcc. Tests run under Wine with Qt's DLLs and plugins.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-qt.cmake)
if(NOT ORBI_QT_WINDOWS)
    message(FATAL_ERROR "ORBI_QT_WINDOWS: the Qt for Windows of scripts/build-qt-windows")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORBI_QT_WINDOWS)
list(APPEND CMAKE_FIND_ROOT_PATH ${ORBI_QT_WINDOWS})
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run --qt ${ORBI_QT_WINDOWS})
