# Makes the release zip with CPack in a folder of its own and checks what is
# in it: exactly the program, the read-me and the licence, in one folder, the
# program byte for byte the one built and tested here.
# cmake -DCPACK_CONFIG=... -DPROGRAM=... -DWORK=... -DVERSION=... -P release_zip_test.cmake
foreach(name CPACK_CONFIG PROGRAM WORK VERSION)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "release_zip_test: -D${name}= is missing")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${CPACK_CONFIG} -B ${WORK}
                RESULT_VARIABLE packed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()

set(folder banmacro-${VERSION}-windows-x86)
set(zip ${WORK}/${folder}.zip)
if(NOT EXISTS ${zip})
  file(GLOB made ${WORK}/*.zip)
  message(FATAL_ERROR "no ${zip}; cpack made: ${made}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} RESULT_VARIABLE listed
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing)
message(STATUS "${zip} holds:\n${listing}")
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")  # folders
list(SORT entries)
set(expected ${folder}/FONT-LICENSE.txt ${folder}/LICENSE.txt ${folder}/README.txt
             ${folder}/banmacro.exe)
if(NOT listed EQUAL 0 OR NOT entries STREQUAL expected)
  message(FATAL_ERROR "the zip holds [${entries}], not [${expected}]")
endif()

set(unpacked ${WORK}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked}
                RESULT_VARIABLE extracted)
file(SHA256 ${PROGRAM} built)
file(SHA256 ${unpacked}/${folder}/banmacro.exe shipped)
if(NOT extracted EQUAL 0 OR NOT built STREQUAL shipped)
  message(FATAL_ERROR "the zip's banmacro.exe (${shipped}) is not ${PROGRAM} (${built})")
endif()

# Both texts as Notepad reads them: CR LF only; the read-me in UTF-8 with its
# byte-order mark, in both languages, naming each key, the interval's unit
# and start value, and how to end the program.
file(READ ${unpacked}/${folder}/README.txt readme_hex HEX LIMIT 3)
file(READ ${unpacked}/${folder}/README.txt readme)
file(READ ${unpacked}/${folder}/LICENSE.txt licence)
if(NOT readme_hex STREQUAL "efbbbf")
  message(FATAL_ERROR "README.txt starts with ${readme_hex}, not a UTF-8 byte-order mark")
endif()
# file(READ) drops CRs, so the line ends are read byte by byte.
foreach(text README.txt LICENSE.txt FONT-LICENSE.txt)
  file(READ ${unpacked}/${folder}/${text} hex HEX)
  string(REGEX REPLACE "(..)" "\\1;" bytes "${hex}")
  set(previous "")
  foreach(byte IN LISTS bytes)
    if((byte STREQUAL "0a" AND NOT previous STREQUAL "0d") OR
       (previous STREQUAL "0d" AND NOT byte STREQUAL "0a"))
      message(FATAL_ERROR "${text}: a line ends otherwise than with CR LF")
    endif()
    set(previous ${byte})
  endforeach()
  if(NOT hex MATCHES "0d0a$")
    message(FATAL_ERROR "${text}: the last line has no CR LF")
  endif()
endforeach()
foreach(needed "banmacro ${VERSION}" "== 中文 ==" "== English ==" "F1  开始自动模式" "F2  停止自动模式"
        "F5  立即做一次动作" "F1  starts automatic mode" "F2  stops automatic mode"
        "F5  performs the gesture once" "毫秒" "milliseconds" "2000" "关闭窗口就结束程序"
        "Closing the window ends the program")
  string(FIND "${readme}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not say \"${needed}\"")
  endif()
endforeach()
if(NOT licence MATCHES "^MIT License" OR NOT licence MATCHES "Copyright \\(c\\) 2026")
  message(FATAL_ERROR "LICENSE.txt is not the MIT licence of the project")
endif()
file(READ ${unpacked}/${folder}/FONT-LICENSE.txt font_licence)
if(NOT font_licence MATCHES "SIL OPEN FONT LICENSE Version 1.1")
  message(FATAL_ERROR "FONT-LICENSE.txt is not the Open Font License of the carried face")
endif()
