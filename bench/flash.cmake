# Validating a generated 16 MiB multi-boot image and building its update
# buffer, against a memcpy of the same bytes.
add_executable(flash_bench ${CMAKE_CURRENT_LIST_DIR}/flash_bench.cpp)
target_link_libraries(flash_bench PRIVATE netzelapi_objects netzelapi_sim benchmark::benchmark)
