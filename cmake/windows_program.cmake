# The Windows program: Win32 desktop services and the native main window, a
# GUI executable that needs no DLL beside the system's.
enable_language(RC)

add_library(win32_desktop STATIC
  desktop/win32_desktop_services.cpp
  macro/main_window_win32.cpp
  macro/win32_text.cpp)
target_link_libraries(win32_desktop PUBLIC macro_core)
# Unicode window functions, and windows.h without its min/max macros.
target_compile_definitions(win32_desktop PUBLIC UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

set(BANMACRO_ICON_FILE ${PROJECT_SOURCE_DIR}/resources/windows/banmacro.ico)
configure_file(resources/windows/banmacro.rc.in ${CMAKE_BINARY_DIR}/banmacro.rc @ONLY)

add_executable(banmacro WIN32 macro/win32_main.cpp ${CMAKE_BINARY_DIR}/banmacro.rc)
target_link_libraries(banmacro PRIVATE win32_desktop)
target_include_directories(banmacro PRIVATE ${PROJECT_SOURCE_DIR})
set_property(SOURCE ${CMAKE_BINARY_DIR}/banmacro.rc APPEND PROPERTY OBJECT_DEPENDS
             ${BANMACRO_ICON_FILE} ${PROJECT_SOURCE_DIR}/resources/windows/resource_ids.h)

if(MINGW)
  # wWinMain as the entry; the C++ and GCC run-time libraries linked in; no
  # symbols in a release.
  target_link_options(banmacro PRIVATE -municode -static -static-libgcc -static-libstdc++
                      $<$<CONFIG:Release,MinSizeRel>:-s>)
elseif(MSVC)
  # The static C run time, so that no Visual C++ redistributable is needed.
  set_property(TARGET banmacro macro_core win32_desktop PROPERTY MSVC_RUNTIME_LIBRARY
               "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()
