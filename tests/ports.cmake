netzelapi_test(ports_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ports_test.cpp)
netzelapi_test(ports_internal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ports_internal_test.cpp INTERNAL)
netzelapi_test(port_properties_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_properties_test.cpp)
netzelapi_test(ports_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ports_concurrency_test.cpp LABELS concurrency)
