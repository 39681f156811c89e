# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model, so std::thread and std::mutex work).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
#         -DSARNITH_MINGW_PREFIX=<where libpng and libjpeg are installed>
#
# tools/build-windows.sh does all of it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_AR ${mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries come from Debian's MinGW tree (zlib) and from the prefix our own
# static builds of libpng and libjpeg-turbo go to; never from the build machine.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SARNITH_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${SARNITH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian also ships zlib as a DLL; the plug-in must load on a machine without it.
set(ZLIB_USE_STATIC_LIBS ON)

# A plug-in DLL that needs no MinGW runtime DLLs next to it (libgcc,
# libstdc++, libwinpthread are linked in).
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
