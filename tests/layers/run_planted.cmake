# The layer check run on a planted tree: it must fail, naming each planted fault and nothing else.
#   cmake -DSOURCE=<repository> -P tests/layers/run_planted.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/planted
                        -DLAYERS=${SOURCE}/cmake/Layers.txt -P ${SOURCE}/cmake/CheckLayers.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a planted back-edge:\n${out}")
endif()
foreach(expected
    "frame/Planted.h: includes search/SearchOperations.h, but frame/ may not use search/"
    "reading/Reader.cpp: includes frame/Object.h, but reading/ may not use frame/"
    "newlib/Thing.cpp: its folder is not in")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check did not report \"${expected}\":\n${out}")
  endif()
endforeach()
foreach(unexpected "Allowed.cpp" "varno/search.h")
  string(FIND "${out}" "${unexpected}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the layer check refused an allowed include (${unexpected}):\n${out}")
  endif()
endforeach()
