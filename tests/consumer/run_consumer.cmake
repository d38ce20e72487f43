# Builds and runs the consumer project of this directory against the library, in one of two
# modes, for CTest:
#   cmake -DMODE=installed -DLIBRARY_BUILD_DIR=... -DWORK_DIR=... -DCXX=... -P run_consumer.cmake
#     installs the built library with cmake --install into WORK_DIR/prefix, then builds the
#     consumer with find_package against it; also runs the installed kexstats tool and, when
#     pkg-config is there, compiles the consumer from the pkg-config file alone.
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
  file(GLOB soname_link ${prefix}/lib*/libKEXStatsTreeUtilities.so.[0-9])
  if(NOT soname_link)
    message(FATAL_ERROR "the installed library has no SOVERSION link")
  endif()
  find_program(PKG_CONFIG NAMES pkg-config pkgconf)
  if(PKG_CONFIG)
    file(GLOB pc_dir ${prefix}/lib*/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    execute_process(COMMAND ${PKG_CONFIG} --cflags --libs KEXStatsTreeUtilities OUTPUT_VARIABLE flags RESULT_VARIABLE result
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "pkg-config does not know KEXStatsTreeUtilities")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(${CXX} -std=c++17 ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${flags} -o ${WORK_DIR}/pkg-config-consumer)
    file(GLOB lib_dir ${prefix}/lib*/libKEXStatsTreeUtilities.so)
    get_filename_component(lib_dir ${lib_dir} DIRECTORY)
    set(ENV{LD_LIBRARY_PATH} ${lib_dir})
    run(${WORK_DIR}/pkg-config-consumer ${WORK_DIR}/pkg-config.stats)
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
