# The library's WMI access layer and the NDIS queries, on the simulated
# machine.
netzelapi_test(wmi_access_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/wmi_access_test.cpp INTERNAL)
netzelapi_test(wmi_ndis_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/wmi_ndis_test.cpp INTERNAL)
