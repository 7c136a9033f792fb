# What `cmake --install` puts on a Linux desktop and the .deb that CPack makes of it: the
# program in libexec beside its web-process extension (which it finds beside itself) and
# linked from bin, the desktop entry, the icon in the hicolor theme at the usual sizes, and
# the AppStream metainfo, all named by the application identifier of the configuration.
include(GNUInstallDirs)

set(APP_ID ${VANTLE_APP_ID})

set(PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vantle.desktop.in ${PACKAGING_DIR}/${APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vantle.metainfo.xml.in ${PACKAGING_DIR}/${APP_ID}.metainfo.xml @ONLY)

install(TARGETS vantle RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vantle)
install(TARGETS vantle_webext LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vantle/webext)
file(RELATIVE_PATH program_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBEXECDIR}/vantle/vantle)
file(CREATE_LINK ${program_from_bin} ${PACKAGING_DIR}/vantle SYMBOLIC)
install(FILES ${PACKAGING_DIR}/vantle DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PACKAGING_DIR}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PACKAGING_DIR}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${APP_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${APP_ID}.svg)
foreach(size IN LISTS APP_ICON_SIZES)
  install(FILES ${APP_ICON_DIR}/${size}/${APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantle)
set(CPACK_PACKAGE_VENDOR Vantle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reading library and Markdown knowledge base (栖页)")
set(CPACK_PACKAGE_DESCRIPTION
  "Gathers EPUB and PDF books, text files, web articles, podcast episodes and local media (transcribed) into a local library, reads them with translation of selected text, and distils them into a git-versioned folder of Markdown pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vantle")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# The shared libraries come from the binaries themselves; the programs and media plug-ins
# the app runs at run time are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "ffmpeg, git, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
# A Secret Service for the API keys (most desktops bring one) and CJK fonts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, fonts-noto-cjk")
include(CPack)
