# Cross build for 64-bit Windows with Debian's MinGW-w64 (packages g++-mingw-w64-x86-64-posix and
# binutils-mingw-w64-x86-64):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW64.cmake
# The posix thread model, because the win32 one has no std::thread and no std::filesystem. Every
# program is linked statically (libstdc++, libgcc, winpthread), so that an .exe needs nothing
# beside Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TUNPAK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TUNPAK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TUNPAK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TUNPAK_MINGW_TRIPLET}-windres)
set(CMAKE_OBJCOPY ${TUNPAK_MINGW_TRIPLET}-objcopy)

set(CMAKE_FIND_ROOT_PATH /usr/${TUNPAK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
