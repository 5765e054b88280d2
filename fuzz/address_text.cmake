# The address text parser over arbitrary texts.
add_executable(ipv6addr_fuzz ${CMAKE_CURRENT_LIST_DIR}/ipv6addr_fuzz.cpp)
target_link_libraries(ipv6addr_fuzz PRIVATE netzelapi_objects)
target_link_options(ipv6addr_fuzz PRIVATE -fsanitize=fuzzer)
