# Installing the Linux program (cmake --install) and its Debian package
# (make package-linux, which runs CPack): the program, its desktop entry,
# icons, AppStream metadata, manual page, copyright and changelog, and its
# GNOME Shell extension, which the user enables.
include(GNUInstallDirs)

set(BANMACRO_HOMEPAGE "https://github.com/banmacro/banmacro"
    CACHE STRING "The project's home page, named in the package and its metadata")
set(BANMACRO_APPSTREAM_ID "io.github.banmacro.banmacro"
    CACHE STRING "The AppStream component id: the home page's domain, reversed")
set(BANMACRO_MAINTAINER "the banmacro developers <developers@banmacro.example.org>"
    CACHE STRING "The package's maintainer")

set(data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/data)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/banmacro)

# Debian's copyright file, in its machine-readable form, from the LICENSE and
# from the licence of the face the program carries (the Open Font License,
# which goes wherever the face goes).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
                                                               ${BANMACRO_LABEL_FACE_LICENSE})
function(copyright_text file variable)
  file(STRINGS ${file} lines ENCODING UTF-8)
  set(text "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      string(APPEND text " .\n")
    else()
      string(APPEND text " ${line}\n")
    endif()
  endforeach()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
copyright_text(${PROJECT_SOURCE_DIR}/LICENSE license_text)
copyright_text(${BANMACRO_LABEL_FACE_LICENSE} face_license_text)
# The face's copyright holders: the line of its licence that names them.
file(STRINGS ${BANMACRO_LABEL_FACE_LICENSE} face_copyright ENCODING UTF-8 REGEX "^©" LIMIT_COUNT 1)
string(REGEX REPLACE "^© *(.*[^.])\\.?$" "\\1" face_copyright "${face_copyright}")
file(WRITE ${generated}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: banmacro\n"
  "Source: ${BANMACRO_HOMEPAGE}\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 the banmacro developers\n"
  "License: Expat\n"
  "${license_text}"
  "\n"
  "Files: resources/label_font/*\n"
  "Copyright: ${face_copyright}\n"
  "License: OFL-1.1\n"
  "${face_license_text}")

configure_file(${data}/banmacro.metainfo.xml.in
               ${generated}/${BANMACRO_APPSTREAM_ID}.metainfo.xml @ONLY)

# The manual page and the changelog go in compressed, without time stamps.
set(compressed)
foreach(file banmacro.1 changelog)
  add_custom_command(OUTPUT ${generated}/${file}.gz
                     COMMAND gzip -9 -n -c ${data}/${file} > ${generated}/${file}.gz
                     DEPENDS ${data}/${file} VERBATIM)
  list(APPEND compressed ${generated}/${file}.gz)
endforeach()
add_custom_target(banmacro_package_data ALL DEPENDS ${compressed})

install(TARGETS banmacro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${data}/banmacro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${data}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${generated}/${BANMACRO_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/banmacro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/src/wayland/gnome/shell-extension/metadata.json
              ${PROJECT_SOURCE_DIR}/src/wayland/gnome/shell-extension/extension.js
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/banmacro@banmacro.github.io)

# The Debian package: banmacro_VERSION_ARCH.deb in the build folder. Its
# Depends are the shared libraries' packages, as dpkg-shlibdeps finds them,
# and a font with the window's Chinese characters.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME banmacro)
set(CPACK_PACKAGE_VENDOR "the banmacro developers")
set(CPACK_PACKAGE_CONTACT "${BANMACRO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repeats one mouse and keyboard gesture where the pointer rests")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BANMACRO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BANMACRO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Wherever the mouse pointer rests, banmacro performs one fixed gesture: a
right click at the pointer, then the keys Right, Up, Enter and Enter. Three
global hotkeys without modifier drive it from any application: F1 repeats
the gesture at the interval typed into its window, F2 stops, and F5
performs it once. It runs on X11 (and through XWayland).")
include(CPack)
