# Install layout and the Debian package (cpack -G DEB in the build folder).
#   <prefix>/bin/tunpak-player, tunpak-pack, tunpak-decode
#   <prefix>/share/applications/tunpak-player.desktop
#   <prefix>/share/icons/hicolor/<size>x<size>/apps/tunpak-player.png
# tunpak-pack finds the player beside itself, so the installed pair works together.
include(GNUInstallDirs)

# A Release install carries no symbols even without --strip; other builds keep what they have
# unless --strip is given.
install(CODE [[
  if(CMAKE_INSTALL_CONFIG_NAME MATCHES "^(Release|MinSizeRel)$")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])
foreach(program IN ITEMS tunpak-player tunpak-pack tunpak-decode)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/resources/tunpak-player.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN ITEMS 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tunpak-player-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tunpak-player.png)
endforeach()

set(CPACK_PACKAGE_NAME tunpak-player)
set(CPACK_PACKAGE_VENDOR "Tunpak Player")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small skinned MP3 player")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tunpak Player plays MP3 files in a small skinned window with a play list and a spectrum.\n"
  "tunpak-pack wraps the player and an MP3 into one file that plays when it is started;\n"
  "tunpak-decode shows a track's properties and decodes it to WAV.")
set(CPACK_PACKAGE_CONTACT "Tunpak Player developers <tunpak-player@localhost>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# shlibdeps sees NEEDED libraries only; those the player loads itself come from a committed list,
# which a test holds to what shlibdeps gives for the functions the player calls.
if(TUNPAK_DEFER_TOOLKIT)
  set(deferred_depends_file ${CMAKE_CURRENT_LIST_DIR}/deferred-toolkit-depends.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${deferred_depends_file})
  file(STRINGS ${deferred_depends_file} deferred_depends REGEX "^[^#]")
  list(JOIN deferred_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
# tunpak-pack runs objcopy to leave the player's debug sections out.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS binutils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
