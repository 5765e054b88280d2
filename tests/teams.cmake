netzelapi_test(teams_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/teams_test.cpp INTERNAL)
netzelapi_test(diagnostics_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_test.cpp INTERNAL)
netzelapi_test(flash_update_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_update_test.cpp)
netzelapi_test(diagnostics_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_normal_test.cpp)
