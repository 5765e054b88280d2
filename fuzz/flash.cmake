# The flash formats over arbitrary bytes: the image layout table, the
# validation and the combining of its components, the boot code chain walk
# and its patches, the VPD walk and rewrite, the flash layout table.
add_executable(flash_image_fuzz ${CMAKE_CURRENT_LIST_DIR}/flash_image_fuzz.cpp)
target_link_libraries(flash_image_fuzz PRIVATE netzelapi_objects)
target_link_options(flash_image_fuzz PRIVATE -fsanitize=fuzzer)
