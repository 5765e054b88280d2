# A team of four members made, given eight VLANs one after the other and
# deleted, against the same teaming tool runs made bare in the same run.
if(TARGET tvzel AND TARGET sim_tvvt)
  add_executable(teams_bench ${CMAKE_CURRENT_LIST_DIR}/teams_bench.cpp)
  target_link_libraries(teams_bench PRIVATE netzelapi_objects netzelapi_sim benchmark::benchmark)
  add_dependencies(teams_bench tvzel sim_tvvt)
  target_compile_definitions(teams_bench PRIVATE
    TEAMS_BENCH_TVZEL="$<TARGET_FILE:tvzel>"
    TEAMS_BENCH_TVVT="$<TARGET_FILE:sim_tvvt>")
endif()
