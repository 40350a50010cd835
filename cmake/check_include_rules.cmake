# Fails when a lower layer includes a higher one. Run as
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_include_rules.cmake
# Each rule is one line: a folder, then the include prefixes no file under it may use.
set(include_rules
  "packages: platform/ app/ server/"
  "platform: app/"
  "app/services: app/ui/ app/pages/"
)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(violations "")
foreach(rule IN LISTS include_rules)
  string(REGEX MATCH "^([^:]+):(.*)$" matched "${rule}")
  if(NOT matched)
    message(FATAL_ERROR "Unreadable include rule: ${rule}")
  endif()
  set(folder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" prefixes)
  separate_arguments(prefixes UNIX_COMMAND "${prefixes}")
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h"
       "${SOURCE_DIR}/${folder}/*.cpp")
  list(SORT files)
  foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      foreach(prefix IN LISTS prefixes)
        string(FIND "${line}" "\"${prefix}" at)
        if(NOT at EQUAL -1)
          string(STRIP "${line}" line)
          string(APPEND violations "\n  ${file}: ${line} (${folder} may not include ${prefix})")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that reach up a layer:${violations}")
endif()
message(STATUS "Include rules hold.")
