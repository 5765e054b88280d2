# The library's sources, per area of the interface. A new source file is
# added to its area here.

# lifecycle, log, handles, locks and threads, texts, memory, the export shape
set(NETZELAPI_CORE_SOURCES
  src/addressText.cpp
  src/cnaHandles.cpp
  src/cnaUtil.cpp
  src/eventLog.cpp
  src/exportCall.cpp
  src/ipv6addr.cpp
  src/netZELAPIMain.cpp
  src/tvThreads.cpp
)

# the properties file
set(NETZELAPI_PROPERTIES_SOURCES
  src/cnaDemo.cpp
  src/propertiesFile.cpp
  src/propertiesKeys.cpp
)

# the WMI access layer and the NDIS queries
set(NETZELAPI_WMI_SOURCES
  src/cnaWMI.cpp
)

# the driver tools: search and command runner
set(NETZELAPI_TOOLS_SOURCES
  src/cnaSubProc.cpp
)

# adapters
set(NETZELAPI_ADAPTERS_SOURCES
  src/cnaAdapterProperties.cpp
  src/cnaAdapters.cpp
  src/demo/adapterProperties.cpp
  src/demo/adapters.cpp
  src/device/adapterProperties.cpp
  src/device/adapters.cpp
  src/device/deviceCallCache.cpp
  src/device/teamingTool.cpp
)

# ports: records, opens, identity, readiness
set(NETZELAPI_PORTS_SOURCES
  src/cnaPortOpen.cpp
  src/cnaPortProperties.cpp
  src/cnaPortReady.cpp
  src/cnaPorts.cpp
  src/demo/portOpen.cpp
  src/demo/portProperties.cpp
  src/device/portInstanceNames.cpp
  src/device/portMac.cpp
  src/device/portOpen.cpp
  src/device/portProperties.cpp
)

# port settings, statistics and DCBX state
set(NETZELAPI_PORT_SETTINGS_SOURCES
  src/cnaPortDcbx.cpp
  src/cnaPortDemoSettings.cpp
  src/cnaPortFlashConfig.cpp
  src/cnaPortSettings.cpp
  src/cnaPortStatistics.cpp
  src/driverParamCallScope.cpp
  src/demo/portDcbx.cpp
  src/demo/portDemoSettings.cpp
  src/demo/portFlashConfig.cpp
  src/demo/portSettings.cpp
  src/demo/portStatistics.cpp
  src/device/nicTool.cpp
  src/device/portDcbx.cpp
  src/device/portDemoSettings.cpp
  src/device/portDriverMethods.cpp
  src/device/portFlashConfig.cpp
  src/device/portFlashRegion.cpp
  src/device/portSettings.cpp
  src/device/portStatistics.cpp
)

# network interfaces, IP properties, resources
set(NETZELAPI_INTERFACES_SOURCES
  src/cnaIPProperties.cpp
  src/cnaIfResources.cpp
  src/cnaInterfaces.cpp
  src/demo/ifResources.cpp
  src/demo/interfaces.cpp
  src/demo/ipProperties.cpp
  src/device/ifResources.cpp
  src/device/interfaceClassify.cpp
  src/device/interfaceSources.cpp
  src/device/interfaces.cpp
  src/device/ipProperties.cpp
  src/device/ndisAdapters.cpp
  src/device/networkRegistry.cpp
)

# teams and VLANs
set(NETZELAPI_TEAMS_SOURCES
  src/cnaTeams.cpp
  src/demo/teams.cpp
  src/device/teams.cpp
)

# port tests, beacon, loopback
set(NETZELAPI_DIAGNOSTICS_SOURCES
  src/cnaDiagnostics.cpp
  src/demo/diagnostics.cpp
  src/device/diagnostics.cpp
  src/device/pingTest.cpp
)

# flash formats, VPD, region access and the update
set(NETZELAPI_FLASH_SOURCES
  src/bootCode.cpp
  src/cnaFlashUpdate.cpp
  src/flashImage.cpp
  src/vpd.cpp
  src/demo/flashUpdate.cpp
  src/device/flashLock.cpp
  src/device/flashPrepare.cpp
  src/device/flashRegions.cpp
  src/device/flashUpdate.cpp
  src/device/flashVpd.cpp
)

# the platform layer
set(NETZELAPI_PLATFORM_SOURCES
  src/platform/append_file.cpp
  src/platform/clock.cpp
  src/platform/device_library.cpp
  src/platform/exclusive_lock.cpp
  src/platform/file_store.cpp
  src/platform/file_trust.cpp
  src/platform/icmp_socket.cpp
  src/platform/image_file.cpp
  src/platform/iphelper.cpp
  src/platform/named_lock.cpp
  src/platform/os_facts.cpp
  src/platform/process.cpp
  src/platform/registry.cpp
  src/platform/setupapi.cpp
  src/platform/simulated_host.cpp
  src/platform/system.cpp
  src/platform/text_codec.cpp
  src/platform/try_lock.cpp
  src/platform/wmi.cpp
)

set(NETZELAPI_SOURCES
  ${NETZELAPI_CORE_SOURCES}
  ${NETZELAPI_PROPERTIES_SOURCES}
  ${NETZELAPI_WMI_SOURCES}
  ${NETZELAPI_TOOLS_SOURCES}
  ${NETZELAPI_ADAPTERS_SOURCES}
  ${NETZELAPI_PORTS_SOURCES}
  ${NETZELAPI_PORT_SETTINGS_SOURCES}
  ${NETZELAPI_INTERFACES_SOURCES}
  ${NETZELAPI_TEAMS_SOURCES}
  ${NETZELAPI_DIAGNOSTICS_SOURCES}
  ${NETZELAPI_FLASH_SOURCES}
  ${NETZELAPI_PLATFORM_SOURCES}
)
