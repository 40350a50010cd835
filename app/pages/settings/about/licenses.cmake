# The licence list of the licence page: every library, font and data set the application ships
# or links, with its Debian version and its Debian copyright file, copied at configure time
# into the resource shipped_licenses.qrc (index.tsv: name, version and file, one a line).
set(meridale_licensed_packages
  "Qt 6 Base|libqt6core6"
  "Qt 6 SVG|libqt6svg6"
  "Qt 6 Multimedia|libqt6multimedia6"
  "QCoro|libqcoro6core0"
  "ICU|libicu72"
  "JSON for Modern C++|nlohmann-json3-dev"
  "SQLite|libsqlite3-0"
  "zlib|zlib1g"
  "GIFLIB|libgif7"
  "OpenSSL|libssl3"
  "Boost|libboost-stacktrace1.74.0"
  "GCC runtime libraries|libstdc++6"
  "GNU C Library|libc6"
  "Inter|fonts-inter"
  "League Spartan|fonts-league-spartan"
  "Material Design Icons|fonts-material-design-icons-iconfont"
  "Font Awesome|fonts-font-awesome"
  "Noto fonts|fonts-noto-core"
  "Noto CJK fonts|fonts-noto-cjk"
  "Time Zone Database|tzdata"
  "iso-codes|iso-codes"
  # The place search's table is made from the GeoNames export in this package.
  "GeoNames|libtimezonemap-data")

# Writes `text` to `path` unless it already holds exactly that.
function(meridale_write_if_changed path text)
  file(WRITE ${path}.new "${text}")
  configure_file(${path}.new ${path} COPYONLY)
  file(REMOVE ${path}.new)
endfunction()

set(meridale_license_dir ${CMAKE_CURRENT_BINARY_DIR}/shipped_licenses)
file(MAKE_DIRECTORY ${meridale_license_dir})
set(meridale_license_index "")
set(meridale_license_files "")
foreach(entry IN LISTS meridale_licensed_packages)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 package)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "${copyright} is missing: run scripts/setup")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${copyright})
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
                  OUTPUT_VARIABLE version RESULT_VARIABLE found ERROR_QUIET)
  if(NOT found EQUAL 0)
    set(version "")
  endif()
  set(copy ${meridale_license_dir}/${package}.txt)
  file(READ ${copyright} text)
  if(name STREQUAL "GeoNames")
    set(attribution ${CMAKE_CURRENT_LIST_DIR}/geonames_attribution.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${attribution})
    file(READ ${attribution} credit)
    set(text "${credit}\n${text}")
  endif()
  # Debian keeps the full texts of the common licences apart; the ones a file names follow it.
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9+._-]*[A-Za-z0-9+]" shared
         "${text}")
  list(REMOVE_DUPLICATES shared)
  foreach(common IN LISTS shared)
    if(EXISTS ${common} AND NOT IS_DIRECTORY ${common})
      file(READ ${common} full)
      string(APPEND text "\n\n${common}:\n\n${full}")
    endif()
  endforeach()
  meridale_write_if_changed(${copy} "${text}")
  string(APPEND meridale_license_index "${name}\t${version}\t${package}.txt\n")
  string(APPEND meridale_license_files "    <file>${package}.txt</file>\n")
endforeach()
meridale_write_if_changed(${meridale_license_dir}/index.tsv "${meridale_license_index}")
meridale_write_if_changed(${meridale_license_dir}/shipped_licenses.qrc
"<RCC>
  <qresource prefix=\"/meridale/licenses\">
    <file>index.tsv</file>
${meridale_license_files}  </qresource>
</RCC>
")
set(meridale_license_qrc ${meridale_license_dir}/shipped_licenses.qrc)
