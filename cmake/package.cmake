# The Windows build's packages: a ZIP and a per-user installer (NSIS), both
# of the programs and stroven.dll in bin/, a short README on running them
# and the licence: all that the install puts in (the test tools are never
# installed).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME "stroven-tools")
set(CPACK_PACKAGE_VERSION "1.0")
set(CPACK_PACKAGE_FILE_NAME "stroven-tools-win32")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

# The installer is built from the project's own script template
# (packaging/NSIS.template.in), named apart from the ZIP.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_per_generator.cmake)
# A Start-menu entry for every tool's program, and its removal: lines that
# use the template's macros (no quotes or backslashes, which CPack's own
# configuration file would take for its own).
get_property(tool_programs GLOBAL PROPERTY TOOL_PROGRAMS)
set(CPACK_NSIS_TOOL_SHORTCUTS "")
set(CPACK_NSIS_DELETE_TOOL_SHORTCUTS "")
foreach(program ${tool_programs})
    string(APPEND CPACK_NSIS_TOOL_SHORTCUTS "    !insertmacro TOOL_SHORTCUT ${program}\n")
    string(APPEND CPACK_NSIS_DELETE_TOOL_SHORTCUTS "    !insertmacro DELETE_TOOL_SHORTCUT ${program}\n")
endforeach()
include(CPack)
