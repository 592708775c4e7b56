# The Windows zip: `cpack -G ZIP` (the zip package preset) on a Release cross
# build makes GlarvSkinSelector-<version>-win64.zip of the stripped program with
# README.txt, LICENSE and THIRD-PARTY-NOTICES, all at the top, the texts with
# Windows line ends. scripts/package builds it and checks it.
#
# README.txt is the player's guide, docs/guide.md, as Windows players read it:
# made afresh by scripts/guide-text at configure time (and again when the guide
# or the script changes). A build on Windows, without a POSIX shell, takes the
# committed README.txt, which the format stage keeps the same text, without
# its first line saying where it comes from.
set(guide_text ${PROJECT_BINARY_DIR}/guide/README.txt)
if(CMAKE_HOST_UNIX)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/guide-text windows ${guide_text}
                  RESULT_VARIABLE guide_status)
  if(NOT guide_status EQUAL 0)
    message(FATAL_ERROR "scripts/guide-text could not make README.txt from docs/guide.md")
  endif()
else()
  file(READ ${PROJECT_SOURCE_DIR}/README.txt readme)
  string(REGEX REPLACE "^[^\n]*\n\n" "" readme "${readme}")
  file(WRITE ${guide_text} "${readme}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/scripts/guide-text ${PROJECT_SOURCE_DIR}/README.txt)

foreach(text ${guide_text} ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES)
  get_filename_component(name ${text} NAME)
  configure_file(${text} ${PROJECT_BINARY_DIR}/crlf/${name} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/crlf/${name} DESTINATION .)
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
