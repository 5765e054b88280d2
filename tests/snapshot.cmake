# One snapshot of the properties file per export call: answers follow the
# file from call to call, never mix two versions inside one call, and each
# call reads the file once.
netzelapi_test(snapshot_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp)
netzelapi_test(snapshot_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_concurrency_test.cpp LABELS concurrency)
netzelapi_test(snapshot_reads_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_reads_test.cpp INTERNAL)
