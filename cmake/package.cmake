# The Debian package CPack builds from what cmake/install.cmake installs, with the two files
# every Debian package carries in /usr/share/doc/<package>: the copyright file and
# changelog.Debian.gz. `lintian` on the .deb (scripts/check-package) reports no error.

set(SALVIA_DEBIAN_MAINTAINER "Salvia maintainers <salvia@example.org>" CACHE STRING
    "The Maintainer field of the Debian package and the signer of its changelog entry")
set(SALVIA_DEBIAN_REVISION 1 CACHE STRING
    "The Debian revision of the package: salvia_<version>-<revision>_<arch>.deb")
set(SALVIA_DEBIAN_VERSION ${PROJECT_VERSION}-${SALVIA_DEBIAN_REVISION})

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
    ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
salvia_gzip(${PROJECT_BINARY_DIR}/packaging/changelog.Debian
    ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_target(salvia_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
    ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB (in the build directory) makes salvia_<version>-<revision>_<arch>.deb; its
# Depends line comes from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME salvia)
set(CPACK_PACKAGE_VENDOR "Hollisoft")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "medical-information BBS door and its FidoNet network processor")
set(CPACK_PACKAGE_DESCRIPTION "salvia is a BBS door that lets a caller diagnose an illness
from two symptoms, read an illness database, a medical journal and a pharmacy,
and ask the other boards of its network. tansy carries the door's queries and
replies over FidoNet netmail. salvia-db, salvia-dropfile and salvia-console
(any node's console, from any terminal) are the sysop's tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SALVIA_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The mailer and tosser the shipped network recipe is written for.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd, crashmail")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SALVIA_DEBIAN_MAINTAINER})
include(CPack)
