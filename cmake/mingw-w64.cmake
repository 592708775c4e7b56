# Cross build of the project for 64-bit Windows, tests run under Wine.
# Everything is linked statically: the .exe needs no MinGW runtime DLL.
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compilers.cmake")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
