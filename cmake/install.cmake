# What `cmake --install` puts where, and the Debian package CPack builds from it:
#   bin/                  the door, the network processor and the sysop's tools
#   share/salvia/demo/    a ready door directory (screens, libraries, configuration, database)
#   share/salvia/network/ the board's mailer and tosser fragments, the mail event and its
#                         systemd units (the units also in lib/systemd/system, where systemd
#                         looks for them)
#   share/man/man1/       a man page for each program (every man/*.1, gzipped as man-db
#                         and Debian expect)
#   share/doc/salvia/     the copyright file and the Debian changelog (cmake/package.cmake)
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

# The network recipe as the repository holds it: what a sysop fills in, and what the
# end-to-end network tests build their boards from.
set(SALVIA_NETWORK_SOURCE ${PROJECT_SOURCE_DIR}/share/salvia/network)
set(SALVIA_NETWORK_UNITS
    ${SALVIA_NETWORK_SOURCE}/salvia-mail-event@.service
    ${SALVIA_NETWORK_SOURCE}/salvia-mail-event@.timer)
install(FILES
    ${SALVIA_NETWORK_SOURCE}/binkd.conf
    ${SALVIA_NETWORK_SOURCE}/binkd-node.conf
    ${SALVIA_NETWORK_SOURCE}/crashmail.prefs
    ${SALVIA_NETWORK_SOURCE}/crashmail-node.prefs
    ${SALVIA_NETWORK_SOURCE}/mail-event.conf
    ${SALVIA_NETWORK_UNITS}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/salvia/network)
install(PROGRAMS ${SALVIA_NETWORK_SOURCE}/mail-event
    DESTINATION ${CMAKE_INSTALL_DATADIR}/salvia/network)
install(FILES ${SALVIA_NETWORK_UNITS} DESTINATION lib/systemd/system)

# gzip -9n: the smallest form, and no name or time stamp in it, so that two builds of one
# source give the same bytes.
function(salvia_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9nc ${source} > ${output}
        DEPENDS ${source} VERBATIM)
endfunction()

file(GLOB SALVIA_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(SALVIA_GZIPPED_MAN_PAGES)
foreach(page IN LISTS SALVIA_MAN_PAGES)
    get_filename_component(name ${page} NAME)
    set(gzipped ${PROJECT_BINARY_DIR}/man/${name}.gz)
    salvia_gzip(${page} ${gzipped})
    list(APPEND SALVIA_GZIPPED_MAN_PAGES ${gzipped})
endforeach()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
add_custom_target(salvia_man_pages ALL DEPENDS ${SALVIA_GZIPPED_MAN_PAGES})
install(FILES ${SALVIA_GZIPPED_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(cmake/package.cmake)

