# Builds and runs the consumer project of this directory against the library, in one of two
# modes, for CTest:
#   cmake -DMODE=installed -DLIBRARY_BUILD_DIR=... -DWORK_DIR=... -DCXX=... -P run_consumer.cmake
#     installs the built library with cmake --install into WORK_DIR/prefix, then builds the
#     consumer with find_package against it; also runs the installed kexstats tool, the
#     consumer's GoogleTest check through a first run, an update and a pass, and, when
#     pkg-config is there, compiles the consumer and the check from the pkg-config files alone.
#   cmake -DMODE=subdirectory -DLIBRARY_SOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P run_consumer.cmake
#     builds the consumer with the library's source tree through add_subdirectory.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
  endif()
  message(STATUS "ok: ${ARGV0} ${ARGV1} ${ARGV2}")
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
  run(${configure} -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${consumer_build})
  run(${consumer_build}/consumer ${WORK_DIR}/round-trip.stats)
  # The installed tool finds the installed library by itself, and reads what the consumer wrote.
  run(${prefix}/bin/kexstats show ${WORK_DIR}/round-trip.stats)
  consumer_check(${consumer_build}/consumer_check ${WORK_DIR}/check)
  file(GLOB soname_link ${prefix}/lib*/libKEXStatsTreeUtilities.so.[0-9])
  if(NOT soname_link)
    message(FATAL_ERROR "the installed library has no SOVERSION link")
  endif()
  find_program(PKG_CONFIG NAMES pkg-config pkgconf)
  if(PKG_CONFIG)
    file(GLOB pc_dir ${prefix}/lib*/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    pkg_config_flags(flags KEXStatsTreeUtilities)
    run(${CXX} -std=c++17 ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${flags} -o ${WORK_DIR}/pkg-config-consumer)
    file(GLOB lib_dir ${prefix}/lib*/libKEXStatsTreeUtilities.so)
    get_filename_component(lib_dir ${lib_dir} DIRECTORY)
    set(ENV{LD_LIBRARY_PATH} ${lib_dir})
    run(${WORK_DIR}/pkg-config-consumer ${WORK_DIR}/pkg-config.stats)
    pkg_config_flags(flags KEXStatsTreeTesting gtest_main)
    run(${CXX} -std=c++17 ${CMAKE_CURRENT_LIST_DIR}/check_test.cpp ${flags} -o ${WORK_DIR}/pkg-config-check)
    consumer_check(${WORK_DIR}/pkg-config-check ${WORK_DIR}/pkg-config-check-dirs)
  else()
    message(STATUS "pkg-config not found: the pkg-config file is not tried")
  endif()
elseif(MODE STREQUAL "subdirectory")
  run(${configure} -DKEXSTATS_SOURCE_DIR=${LIBRARY_SOURCE_DIR})
  run(${CMAKE_COMMAND} --build ${consumer_build})
  run(${consumer_build}/consumer ${WORK_DIR}/round-trip.stats)
else()
  message(FATAL_ERROR "MODE must be installed or subdirectory")
endif()
