# The simulated machine: its text format, the views derived from it, the
# fault overlay, and several processes sharing it. The test builder in
# support/ makes machines from the simulator's own model, so every test
# links it.
target_link_libraries(test_support PUBLIC netzelapi_sim)

netzelapi_test(sim_model_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_model_test.cpp)
netzelapi_test(sim_views_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_views_test.cpp INTERNAL)
netzelapi_test(sim_faults_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_faults_test.cpp INTERNAL)
netzelapi_test(sim_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_concurrency_test.cpp INTERNAL
  LABELS concurrency)

# cnasim as a user runs it.
if(TARGET cnasim)
  find_package(nlohmann_json REQUIRED)
  netzelapi_test(sim_cnasim_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_cnasim_test.cpp)
  target_compile_definitions(sim_cnasim_test PRIVATE CNASIM_PATH="$<TARGET_FILE:cnasim>"
    CNASIM_BUILT_TVNIC="$<TARGET_FILE:sim_tvnic>" CNASIM_BUILT_TVVT="$<TARGET_FILE:sim_tvvt>"
    CNASIM_BUILT_TVZEL="$<TARGET_FILE:tvzel>")
  target_link_libraries(sim_cnasim_test PRIVATE nlohmann_json::nlohmann_json)
  add_dependencies(sim_cnasim_test cnasim)
endif()
