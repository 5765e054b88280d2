netzelapi_test(flash_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_normal_test.cpp)
