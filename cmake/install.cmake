# Installing Oxle, and its two packages.
#
#   cmake --install build/default [--prefix P]   the program as a system install: P/bin/oxle
#       (stripped), its desktop entry, hicolor icon and AppStream data under P/share, and the
#       Vault's polkit action in /usr/share/polkit-1/actions whatever P is (polkit reads no other
#       folder; DESTDIR applies as usual)
#   cpack --config build/default/CPackConfig.cmake
#       oxle_VERSION_amd64.deb      that install for the package manager, which also updates it
#       oxle-VERSION-linux-x86_64.tar.gz   the per-user install with its install.sh; it alone
#       carries the marker of a copy that updates itself
include(GNUInstallDirs)

set(OXLE_ID app.velmoran.oxle)
set(OXLE_DATA ${CMAKE_SOURCE_DIR}/data)
set(OXLE_ICON ${CMAKE_SOURCE_DIR}/ui/public/logo.png)
file(WRITE ${CMAKE_BINARY_DIR}/package-files/version "${PROJECT_VERSION}\n")
find_program(OXLE_STRIP NAMES strip REQUIRED)

# The program never ships its debug information.
function(oxle_install_stripped component relative_path)
  install(CODE "execute_process(COMMAND \"${OXLE_STRIP}\" --strip-all
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${relative_path}\" COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT ${component} ${ARGN})
endfunction()

# --- The system install ---------------------------------------------------------------------
install(TARGETS oxle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
oxle_install_stripped(program ${CMAKE_INSTALL_BINDIR}/oxle)
# The entry names the program by its absolute path under the prefix the install really uses.
install(CODE "
  file(READ \"${OXLE_DATA}/${OXLE_ID}.desktop.in\" entry)
  string(REPLACE \"@OXLE_EXEC@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/oxle\" entry \"\${entry}\")
  set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications/${OXLE_ID}.desktop\")
  file(WRITE \"\${path}\" \"\${entry}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${path}\")
  message(STATUS \"Installing: \${path}\")" COMPONENT program)
install(FILES ${OXLE_ICON} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/256x256/apps
        RENAME ${OXLE_ID}.png COMPONENT program)
install(FILES ${OXLE_DATA}/${OXLE_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo
        COMPONENT program)
install(FILES ${OXLE_DATA}/${OXLE_ID}.policy DESTINATION /usr/share/polkit-1/actions COMPONENT polkit)

# --- The per-user package: one folder, laid out as its install.sh and the updater expect ------
install(PROGRAMS $<TARGET_FILE:oxle> ${OXLE_DATA}/install.sh DESTINATION .
        COMPONENT peruser EXCLUDE_FROM_ALL)
oxle_install_stripped(peruser oxle EXCLUDE_FROM_ALL)
install(FILES ${OXLE_DATA}/Oxle.self-update ${CMAKE_BINARY_DIR}/package-files/version DESTINATION .
        COMPONENT peruser EXCLUDE_FROM_ALL)
install(FILES ${OXLE_DATA}/${OXLE_ID}.desktop.in DESTINATION share/applications
        COMPONENT peruser EXCLUDE_FROM_ALL)
install(FILES ${OXLE_ICON} DESTINATION share/icons/hicolor/256x256/apps RENAME ${OXLE_ID}.png
        COMPONENT peruser EXCLUDE_FROM_ALL)
install(FILES ${OXLE_DATA}/${OXLE_ID}.metainfo.xml DESTINATION share/metainfo
        COMPONENT peruser EXCLUDE_FROM_ALL)
install(FILES ${OXLE_DATA}/${OXLE_ID}.policy DESTINATION share/polkit-1/actions
        COMPONENT peruser EXCLUDE_FROM_ALL)

# --- Packages -------------------------------------------------------------------------------
# The automation build trusts a test release key: it is never packaged.
if(OXLE_AUTOMATION)
  return()
endif()
set(CPACK_PACKAGE_NAME oxle)
set(CPACK_PACKAGE_VENDOR "Velmoran")
set(CPACK_PACKAGE_CONTACT "Velmoran <oxle@velmoran.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A local-first desktop workspace for your tools and media")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_generators.cmake)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What scanning the program's libraries cannot find: media playback in the web view, the
# authorities of HTTPS requests; and what makes the Vault, the keyring and the desktop settings
# work where the desktop brings them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | keepassxc, polkitd, polkit-1-auth-agent, xdg-desktop-portal")
include(CPack)
