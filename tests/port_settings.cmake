netzelapi_test(port_settings_driver_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_settings_driver_test.cpp)
netzelapi_test(port_settings_flash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_settings_flash_test.cpp)
netzelapi_test(port_settings_statistics_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_settings_statistics_test.cpp)
netzelapi_test(port_settings_demo_only_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_settings_demo_only_test.cpp)
netzelapi_test(port_settings_prologue_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_settings_prologue_test.cpp)
netzelapi_test(port_settings_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_settings_normal_test.cpp INTERNAL)
netzelapi_test(port_settings_driver_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_settings_driver_normal_test.cpp INTERNAL)
netzelapi_test(port_settings_flash_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_settings_flash_normal_test.cpp)
netzelapi_test(port_dcbx_statistics_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_dcbx_statistics_normal_test.cpp)
netzelapi_test(port_settings_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_settings_concurrency_test.cpp LABELS concurrency)
# cnactl reading and changing every setting of a simulated port.
if(TARGET cnactl)
  find_package(nlohmann_json REQUIRED)
  netzelapi_test(cnactl_host_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cnactl_host_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cnactl_runner.cpp)
  target_link_libraries(cnactl_host_settings_test PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(cnactl_host_settings_test PRIVATE
    CNACTL_BINARY="$<TARGET_FILE:cnactl>"
    CNACTL_SHIPPED_DEMO="$<TARGET_FILE_DIR:cnactl>/demo/agent.properties"
    CNACTL_SOURCE_DEMO="${PROJECT_SOURCE_DIR}/demo/agent.properties")
  add_dependencies(cnactl_host_settings_test cnactl)
endif()
