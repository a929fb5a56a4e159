# Run by "cmake --install" after the Python package is in
# PREFIX/share/wave2d/python: makes "import wave2d" work with WAVE2D_PYTHON.
# When one of that interpreter's site folders lies inside the prefix (the
# user site ~/.local/lib/python3.X/site-packages for --prefix ~/.local,
# /usr/local/lib/python3/dist-packages on Debian for /usr/local), a file
# wave2d.pth goes there, naming the package's folder relative to it (so the
# prefix can move); otherwise the install says how to reach the package.
# Needs WAVE2D_PYTHON and WAVE2D_PACKAGE_DIR (relative to the prefix).
set(package "${CMAKE_INSTALL_PREFIX}/${WAVE2D_PACKAGE_DIR}")
execute_process(
  COMMAND ${WAVE2D_PYTHON} -c [=[
import os, site, sys
prefix = os.path.realpath(sys.argv[1])
user = [site.getusersitepackages()] if site.ENABLE_USER_SITE else []
for folder in user + site.getsitepackages():
    real = os.path.realpath(folder)
    if real == prefix or real.startswith(prefix + os.sep):
        print(folder)
        break
]=] "${CMAKE_INSTALL_PREFIX}"
  OUTPUT_VARIABLE site_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(status EQUAL 0 AND site_dir)
  file(RELATIVE_PATH relative "${site_dir}" "${package}")
  file(WRITE "$ENV{DESTDIR}${site_dir}/wave2d.pth" "${relative}\n")
  message(STATUS "Installing: $ENV{DESTDIR}${site_dir}/wave2d.pth (${WAVE2D_PYTHON} imports wave2d from ${package})")
else()
  message(STATUS "wave2d: no site folder of ${WAVE2D_PYTHON} lies in ${CMAKE_INSTALL_PREFIX}: "
                 "run the toolkit as ${CMAKE_INSTALL_PREFIX}/bin/wave2d-py, or set "
                 "PYTHONPATH=${package} to import wave2d")
endif()
