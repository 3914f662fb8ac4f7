# What `cmake --install` puts where, and the Debian package CPack builds from it:
#   bin/                  the door, the network processor and the sysop's tools
#   share/salvia/demo/    a ready door directory (screens, libraries, configuration, database)
#   share/man/man1/       a man page for each program (every man/*.1)
include(GNUInstallDirs)

set(SALVIA_PROGRAMS salvia tansy salvia-db salvia-dropfile)
if(TARGET salvia-console)
    list(APPEND SALVIA_PROGRAMS salvia-console)
endif()
install(TARGETS ${SALVIA_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The demo directory as the repository holds it, less the screens' generator and whatever a
# session left there, and with the database the build made from its text.
install(DIRECTORY demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/salvia/demo
    PATTERN tools EXCLUDE
    PATTERN .gitattributes EXCLUDE
    PATTERN salvia.dat EXCLUDE
    PATTERN PORTICO.ERR EXCLUDE
    PATTERN *.SLV EXCLUDE
    PATTERN *.REP EXCLUDE)
install(FILES ${SALVIA_DEMO_DATABASE} DESTINATION ${CMAKE_INSTALL_DATADIR}/salvia/demo)

file(GLOB SALVIA_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${SALVIA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cpack -G DEB (in the build directory) makes salvia_<version>_<arch>.deb; its Depends line
# comes from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME salvia)
set(CPACK_PACKAGE_VENDOR "Hollisoft")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "medical-information BBS door and its FidoNet network processor")
set(CPACK_PACKAGE_DESCRIPTION "salvia is a BBS door that lets a caller diagnose an illness from
two symptoms, read an illness database, a medical journal and a pharmacy, and ask the
other boards of its network. tansy carries the door's queries and replies over FidoNet
netmail. salvia-db, salvia-dropfile and salvia-console (any node's console, from any
terminal) are the sysop's tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(SALVIA_PACKAGE_MAINTAINER "Salvia maintainers <salvia@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SALVIA_PACKAGE_MAINTAINER})
include(CPack)
