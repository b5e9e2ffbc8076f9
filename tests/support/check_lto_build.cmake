# cmake -DSOURCE=<project> -DBINARY=<folder> -DQEMU=<qemu-x86_64> -DBANK=<bank file>
#       -DREFERENCE=<folder> -P check_lto_build.cmake
#
# Builds the amplifier library and the reference-output program with
# link-time optimisation, as distributions build packages
# (-flto=auto -ffat-lto-objects, what DEB_BUILD_MAINT_OPTIONS=optimize=+lto
# gives), then runs the program natively and on emulated CPUs without AVX
# (Nehalem) and with x86-64-v3 (Haswell): each must give the reference
# outputs within the bound. With LTO the linker sees the kernels' x86-64-v3
# code and everyone else's baseline code at once; an AVX instruction reached
# from the baseline path is an illegal instruction on the emulated Nehalem.

foreach(variable SOURCE BINARY QEMU BANK REFERENCE)
  if(NOT ${variable})
    message(FATAL_ERROR "check_lto_build.cmake needs -D${variable}=...")
  endif()
endforeach()

set(flags "-O2 -flto=auto -ffat-lto-objects")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_BUILD_TYPE=None
          -DCMAKE_C_FLAGS=${flags} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=-flto=auto
          -DQUARNET_JUCE=OFF -DQUARNET_BENCHMARKS=OFF
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the LTO build failed")
endif()
# Two jobs: the machine that runs the tests may have no more cores.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j 2 --target quarnet_reference_output
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the LTO build of quarnet_reference_output failed")
endif()

set(program ${BINARY}/tests/quarnet_reference_output)
foreach(run "native" "Nehalem" "Haswell")
  if(run STREQUAL "native")
    set(command ${program})
  else()
    set(command ${QEMU} -cpu ${run} ${program})
  endif()
  message(STATUS "The LTO build, ${run}:")
  execute_process(COMMAND ${command} check ${BANK} ${REFERENCE} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the LTO build, ${run}: ${result}")
  endif()
endforeach()
