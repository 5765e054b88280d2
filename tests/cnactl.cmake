# cnactl, run as a user runs it, on private copies of the shipped demo
# machine; the demo machine itself; and cnactl on simulated machines (their
# teams and VLANs, their port tests and beacon).
if(TARGET cnactl)
  find_package(nlohmann_json REQUIRED)
  foreach(name cnactl_test cnactl_demo_data_test cnactl_host_teams_test cnactl_host_diag_test)
    netzelapi_test(${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${CMAKE_CURRENT_LIST_DIR}/cnactl_runner.cpp)
    target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json)
    target_compile_definitions(${name} PRIVATE
      CNACTL_BINARY="$<TARGET_FILE:cnactl>"
      CNACTL_SHIPPED_DEMO="$<TARGET_FILE_DIR:cnactl>/demo/agent.properties"
      CNACTL_SOURCE_DEMO="${PROJECT_SOURCE_DIR}/demo/agent.properties")
    add_dependencies(${name} cnactl cnactl_demo_data)
    if(TARGET cnasim)
      target_compile_definitions(${name} PRIVATE CNASIM_PATH="$<TARGET_FILE:cnasim>")
      add_dependencies(${name} cnasim)
    endif()
  endforeach()
endif()

