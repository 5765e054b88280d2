# 1000 pings of the loopback through a port test against 1000 round trips
# done directly on a datagram ICMP socket.
if(TARGET tvzel)
  add_executable(ping_bench ${CMAKE_CURRENT_LIST_DIR}/ping_bench.cpp)
  target_link_libraries(ping_bench PRIVATE netzelapi_objects netzelapi_sim benchmark::benchmark)
  add_dependencies(ping_bench tvzel)
  target_compile_definitions(ping_bench PRIVATE PING_BENCH_TVZEL="$<TARGET_FILE:tvzel>")
endif()
