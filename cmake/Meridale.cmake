# Nearly every file spends half its compile time parsing the same standard, Qt, JSON and test
# headers: with MERIDALE_PCH they are precompiled once for the modules and once for the tests
# (tests/support), and every target reuses them.
if(MERIDALE_PCH)
  add_library(meridale_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch_anchor.cpp)
  target_include_directories(meridale_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(meridale_pch PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
  target_precompile_headers(meridale_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/module_pch.h)
  # Modules with screens reuse a larger one.
  add_library(meridale_widgets_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch_anchor.cpp)
  target_include_directories(meridale_widgets_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(meridale_widgets_pch PRIVATE Qt6::Widgets QCoro6::Core
    nlohmann_json::nlohmann_json)
  target_precompile_headers(meridale_widgets_pch PRIVATE
    ${PROJECT_SOURCE_DIR}/cmake/pch/widgets_pch.h)
  # ccache caches files built with a precompiled header only with these relaxations.
  if(MERIDALE_CCACHE AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL MERIDALE_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${MERIDALE_CCACHE})
  endif()
endif()

# Sanitized test binaries load and run about three times slower (the asan test preset's default
# limit is three times CI's), so every test time limit is written for a plain build and scaled.
if(MERIDALE_SANITIZE)
  set(MERIDALE_TEST_TIME_SCALE 3)
else()
  set(MERIDALE_TEST_TIME_SCALE 1)
endif()
# Listing a binary's tests only needs a guard against a hang: GoogleTest's 5 s default is too
# short for the largest binaries on a machine shared by several builds, and a listing that runs
# out stops the whole ctest run.
set(MERIDALE_TEST_DISCOVERY_SECONDS 30)

# meridale_test_seconds(OUT SECONDS): SECONDS of a plain build as a limit for this build.
function(meridale_test_seconds out seconds)
  math(EXPR scaled "${seconds} * ${MERIDALE_TEST_TIME_SCALE}")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

# meridale_test_timeout(TEST SECONDS): the test's limit, SECONDS in a plain build.
function(meridale_test_timeout test seconds)
  meridale_test_seconds(scaled ${seconds})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${scaled})
endfunction()

# meridale_test_cost(TEST SECONDS): ctest starts the costliest tests first, but a fresh build
# folder has no times of an earlier run: without this, a test defined late that takes minutes
# starts last and runs alone while the other cores wait. SECONDS: its time on two cores.
function(meridale_test_cost test seconds)
  set_tests_properties(${test} PROPERTIES COST ${seconds})
endfunction()

# meridale_discover_tests(TARGET): one ctest entry per test case, listed at test time.
function(meridale_discover_tests target)
  meridale_test_seconds(discovery ${MERIDALE_TEST_DISCOVERY_SECONDS})
  meridale_test_seconds(timeout 120)
  # PRE_TEST: discovery runs at test time, so a binary that needs a display never runs at build time.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${discovery}
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${timeout})
endfunction()

# meridale_module(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per module folder; includes are written from the repository root.
function(meridale_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  add_library(meridale::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY MERIDALE_MODULES ${name})
  # The App library shows only what is marked MERIDALE_EXPORT (app/CMakeLists.txt).
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # One section per function and object, so that the App library's link can drop the unused.
  if(MERIDALE_GC_SECTIONS)
    target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
  endif()
  # A module with no dependencies has no Qt to parse the shared header with.
  if(MERIDALE_PCH AND ("Qt6::Widgets" IN_LIST M_DEPS OR "meridale::app_ui" IN_LIST M_DEPS))
    target_precompile_headers(${name} REUSE_FROM meridale_widgets_pch)
  elseif(MERIDALE_PCH AND (M_DEPS OR M_PRIVATE_DEPS))
    target_precompile_headers(${name} REUSE_FROM meridale_pch)
  endif()
endfunction()

# meridale_app_plugin(NAME SOURCES ... [DEPS ...])
# A Qt plugin that the App library loads on first use (AppPlugin), for what start-up should
# not load: built into the folder "meridale" beside libmeridale_app.so (built in app/), and
# installed the same way beside the installed library.
function(meridale_app_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE Qt6::Core ${P_DEPS})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/app/meridale)
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/meridale)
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
  if(MERIDALE_PCH)
    target_precompile_headers(${name}_tests REUSE_FROM meridale_test_pch)
  endif()
  meridale_discover_tests(${name}_tests)
endfunction()

# meridale_bench(NAME SOURCES ... DEPS ...)
function(meridale_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${B_DEPS})
endfunction()
