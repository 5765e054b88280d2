netzelapi_test(teams_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/teams_test.cpp INTERNAL)
netzelapi_test(diagnostics_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_test.cpp INTERNAL)
netzelapi_test(flash_update_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_update_test.cpp)
netzelapi_test(teams_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/teams_normal_test.cpp INTERNAL)
netzelapi_test(diagnostics_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_normal_test.cpp)
netzelapi_test(port_tests_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_tests_normal_test.cpp)
# Team changes of several programs on one machine, through a small program
# that calls the C interface.
add_executable(teams_process_helper ${CMAKE_CURRENT_LIST_DIR}/teams_process_helper.cpp)
target_link_libraries(teams_process_helper PRIVATE netzelapi)
netzelapi_test(teams_processes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/teams_processes_test.cpp LABELS concurrency)
add_dependencies(teams_processes_test teams_process_helper)
target_compile_definitions(teams_processes_test PRIVATE TEAMS_PROCESS_HELPER="$<TARGET_FILE:teams_process_helper>")
netzelapi_test(port_tests_stress_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_tests_stress_test.cpp LABELS concurrency)
