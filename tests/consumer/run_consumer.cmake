# Installs the package into a scratch prefix, builds the consumer program twice against the installed
# package only (through find_package and through pkg-config) and runs both without LD_LIBRARY_PATH:
# the programs find libVarnoZLC by their own run path, and libVarnoZLC finds the platform libraries
# beside it through its $ORIGIN run path.
set(prefix ${BINARY}/consumer-prefix)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY} --prefix ${prefix} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
file(GLOB libdirs ${prefix}/lib ${prefix}/lib64)
list(GET libdirs 0 libdir)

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

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs varnozlc OUTPUT_VARIABLE flags RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(rc)
  message(FATAL_ERROR "pkg-config failed")
endif()
execute_process(COMMAND pkg-config --variable=libdir varnozlc OUTPUT_VARIABLE pcLibdir
                OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND cc -std=c11 -Wall -Werror ${SOURCE}/tests/consumer/consumer.c
                        -o ${prefix}/consumer_pkgconfig ${flags} -Wl,-rpath,${pcLibdir}
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the pkg-config consumer did not build against the installed package")
endif()

foreach(exe ${prefix}/consumer-build/consumer_cmake ${prefix}/consumer_pkgconfig)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${exe}
                  WORKING_DIRECTORY ${prefix} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "${exe} failed without LD_LIBRARY_PATH (${rc}):\n${out}")
  endif()
endforeach()
