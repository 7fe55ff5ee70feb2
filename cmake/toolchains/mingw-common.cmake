# What the mingw-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and ORV_MINGW_TRIPLE, then includes this.
set(CMAKE_C_COMPILER ${ORV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The static Qt, zlib and QuaZIP for Windows that scripts/setup-windows-qt
# builds: -DORV_WIN_DEPS=<the folder it prints>.
# libdeflate from scripts/setup-windows-libdeflate: -DORV_WIN_LIBDEFLATE=<folder>.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORV_WIN_DEPS ORV_WIN_LIBDEFLATE)
if(ORV_WIN_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${ORV_WIN_DEPS}/qt ${ORV_WIN_DEPS}/zlib ${ORV_WIN_DEPS}/quazip)
endif()
if(ORV_WIN_LIBDEFLATE)
    list(APPEND CMAKE_FIND_ROOT_PATH ${ORV_WIN_LIBDEFLATE})
endif()
