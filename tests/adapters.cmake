netzelapi_test(adapters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/adapters_test.cpp)
netzelapi_test(adapters_internal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/adapters_internal_test.cpp INTERNAL)
netzelapi_test(adapters_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/adapters_normal_test.cpp)
netzelapi_test(adapters_device_internal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/adapters_device_internal_test.cpp INTERNAL)
