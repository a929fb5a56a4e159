# Installs the build tree into a fresh prefix and runs the installed programs:
# cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -DSOURCE=<source dir> [-DPYTHON=<interpreter>] -P install.cmake
# The prefix stands for ~/.local: PYTHONUSERBASE puts the interpreter's user
# site folder inside it, where the install makes "import wave2d" work.
file(REMOVE_RECURSE ${PREFIX} ${PREFIX}-elsewhere)
unset(ENV{PYTHONPATH})
set(ENV{PYTHONUSERBASE} ${PREFIX})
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

# The Python package, where the interpreter has NumPy: the launcher runs it,
# and the interpreter imports it from the prefix without PYTHONPATH.
if(EXISTS ${SOURCE}/python/wave2d AND PYTHON)
  execute_process(COMMAND ${PYTHON} -c "import numpy" RESULT_VARIABLE no_numpy OUTPUT_QUIET ERROR_QUIET)
endif()
if(EXISTS ${SOURCE}/python/wave2d AND PYTHON AND no_numpy EQUAL 0)
  execute_process(COMMAND ${PREFIX}/bin/wave2d-py info ${SOURCE}/examples/inclusion/
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output MATCHES "2520 steps")
    message(FATAL_ERROR "installed wave2d-py failed (${status}):\n${output}")
  endif()
  # Through symbolic links (one absolute, one relative to a link beside it),
  # as from ~/bin: the launcher finds the package beside its own file (the
  # user site, where the install made the package importable, left out).
  file(MAKE_DIRECTORY ${PREFIX}-elsewhere/links)
  file(CREATE_LINK ${PREFIX}/bin/wave2d-py ${PREFIX}-elsewhere/links/absolute SYMBOLIC)
  file(CREATE_LINK absolute ${PREFIX}-elsewhere/links/relative SYMBOLIC)
  foreach(link absolute relative)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONNOUSERSITE=1
                            ${PREFIX}-elsewhere/links/${link} info ${SOURCE}/examples/inclusion/
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR NOT output MATCHES "2520 steps")
      message(FATAL_ERROR "wave2d-py through a symbolic link (${link}) failed (${status}):\n${output}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${PREFIX}-elsewhere)
  set(import "import wave2d, wave2d.io; print(wave2d.__file__)")
  execute_process(COMMAND ${PYTHON} -c "${import}" WORKING_DIRECTORY ${PREFIX}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output MATCHES "^${PREFIX}/share/wave2d/python/wave2d/__init__.py")
    message(FATAL_ERROR "import wave2d from the prefix failed (${status}):\n${output}")
  endif()
  # The installed package runs the simulator installed beside it, not one
  # found on the PATH or in a build tree.
  unset(ENV{WAVE2D_EXE})
  unset(ENV{WAVE2D_CHECK_EXE})
  execute_process(COMMAND ${PYTHON} -c "from wave2d.programs import default_exe; print(default_exe())"
                  WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output MATCHES "^${PREFIX}/bin/wave2d\n")
    message(FATAL_ERROR "the installed package does not find ${PREFIX}/bin/wave2d (${status}):\n${output}")
  endif()
  # A prefix that holds no site folder of the interpreter: the install says
  # how to import the package, and that works.
  unset(ENV{PYTHONUSERBASE})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}-elsewhere
                  RESULT_VARIABLE status OUTPUT_VARIABLE output)
  string(REGEX MATCH "set PYTHONPATH=([^ \n]+) to import wave2d" said "${output}")
  if(NOT status EQUAL 0 OR NOT CMAKE_MATCH_1 STREQUAL "${PREFIX}-elsewhere/share/wave2d/python")
    message(FATAL_ERROR "the install does not say how to import wave2d (${status}):\n${output}")
  endif()
  set(ENV{PYTHONPATH} ${CMAKE_MATCH_1})
  execute_process(COMMAND ${PYTHON} -c "${import}" WORKING_DIRECTORY ${PREFIX}-elsewhere
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output MATCHES "^${PREFIX}-elsewhere/share/wave2d/python/wave2d/")
    message(FATAL_ERROR "import wave2d with the PYTHONPATH the install gives failed (${status}):\n${output}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX} ${PREFIX}-elsewhere)
