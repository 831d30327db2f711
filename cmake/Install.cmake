# What `cmake --install` installs: the product alone.
#   bin/                    the programs a user starts
#   lib/quillmoor/          the engine, the rule client and the platform library,
#                           found through RUNPATHs relative to $ORIGIN, so that a
#                           prefix can be moved as a whole
#   share/                  desktop entries, icons, AppStream metainfo, manual
#                           pages, the autostart entry a user may enable
#   lib/systemd/user/       the engine's and the SMS bridges' user units
# Tests, benchmarks, fuzz targets and test helpers have no install rule.
set(QUILL_USER_PROGRAMS quillmoor_organizer quilltmail quillctl quillphone quillmodem)
set(QUILL_PRIVATE_PROGRAMS quillrun)
set(QUILL_PRIVATE_LIBRARIES quill_platform quillmoor)

# From bin/ the private folder is ../lib/quillmoor; inside it, $ORIGIN.
set_target_properties(${QUILL_USER_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/${QUILL_PRIVATE_FROM_BIN}")
set_target_properties(${QUILL_PRIVATE_PROGRAMS} ${QUILL_PRIVATE_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${QUILL_USER_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${QUILL_PRIVATE_PROGRAMS} RUNTIME DESTINATION ${QUILL_PRIVATE_LIBDIR})
install(TARGETS ${QUILL_PRIVATE_LIBRARIES} LIBRARY DESTINATION ${QUILL_PRIVATE_LIBDIR})

set(quill_dist ${PROJECT_SOURCE_DIR}/dist)
install(DIRECTORY ${quill_dist}/applications/ DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${quill_dist}/metainfo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${quill_dist}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Not in /etc/xdg/autostart: the tray at login is the user's choice
# (cp it into ~/.config/autostart/).
install(DIRECTORY ${quill_dist}/autostart/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quillmoor/autostart)
# Manual pages and the change log compressed, as Debian's policy and man
# itself expect them.
set(quill_gzipped "")
foreach(page quillmoor.1 quilltmail.1 quillctl.1 quillphone.1 quillmodem.1 quillrun.8)
  list(APPEND quill_gzipped ${quill_dist}/man/${page})
endforeach()
list(APPEND quill_gzipped ${quill_dist}/changelog)
set(quill_gzip_outputs "")
foreach(source ${quill_gzipped})
  get_filename_component(name ${source} NAME)
  set(output ${PROJECT_BINARY_DIR}/dist/${name}.gz)
  add_custom_command(OUTPUT ${output} DEPENDS ${source}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/dist
                     COMMAND gzip -9nc ${source} > ${output}
                     VERBATIM)
  list(APPEND quill_gzip_outputs ${output})
endforeach()
add_custom_target(quill_dist_files ALL DEPENDS ${quill_gzip_outputs})
set(quill_built ${PROJECT_BINARY_DIR}/dist)
install(FILES ${quill_built}/quillmoor.1.gz ${quill_built}/quilltmail.1.gz ${quill_built}/quillctl.1.gz
              ${quill_built}/quillphone.1.gz ${quill_built}/quillmodem.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${quill_built}/quillrun.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${quill_built}/changelog.gz ${quill_dist}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmoor)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmoor)

# The units name their programs by absolute path, and the prefix is known
# only when installing (cmake --install --prefix), so they are written then.
install(CODE "
  file(GLOB units \"${quill_dist}/systemd/*.service.in\")
  foreach(unit \${units})
    get_filename_component(name \${unit} NAME)
    string(REGEX REPLACE \"[.]in$\" \"\" name \${name})
    set(QUILL_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(QUILL_PRIVATE_DIR \"\${CMAKE_INSTALL_PREFIX}/${QUILL_PRIVATE_LIBDIR}\")
    configure_file(\${unit} \"${PROJECT_BINARY_DIR}/systemd-units/\${name}\" @ONLY)
    file(INSTALL \"${PROJECT_BINARY_DIR}/systemd-units/\${name}\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\")
  endforeach()
")

# ./quill package: a Debian package of the same files, its dependencies read
# from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rule-based SMS organizer")
set(CPACK_PACKAGE_CONTACT "The Quillmoor developers <quillmoor@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private folder's libraries are the package's own, not dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmoor organizes the text messages of a phone or a desktop with a modem.\n\
The user keeps profiles, switches one on, and writes rules that block, allow,\n\
hide, store, answer, forward, back up or export incoming text messages.\n\
Real SMS arrive from ModemManager, gammu-smsd or smstools.")
# Loaded when the first bubble or sound needs them, so not found by
# dpkg-shlibdeps: the desktop's sound, the icons the organizer draws with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, tango-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcanberra0, libcanberra-pulse")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "modemmanager")
set(CPACK_STRIP_FILES ON)
include(CPack)
