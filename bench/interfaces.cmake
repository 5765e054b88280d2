# The interface list and the IP properties of every interface of a
# generated simulated machine with 256 interfaces, against one parse of that
# machine file.
if(TARGET tvzel)
  add_executable(interfaces_bench ${CMAKE_CURRENT_LIST_DIR}/interfaces_bench.cpp)
  target_link_libraries(interfaces_bench PRIVATE netzelapi_objects netzelapi_sim benchmark::benchmark)
  add_dependencies(interfaces_bench tvzel)
  target_compile_definitions(interfaces_bench PRIVATE INTERFACES_BENCH_TVZEL="$<TARGET_FILE:tvzel>")
endif()
