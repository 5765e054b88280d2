netzelapi_test(flash_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_normal_test.cpp)
netzelapi_test(flash_steps_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_steps_test.cpp)
netzelapi_test(flash_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_concurrency_test.cpp LABELS concurrency)
netzelapi_test(flash_format_internal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_format_internal_test.cpp INTERNAL)
