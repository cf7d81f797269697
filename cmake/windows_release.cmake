# The Windows release: the programs' resources (version block, icon made from
# gui/icons/mivo.svg, manifest), their install rules and two packages, the zip
# mivo-VERSION-win64.zip and the installer mivo-VERSION-win64.exe (NSIS, per
# machine under Program Files, a Start-menu shortcut for the window, an
# uninstaller, /S for a silent run): cpack in the build folder, which
# scripts/build-windows runs.
set(MIVO_WIN_PACKAGING ${PROJECT_SOURCE_DIR}/packaging/windows)
set(MIVO_WIN_GENERATED ${PROJECT_BINARY_DIR}/packaging/windows)
file(MAKE_DIRECTORY ${MIVO_WIN_GENERATED})

# The icon at the sizes Windows asks for, from the one drawing.
find_program(MIVO_RSVG_CONVERT rsvg-convert)
find_program(MIVO_ICOTOOL icotool)
if(NOT MIVO_RSVG_CONVERT OR NOT MIVO_ICOTOOL)
  message(FATAL_ERROR "the Windows icon needs rsvg-convert and icotool: install the Debian "
                      "packages librsvg2-bin and icoutils (scripts/setup does)")
endif()
set(MIVO_ICON_SVG ${PROJECT_SOURCE_DIR}/gui/icons/mivo.svg)
set(MIVO_ICON ${MIVO_WIN_GENERATED}/mivo.ico)
set(icon_commands)
set(icon_pngs)
foreach(size 16 20 24 32 40 48 64 256)
  set(png ${MIVO_WIN_GENERATED}/mivo-${size}.png)
  list(APPEND icon_commands COMMAND ${MIVO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${MIVO_ICON_SVG})
  # The largest stays PNG-compressed inside the icon, as Windows allows.
  if(size EQUAL 256)
    list(APPEND icon_pngs -r)
  endif()
  list(APPEND icon_pngs ${png})
endforeach()
add_custom_command(
  OUTPUT ${MIVO_ICON}
  ${icon_commands}
  COMMAND ${MIVO_ICOTOOL} -c -o ${MIVO_ICON} ${icon_pngs}
  DEPENDS ${MIVO_ICON_SVG}
  COMMENT "Making the Windows icon from gui/icons/mivo.svg"
  VERBATIM)
add_custom_target(mivo_icon DEPENDS ${MIVO_ICON})

string(REPLACE "." "," version_commas "${PROJECT_VERSION}.0")
set(version_dots "${PROJECT_VERSION}.0")

# The version block, icon and manifest of `target`; its Release build is
# stripped.
function(mivo_windows_resources target description)
  set(MIVO_RC_NAME ${target})
  set(MIVO_RC_FILE ${target}.exe)
  set(MIVO_RC_DESCRIPTION "${description}")
  set(MIVO_RC_ICON ${MIVO_ICON})
  set(MIVO_RC_MANIFEST ${MIVO_WIN_GENERATED}/${target}.manifest)
  set(MIVO_RC_VERSION_COMMAS ${version_commas})
  set(MIVO_RC_VERSION_DOTS ${version_dots})
  configure_file(${MIVO_WIN_PACKAGING}/program.manifest.in ${MIVO_RC_MANIFEST} @ONLY)
  set(rc ${MIVO_WIN_GENERATED}/${target}.rc)
  configure_file(${MIVO_WIN_PACKAGING}/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${MIVO_ICON};${MIVO_RC_MANIFEST}")
  add_dependencies(${target} mivo_icon)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()

# Only the manifest of `program` for `target`: a test program that runs as
# that program does (per-monitor DPI, visual styles).
function(mivo_windows_manifest target program)
  set(rc ${MIVO_WIN_GENERATED}/${target}-manifest.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT
       "1 24 \"${MIVO_WIN_GENERATED}/${program}.manifest\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS
                              ${MIVO_WIN_GENERATED}/${program}.manifest)
endfunction()

mivo_windows_resources(mivo "mivo: moves files between this PC and an Amiga over a serial cable")
mivo_windows_resources(mivo-win "mivo for Windows: the Amiga's files over a serial cable")

# Everything in one folder: the two programs beside their documents.
install(TARGETS mivo mivo-win RUNTIME DESTINATION .)
install(FILES README.md LICENSE ${MIVO_WIN_PACKAGING}/README-Windows.txt DESTINATION .)
# The pages the README links, beside it.
install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

set(CPACK_GENERATOR "ZIP;NSIS64")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME mivo)
set(CPACK_PACKAGE_VENDOR mivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME mivo-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Moves files between this PC and an Amiga over a serial cable")
set(CPACK_PACKAGE_INSTALL_DIRECTORY mivo)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY mivo)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The Start menu: the window, the window on the simulated Amiga, the uninstaller.
set(CPACK_PACKAGE_EXECUTABLES mivo-win mivo)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\mivo demo.lnk' '$INSTDIR\\mivo-win.exe' '--demo'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "  Delete '$SMPROGRAMS\\$MUI_TEMP\\mivo demo.lnk'")
set(CPACK_NSIS_DISPLAY_NAME mivo)
set(CPACK_NSIS_PACKAGE_NAME mivo)
set(CPACK_NSIS_MUI_ICON ${MIVO_ICON})
set(CPACK_NSIS_MUI_UNIICON ${MIVO_ICON})
set(CPACK_NSIS_INSTALLED_ICON_NAME mivo-win.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_CONTACT "The mivo developers")
# The uninstaller leaves the vendor's registry key behind, empty: it goes too.
set(CPACK_NSIS_DEFINES "Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX 'Software\\mivo'
FunctionEnd")
include(CPack)
