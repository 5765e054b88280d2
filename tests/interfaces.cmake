netzelapi_test(interfaces_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/interfaces_test.cpp)
netzelapi_test(interfaces_internal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/interfaces_internal_test.cpp INTERNAL)
netzelapi_test(ip_properties_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ip_properties_test.cpp)
netzelapi_test(if_resources_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/if_resources_test.cpp)
netzelapi_test(interfaces_port_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/interfaces_port_test.cpp INTERNAL)
netzelapi_test(interfaces_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/interfaces_normal_test.cpp)
netzelapi_test(ip_properties_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ip_properties_normal_test.cpp)
netzelapi_test(if_resources_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/if_resources_normal_test.cpp)
# cnactl's interface commands on a simulated host.
if(TARGET cnactl)
  find_package(nlohmann_json REQUIRED)
  netzelapi_test(cnactl_interfaces_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cnactl_interfaces_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cnactl_runner.cpp)
  target_link_libraries(cnactl_interfaces_test PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(cnactl_interfaces_test PRIVATE
    CNACTL_BINARY="$<TARGET_FILE:cnactl>"
    CNACTL_SHIPPED_DEMO="$<TARGET_FILE_DIR:cnactl>/demo/agent.properties"
    CNACTL_SOURCE_DEMO="${PROJECT_SOURCE_DIR}/demo/agent.properties")
  add_dependencies(cnactl_interfaces_test cnactl)
endif()
netzelapi_test(interfaces_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/interfaces_concurrency_test.cpp LABELS concurrency)
