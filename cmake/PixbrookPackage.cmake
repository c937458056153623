# Installing like a Linux program: both programs on the PATH (links into the application tree, so
# they still find their plugins and settings beside them), the manual page, and a Debian package
# built with `cpack -G DEB` whose dependencies are worked out from the libraries the programs and
# plugins load.

# bin/pixbrook and bin/pixbrook-batch: relative links, so the tree can be moved or staged whole.
file(RELATIVE_PATH PXB_BIN_TO_APP "/prefix/bin" "/prefix/${PXB_INSTALL_DIR}")
set(PXB_BIN_LINK_DIR "${CMAKE_BINARY_DIR}/install-links")
file(MAKE_DIRECTORY "${PXB_BIN_LINK_DIR}")
foreach(program pixbrook pixbrook-batch)
  file(CREATE_LINK "${PXB_BIN_TO_APP}/${program}" "${PXB_BIN_LINK_DIR}/${program}" SYMBOLIC)
  install(FILES "${PXB_BIN_LINK_DIR}/${program}" DESTINATION bin)
endforeach()

# The manual page, compressed as Debian's man expects it.
set(PXB_MAN_PAGE "${CMAKE_BINARY_DIR}/docs/pixbrook-batch.1.gz")
add_custom_command(OUTPUT "${PXB_MAN_PAGE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/docs"
  COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/docs/pixbrook-batch.1" > "${PXB_MAN_PAGE}"
  DEPENDS "${PROJECT_SOURCE_DIR}/docs/pixbrook-batch.1"
  COMMENT "Compressing the manual page")
add_custom_target(pxbmanpage ALL DEPENDS "${PXB_MAN_PAGE}")
install(FILES "${PXB_MAN_PAGE}" DESTINATION share/man/man1)

# The Debian package. dpkg-shlibdeps reads every program and plugin of the package, so the
# Depends line names exactly the system libraries they load; the private libraries of the
# application tree are found through their run paths.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "pixbrook")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Pixbrook developers <pixbrook@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch image converter with a window and a command line")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "batch image converter with a window and a command line\n"
  " Pixbrook converts many pictures at once through output formats: chains of resize,\n"
  " crop, rotate, brightness, grayscale, frame and watermark steps ending in BMP, GIF,\n"
  " JPEG, PNG, TIFF, WebP, AVIF or HEIC files. pixbrook is the window, pixbrook-batch\n"
  " the same engine for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time without a link: Qt's platform plugins for the window, and a font for the
# text watermark.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nautilus, dolphin")
# The package installs below /usr only; nothing of the build tree's settings goes with it.
set(CPACK_STRIP_FILES ON)
include(CPack)
