# Fails when the program or the App library loads, at start, a library that only one of the
# app's plugins may bring (libcurl, Qt Multimedia, libcrypto). Run as
#   cmake -DPROGRAM=<program> -DLIBRARY=<App library> -P cmake/check_startup_libraries.cmake
set(plugin_only_libraries libcurl libQt6Multimedia libcrypto libssl)

find_program(LDD ldd REQUIRED)
set(violations "")
foreach(file IN ITEMS "${PROGRAM}" "${LIBRARY}")
  # ldd lists every library the loader would map, dependencies of dependencies included.
  execute_process(COMMAND ${LDD} ${file} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "ldd cannot read ${file}")
  endif()
  foreach(library IN LISTS plugin_only_libraries)
    string(REGEX MATCH "${library}[^ ]*" found "${loaded}")
    if(found)
      string(APPEND violations "\n  ${file} loads ${found}")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Libraries that only a plugin may load:${violations}")
endif()
message(STATUS "Start-up loads no plugin's library.")
