# The Debian package: `cpack -G DEB` in a build configured with
# -DTOLVANE_DEB_PACKAGE=ON makes tolvane_<version>_<arch>.deb of everything
# the build installs, under /usr, with the notices Debian wants beside it.
# scripts/build-deb.sh does all of it.
if(WIN32 OR NOT TOLVANE_BUILD_APP)
  message(FATAL_ERROR "The Debian package needs the Linux build with the window")
endif()

set(debian ${PROJECT_SOURCE_DIR}/packaging/debian)

# The version lives in project(); the changelog and the AppStream releases
# record it, so a package whose records name another version is refused.
file(STRINGS ${debian}/changelog newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^tolvane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is not version "
    "${PROJECT_VERSION}: ${newest_entry}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/tolvane.metainfo.xml newest_release
  REGEX "<release " LIMIT_COUNT 1)
if(NOT newest_release MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/tolvane.metainfo.xml: the newest release is not version "
    "${PROJECT_VERSION}: ${newest_release}")
endif()

include(GNUInstallDirs)
set(documents ${CMAKE_INSTALL_DATADIR}/doc/tolvane)
install(FILES ${debian}/copyright DESTINATION ${documents})
tolvane_install_gzipped(${debian}/changelog ${documents})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Whatever the umask of the one who builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(TOLVANE_DEB_MAINTAINER "Tolvane developers <tolvane@example.org>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TOLVANE_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shrinks oversized images dropped on a small window")
set(CPACK_PACKAGE_DESCRIPTION [=[
Tolvane shows one small dark window. Drop a JPEG, TIFF, PNG or BMP file on
it: it shows the image and logs its path and pixel size. When a side exceeds
2048 pixels it writes an area-averaged reduction beside the input, aspect
ratio kept, with _2048 added to the name: as PNG for JPEG, TIFF and PNG
input, as BMP for BMP input.
.
tolvane-cli does the same conversion from a terminal, several files at once.]=])
# The libraries the programs link are found by dpkg-shlibdeps. What they do
# not link but need: Qt's platform plugins, which Qt loads when the window
# opens (libqt6gui6 only recommends them), and a font with Japanese glyphs,
# in which every text of the window and every message is written.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
