# Installing zolcfg (make install) and its Debian package (make deb).
#
# The manual page is installed compressed, as Debian wants it; the Debian copyright
# file and changelog go only into the package (component deb), not into make install.
include(GNUInstallDirs)
find_program(ZOLCFG_GZIP gzip REQUIRED)

set(ZOLCFG_DEB_RELEASE 1)
set(ManPageGz ${CMAKE_CURRENT_BINARY_DIR}/zolcfg.1.gz)
set(ChangelogGz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
configure_file(cmake/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY)

# -n: no name or time stamp inside, so the same sources give the same bytes.
add_custom_command(OUTPUT ${ManPageGz}
                   COMMAND sh -c "${ZOLCFG_GZIP} -9n < '${CMAKE_CURRENT_SOURCE_DIR}/docs/zolcfg.1' > '${ManPageGz}'"
                   DEPENDS docs/zolcfg.1 VERBATIM)
add_custom_command(OUTPUT ${ChangelogGz}
                   COMMAND sh -c "${ZOLCFG_GZIP} -9n < '${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian' > '${ChangelogGz}'"
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian VERBATIM)
add_custom_target(zolcfg_docs ALL DEPENDS ${ManPageGz} ${ChangelogGz})

install(FILES ${ManPageGz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The shells' completions, where bash-completion and zsh look for them.
install(FILES completion/zolcfg.bash RENAME zolcfg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES completion/_zolcfg DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES cmake/debian/copyright ${ChangelogGz}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zolcfg COMPONENT deb EXCLUDE_FROM_ALL)
# The package is built here, never uploaded to Debian: no bug for it to close.
install(FILES cmake/debian/lintian-overrides RENAME zolcfg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zolcfg)
set(CPACK_PACKAGE_VENDOR "The zolcfg authors")
set(CPACK_PACKAGE_CONTACT "zolcfg maintainers <zolcfg@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set the defaults stored inside ZOL.EXE from a terminal")
# Lines of the extended description as dpkg shows them, each under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "zolcfg edits the configuration block stored inside ZOL.EXE, the executable"
       "of a memory-resident DOS utility: its hot key, the colours of its help"
       "window and marking block, sound or window notification, the marker block's"
       "place and width, and how it uses memory."
       "."
       "It shows a pull-down menu and dialogs on an 80x25 text screen in a POSIX"
       "terminal (xterm, GNOME Terminal, kitty, tmux, the Linux console), and"
       "patches the block back into the file in place, touching no other byte.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The program as make install has it, plus the Debian files.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};zolcfg;Unspecified;/" "${CMAKE_BINARY_DIR};zolcfg;deb;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZOLCFG_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Images that only QEMU's block layer can patch need its daemon, and libnbd, which
# zolcfg loads at run time (files/BlockLayer.h): neither is needed to run.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qemu-system-common, libnbd0")
include(CPack)
