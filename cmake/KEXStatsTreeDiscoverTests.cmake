# kexstats_discover_tests(<target> BASELINE_DIR <dir> [OUTPUT_DIR <dir>] [<gtest_discover_tests options>])
#
# Discovers the GoogleTest tests of <target> as gtest_discover_tests does (its options are
# passed on) and wires them to a kexstats run:
#  - each test gets ZUL_PQS_OUT (OUTPUT_DIR, default <build tree>/kexstats/out) and
#    KEXStatsTree_InputPath (BASELINE_DIR; relative to the current source directory), set per
#    test whatever its other properties, paths with spaces or ';' included;
#  - the output directory is made at configure time;
#  - a CTest fixture opens the run before the first test (kexstats begin, which records the
#    tests of every program wired to the same output directory, so that ctest -R/-E/-L/-I
#    runs are known as partial) and closes it after the last (kexstats report writes
#    <build tree>/kexstats/report.html and junit.xml);
#  - the build tree notes the run, so that kexstats status, review, prune, accept and report
#    find it from the build tree or below with no option.
include_guard(GLOBAL)
include(GoogleTest)

# The kexstats tool: the installed package's, or this project's own when it is built here.
function(_kexstats_tool out_var)
  if(TARGET KEXStatsTreeUtilities::kexstats)
    set(${out_var} "$<TARGET_FILE:KEXStatsTreeUtilities::kexstats>" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "kexstats_discover_tests needs the kexstats tool (KEXSTATS_BUILD_TOOLS)")
  endif()
endfunction()

# A CMake argument that stays one argument, whatever it holds.
function(_kexstats_bracket out_var text)
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out_var} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

function(kexstats_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASELINE_DIR;OUTPUT_DIR;TEST_LIST" "")
  if(NOT arg_BASELINE_DIR)
    message(FATAL_ERROR "kexstats_discover_tests(${target}): BASELINE_DIR <dir> is required")
  endif()
  if(NOT arg_OUTPUT_DIR)
    set(arg_OUTPUT_DIR ${CMAKE_BINARY_DIR}/kexstats/out)
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST ${target}_TESTS)
  endif()
  cmake_path(ABSOLUTE_PATH arg_BASELINE_DIR BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE baseline)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIR BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE OUTPUT_VARIABLE output)
  file(MAKE_DIRECTORY ${output})
  string(MD5 run ${output})
  string(SUBSTRING ${run} 0 12 run)
  _kexstats_tool(tool)

  gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS} TEST_LIST ${arg_TEST_LIST})
  # The environment as a property of its own, set when CTest reads the discovered tests, in a
  # script of ours: a value in brackets stays one list whatever the paths hold.
  _kexstats_bracket(environment "ZUL_PQS_OUT=set:${output};KEXStatsTree_InputPath=set:${baseline};ZUL_PQS_IN=unset:;KEXSTATS_CTEST=set:1")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_kexstats.cmake)
  file(WRITE ${script}
    "# Written by kexstats_discover_tests: the run's directories and fixture for each test of ${target}.\n"
    "foreach(kexstats_test IN LISTS ${arg_TEST_LIST})\n"
    "  set_tests_properties(\"\${kexstats_test}\" PROPERTIES ENVIRONMENT_MODIFICATION ${environment}\n"
    "    FIXTURES_REQUIRED kexstats_run_${run})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})

  # One fixture per output directory, made once every call is known.
  set_property(GLOBAL APPEND PROPERTY KEXSTATS_RUN_PROGRAMS_${run} "$<TARGET_FILE:${target}>")
  get_property(scheduled GLOBAL PROPERTY KEXSTATS_RUN_SCHEDULED_${run})
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY KEXSTATS_RUN_SCHEDULED_${run} TRUE)
    get_property(runs GLOBAL PROPERTY KEXSTATS_RUNS)
    list(LENGTH runs count)
    set_property(GLOBAL APPEND PROPERTY KEXSTATS_RUNS ${run})
    # The first run's tests and reports have plain names; the others' end in their number.
    if(count EQUAL 0)
      set(suffix "")
    else()
      math(EXPR number "${count} + 1")
      set(suffix "-${number}")
    endif()
    foreach(value output baseline tool suffix)
      _kexstats_bracket(${value}_argument "${${value}}")
    endforeach()
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kexstats_add_run [[${run}]] \
      ${output_argument} ${baseline_argument} ${tool_argument} ${suffix_argument})")
  endif()
endfunction()

# The fixture of one output directory: kexstats begin before its tests, kexstats report after.
function(_kexstats_add_run run output baseline tool suffix)
  get_property(programs GLOBAL PROPERTY KEXSTATS_RUN_PROGRAMS_${run})
  set(program_arguments "")
  foreach(program ${programs})
    list(APPEND program_arguments --program ${program})
  endforeach()
  set(reports ${CMAKE_BINARY_DIR}/kexstats)
  set(directories --output-dir ${output} --baseline-dir ${baseline})
  add_test(NAME kexstats.begin${suffix}
    COMMAND ${tool} begin ${directories} ${program_arguments} --build-dir ${CMAKE_BINARY_DIR})
  add_test(NAME kexstats.report${suffix}
    COMMAND ${tool} report ${directories} --html ${reports}/report${suffix}.html --junit ${reports}/junit${suffix}.xml
            --title "kexstats run of ${CMAKE_PROJECT_NAME}")
  set_tests_properties(kexstats.begin${suffix} PROPERTIES FIXTURES_SETUP kexstats_run_${run})
  set_tests_properties(kexstats.report${suffix} PROPERTIES FIXTURES_CLEANUP kexstats_run_${run})
endfunction()
