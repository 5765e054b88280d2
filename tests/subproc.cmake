netzelapi_test(subproc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/subproc_test.cpp INTERNAL)
netzelapi_test(subproc_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/subproc_concurrency_test.cpp
  INTERNAL LABELS concurrency)
if(TARGET sim_tvnic AND TARGET cnasim)
  netzelapi_test(sim_tools_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_tools_test.cpp INTERNAL)
  add_dependencies(sim_tools_test sim_tvnic sim_tvvt cnasim)
  target_compile_definitions(sim_tools_test PRIVATE CNASIM_PATH="$<TARGET_FILE:cnasim>")
endif()
