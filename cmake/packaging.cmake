# Installing mivo and packaging it as Debian packages (cpack -G DEB).
#
# Two packages: "mivo" (the command, the simulated Amiga, their man pages and
# the bash completion) and, when the desktop program is built, "mivo-gui"
# beside it, so that a headless machine next to the Amiga does not pull in Qt.
include(GNUInstallDirs)

set(MIVO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(MIVO_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)
string(TIMESTAMP MIVO_MAN_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP MIVO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# Man pages and the changelog are installed compressed, as Debian wants them.
set(MIVO_COMPRESSED)
function(mivo_compressed template name)
  configure_file(${MIVO_PACKAGING_DIR}/${template} ${MIVO_GENERATED_DIR}/${name} @ONLY)
  add_custom_command(
    OUTPUT ${MIVO_GENERATED_DIR}/${name}.gz
    COMMAND sh -c "gzip -9n -c '${MIVO_GENERATED_DIR}/${name}' > '${MIVO_GENERATED_DIR}/${name}.gz'"
    DEPENDS ${MIVO_GENERATED_DIR}/${name}
    VERBATIM)
  set(MIVO_COMPRESSED ${MIVO_COMPRESSED} ${MIVO_GENERATED_DIR}/${name}.gz PARENT_SCOPE)
endfunction()
mivo_compressed(mivo.1.in mivo.1)
mivo_compressed(mivo-amiga-sim.1.in mivo-amiga-sim.1)
mivo_compressed(mivo-gui.1.in mivo-gui.1)
mivo_compressed(changelog.in changelog)
add_custom_target(mivo_docs ALL DEPENDS ${MIVO_COMPRESSED})

set(man1 ${CMAKE_INSTALL_MANDIR}/man1)
install(TARGETS mivo mivo-amiga-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT mivo)
install(FILES ${MIVO_GENERATED_DIR}/mivo.1.gz ${MIVO_GENERATED_DIR}/mivo-amiga-sim.1.gz
        DESTINATION ${man1} COMPONENT mivo)
install(FILES ${MIVO_PACKAGING_DIR}/mivo.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME mivo
        COMPONENT mivo)
# The Amiga companion, which `mivo companion` writes out or sends.
if(MIVO_COMPANION_FILE)
  install(FILES ${MIVO_COMPANION_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/mivo COMPONENT mivo)
endif()
install(FILES README.md LICENSE ${MIVO_PACKAGING_DIR}/copyright
              ${MIVO_GENERATED_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mivo COMPONENT mivo)
# The pages the README links, beside it.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mivo/docs COMPONENT mivo
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

set(MIVO_PACKAGES mivo)
if(TARGET mivo-gui)
  list(APPEND MIVO_PACKAGES gui)
  install(TARGETS mivo-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
  install(FILES ${MIVO_GENERATED_DIR}/mivo-gui.1.gz DESTINATION ${man1} COMPONENT gui)
  if(EXISTS ${PROJECT_SOURCE_DIR}/gui/qt/mivo-gui.desktop)
    install(FILES gui/qt/mivo-gui.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
            COMPONENT gui)
  endif()
  if(EXISTS ${PROJECT_SOURCE_DIR}/gui/icons/mivo.svg)
    install(FILES gui/icons/mivo.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
  endif()
  install(FILES ${MIVO_PACKAGING_DIR}/copyright ${MIVO_GENERATED_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mivo-gui COMPONENT gui)
  # Each works alone; the command line and the desktop program go well together.
  set(CPACK_DEBIAN_MIVO_PACKAGE_SUGGESTS mivo-gui)
  set(CPACK_DEBIAN_GUI_PACKAGE_SUGGESTS mivo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The mivo developers <mivo@example.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${MIVO_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_MIVO_PACKAGE_NAME mivo)
set(CPACK_DEBIAN_MIVO_DESCRIPTION
   "move files between this PC and an Amiga over a serial cable
mivo is the PC side of a null-modem serial link to an Amiga. With the
companion program running on the Amiga it browses the Amiga's volumes,
receives and sends files, reads and writes floppies as ADF images, dumps
the Kickstart ROM and changes the baud rate on both ends; without it, it
streams files raw to and from the Amiga shell's TYPE command. It also
reaches an emulated Amiga whose serial port an emulator offers on TCP.
.
This package holds the mivo command and mivo-amiga-sim, a simulated Amiga
for trying mivo without one.")
set(CPACK_DEBIAN_GUI_PACKAGE_NAME mivo-gui)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_GUI_DESCRIPTION
   "desktop program for moving files between this PC and an Amiga
mivo-gui is the one-window Qt desktop program of mivo: it browses the
Amiga's volumes over a null-modem serial cable (or an emulator's serial
port on TCP), receives and sends files, reads and writes floppies as ADF
images and dumps the Kickstart ROM, with a progress dialog for every
transfer.")
include(CPack)
