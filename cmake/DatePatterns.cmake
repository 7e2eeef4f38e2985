# The table of date patterns, written at build time from the ICU the program links (see
# src/platform/DatePatternsGenerate.cpp). Include it from the folder whose target compiles LocaleFormat.cpp;
# that target lists ${HKW_DATE_PATTERN_TABLE} among its sources and its folder among its include folders.
# A skeleton not listed here is still formatted, by ICU itself.
set(HKW_DATE_SKELETONS dMMM EEEEdMMMM jms)
set(HKW_DATE_PATTERN_DIR ${CMAKE_BINARY_DIR}/generated)
set(HKW_DATE_PATTERN_TABLE ${HKW_DATE_PATTERN_DIR}/DatePatternTable.inc)
add_executable(hkw_date_patterns ${PROJECT_SOURCE_DIR}/src/platform/DatePatternsGenerate.cpp)
target_link_libraries(hkw_date_patterns PRIVATE ICU::uc ICU::i18n)
set_target_properties(hkw_date_patterns PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(
  OUTPUT ${HKW_DATE_PATTERN_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HKW_DATE_PATTERN_DIR}
  COMMAND hkw_date_patterns ${HKW_DATE_PATTERN_TABLE} ${HKW_DATE_SKELETONS}
  DEPENDS hkw_date_patterns
  VERBATIM)
