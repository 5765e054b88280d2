# The flash formats, the update on simulated adapters, its check, and
# cnactl's flash command.
netzelapi_test(flash_normal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_normal_test.cpp)
netzelapi_test(flash_steps_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_steps_test.cpp)
add_dependencies(flash_steps_test tvzel_without_app_update)
target_compile_definitions(flash_steps_test PRIVATE
  TVZEL_WITHOUT_APP_UPDATE_DIR="$<TARGET_FILE_DIR:tvzel_without_app_update>")
netzelapi_test(flash_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_concurrency_test.cpp LABELS concurrency)
netzelapi_test(flash_format_internal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_format_internal_test.cpp INTERNAL)
if(TARGET cnactl)
  find_package(nlohmann_json REQUIRED)
  netzelapi_test(cnactl_flash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cnactl_flash_test.cpp ${CMAKE_CURRENT_LIST_DIR}/cnactl_runner.cpp)
  target_link_libraries(cnactl_flash_test PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(cnactl_flash_test PRIVATE
    CNACTL_BINARY="$<TARGET_FILE:cnactl>"
    CNACTL_SHIPPED_DEMO="$<TARGET_FILE_DIR:cnactl>/demo/agent.properties"
    CNACTL_SOURCE_DEMO="${PROJECT_SOURCE_DIR}/demo/agent.properties")
  add_dependencies(cnactl_flash_test cnactl cnactl_demo_data)
endif()
