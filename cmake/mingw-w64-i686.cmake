# Cross build for 32-bit Windows with Debian's MinGW-w64 (the posix thread
# model variant). Programs built for the target run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(mingw_prefix i686-w64-mingw32)
# googletest's build also enables C.
find_program(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
find_program(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
find_program(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER OR NOT CMAKE_RC_COMPILER)
  message(FATAL_ERROR "The MinGW-w64 i686 cross compiler is missing: "
                      "install the Debian package g++-mingw-w64-i686-posix (tools/install-deps windows)")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(wine_program wine)
if(NOT wine_program)
  message(FATAL_ERROR "Wine is missing: install the Debian packages wine, wine64 and wine32:i386 "
                      "(tools/install-deps windows)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_program})

# One file that needs only the system's DLLs, for the program and the tests alike.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
