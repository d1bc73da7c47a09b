# Where `cmake --install` puts the programs and their files, and the Debian package that CPack
# makes of them (`cpack -G DEB` in the build folder, or scripts/package).
include(GNUInstallDirs)

install(TARGETS kestrune-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/completion/kestrune-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES resources/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrune)

# Manual pages and the changelog are written as plain sources and installed compressed, as
# Debian keeps them; -n leaves the time out, so the same source gives the same bytes.
find_program(KESTRUNE_GZIP gzip REQUIRED)
function(kestrune_install_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/compressed/${name}
    COMMAND ${KESTRUNE_GZIP} -9nf ${CMAKE_BINARY_DIR}/compressed/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(compress_${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()
kestrune_install_compressed(docs/man/kestrune-cli.1 ${CMAKE_INSTALL_MANDIR}/man1)
kestrune_install_compressed(resources/debian/changelog ${CMAKE_INSTALL_DATADIR}/doc/kestrune)
if(KESTRUNE_BUILD_APP)
  kestrune_install_compressed(docs/man/kestrune.1 ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES resources/org.kestrune.kestrune.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kestrune_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrune maintainers <maintainers@users.noreply.c-seed-3a5418a0.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Japanese texts need a font with kana and kanji; Qt's dialogs speak Japanese with
# Qt's translations. Both work without, less well.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ZIP extractor that decodes Japanese file names correctly
Kestrune extracts ZIP archives whose file names were stored in a Japanese
legacy encoding without saying so (Shift_JIS, EUC-JP, ISO-2022-JP or Mac
Japanese) and gets the names right where ordinary extractors produce garbage.
.
Each stored name is decoded by the encoding detected for it, or with one code
page the user chooses. Every entry is extracted into a folder named after the
archive, and names that would leave it are refused.
.
The package holds the window kestrune and the command kestrune-cli, which also
lists, tests and creates archives.")
include(CPack)
