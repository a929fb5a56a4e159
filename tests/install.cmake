# Installs the build tree into a fresh prefix and runs the installed programs:
# cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -DSOURCE=<source dir> -P install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(program wave2d wave2d-check)
  if(NOT EXISTS ${PREFIX}/bin/${program})
    message(FATAL_ERROR "${program} is not installed")
  endif()
endforeach()
# The installed check reads the bundled example (it writes nothing there).
execute_process(COMMAND ${PREFIX}/bin/wave2d-check ${SOURCE}/examples/inclusion/
                RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 AND NOT status EQUAL 2)
  message(FATAL_ERROR "installed wave2d-check failed (${status}):\n${output}")
endif()
if(EXISTS ${SOURCE}/python/wave2d AND NOT EXISTS ${PREFIX}/bin/wave2d-py)
  message(FATAL_ERROR "the Python launcher wave2d-py is not installed")
endif()
file(REMOVE_RECURSE ${PREFIX})
