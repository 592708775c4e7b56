# The libraries our code is built on, found the same way for the program's
# project and for the fuzz project (which builds core and platform from this
# tree with clang). Qt, which only the windows need, is the main project's.
#
# zlib: crc32 for the record of what an install wrote, and the import's
# decompression on Windows (the static zlib of $GLARV_WIN_PREFIX there).
find_package(ZLIB REQUIRED)
# libarchive, the reader behind the archive import. Linux links Debian's
# shared library; the MinGW cross build links the static one that
# scripts/deps-windows builds, which needs its compression libraries named
# and its header told not to import from a DLL.
find_package(LibArchive 3.6 REQUIRED)
if(MINGW)
  find_package(BZip2 REQUIRED)
  find_package(LibLZMA REQUIRED)
  set_property(TARGET LibArchive::LibArchive APPEND PROPERTY
               INTERFACE_LINK_LIBRARIES BZip2::BZip2 LibLZMA::LibLZMA ZLIB::ZLIB)
  set_property(TARGET LibArchive::LibArchive APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC)
endif()
# libjpeg (the libjpeg-turbo of Debian, or of $GLARV_WIN_PREFIX): the previews.
if(GLARV_GUI)
  find_package(JPEG REQUIRED)
endif()
