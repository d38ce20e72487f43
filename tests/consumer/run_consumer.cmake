# Builds the library the ways an outside user does and checks what each gives, for CTest:
#   cmake -DMODE=installed -DLIBRARY_BUILD_DIR=... -DVERSION=... -DWITH_TOOL=ON|OFF -DWORK_DIR=... -DCXX=... -P run_consumer.cmake
#     installs the built library with cmake --install into WORK_DIR/prefix (headers in a folder
#     of the package's own), checks its SONAME and pkg-config version against VERSION, builds the
#     consumer project of this directory with find_package against it; runs the installed kexstats tool when it is built and the consumer's GoogleTest
#     check through a first run, an update and a pass; and, when pkg-config is there, compiles
#     the consumer and the check from the pkg-config files alone, running them finding the
#     library through LD_LIBRARY_PATH and through an rpath; runs the consumer's comparison table
#     built with and without -fno-rtti, which must print the same.
#   cmake -DMODE=subdirectory -DLIBRARY_SOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P run_consumer.cmake
#     builds the consumer with the library's source tree through add_subdirectory, no options
#     set and GoogleTest not to be found: only the library is configured, no build type is set;
#     then installs it, which must install the consumer's program alone.
#   cmake -DMODE=headers -DLIBRARY_SOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P run_consumer.cmake
#     compiles every public header of the source tree alone, with its include/ folder as the one
#     include directory (the installed mode does the same with the installed headers).
#   cmake -DMODE=standalone -DLIBRARY_SOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P run_consumer.cmake
#     configures the library's source tree as a project of its own without GoogleTest and builds
#     all of it that does not need GoogleTest: the library, the example check, the tool and the
#     benchmarks.
cmake_minimum_required(VERSION 3.25)

# run(command...): runs the command; its output goes to output_of_run in the caller.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
  endif()
  message(STATUS "ok: ${ARGV0} ${ARGV1} ${ARGV2}")
  set(output_of_run "${output}" PARENT_SCOPE)
endfunction()

# expect_build_type(build_dir expected): the build type in the cache of build_dir is expected.
function(expect_build_type build_dir expected)
  file(STRINGS ${build_dir}/CMakeCache.txt line REGEX "^CMAKE_BUILD_TYPE:")
  string(REGEX REPLACE "^[^=]*=" "" build_type "${line}")
  if(NOT build_type STREQUAL expected)
    message(FATAL_ERROR "build type in ${build_dir}: '${build_type}', expected '${expected}'")
  endif()
endfunction()

# The consumer's GoogleTest check in directories of its own: the first run fails for want of a
# baseline, a run with an update mode (outside CI) writes it, and the next run passes.
function(consumer_check program directory)
  file(MAKE_DIRECTORY ${directory}/out)
  set(env ${CMAKE_COMMAND} -E env --unset=CI --unset=KEXSTATS_UPDATE_BASELINES ZUL_PQS_OUT=${directory}/out
          KEXStatsTree_InputPath=${directory}/baseline)
  execute_process(COMMAND ${env} ${program} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0 OR NOT output MATCHES "there is no baseline yet")
    message(FATAL_ERROR "the first run of ${program} did not fail for want of a baseline (${result}):\n${output}")
  endif()
  run(${env} KEXSTATS_UPDATE_BASELINES=missing ${program})
  run(${env} ${program})
  if(NOT EXISTS ${directory}/baseline/ConsumerCheck.PartMatchesItsBaseline.stats)
    message(FATAL_ERROR "the update run of ${program} wrote no baseline")
  endif()
endfunction()

# run_in(directory command...): run() in that working directory; exit_of_run is its status,
# and a failure is the caller's to judge when the command is given after ALLOW_FAILURE.
function(run_in directory)
  set(arguments ${ARGN})
  set(allow_failure OFF)
  if(arguments MATCHES "^ALLOW_FAILURE;")
    list(POP_FRONT arguments)
    set(allow_failure ON)
  endif()
  execute_process(COMMAND ${arguments} WORKING_DIRECTORY ${directory} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT allow_failure AND NOT result EQUAL 0)
    list(JOIN arguments " " command)
    message(FATAL_ERROR "failed (${result}) in ${directory}: ${command}\n${output}")
  endif()
  set(output_of_run "${output}" PARENT_SCOPE)
  set(exit_of_run "${result}" PARENT_SCOPE)
endfunction()

