# Adapters and their ports read on a generated 32 x 2 simulated machine, with
# the machine-file parses, device opens and WMI connections they cost,
# against one parse of that machine file.
if(TARGET tvzel)
  add_executable(adapters_bench ${CMAKE_CURRENT_LIST_DIR}/adapters_bench.cpp)
  target_link_libraries(adapters_bench PRIVATE netzelapi_objects netzelapi_sim benchmark::benchmark)
  add_dependencies(adapters_bench tvzel)
  target_compile_definitions(adapters_bench PRIVATE ADAPTERS_BENCH_TVZEL="$<TARGET_FILE:tvzel>")
  if(TARGET sim_tvvt)
    add_dependencies(adapters_bench sim_tvvt)
    target_compile_definitions(adapters_bench PRIVATE ADAPTERS_BENCH_TVVT="$<TARGET_FILE:sim_tvvt>")
  endif()
endif()
