# meridale_module(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per module folder; includes are written from the repository root.
function(meridale_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  add_library(meridale::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY MERIDALE_MODULES ${name})
endfunction()

# meridale_tests(NAME SOURCES ... [DEPS ...])
# One test binary per module, NAME_tests, run by ctest through the shared test main.
function(meridale_tests name)
  if(NOT MERIDALE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_tests ${T_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${name} meridale_test_main GTest::gmock ${T_DEPS})
  target_compile_definitions(${name}_tests PRIVATE
    MERIDALE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  # PRE_TEST: discovery runs at test time, so a binary that needs a display never runs at build time.
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 120)
endfunction()

# meridale_bench(NAME SOURCES ... DEPS ...)
function(meridale_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${B_DEPS})
endfunction()
