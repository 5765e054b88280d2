netzelapi_test(address_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_text_test.cpp)
netzelapi_test(address_parser_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_parser_test.cpp INTERNAL)
netzelapi_test(address_text_concurrency_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_text_concurrency_test.cpp INTERNAL LABELS concurrency)
