# The world reference tables, compiled into the core module. Included from
# packages/core/CMakeLists.txt, which adds these lists to its own.
set(core_reference_sources
  resources/reference_tables.qrc
  resources/reference_resource.cpp
  resources/abbr_regex_result.cpp
  resources/abbreviations_table.cpp
  resources/abbr_offset_search.cpp
  resources/countries_table.cpp
  resources/abbr_groups_table.cpp
)
set(core_reference_tests
  resources/tests/abbr_regex_result_test.cpp
  resources/tests/abbreviations_table_test.cpp
  resources/tests/abbr_offset_search_test.cpp
  resources/tests/countries_table_test.cpp
  resources/tests/abbr_groups_table_test.cpp
)

# Regenerates the committed table data from the Debian packages installed here
# (tzdata, iso-codes, ICU). Run by hand: cmake --build --preset dev --target reference_tables_data
find_package(Python3 COMPONENTS Interpreter)
add_executable(icu_country_names EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/tools/icu_country_names.cpp)
target_link_libraries(icu_country_names PRIVATE ICU::uc)
set(_tools ${CMAKE_CURRENT_LIST_DIR}/tools)
add_custom_target(reference_tables_data
  COMMAND Python3::Interpreter ${_tools}/gen_countries.py $<TARGET_FILE:icu_country_names>
  COMMAND Python3::Interpreter ${_tools}/gen_abbr_utc_offsets.py
  COMMAND Python3::Interpreter ${_tools}/gen_abbr_groups.py
  DEPENDS icu_country_names
  COMMENT "Regenerating the world reference table data")
