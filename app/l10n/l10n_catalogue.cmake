# meridale_l10n_catalogue(TARGET RESOURCES dir NAMESPACE ns INCLUDE_PREFIX path [SCOPE_ACCESS]
#                         [REQUIRE_COMPLETE])
# Generates the catalogue classes of one resources folder (en.json, locales.json and one file
# per locale) and adds them to TARGET: one table source per locale, so a change of one locale
# recompiles only its table. The build fails, naming file and key, when the catalogue is
# inconsistent, and with REQUIRE_COMPLETE when a locale lacks a text it must give. Headers are included as "INCLUDE_PREFIX/app_localizations.h".
function(meridale_l10n_catalogue target)
  cmake_parse_arguments(C "SCOPE_ACCESS;REQUIRE_COMPLETE" "RESOURCES;NAMESPACE;INCLUDE_PREFIX" "" ${ARGN})
  set(manifest_file ${C_RESOURCES}/locales.json)
  file(READ ${manifest_file} manifest)
  # The output list follows the manifest's locales, so a new locale reconfigures.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest_file})
  string(JSON locale_count LENGTH "${manifest}" locales)
  math(EXPR last "${locale_count} - 1")

  set(root ${CMAKE_CURRENT_BINARY_DIR}/l10n_${target})
  set(out ${root}/${C_INCLUDE_PREFIX})
  set(outputs ${out}/app_localizations.h ${out}/app_localizations_locales.h
              ${out}/app_localizations.cpp)
  foreach(i RANGE ${last})
    string(JSON name GET "${manifest}" locales ${i} name)
    list(APPEND outputs ${out}/app_localizations_${name}.cpp)
  endforeach()

  file(GLOB inputs CONFIGURE_DEPENDS ${C_RESOURCES}/*.json)
  set(flags)
  if(C_SCOPE_ACCESS)
    list(APPEND flags --scope-access)
  endif()
  if(C_REQUIRE_COMPLETE)
    list(APPEND flags --require-complete)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND l10n_generator --resources ${C_RESOURCES} --output ${out}
            --namespace ${C_NAMESPACE} --include-prefix ${C_INCLUDE_PREFIX} ${flags}
    DEPENDS l10n_generator ${inputs}
    COMMENT "Generating the message catalogue of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${root})
endfunction()
