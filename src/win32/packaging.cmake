# The release: one zip (CPack's ZIP generator) holding banmacro.exe, a short
# read-me in Chinese and English, the licence and the carried face's, in a folder named after
# the version. `cpack` in the build folder makes it (`make package-windows`).

# Text files as Notepad on any Windows reads them: CR LF, and the read-me
# keeps its UTF-8 byte-order mark so that a Chinese Windows does not take it
# for code page 936.
configure_file(${CMAKE_CURRENT_LIST_DIR}/release/README.txt.in
               ${CMAKE_CURRENT_BINARY_DIR}/release/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/release/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)
# The face the program carries for its label comes under its own licence
# (SIL Open Font License 1.1), which goes with it.
configure_file(${BANMACRO_LABEL_FACE_LICENSE}
               ${CMAKE_CURRENT_BINARY_DIR}/release/FONT-LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS banmacro RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/release/README.txt
              ${CMAKE_CURRENT_BINARY_DIR}/release/LICENSE.txt
              ${CMAKE_CURRENT_BINARY_DIR}/release/FONT-LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME banmacro)
set(CPACK_PACKAGE_VENDOR "the banmacro developers")
set(CPACK_PACKAGE_FILE_NAME banmacro-${PROJECT_VERSION}-windows-x86)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The program as built and tested, its bytes unchanged.
set(CPACK_STRIP_FILES OFF)
include(CPack)
