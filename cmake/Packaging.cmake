# What `cmake --install` puts where, and the Debian package made from it
# with `cpack -G DEB` (scripts/package.sh runs both for a /usr install).

set(LUMARO_APP_ID com.lumaro.desktop)
set(LUMARO_MAINTAINER "Lumaro Developers <packaging@lumaro.com>")

# --- The program and its engine module, in the layout of the build tree ----
install(TARGETS lumaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS lumaro-webkit LIBRARY DESTINATION ${LUMARO_MODULE_SUBDIR})

# --- Desktop integration: menu entry, icons, software-centre metadata ------
install(FILES packaging/${LUMARO_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${LUMARO_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon "32x32.png=32x32" "128x128.png=128x128" "128x128@2x.png=256x256")
  string(REPLACE "=" ";" icon "${icon}")
  list(GET icon 0 source)
  list(GET icon 1 size)
  install(FILES icons/${source} RENAME ${LUMARO_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# --- Manual page, copyright and changelog; Debian wants the last two in the
# doc folder and the changelogs and manuals compressed without timestamps.
set(LUMARO_GZIPPED "")
foreach(file lumaro.1 changelog)
  set(output ${CMAKE_BINARY_DIR}/packaging/${file}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9n --stdout ${CMAKE_SOURCE_DIR}/packaging/${file} > ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${file}
    COMMENT "Compressing packaging/${file}")
  list(APPEND LUMARO_GZIPPED ${output})
endforeach()
add_custom_target(lumaro_packaging_docs ALL DEPENDS ${LUMARO_GZIPPED})
install(FILES ${CMAKE_BINARY_DIR}/packaging/lumaro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- The Debian package -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${LUMARO_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMARO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries that the program and the engine module
# link against, plus the engine's sandbox for its web processes (bubblewrap,
# and the D-Bus proxy it puts between them and the session); the codecs are
# only recommended, since without them the splash page tells the user what
# to install.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gstreamer1.0-libav, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian's synopsis must not begin with the package name, so it is not the
# project's description "Lumaro - IPTV Player".
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IPTV player for the desktop")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lumaro puts your IPTV channels on screen in a window of its own. It finds
a mirror of the service that is up, opens the player there and shows it
once it has loaded.
.
The player is a remote site, so the web engine's security updates matter:
Debian 13 or later is recommended. On Debian 12 it runs, but that release's
WebKitGTK gets no more security fixes, and the engine's sandbox is then the
only line between the site and the user.")
include(CPack)
