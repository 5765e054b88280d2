# The simulated machine under the library's WMI layer: NDIS name lookups and
# property reads over 256 interfaces, against one parse of the machine file.
add_executable(sim_bench ${CMAKE_CURRENT_LIST_DIR}/sim_bench.cpp)
target_link_libraries(sim_bench PRIVATE netzelapi_objects netzelapi_sim benchmark::benchmark)
