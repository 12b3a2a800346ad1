# Cross-builds for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread).
# The Windows builds of Qt, QtKeychain, libcurl, libarchive, zlib and GoogleTest come from one
# prefix: CV_MINGW_PREFIX, given on the command line or in the environment (scripts/windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

if(NOT CV_MINGW_PREFIX AND DEFINED ENV{CV_MINGW_PREFIX})
  set(CV_MINGW_PREFIX $ENV{CV_MINGW_PREFIX})
endif()
if(NOT CV_MINGW_PREFIX)
  message(FATAL_ERROR "CV_MINGW_PREFIX: the folder of the Windows dependencies is not given")
endif()
# try_compile projects read this file again: hand them the prefix too.
set(ENV{CV_MINGW_PREFIX} ${CV_MINGW_PREFIX})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CV_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Qt's host tools (moc, rcc, uic) come from Debian's own Qt of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
# This build is for testing under Wine on small machines: -O1 compiles far faster than the
# default -O3 and runs the tests just as well.
set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG" CACHE STRING "")
