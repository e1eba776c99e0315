# The Debian package of the player (`make package`): what `cmake --install` puts under /usr, with the
# dependencies dpkg-shlibdeps finds in the libraries the executable links, and those Qt loads at run
# time (QML modules, plugins), which are found when the package is made (debian-runtime-depends.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin-media-player)
set(CPACK_PACKAGE_VENDOR TavrinMediaPlayer)
set(CPACK_PACKAGE_CONTACT "TavrinMediaPlayer maintainers <maintainers@tavrin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Media player for files, network streams and IPTV channel lists")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A single-window media player for local video and audio files, HTTP and HTTPS streams,\n\
video-service links and IPTV channel lists from M3U playlists, with portrait display\n\
modes and MP4 recording of what it shows.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by Qt at run time, so invisible to dpkg-shlibdeps: modules that the player's QML modules
# need without importing them by name, the SVG image and icon plugins (the icon, the control bar's
# symbols), the icon theme the symbols fall back to, and Mesa's OpenGL drivers for the picture.
set(TAVRIN_DEBIAN_RUNTIME_DEPENDS
    qml6-module-qtqml-workerscript qml6-module-qtquick-window qml6-module-qtquick-templates libqt6svg6
    adwaita-icon-theme libgl1-mesa-dri)
set(TAVRIN_QML_SOURCE_DIR ${PROJECT_SOURCE_DIR}/src)
get_target_property(TAVRIN_QML_IMPORT_SCANNER Qt6::qmlimportscanner IMPORTED_LOCATION)
set(TAVRIN_QT_QML_DIR ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-runtime-depends.cmake.in
               ${PROJECT_BINARY_DIR}/debian-runtime-depends.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/debian-runtime-depends.cmake)
include(CPack)
