# The Linux package: `cpack -G DEB` on a Release build makes
# glarv-skin-selector_<version>_amd64.deb of what `cmake --install` installs
# (the program, its desktop entry, icon, manual pages, copyright, changelog and
# the player's guide). scripts/package builds it and checks it.
set(GLARV_PACKAGE_MAINTAINER "The Glarv Skin Selector developers <glarv-skin-selector@users.noreply.invalid>"
    CACHE STRING "The package's Maintainer field: a name and a mail address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glarv-skin-selector)
set(CPACK_PACKAGE_VENDOR "The Glarv Skin Selector developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${GLARV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt's and libjpeg's packages, as dpkg-shlibdeps finds them from the program's
# libraries. The xcb platform plugin Qt loads at start comes with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "installs car skins into the racing game Glarv
Glarv Skin Selector keeps a library of car skins (one folder per car, one
sub-folder per skin) in the folder it is started from. Pick a car, pick a
skin, see its preview, and install it into the game's folder with one menu
command; a status window lists every file that was copied.")

# The player's guide, docs/guide.md, as Linux players read it (scripts/guide-text
# linux), gzipped as Debian's documentation is, beside the copyright and the
# changelog; the manual pages point to it.
include(GNUInstallDirs)
set(guide_text ${PROJECT_BINARY_DIR}/guide/guide.txt)
add_custom_command(OUTPUT ${guide_text}.gz
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/guide-text linux ${guide_text}
  COMMAND gzip -9nf ${guide_text}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/scripts/guide-text VERBATIM)
add_custom_target(guide ALL DEPENDS ${guide_text}.gz)
install(FILES ${guide_text}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glarv-skin-selector)

include(CPack)
