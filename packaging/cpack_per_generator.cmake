# Read by cpack once for each generator: the installer is named apart from the ZIP.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "stroven-tools-win32-setup")
endif()
