# The Debian package of the Linux build: `cpack -G DEB` in build/native
# makes stroven-tools_<version>_<arch>.deb of everything `cmake --install`
# puts in (the programs, the library and what builds on it, the udev rule,
# the modules-load file, the group and the unit), under /usr, with the
# maintainer scripts of packaging/debian (and ldconfig's trigger) that make the uinput group, load
# uinput and tell udev and systemd, and never enable lockswap unasked.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/stroven-tools)
# A native package's change log, compressed as Debian has it (no name or
# time in the header, so the package is the same from one build to the next).
set(debian_changelog ${CMAKE_BINARY_DIR}/debian-changelog.gz)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
                OUTPUT_FILE ${debian_changelog} COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
install(FILES ${debian_changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/stroven-tools RENAME changelog.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stroven-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "stroven tools developers <developers@stroven-tools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "input tools on the stroven stroke-capture library")
# CPack puts the summary first and indents the rest.
set(CPACK_PACKAGE_DESCRIPTION "Four small tools between the keyboards and mice and the system: sasblock
withholds Ctrl+Alt+Delete, lockswap makes Caps Lock an Esc and a Ctrl
(a systemd unit starts it at boot, once enabled), spiroplot draws curves
through an impersonated mouse, and strokemon shows or records every stroke.
.
They run on the library libstroven.so.1 (evdev in, uinput out; it also
plays stroke scripts for tests), shipped with its header, pkg-config file
and CMake package for programs of one's own. Members of the input and
uinput groups run them without root.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The unit names lockswap by its installed path: install under the real
# prefix into a staging root, not under a staging prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs and the library link, from dpkg-shlibdeps; the
# group is made with groupadd (passwd) where systemd-sysusers is missing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev, kmod")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm
    ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
