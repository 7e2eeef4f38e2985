# hkw_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per source folder; the folder's parent (src/) is the include root,
# so headers are included as "platform/Log.h", "alerts/Alert.h".
function(hkw_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# hkw_test(<name> SOURCES ... LIBS ... [LANGUAGES pt en] [ENV k=v ...] [LABELS ...] [OWN_DISPLAY])
# One gtest executable per folder. With LANGUAGES it is registered once per interface language,
# so the texts of both languages are checked.
function(hkw_test name)
  cmake_parse_arguments(ARG "OWN_DISPLAY" "TIMEOUT" "SOURCES;LIBS;LANGUAGES;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE hkw_test_support ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_LANGUAGES)
    set(ARG_LANGUAGES en)
  endif()
  foreach(lang ${ARG_LANGUAGES})
    if(lang STREQUAL "pt")
      set(locale pt_BR.UTF-8)
    else()
      set(locale en_US.UTF-8)
    endif()
    list(LENGTH ARG_LANGUAGES count)
    if(count GREATER 1)
      set(test_name ${name}.${lang})
    else()
      set(test_name ${name})
    endif()
    if(ARG_OWN_DISPLAY)
      # Tests that compare what the screen shows run on an X server of their own, where no window of a
      # test running beside them can cover theirs.
      add_test(NAME ${test_name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${test_name} COMMAND ${name})
    endif()
    set_tests_properties(${test_name} PROPERTIES
      TIMEOUT ${ARG_TIMEOUT}
      LABELS "${ARG_LABELS}"
      ENVIRONMENT "LANG=${locale};LC_ALL=${locale};LANGUAGE=;HKW_TEST_LANGUAGE=${lang};HKW_RESOURCE_DIR=${HKW_RESOURCE_DIR};${ARG_ENV}")
  endforeach()
endfunction()

# hkw_bench(<area> SOURCES ... LIBS ...): a benchmark program bench_<area> in build/bench/.
function(hkw_bench area)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${area} ${ARG_SOURCES})
  target_link_libraries(bench_${area} PRIVATE ${ARG_LIBS})
  set_target_properties(bench_${area} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
