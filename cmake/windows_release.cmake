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

# README-Windows.txt says where the programs are and how they start: the
# installer's speaks of Program Files, PATH and the Start menu's shortcuts,
# the zip's of its own folder. The installer's is the one installed; the zip
# gets its own as CPack packs it (windows_release_zip.cmake).
set(MIVO_README_WHERE [=[The installer put both programs, this file and the documents into
C:\Program Files\mivo (or the folder chosen during the install). The Start
menu's folder "mivo" starts the window ("mivo"), the window on a simulated
Amiga ("mivo demo") and the uninstaller ("Uninstall").

Unless its box "Add mivo to the PATH" was cleared during the install, that
folder is on PATH too: a command prompt opened after the install runs
mivo.exe by name, in any folder:

  mivo.exe --version

Otherwise name it whole: "C:\Program Files\mivo\mivo.exe" --version]=])
set(MIVO_README_SHORTCUT [=[For a shortcut that always starts on your port, copy the "mivo" shortcut of
the Start menu, open its Properties and add --port COM7 to the end of "Target".]=])
set(MIVO_README_DEMO [=[The "mivo demo" shortcut of the Start menu (mivo-win.exe --demo) and
mivo.exe --demo talk to a simulated Amiga inside the program, with a few
sample files, a floppy and a ROM: every command can be tried.]=])
configure_file(${MIVO_WIN_PACKAGING}/README-Windows.txt.in
               ${MIVO_WIN_GENERATED}/installer/README-Windows.txt @ONLY)
set(MIVO_README_WHERE [=[Both programs are in this folder, beside this file, wherever the zip was
unpacked; nothing is installed and nothing else is needed. A double-click on
mivo-win.exe starts the window. In a command prompt, name mivo.exe with its
folder, or go to the folder first (the folder here is an example):

  C:\Tools\mivo\mivo.exe --version
  cd /d C:\Tools\mivo
  mivo.exe --version

To run mivo.exe by name from any folder, add this folder to PATH (Start,
type "environment variables", "Edit environment variables for your
account", Path, Edit, New), or use the installer, which offers to.]=])
set(MIVO_README_SHORTCUT [=[For a shortcut that always starts on your port, right-click mivo-win.exe,
choose "Create shortcut", open the shortcut's Properties and add --port COM7
to the end of "Target".]=])
set(MIVO_README_DEMO [=[mivo-win.exe --demo (a shortcut as above, with --demo at the end of
"Target") and mivo.exe --demo talk to a simulated Amiga inside the program,
with a few sample files, a floppy and a ROM: every command can be tried.]=])
configure_file(${MIVO_WIN_PACKAGING}/README-Windows.txt.in
               ${MIVO_WIN_GENERATED}/zip/README-Windows.txt @ONLY)

# Everything in one folder: the two programs beside their documents.
install(TARGETS mivo mivo-win RUNTIME DESTINATION .)
install(FILES README.md LICENSE ${MIVO_WIN_GENERATED}/installer/README-Windows.txt DESTINATION .)
# The pages the README links, beside it.
install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# The Amiga companion beside them, where `mivo companion` finds it.
if(MIVO_COMPANION_FILE)
  install(FILES ${MIVO_COMPANION_FILE} DESTINATION .)
endif()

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
# The components page offers one box, checked: mivo.exe's folder on PATH, so
# that a command prompt opened afterwards runs mivo.exe by name (/S keeps it).
# CPack's own PATH page is three radio buttons that default to no and adds a
# bin folder that this layout does not have; its AddToPath and RemoveFromPath
# do the work here.
# The page says what the box does in its own text (and, in the defines, has no
# description box that waits for the pointer).
set(CPACK_NSIS_PAGE_COMPONENTS "!define MUI_COMPONENTSPAGE_TEXT_TOP 'With the box checked, a command prompt opened after the install runs mivo.exe by its name. Click Install to start the installation.'
  !insertmacro MUI_PAGE_COMPONENTS")
set(CPACK_NSIS_DEFINES "!define MUI_COMPONENTSPAGE_NODESC
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX 'Software\\mivo'
FunctionEnd
Section 'Add mivo to the PATH' MivoPathSection
SectionEnd")
# After the files: AddToPath adds only a folder that exists. For all users
# when the install is (Program Files), else for the user alone.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  SectionGetFlags \${MivoPathSection} $0
  IntOp $0 $0 & \${SF_SELECTED}
  IntCmp $0 \${SF_SELECTED} 0 mivo_path_done mivo_path_done
    StrCpy $ADD_TO_PATH_ALL_USERS 0
    StrCmp $SV_ALLUSERS 'AllUsers' 0 +2
      StrCpy $ADD_TO_PATH_ALL_USERS 1
    Push $INSTDIR
    Call AddToPath
  mivo_path_done:")
# Out of both PATHs, wherever it was put (a folder not on one is left alone).
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  StrCpy $ADD_TO_PATH_ALL_USERS 1
  Push $INSTDIR
  Call un.RemoveFromPath
  StrCpy $ADD_TO_PATH_ALL_USERS 0
  Push $INSTDIR
  Call un.RemoveFromPath")
# The zip's own README-Windows.txt, put in as CPack packs the zip.
set(MIVO_ZIP_README ${MIVO_WIN_GENERATED}/zip/README-Windows.txt)
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_release_zip.cmake.in
               ${MIVO_WIN_GENERATED}/cpack_project_config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${MIVO_WIN_GENERATED}/cpack_project_config.cmake)
file(WRITE ${MIVO_WIN_GENERATED}/zip_readme.cmake
     "file(COPY_FILE \"${MIVO_ZIP_README}\" \"\${CPACK_TEMPORARY_INSTALL_DIRECTORY}/README-Windows.txt\")\n")
include(CPack)
