# Reading one port's keys through one handle, against a rescan of the file
# for every key.
add_executable(properties_bench ${CMAKE_CURRENT_LIST_DIR}/properties_bench.cpp)
target_link_libraries(properties_bench PRIVATE netzelapi_objects benchmark::benchmark)
