# The port properties record of every port of a 2 x 2 and an 8 x 2
# simulated machine, against the same number of bare NIC utility runs in
# the same run; and a flash-kept setter against one region read and one
# region write through the device library.
if(TARGET tvzel AND TARGET sim_tvnic)
  add_executable(port_settings_bench ${CMAKE_CURRENT_LIST_DIR}/port_settings_bench.cpp)
  target_link_libraries(port_settings_bench PRIVATE netzelapi_objects netzelapi_sim benchmark::benchmark)
  add_dependencies(port_settings_bench tvzel sim_tvnic)
  target_compile_definitions(port_settings_bench PRIVATE
    PORT_SETTINGS_BENCH_TVZEL="$<TARGET_FILE:tvzel>"
    PORT_SETTINGS_BENCH_TVNIC="$<TARGET_FILE:sim_tvnic>")
endif()
