# Installs the project into a scratch prefix and imports the installed Python package with only
# PYTHONPATH set (no LD_LIBRARY_PATH): the extension must find the libraries beside the prefix.
set(prefix ${BINARY}/python-prefix)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY} --prefix ${prefix} OUTPUT_QUIET RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
set(package ${prefix}/lib/python3/dist-packages)
if(NOT EXISTS ${package}/varnozlc/__init__.pyi)
  message(FATAL_ERROR "the package is not in ${package}/varnozlc")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PYTHONPATH=${package} ${PYTHON} -c
    "import numpy, varnozlc; assert varnozlc.__file__.startswith('${package}'); print(varnozlc.__version__, varnozlc.filters.low3x3(numpy.zeros((8, 8), numpy.uint8)).shape)"
  WORKING_DIRECTORY ${prefix} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the installed package does not import")
endif()