# python3 runs the script with the arguments; its output must be expected.
function(expect_python expected script)
  execute_process(COMMAND ${PYTHON} -c "${script}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "${expected}")
    message(FATAL_ERROR "python3 -c '${script}' ${ARGN} gave (${result}):\n${output}\nexpected:\n${expected}")
  endif()
endfunction()

# The consumer's suite under CTest as CI runs it, with kexstats_discover_tests as its only wiring:
# ctest -j 8 makes the first baselines and then passes by a tolerance; the GoogleTest XML, the
# JUnit of ctest --output-junit and of the run's report, read with Python's ElementTree, and
# Test.xml of ctest -T Test carry the checks' evidence; kexstats finds the run from the build
# tree with no option; a filtered run leaves every baseline and prune refuses to delete.
function(consumer_ctest_run build baselines kexstats)
  find_program(PYTHON python3 REQUIRED)
  get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
  set(ctest ${cmake_bin}/ctest)
  set(env ${CMAKE_COMMAND} -E env --unset=ZUL_PQS_OUT --unset=KEXStatsTree_InputPath --unset=ZUL_PQS_IN --unset=CI
          --unset=KEXSTATS_UPDATE_BASELINES)
  run_in(${build} ${env} KEXSTATS_UPDATE_BASELINES=missing ${ctest} -j 8)
  file(GLOB written RELATIVE ${baselines} ${baselines}/*.stats)
  if(NOT written STREQUAL "Part.Box.stats;Part.Cube.stats;Part.Sphere.stats")
    message(FATAL_ERROR "the first run wrote the baselines ${written} into ${baselines}")
  endif()
  file(REMOVE_RECURSE ${build}/gtest-xml)
  run_in(${build} ${env} CONSUMER_SHIFT=1 ${ctest} -j 8 --output-junit ctest-junit.xml)
  expect_python("Part.Box.stats match within 1e-12\nPart.Cube.stats match none\nPart.Sphere.stats match none\n" [=[
import glob, sys, xml.etree.ElementTree as E
rows = []
for name in glob.glob(sys.argv[1] + '/*.xml'):
    for case in E.parse(name).getroot().iter('testcase'):
        p = {q.get('name'): q.get('value') for q in case.iter('property')}
        f = case.get('classname') + '.' + case.get('name') + '.stats'
        d = float(p['kexstats ' + f + ' largest relative difference'])
        rows.append('%s %s %s' % (f, p['kexstats ' + f + ' verdict'], 'none' if d == 0 else 'within 1e-12' if d < 1e-12 else d))
print(chr(10).join(sorted(rows)))
]=] ${build}/gtest-xml)
  expect_python("5 0 ['Part.Box', 'Part.Cube', 'Part.Sphere', 'kexstats.begin', 'kexstats.report']\n" [=[
import sys, xml.etree.ElementTree as E
cases = list(E.parse(sys.argv[1]).getroot().iter('testcase'))
print(len(cases), sum(1 for c in cases if c.find('failure') is not None), sorted(c.get('name') for c in cases))
]=] ${build}/ctest-junit.xml)
  expect_python("3 0\n" [=[
import sys, xml.etree.ElementTree as E
r = E.parse(sys.argv[1]).getroot()
print(r.get('tests'), r.get('failures'))
]=] ${build}/kexstats/junit.xml)
  if(NOT EXISTS ${build}/kexstats/report.html)
    message(FATAL_ERROR "the run's closing fixture wrote no ${build}/kexstats/report.html")
  endif()
  # From the build tree and below, with no option and none of the library's variables.
  file(MAKE_DIRECTORY ${build}/below/deeper)
  foreach(where ${build} ${build}/below/deeper)
    run_in(${where} ${env} ${kexstats} status)
    if(NOT output_of_run MATCHES "kexstats status: 3 file\\(s\\): 3 match, 0 differ, 0 new, 0 stale, 0 unreadable")
      message(FATAL_ERROR "kexstats status in ${where} did not find the run:\n${output_of_run}")
    endif()
  endforeach()
  # ctest -T Test keeps each check's largest relative difference as a measurement.
  run_in(${build} ${env} CONSUMER_SHIFT=1 ${ctest} -j 8 -T Test)
  file(GLOB_RECURSE test_xml ${build}/Testing/*/Test.xml)
  expect_python("Part.Box.stats largest relative difference True\n" [=[
import sys, xml.etree.ElementTree as E
for m in E.parse(sys.argv[1]).getroot().iter('NamedMeasurement'):
    if m.get('name').startswith('Part.Box'):
        print(m.get('name'), 0 < float(m.find('Value').text) < 1e-12)
]=] ${test_xml})
  # A filtered run: the others are not in this run, and prune deletes nothing.
  run_in(${build} ${env} ${ctest} -j 8 -R Cube)
  run_in(${build} ${env} ${kexstats} status)
  if(NOT output_of_run MATCHES "not in this run Part.Box.stats" OR NOT output_of_run MATCHES "match      Part.Cube.stats")
    message(FATAL_ERROR "after ctest -R Cube, kexstats status said:\n${output_of_run}")
  endif()
  run_in(${build} ALLOW_FAILURE ${env} ${kexstats} prune --delete)
  if(NOT exit_of_run EQUAL 2 OR NOT output_of_run MATCHES "a partial run")
    message(FATAL_ERROR "after ctest -R Cube, kexstats prune --delete gave (${exit_of_run}):\n${output_of_run}")
  endif()
  file(GLOB kept ${baselines}/*.stats)
  list(LENGTH kept count)
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "a filtered run left ${count} of 3 baselines")
  endif()
endfunction()

# Compiles each header below include_dir as a translation unit of its own, warnings as errors,
# with include_dir as the only include directory: a header must bring all it needs.
function(compile_headers_alone include_dir)
  file(GLOB_RECURSE headers RELATIVE ${include_dir} ${include_dir}/*.h)
  if(NOT headers)
    message(FATAL_ERROR "no headers below ${include_dir}")
  endif()
  foreach(header ${headers})
    run(${CXX} -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -x c++ -I ${include_dir} ${include_dir}/${header})
  endforeach()
endfunction()

# The compiler and linker flags that pkg-config gives for the modules, as a list.
function(pkg_config_flags out_var)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${ARGN} OUTPUT_VARIABLE flags RESULT_VARIABLE result
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know ${ARGN}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out_var} ${flags} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(consumer_build ${WORK_DIR}/consumer-build)
set(configure ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${consumer_build} -G Ninja -DCMAKE_CXX_COMPILER=${CXX})

if(MODE STREQUAL "installed")
  set(prefix ${WORK_DIR}/prefix)
  run(${CMAKE_COMMAND} --install ${LIBRARY_BUILD_DIR} --prefix ${prefix})
  # Names like KEXString.h would collide in a shared include directory: none may land there.
  file(GLOB shared_dir_headers ${prefix}/include/*.h)
  if(shared_dir_headers)
    message(FATAL_ERROR "headers installed into the shared include directory: ${shared_dir_headers}")
  endif()
  foreach(header KEXStatsTreeUtilities.h foundation/KEXString.h)
    if(NOT EXISTS ${prefix}/include/KEXStatsTreeUtilities/${header})
      message(FATAL_ERROR "${header} is not installed in include/KEXStatsTreeUtilities/")
    endif()
  endforeach()
  compile_headers_alone(${prefix}/include/KEXStatsTreeUtilities)
  # A baseline directory whose path holds a space, which the wiring must keep whole.
  set(suite_baselines "${WORK_DIR}/base lines")
  run(${configure} -DCMAKE_PREFIX_PATH=${prefix} "-DCONSUMER_BASELINE_DIR=${suite_baselines}")
  run(${CMAKE_COMMAND} --build ${consumer_build})
  run(${consumer_build}/consumer ${WORK_DIR}/round-trip.stats)
  if(WITH_TOOL)
    # The installed tool finds the installed library by itself, and reads what the consumer wrote.
    run(${prefix}/bin/kexstats show ${WORK_DIR}/round-trip.stats)
  endif()
  consumer_check(${consumer_build}/consumer_check ${WORK_DIR}/check)
  if(WITH_TOOL)
    consumer_ctest_run(${consumer_build} "${suite_baselines}" ${prefix}/bin/kexstats)
  endif()
  # The comparison table, built with and without run-time type information: each build checks
  # its results, and both print the same rows and report lines.
  set(comparison_env ${CMAKE_COMMAND} -E env --unset=KEXStatsTree_ExitOnFirstError)
  run(${comparison_env} ${consumer_build}/consumer_comparison rtti)
  set(with_rtti "${output_of_run}")
  run(${comparison_env} ${consumer_build}/consumer_comparison_nortti no-rtti)
  if(NOT output_of_run STREQUAL with_rtti)
    message(FATAL_ERROR "the comparison table built with -fno-rtti printed\n${output_of_run}\n"
                        "where the one built with run-time type information printed\n${with_rtti}")
  endif()
  # The SOVERSION is the major version: a program links the name that only a compatible
  # library carries.
  string(REGEX MATCH "^[0-9]+" major "${VERSION}")
  file(GLOB soname_link ${prefix}/lib*/libKEXStatsTreeUtilities.so.${major})
  if(NOT soname_link)
    message(FATAL_ERROR "the installed library has no SOVERSION link libKEXStatsTreeUtilities.so.${major}")
  endif()
  run(readelf -d ${soname_link})
  if(NOT output_of_run MATCHES "Library soname: \\[libKEXStatsTreeUtilities\\.so\\.${major}\\]")
    message(FATAL_ERROR "the installed library's SONAME is not libKEXStatsTreeUtilities.so.${major}:\n${output_of_run}")
  endif()
  find_program(PKG_CONFIG NAMES pkg-config pkgconf)
  if(PKG_CONFIG)
    file(GLOB pc_dir ${prefix}/lib*/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    pkg_config_flags(flags KEXStatsTreeUtilities)
    run(${PKG_CONFIG} --modversion KEXStatsTreeUtilities)
    string(STRIP "${output_of_run}" pc_version)
    if(NOT pc_version STREQUAL VERSION)
      message(FATAL_ERROR "the pkg-config file gives version ${pc_version}, not ${VERSION}")
    endif()
    run(${PKG_CONFIG} --variable=libdir KEXStatsTreeUtilities)
    string(STRIP "${output_of_run}" lib_dir)
    cmake_path(SET normal_lib_dir NORMALIZE "${lib_dir}")
    if(NOT lib_dir STREQUAL normal_lib_dir OR lib_dir MATCHES "/$")
      message(FATAL_ERROR "the pkg-config file's libdir is not normalised: ${lib_dir}")
    endif()
    # The two ways the README gives for the program to find the library at run time.
    run(${CXX} -std=c++17 ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${flags} -o ${WORK_DIR}/pkg-config-consumer)
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir} ${WORK_DIR}/pkg-config-consumer ${WORK_DIR}/pkg-config.stats)
    run(${CXX} -std=c++17 ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${flags} -Wl,-rpath,${lib_dir} -o ${WORK_DIR}/pkg-config-rpath-consumer)
    run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/pkg-config-rpath-consumer ${WORK_DIR}/pkg-config-rpath.stats)
    pkg_config_flags(flags KEXStatsTreeTesting gtest_main)
    run(${CXX} -std=c++17 ${CMAKE_CURRENT_LIST_DIR}/check_test.cpp ${flags} -Wl,-rpath,${lib_dir} -o ${WORK_DIR}/pkg-config-check)
    consumer_check(${WORK_DIR}/pkg-config-check ${WORK_DIR}/pkg-config-check-dirs)
  else()
    message(STATUS "pkg-config not found: the pkg-config file is not tried")
  endif()
