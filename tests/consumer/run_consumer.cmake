# Installs the package into a scratch prefix and, against the installed package only:
#  - builds the consumer program through find_package and through pkg-config and runs both without
#    LD_LIBRARY_PATH (the programs find libVarnoZLC by their own run path, and libVarnoZLC finds the
#    platform libraries beside it through its $ORIGIN run path);
#  - builds the README's C and C++ examples through pkg-config and runs them on the files SAMPLES
#    writes.
set(prefix ${BINARY}/consumer-prefix)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY} --prefix ${prefix} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
file(GLOB libdirs ${prefix}/lib ${prefix}/lib64)
list(GET libdirs 0 libdir)
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)

function(pkg_flags package out)
  execute_process(COMMAND pkg-config --cflags --libs ${package} OUTPUT_VARIABLE flags RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc)
    message(FATAL_ERROR "pkg-config ${package} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} -Wl,-rpath,${libdir} PARENT_SCOPE)
endfunction()
pkg_flags(varnozlc c_flags)
pkg_flags(varnoreading cpp_flags)

# Runs `exe` with LD_LIBRARY_PATH unset; its output in `last_output`.
function(run_without_library_path exe)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${exe} ${ARGN}
                  WORKING_DIRECTORY ${prefix} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${exe} failed without LD_LIBRARY_PATH (${rc}):\n${out}${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

function(build_and_run name compiler source flags)
  set(exe ${prefix}/${name})
  execute_process(COMMAND ${compiler} ${source} -o ${exe} ${flags} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${name} did not build against the installed package:\n${err}")
  endif()
  run_without_library_path(${exe} ${ARGN})
  set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

# find_package
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/consumer -B ${prefix}/consumer-build
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${prefix}/consumer-build
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
if(rc)
  message(FATAL_ERROR "the find_package consumer did not build:\n${out}")
endif()
run_without_library_path(${prefix}/consumer-build/consumer_cmake)

# pkg-config
build_and_run(consumer_pkgconfig cc "-std=c11;-Wall;-Werror;${SOURCE}/tests/consumer/consumer.c" "${c_flags}")

# The README's fenced blocks of one language, in order, each written to <prefix>/<stem>_<i>.<ext>;
# the number of blocks in `out`. (Read as one string: list splitting would cut lines at ';'.)
function(write_readme_blocks language stem ext out)
  file(READ ${SOURCE}/README.md text)
  set(open "```${language}\n")
  string(LENGTH "${open}" open_length)
  set(count 0)
  string(FIND "${text}" "${open}" start)
  while(start GREATER -1)
    math(EXPR start "${start} + ${open_length}")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "\n```" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "an unclosed ${language} block in the README")
    endif()
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" 0 ${end} block)
    file(WRITE ${prefix}/${stem}_${count}.${ext} "${block}")
    string(SUBSTRING "${text}" ${end} -1 text)
    math(EXPR count "${count} + 1")
    string(FIND "${text}" "${open}" start)
  endwhile()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${SAMPLES} ${prefix} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "writing the sample files failed")
endif()
write_readme_blocks(c readme_c c c_count)
write_readme_blocks(cpp readme_cpp cpp cpp_count)
if(c_count EQUAL 0 OR cpp_count EQUAL 0)
  message(FATAL_ERROR "the README has no C or no C++ example")
endif()
math(EXPR last "${c_count} - 1")
foreach(index RANGE ${last})
  build_and_run(readme_c_${index} cc "-std=c11;-Wall;-Werror;${prefix}/readme_c_${index}.c" "${c_flags}")
  if(NOT last_output MATCHES "at \\(")
    message(FATAL_ERROR "the README's C example found nothing:\n${last_output}")
  endif()
endforeach()
math(EXPR last "${cpp_count} - 1")
foreach(index RANGE ${last})
  build_and_run(readme_cpp_${index} c++ "-std=c++17;-Wall;-Wextra;-Werror;${prefix}/readme_cpp_${index}.cpp"
                "${cpp_flags}" digits.clf part.png)
  if(NOT last_output MATCHES "line \"ABCDAB\"")
    message(FATAL_ERROR "the README's C++ example did not read the sample line:\n${last_output}")
  endif()
endforeach()
