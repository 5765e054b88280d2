# Running a driver tool: the runner against a bare spawn-and-wait of the
# same trivial program, in the same run.
add_executable(subproc_bench ${CMAKE_CURRENT_LIST_DIR}/subproc_bench.cpp)
target_link_libraries(subproc_bench PRIVATE netzelapi_objects benchmark::benchmark)
