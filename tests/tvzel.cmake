# The simulated device library and the loader that finds it.
netzelapi_test(tvzel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tvzel_test.cpp INTERNAL)
add_dependencies(tvzel_test tvzel tvzel_without_app_update)
target_compile_definitions(tvzel_test PRIVATE
  TVZEL_LIBRARY_DIR="$<TARGET_FILE_DIR:tvzel>"
  TVZEL_WITHOUT_APP_UPDATE_DIR="$<TARGET_FILE_DIR:tvzel_without_app_update>")
# The install by cnasim is checked where the tools are built.
if(TARGET cnasim)
  add_dependencies(tvzel_test cnasim)
  target_compile_definitions(tvzel_test PRIVATE CNASIM_PATH="$<TARGET_FILE:cnasim>")
endif()
