# The address text parser. The parser and what it needs (the log and the
# locks under it) are compiled into the target itself, so that they carry
# the fuzzer's coverage instrumentation.
set(IPV6ADDR_FUZZ_SOURCES
  ${PROJECT_SOURCE_DIR}/src/ipv6addr.cpp
  ${PROJECT_SOURCE_DIR}/src/addressText.cpp
  ${PROJECT_SOURCE_DIR}/src/eventLog.cpp
  ${PROJECT_SOURCE_DIR}/src/tvThreads.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/clock.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/named_lock.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/system.cpp)
add_executable(ipv6addr_fuzz ${CMAKE_CURRENT_LIST_DIR}/ipv6addr_fuzz.cpp ${IPV6ADDR_FUZZ_SOURCES})
target_include_directories(ipv6addr_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
target_compile_options(ipv6addr_fuzz PRIVATE -fsanitize=fuzzer,address -fno-omit-frame-pointer)
target_link_options(ipv6addr_fuzz PRIVATE -fsanitize=fuzzer,address)
target_link_libraries(ipv6addr_fuzz PRIVATE Threads::Threads)
