# What `cmake --install` puts where, and the Debian package CPack makes of it.
# Included by the top-level CMakeLists.txt after GNUInstallDirs; the program itself goes to bin/.
set(QUORVIN_DATA ${CMAKE_CURRENT_LIST_DIR})
set(QUORVIN_SHARE ${CMAKE_INSTALL_DATADIR})

# The launcher and the icon it names, in the hicolor theme every desktop looks in.
install(FILES ${QUORVIN_DATA}/velto-quorvin.desktop DESTINATION ${QUORVIN_SHARE}/applications)
install(FILES ${QUORVIN_DATA}/icons/velto-quorvin.svg
        DESTINATION ${QUORVIN_SHARE}/icons/hicolor/scalable/apps)
foreach(size IN ITEMS 16 32 48 64 128 256)
    install(FILES ${QUORVIN_DATA}/icons/hicolor/${size}x${size}/apps/velto-quorvin.png
            DESTINATION ${QUORVIN_SHARE}/icons/hicolor/${size}x${size}/apps)
endforeach()

# What software centres show of the program, found by the launcher it names.
install(FILES ${QUORVIN_DATA}/org.veltoquorvin.Quorvin.metainfo.xml
        DESTINATION ${QUORVIN_SHARE}/metainfo)

# The user unit that runs `quorvin --lean` (installed, not enabled:
# `systemctl --user enable --now velto-quorvin-lean`). It names the program without a folder,
# which systemd finds in /usr/local/bin and /usr/bin alike.
install(FILES ${QUORVIN_DATA}/velto-quorvin-lean.service DESTINATION lib/systemd/user)

# The help document, where the program looks for it: ../share/velto-quorvin/ beside bin/.
install(FILES ${QUORVIN_DATA}/qv3x.hlp DESTINATION ${QUORVIN_SHARE}/velto-quorvin)

# Compressed files carry no name or time stamp (gzip -n), so the package builds reproducibly.
set(QUORVIN_GZ_DIR ${CMAKE_BINARY_DIR}/gz)
function(quorvin_gzip source name)
    add_custom_command(OUTPUT ${QUORVIN_GZ_DIR}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVIN_GZ_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${QUORVIN_GZ_DIR}/${name}
        COMMAND gzip -9nf ${QUORVIN_GZ_DIR}/${name}
        DEPENDS ${source} VERBATIM)
endfunction()

# The manual page.
quorvin_gzip(${QUORVIN_DATA}/quorvin.1 quorvin.1)
install(FILES ${QUORVIN_GZ_DIR}/quorvin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's copyright file and change log (named as for a package that is its own upstream).
configure_file(${QUORVIN_DATA}/debian/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
quorvin_gzip(${CMAKE_BINARY_DIR}/changelog changelog)
set(QUORVIN_DOC_DIR ${QUORVIN_SHARE}/doc/velto-quorvin)
install(FILES ${QUORVIN_DATA}/debian/copyright ${QUORVIN_GZ_DIR}/changelog.gz
        DESTINATION ${QUORVIN_DOC_DIR})

add_custom_target(quorvin_compressed_docs ALL
    DEPENDS ${QUORVIN_GZ_DIR}/quorvin.1.gz ${QUORVIN_GZ_DIR}/changelog.gz)
# Made with the program, so that a build of the program alone (scripts/run.sh) can be installed
# and packaged as it stands.
add_dependencies(quorvin quorvin_compressed_docs)

# A fully read-only global offset table, as Debian builds its programs.
target_link_options(quorvin PRIVATE LINKER:-z,relro LINKER:-z,now)

# The Debian package: velto-quorvin_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velto-quorvin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velto Quorvin developers")
set(CPACK_PACKAGE_CONTACT "Velto Quorvin developers <dev@quorvin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch available memory and free memory on demand")
# The long description, one line to an element; CPack indents them as Debian wants.
set(QUORVIN_DESCRIPTION
    "A small desktop window that shows, once a second, how much memory the"
    "system has available: as a figure, as a gauge of available against total"
    "memory, and as the window's icon name, which window lists and the"
    "minimised window show."
    "."
    "Free Now! occupies a set amount of memory in one go, so that the kernel"
    "drops page cache and pages other memory out to swap, and then gives all"
    "of it back. Memory can also be freed automatically, whenever available"
    "memory falls below a level or every so many minutes. Where the desktop"
    "has a system tray, an icon there shows the available percentage.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${QUORVIN_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velto Quorvin developers <dev@quorvin.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The address the metainfo file gives as the program's home page.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veltoquorvin.org/")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links come from dpkg-shlibdeps (package dpkg-dev). Qt loads its
# X11 platform plugin at run time, so no library names it: on Debian 12 the plugin
# (qt6/plugins/platforms/libqxcb.so) is in libqt6gui6, which the link already brings in. The
# window's fonts are Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
include(CPack)
