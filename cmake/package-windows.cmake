# The Windows zip: `cpack -G ZIP` (the zip package preset) on a Release cross
# build makes GlarvSkinSelector-<version>-win64.zip of the stripped program with
# README.txt, LICENSE and THIRD-PARTY-NOTICES, all at the top, the texts with
# Windows line ends. scripts/package builds it and checks it.
foreach(text README.txt LICENSE THIRD-PARTY-NOTICES)
  configure_file(${PROJECT_SOURCE_DIR}/${text} ${PROJECT_BINARY_DIR}/crlf/${text} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/crlf/${text} DESTINATION .)
endforeach()

# One file is the whole program only when Qt is linked in: a build against
# Qt's DLLs (vcpkg's, say) gets no zip.
get_target_property(qt_core_type Qt6::Core TYPE)
if(qt_core_type STREQUAL "STATIC_LIBRARY")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME GlarvSkinSelector)
  set(CPACK_PACKAGE_VENDOR "The Glarv Skin Selector developers")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME GlarvSkinSelector-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
