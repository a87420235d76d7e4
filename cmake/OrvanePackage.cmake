# The Debian package, made by CPack: `cpack -G DEB` in the build folder (or
# the target `package`) writes orvane_<version>_<arch>.deb, holding what
# `cmake --install` installs under /usr, the program stripped, and the
# documentation files Debian asks for, every file with the mode Debian
# expects (dist/debian/finish_package.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_CONTACT "Vantrel <orvane@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "detector and cleaner for the VBS.LoveLetter worm")
file(READ ${PROJECT_SOURCE_DIR}/dist/debian/description CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/dist/debian/finish_package.cmake)
set(CPACK_ORVANE_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/dist/debian)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The links of the About box open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The guard's settings stay as an administrator changed them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/conffiles)

include(CPack)
