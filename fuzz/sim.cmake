# The simulated machine's readers over arbitrary input: the machine file
# (with a round trip through the writer and the derivation of every view),
# WQL texts, object paths and fault addresses. The simulator library is
# built with the fuzzer's instrumentation like everything else here.
add_executable(sim_model_fuzz ${CMAKE_CURRENT_LIST_DIR}/sim_model_fuzz.cpp)
target_link_libraries(sim_model_fuzz PRIVATE netzelapi_sim)
target_link_options(sim_model_fuzz PRIVATE -fsanitize=fuzzer)
