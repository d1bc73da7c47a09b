# Where `cmake --install` puts the programs and their files, and the two Debian packages that
# CPack makes of them (`cpack -G DEB` in the build folder, or scripts/package):
#   kestrune-cli  the command (component cli): no Qt, no font
#   kestrune      the window (component window): needs kestrune-cli, Qt and a Japanese font
include(GNUInstallDirs)

# The Debian version comes from the changelog, whose upstream part must be the project's.
find_program(KESTRUNE_DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
function(kestrune_changelog field out)
  execute_process(COMMAND ${KESTRUNE_DPKG_PARSECHANGELOG} -l ${PROJECT_SOURCE_DIR}/resources/debian/changelog -S ${field}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} ${value} PARENT_SCOPE)
endfunction()
kestrune_changelog(Version KESTRUNE_DEBIAN_VERSION)
kestrune_changelog(Timestamp KESTRUNE_CHANGELOG_TIME)
if(NOT KESTRUNE_DEBIAN_VERSION MATCHES "^${PROJECT_VERSION}-([0-9]+)$")
  message(FATAL_ERROR "resources/debian/changelog names ${KESTRUNE_DEBIAN_VERSION}, not ${PROJECT_VERSION}-<revision>")
endif()
set(KESTRUNE_DEBIAN_REVISION ${CMAKE_MATCH_1})

# Folders get the same permissions whatever the umask of the one who builds: those that
# installing makes, and in the packages all of them (cpack makes /usr and the rest itself).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StagingPermissions.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageMemberModes.cmake)

install(TARGETS kestrune-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(FILES resources/completion/kestrune-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        COMPONENT cli)

# Manual pages and the changelog are written as plain sources and installed compressed, as
# Debian keeps them; -n leaves the name and time out, so the same source gives the same bytes.
find_program(KESTRUNE_GZIP gzip REQUIRED)
function(kestrune_install_compressed source destination component)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "RENAME" "")
  get_filename_component(name ${source} NAME)
  if(arg_RENAME)
    set(name ${arg_RENAME})
  endif()
  set(compressed ${CMAKE_BINARY_DIR}/compressed/${component}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/compressed/${component}/${name}
    COMMAND ${KESTRUNE_GZIP} -9nf ${CMAKE_BINARY_DIR}/compressed/${component}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  string(MAKE_C_IDENTIFIER ${component}_${name} target)
  add_custom_target(compress_${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# Each package carries the licence and the changelog in its own documentation folder.
function(kestrune_install_package_documents package component)
  install(FILES resources/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  kestrune_install_compressed(resources/debian/changelog ${CMAKE_INSTALL_DATADIR}/doc/${package} ${component}
                              RENAME changelog.Debian)
endfunction()

kestrune_install_compressed(docs/man/kestrune-cli.1 ${CMAKE_INSTALL_MANDIR}/man1 cli)
kestrune_install_package_documents(kestrune-cli cli)
if(KESTRUNE_BUILD_APP)
  kestrune_install_compressed(docs/man/kestrune.1 ${CMAKE_INSTALL_MANDIR}/man1 window)
  install(FILES resources/org.kestrune.kestrune.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT window)
  kestrune_install_package_documents(kestrune window)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(KESTRUNE_BUILD_APP)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTRUNE_DEBIAN_REVISION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # <package>_<version>-<revision>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrune maintainers <maintainers@users.noreply.c-seed-3a5418a0.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # each package depends on the libraries its programs link
# Dates in the packages are the changelog's, unless SOURCE_DATE_EPOCH says otherwise.
set(KESTRUNE_SOURCE_DATE_EPOCH ${KESTRUNE_CHANGELOG_TIME})
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake.in ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kestrune-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_DESCRIPTION "ZIP extractor that decodes Japanese file names correctly (command)
Kestrune extracts ZIP archives whose file names were stored in a Japanese
legacy encoding without saying so (Shift_JIS, EUC-JP, ISO-2022-JP or Mac
Japanese) and gets the names right where ordinary extractors produce garbage.
.
Each stored name is decoded by the encoding detected for the archive or for
the name, or with one code page the user chooses. Names that would leave the
destination are refused.
.
This package holds the command kestrune-cli, which also lists, tests,
converts and creates archives.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kestrune)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION x11)
# The window's texts are Japanese: without a font with kana and kanji they are empty boxes. Qt
# draws nothing without a platform plugin; its dialogs speak Japanese with Qt's translations.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS
    "kestrune-cli (= ${KESTRUNE_DEBIAN_VERSION}), qt6-qpa-plugins, fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic")
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "ZIP extractor that decodes Japanese file names correctly (window)
Kestrune extracts ZIP archives whose file names were stored in a Japanese
legacy encoding without saying so (Shift_JIS, EUC-JP, ISO-2022-JP or Mac
Japanese) and gets the names right where ordinary extractors produce garbage.
.
This package holds the window kestrune: name an archive and a destination,
choose automatic detection or a code page, and extract. Its texts are
Japanese.")
include(CPack)