elseif(MODE STREQUAL "subdirectory")
  run(${configure} -DKEXSTATS_SOURCE_DIR=${LIBRARY_SOURCE_DIR} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
  foreach(optional tests examples tools bench fuzz diff/tests testing/tests)
    if(EXISTS ${consumer_build}/kexstats/${optional})
      message(FATAL_ERROR "embedded with no options, the library still configured its ${optional}/")
    endif()
  endforeach()
  expect_build_type(${consumer_build} "")
  run(${CMAKE_COMMAND} --build ${consumer_build})
  run(${consumer_build}/consumer ${WORK_DIR}/round-trip.stats)
  # A parent that installs only its program installs nothing of the library's.
  set(parent_prefix ${WORK_DIR}/parent-prefix)
  file(REMOVE_RECURSE ${parent_prefix})
  run(${CMAKE_COMMAND} --install ${consumer_build} --prefix ${parent_prefix})
  file(GLOB_RECURSE installed RELATIVE ${parent_prefix} ${parent_prefix}/*)
  if(NOT installed STREQUAL "bin/consumer")
    message(FATAL_ERROR "the parent installed its program and also: ${installed}")
  endif()
elseif(MODE STREQUAL "headers")
  compile_headers_alone(${LIBRARY_SOURCE_DIR}/include)
elseif(MODE STREQUAL "standalone")
  set(library_build ${WORK_DIR}/library-build)
  run(${CMAKE_COMMAND} -S ${LIBRARY_SOURCE_DIR} -B ${library_build} -G Ninja -DCMAKE_CXX_COMPILER=${CXX}
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
  if(NOT output_of_run MATCHES "GoogleTest not found: the tests that use it are not built")
    message(FATAL_ERROR "configured without GoogleTest, the project did not say what it leaves out:\n${output_of_run}")
  endif()
  expect_build_type(${library_build} RelWithDebInfo)
  run(${CMAKE_COMMAND} --build ${library_build})
  foreach(built src/libKEXStatsTreeUtilities.so examples/part_check tools/kexstats)
    if(NOT EXISTS ${library_build}/${built})
      message(FATAL_ERROR "built without GoogleTest, the project made no ${built}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "MODE must be installed, subdirectory, headers or standalone")
endif()
