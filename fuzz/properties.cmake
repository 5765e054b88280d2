# The properties file lookup and the typed getters over arbitrary file
# contents.
add_executable(properties_fuzz ${CMAKE_CURRENT_LIST_DIR}/properties_fuzz.cpp)
target_link_libraries(properties_fuzz PRIVATE netzelapi_objects)
target_link_options(properties_fuzz PRIVATE -fsanitize=fuzzer)
