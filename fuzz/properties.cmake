# The properties file lookup and the typed getters over arbitrary file
# contents. The library's sources are built once more with coverage and
# sanitizer instrumentation for the fuzz targets (the shared object itself
# cannot carry the fuzzer's runtime references).
set(NETZELAPI_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
if(NOT TARGET netzelapi_fuzz_objects)
  add_library(netzelapi_fuzz_objects OBJECT ${NETZELAPI_SOURCES})
  target_include_directories(netzelapi_fuzz_objects PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(netzelapi_fuzz_objects PRIVATE ${NETZELAPI_FUZZ_FLAGS})
  target_link_libraries(netzelapi_fuzz_objects PUBLIC Threads::Threads)
endif()
add_executable(properties_fuzz ${CMAKE_CURRENT_LIST_DIR}/properties_fuzz.cpp)
target_compile_options(properties_fuzz PRIVATE ${NETZELAPI_FUZZ_FLAGS})
target_link_libraries(properties_fuzz PRIVATE netzelapi_fuzz_objects)
target_link_options(properties_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
