# The whole demo machine read with one snapshot of the properties file per
# export call, against the same calls rescanning the file for every key.
add_executable(snapshot_bench ${CMAKE_CURRENT_LIST_DIR}/snapshot_bench.cpp)
target_link_libraries(snapshot_bench PRIVATE netzelapi_objects benchmark::benchmark)
target_compile_definitions(snapshot_bench PRIVATE NETZELAPI_DEMO_TEMPLATE="${PROJECT_SOURCE_DIR}/demo/agent.properties")
