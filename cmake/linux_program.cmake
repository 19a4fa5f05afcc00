# The Linux program: the X11 desktop and the Qt Widgets window.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(X11 REQUIRED COMPONENTS Xtst X11_xcb xcb)
find_package(Iconv REQUIRED)

add_library(x11_desktop STATIC
  desktop/timer_fd_clock.cpp
  desktop/x11_desktop_services.cpp
  desktop/x11_keysyms.cpp)
target_link_libraries(x11_desktop PUBLIC macro_core Qt6::Core
                      PRIVATE X11::X11 X11::Xtst X11::X11_xcb X11::xcb)

add_library(gbk_text STATIC macro/gbk_text.cpp)
target_link_libraries(gbk_text PUBLIC macro_core PRIVATE Iconv::Iconv)

add_executable(banmacro
  desktop/x11_display_loss.cpp
  macro/main_linux.cpp
  macro/main_window_qt.cpp)
target_link_libraries(banmacro PRIVATE x11_desktop gbk_text Qt6::Widgets X11::X11 X11::xcb)
