/*
 * netzelapi.h - management interface for the Ethernet functions of
 * converged network adapters.
 *
 * Plain C11 interface: every function returns a CNA_STATUS code (or a text
 * for the conversions) and hands results back through caller pointers.
 * Blocks the library allocates for the caller are released with cnaFreeMem.
 */
#ifndef NETZELAPI_H
#define NETZELAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CNA_EXPORT __attribute__((visibility("default")))
#else
#define CNA_EXPORT
#endif

/* ---------------------------------------------------------------------- */
/* Status codes                                                           */
/* ---------------------------------------------------------------------- */

#define CNA_STATUS_OK 0u
#define CNA_STATUS_INVALID_PARAMETER 1u
#define CNA_STATUS_BUFFER_TOO_SMALL 2u
#define CNA_STATUS_NOT_SUPPORTED_BY_OS 3u
#define CNA_STATUS_NOT_VENDOR_PORT 4u
#define CNA_STATUS_NOT_FOUND 5u
#define CNA_STATUS_MULTIPLE_MATCHES 6u
#define CNA_STATUS_NOT_FOR_INTERFACE 7u
#define CNA_STATUS_NOT_FOR_PORT_TYPE 8u
#define CNA_STATUS_OUT_OF_RANGE 9u
#define CNA_STATUS_INVALID_HANDLE 10u
#define CNA_STATUS_NOT_LOADED 11u
#define CNA_STATUS_ACCESS_DENIED 12u
#define CNA_STATUS_NO_MEMORY 13u
#define CNA_STATUS_SYSTEM_CALL_FAILED 14u
#define CNA_STATUS_LINK_DOWN 15u
#define CNA_STATUS_ATOMIC_OPERATION 16u
#define CNA_STATUS_BUSY 17u
#define CNA_STATUS_OUT_OF_RESOURCES 18u
#define CNA_STATUS_NOT_AVAILABLE 19u
#define CNA_STATUS_CONFIG_CONFLICT 20u
#define CNA_STATUS_MUTEX_ERROR 21u
#define CNA_STATUS_COM_ERROR 22u
#define CNA_STATUS_WMI_CONNECT_ERROR 23u
#define CNA_STATUS_WMI_QUERY_ERROR 24u
#define CNA_STATUS_DEMO_PROPERTY_NOT_FOUND 25u
#define CNA_STATUS_FLASH_READ_ERROR 26u
#define CNA_STATUS_FLASH_WRITE_ERROR 27u
#define CNA_STATUS_FLASH_DATA_INVALID 28u
#define CNA_STATUS_NOT_SUPPORTED 29u
#define CNA_STATUS_PARTIAL_RESULTS 30u
#define CNA_STATUS_DRIVER_NOT_INSTALLED 31u
#define CNA_STATUS_IMAGE_MISMATCH 32u
#define CNA_STATUS_IMAGE_CORRUPT 33u
#define CNA_STATUS_DCBX_DISABLED 34u
#define CNA_STATUS_NIC_TOOL_NOT_FOUND 35u
#define CNA_STATUS_NIC_TOOL_PARAM_ERROR 36u
#define CNA_STATUS_NIC_TOOL_WRITE_ERROR 37u

/* ---------------------------------------------------------------------- */
/* Address values                                                         */
/* ---------------------------------------------------------------------- */

/* MAC address: the six address bytes, then two bytes that are not shown. */
typedef struct CNA_MACADDR {
    uint8_t bytes[8];
} CNA_MACADDR;

/* World wide name. */
typedef struct CNA_WWN {
    uint8_t bytes[8];
} CNA_WWN;

/* Fibre Channel address: the three low bytes, in memory order. */
typedef uint32_t CNA_FCADDR;

#define CNA_IPADDR_KIND_NONE 0u
#define CNA_IPADDR_KIND_IPV4 1u
#define CNA_IPADDR_KIND_IPV6 2u

/* IP address: IPv4 in the first four bytes (network order) or IPv6. */
typedef struct CNA_IPADDR {
    uint8_t address[16];
    uint8_t kind;         /* CNA_IPADDR_KIND_* */
    uint8_t prefixLength; /* IPv6 only; 0 means none */
    uint8_t reserved[6];
} CNA_IPADDR;

/* ---------------------------------------------------------------------- */
/* Handles and events                                                     */
/* ---------------------------------------------------------------------- */

typedef uint32_t CNA_HANDLE;

/* An event record starts with its kind; the raising Part defines the rest.
 * The record is valid only during the call. */
typedef uint32_t (*CNA_EVENT_CALLBACK)(void* eventRecord);

/* ---------------------------------------------------------------------- */
/* Lifecycle, version, memory, status texts                               */
/* ---------------------------------------------------------------------- */

CNA_EXPORT uint32_t cnaLoadLibrary(void);
CNA_EXPORT uint32_t cnaFreeLibrary(void);
CNA_EXPORT uint32_t cnaGetVersion(char* buffer, uint32_t bufferSize);
CNA_EXPORT uint32_t cnaFreeMem(void* block);
CNA_EXPORT const char* cnaGetStatusDescription(uint32_t status);

/* ---------------------------------------------------------------------- */
/* Event log                                                              */
/* ---------------------------------------------------------------------- */

/* Levels: 0 debug, 1 information, 2 warning, 3 error. A message is written
 * when the filter is at most its level; the filter starts at 5 (silent). */
CNA_EXPORT uint32_t cnaSetEventLogFilter(int32_t filter);
CNA_EXPORT uint32_t cnaGetEventLogFilter(int32_t* filter);
/* A file path, or "stderr". */
CNA_EXPORT uint32_t cnaSetEventLogFile(const char* fileName);
CNA_EXPORT uint32_t cnaGetEventLogFileName(char* buffer, int32_t bufferSize);

/* ---------------------------------------------------------------------- */
/* Event callbacks                                                        */
/* ---------------------------------------------------------------------- */

CNA_EXPORT uint32_t cnaRegisterForEvent(int32_t eventKind, CNA_EVENT_CALLBACK callback);
CNA_EXPORT uint32_t cnaUnRegisterForEvent(int32_t eventKind, CNA_EVENT_CALLBACK callback);

/* ---------------------------------------------------------------------- */
/* Text conversions                                                       */
/* ---------------------------------------------------------------------- */

/* Each returns a buffer of the calling thread that the next call of the
 * same function on that thread overwrites. */
CNA_EXPORT const char* cnaMACAddrToStr(CNA_MACADDR mac);
CNA_EXPORT const char* cnaWWNToStr(CNA_WWN wwn);
CNA_EXPORT const char* cnaFCADDRToStr(CNA_FCADDR fcAddress);
CNA_EXPORT const char* cnaIPAddrToStr(CNA_IPADDR ipAddress);

#define CNA_TEAM_MODE_BALANCE_RR 0u
#define CNA_TEAM_MODE_ACTIVE_BACKUP 1u
#define CNA_TEAM_MODE_BALANCE_XOR 2u
#define CNA_TEAM_MODE_BROADCAST 3u
#define CNA_TEAM_MODE_LINKAGGREGATION 4u
#define CNA_TEAM_MODE_BALANCE_TLB 5u
#define CNA_TEAM_MODE_BALANCE_ALB 6u
CNA_EXPORT const char* cnaTeamModeToStr(uint32_t teamMode);

/* ---------------------------------------------------------------------- */
/* Adapters                                                               */
/* ---------------------------------------------------------------------- */

/* What cnaGetAdapterProperties reports about one adapter. Texts are
 * NUL-terminated; fields a source does not give stay empty. */
typedef struct CNA_ADAPTER_PROPERTIES {
    CNA_WWN nodeWWN;
    char manufacturer[64];
    char model[32];
    char serialNumber[32];
    char driverDescription[62];
    char driverName[32];
    char driverVersion[32];
    char firmwareVersion[32];
    char pxeVersion[32];
    char fcodeVersion[32];
    char efiVersion[32];
    char optionRomVersion[32];
    char hardwareType[32];
    char chipRevision[32];
    uint32_t portCount;
    uint32_t adapterNumber; /* stable for the life of the process */
    char nodeVersion2[32];
    char nodeVersion1[32];
    char fixedVersion[32];
    char teamDriverVersion[32];
    char teamDriverName[32];
    char teamDriverDate[32];
    uint8_t reserved[40];
} CNA_ADAPTER_PROPERTIES;

/* Aliases hold at most 31 characters and no CR, LF or "=". */
#define CNA_ALIAS_MAX_LENGTH 31u

struct PortProperties;

CNA_EXPORT uint32_t cnaGetNumberOfAdapters(uint32_t* adapterCount);
/* Adapters by position, from 0 up to the adapter count - 1. */
CNA_EXPORT uint32_t cnaOpenAdapter(uint32_t adapterPosition, CNA_HANDLE* adapterHandle);
/* By the permanent or the current MAC address of one of its ports; the
 * port's position on the adapter goes to *portNumber. */
CNA_EXPORT uint32_t cnaOpenAdapterByMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* adapterHandle, uint32_t* portNumber);
/* By the node world wide name. */
CNA_EXPORT uint32_t cnaOpenAdapterByWWN(CNA_WWN nodeWWN, CNA_HANDLE* adapterHandle);
CNA_EXPORT uint32_t cnaGetAdapterProperties(CNA_HANDLE adapterHandle, CNA_ADAPTER_PROPERTIES* properties);
CNA_EXPORT uint32_t cnaSetAdapterAlias(CNA_HANDLE adapterHandle, const char* alias);
CNA_EXPORT uint32_t cnaGetAdapterAlias(CNA_HANDLE adapterHandle, char* buffer, int32_t bufferSize);
/* The alias of one MAC address of the adapter (its ports' addresses and
 * their FCoE addresses). */
CNA_EXPORT uint32_t cnaSetAliasByMACAddr(CNA_HANDLE adapterHandle, CNA_MACADDR macAddress, const char* alias);
CNA_EXPORT uint32_t cnaGetAliasByMACAddr(CNA_HANDLE adapterHandle, CNA_MACADDR macAddress, char* buffer,
                                         int32_t bufferSize);
/* The properties of every port of the adapter, packed at the front of an
 * array released with cnaFreeMem. CNA_STATUS_PARTIAL_RESULTS when only
 * some ports could be read. */
CNA_EXPORT uint32_t cnaGetAdapterPorts(CNA_HANDLE adapterHandle, uint32_t* portCount, struct PortProperties** ports);

CNA_EXPORT uint32_t cnaCloseAdapter(CNA_HANDLE adapterHandle);

/* ---------------------------------------------------------------------- */
/* Ports: open, close, parameter support                                  */
/* ---------------------------------------------------------------------- */

/* Two opaque masks of the settings the driver takes on this system. */
typedef struct CNA_PARAM_SUPPORT_INFO {
    uint32_t paramMask1;
    uint32_t paramMask2;
} CNA_PARAM_SUPPORT_INFO;

/* Port indexes count from 0 on their adapter. */
CNA_EXPORT uint32_t cnaOpenPortByAdapter(CNA_HANDLE adapterHandle, uint32_t portIndex, CNA_HANDLE* portHandle);
/* The first six bytes are compared. */
CNA_EXPORT uint32_t cnaOpenPortByPhysMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* portHandle);
CNA_EXPORT uint32_t cnaOpenPortByPortWWN(CNA_WWN portWWN, CNA_HANDLE* portHandle);
/* The interface name as cnaGetInterfaces lists it (case counts). */
CNA_EXPORT uint32_t cnaOpenPortByIfName(const char* interfaceName, CNA_HANDLE* portHandle);
CNA_EXPORT uint32_t cnaClosePort(CNA_HANDLE portHandle);
/* Needs no loaded library and does not look at the handle. */
CNA_EXPORT uint32_t cnaGetCNAParamSupportInfo(CNA_HANDLE portHandle, CNA_PARAM_SUPPORT_INFO* supportInfo);

/* ---------------------------------------------------------------------- */
/* Readiness waits                                                        */
/* ---------------------------------------------------------------------- */

/* Wait until the port's network interface is up again (its NDIS instances
 * present and active; the link need not be), polling every 100 ms, at
 * most 100 times. Both answer without a loaded library too.
 * CNA_STATUS_NOT_AVAILABLE when the interface did not come up. */
CNA_EXPORT uint32_t waitForPortReadyWithPortHandle(CNA_HANDLE portHandle);
/* The interface by its NDIS instance name: 1 to 255 characters, no
 * control characters (else CNA_STATUS_OUT_OF_RANGE). */
CNA_EXPORT uint32_t waitForPortReadyWithWmiIFInstance(const char* instanceName);

/* ---------------------------------------------------------------------- */
/* Port identity, link, enable state and port properties                  */
/* ---------------------------------------------------------------------- */

#define CNA_LINK_STATUS_UP 1u
#define CNA_LINK_STATUS_DOWN 2u
/* Duplex codes; other values from a demo file are passed on as they are. */
#define CNA_DUPLEX_UNKNOWN 1u /* also while the link is down */
#define CNA_DUPLEX_FULL 3u

typedef struct LinkProperties {
    uint64_t speed;  /* Mbit/s; 0 while the link is down */
    uint32_t status; /* CNA_LINK_STATUS_* */
    uint32_t duplex; /* CNA_DUPLEX_* */
    uint8_t flowControlEnabled;
    uint64_t receiveErrors;
    uint64_t transmitErrors;
} LinkProperties;

/* The checksum offload codes one setting accepts, ascending. Entries at
 * and beyond count are not written. */
typedef struct CNA_CHECKSUM_OFFLOAD_VALUES {
    uint32_t values[31];
    uint32_t count;
} CNA_CHECKSUM_OFFLOAD_VALUES;

/* One list per field of the checksum offload configuration, same order. */
typedef struct CNA_CHECKSUM_OFFLOAD_CAPS {
    CNA_CHECKSUM_OFFLOAD_VALUES overall;
    CNA_CHECKSUM_OFFLOAD_VALUES ipv4Checksum;
    CNA_CHECKSUM_OFFLOAD_VALUES tcpIpv4;
    CNA_CHECKSUM_OFFLOAD_VALUES tcpIpv6;
    CNA_CHECKSUM_OFFLOAD_VALUES udpIpv4;
    CNA_CHECKSUM_OFFLOAD_VALUES udpIpv6;
} CNA_CHECKSUM_OFFLOAD_CAPS;

/* The port properties record is made of the setting records of the
 * sections below; it is defined at the end of this header. */
typedef struct PortProperties PortProperties;

CNA_EXPORT uint32_t cnaGetPhysicalMACAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress);
/* The address the port's interface uses now; six bytes are written. */
CNA_EXPORT uint32_t cnaGetLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress);
/* Mbit/s. */
CNA_EXPORT uint32_t cnaGetPortBandwidth(CNA_HANDLE portHandle, uint32_t* bandwidth);
CNA_EXPORT uint32_t cnaGetLinkProperties(CNA_HANDLE portHandle, LinkProperties* link);
/* Only the listed entries and the six counts are written. */
CNA_EXPORT uint32_t cnaGetChecksumOffloadCapabilities(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CAPS* capabilities);
CNA_EXPORT uint32_t cnaGetPortEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
CNA_EXPORT uint32_t cnaSetPortEnabled(CNA_HANDLE portHandle, uint8_t enable);
/* Succeeds once the port and its current address are read; fields whose
 * source fails stay zero (the failures are logged). */
CNA_EXPORT uint32_t cnaGetPortProperties(CNA_HANDLE portHandle, PortProperties* properties);

/* ---------------------------------------------------------------------- */
/* Port statistics                                                        */
/* ---------------------------------------------------------------------- */

/* The counters of a port's 10-gigabit Ethernet MAC, in host byte order.
 * Counters 42 to 88 carry the driver's counters of the same number, whose
 * meaning the driver defines; the reserved counters stay 0. */
typedef struct XgmacStatistics {
    uint64_t txPkts;                  /* 0 */
    uint64_t txOctets;                /* 1 */
    uint64_t txMulticastPkts;         /* 2 */
    uint64_t txBroadcastPkts;         /* 3 */
    uint64_t txUnicastPkts;           /* 4 */
    uint64_t txControlPkts;           /* 5 */
    uint64_t txPausePkts;             /* 6 */
    uint64_t txPkts64Octets;          /* 7 */
    uint64_t txPkts65to127Octets;     /* 8 */
    uint64_t txPkts128to255Octets;    /* 9 */
    uint64_t txPkts256to511Octets;    /* 10 */
    uint64_t txPkts512to1023Octets;   /* 11 */
    uint64_t txPkts1024to1518Octets;  /* 12 */
    uint64_t txPkts1519toMaxOctets;   /* 13 */
    uint64_t txUndersizePkts;         /* 14 */
    uint64_t txOversizePkts;          /* 15 */
    uint64_t rxOctets;                /* 16 */
    uint64_t rxOctetsOK;              /* 17 */
    uint64_t rxPkts;                  /* 18 */
    uint64_t rxPktsOK;                /* 19 */
    uint64_t rxBroadcastPkts;         /* 20 */
    uint64_t rxMulticastPkts;         /* 21 */
    uint64_t rxUnicastPkts;           /* 22 */
    uint64_t rxUndersizePkts;         /* 23 */
    uint64_t rxOversizePkts;          /* 24 */
    uint64_t rxJabberPkts;            /* 25 */
    uint64_t rxUndersizeFCSerrorPkts; /* 26 */
    uint64_t rxDropEvents;            /* 27 */
    uint64_t rxFCSerrorPkts;          /* 28 */
    uint64_t rxAlignError;            /* 29 */
    uint64_t rxLengthError;           /* 30 */
    uint64_t rxSymbolError;           /* 31 */
    uint64_t rxInternalMACError;      /* 32 */
    uint64_t rxPkts64Octets;          /* 33 */
    uint64_t rxPkts65to127Octets;     /* 34 */
    uint64_t rxPkts128to255Octets;    /* 35 */
    uint64_t rxPkts256to511Octets;    /* 36 */
    uint64_t rxPkts512to1023Octets;   /* 37 */
    uint64_t rxPkts1024to1518Octets;  /* 38 */
    uint64_t rxPkts1519toMaxOctets;   /* 39 */
    uint64_t rxControlPkts;           /* 40 */
    uint64_t rxPausePkts;             /* 41 */
    uint64_t driverCounter42, driverCounter43, driverCounter44, driverCounter45;
    uint64_t driverCounter46, driverCounter47, driverCounter48, driverCounter49;
    uint64_t driverCounter50, driverCounter51, driverCounter52, driverCounter53;
    uint64_t driverCounter54, driverCounter55, driverCounter56, driverCounter57;
    uint64_t driverCounter58, driverCounter59, driverCounter60, driverCounter61;
    uint64_t driverCounter62, driverCounter63, driverCounter64, driverCounter65;
    uint64_t driverCounter66, driverCounter67, driverCounter68, driverCounter69;
    uint64_t driverCounter70, driverCounter71, driverCounter72, driverCounter73;
    uint64_t driverCounter74, driverCounter75, driverCounter76, driverCounter77;
    uint64_t driverCounter78, driverCounter79, driverCounter80, driverCounter81;
    uint64_t driverCounter82, driverCounter83, driverCounter84, driverCounter85;
    uint64_t driverCounter86, driverCounter87, driverCounter88;
    uint64_t reserved[16]; /* 89 to 104 */
} XgmacStatistics;

CNA_EXPORT uint32_t cnaGetXGMACStatistics(CNA_HANDLE portHandle, XgmacStatistics* statistics);

/* ---------------------------------------------------------------------- */
/* DCBX operational state                                                 */
/* ---------------------------------------------------------------------- */

/* Both answer only for ports of real adapters: CNA_STATUS_NOT_SUPPORTED in
 * demo mode. The bandwidth record is defined with the flash-kept settings;
 * here all its eight fields are filled from the state in force. */
typedef struct CNA_BANDWIDTH_CONFIG CNA_BANDWIDTH_CONFIG;

CNA_EXPORT uint32_t cnaGetOperDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
CNA_EXPORT uint32_t cnaGetOperBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config);

/* ---------------------------------------------------------------------- */
/* Driver-parameter port settings                                         */
/* ---------------------------------------------------------------------- */

/* Offload option codes, for checksum offload and flow control. */
#define CNA_OFFLOAD_OPTION_OFF 1u
#define CNA_OFFLOAD_OPTION_DEFAULT 2u /* taken as receive and transmit */
#define CNA_OFFLOAD_OPTION_RX 3u      /* receive only */
#define CNA_OFFLOAD_OPTION_TX 4u      /* transmit only */
#define CNA_OFFLOAD_OPTION_RX_TX 5u

/* Bits of the large send and giant send offload flag words. */
#define CNA_OFFLOAD_FLAG_LSO 0x1u         /* large send offload on (large send only) */
#define CNA_OFFLOAD_FLAG_TSO_V1_IPV4 0x2u /* large send only */
#define CNA_OFFLOAD_FLAG_TSO_V2_IPV4 0x4u
#define CNA_OFFLOAD_FLAG_TSO_V2_IPV6 0x8u

/* One option code per checksum offload. */
typedef struct CNA_CHECKSUM_OFFLOAD_CONFIG {
    uint32_t general; /* the overall checksum offload switch */
    uint32_t ipv4;    /* IPv4 header checksum */
    uint32_t tcpIpv4;
    uint32_t tcpIpv6;
    uint32_t udpIpv4;
    uint32_t udpIpv6;
} CNA_CHECKSUM_OFFLOAD_CONFIG;

typedef struct CNA_JUMBO_FRAMES_CONFIG {
    uint32_t rxMaxSize; /* bytes */
    uint32_t txMaxSize; /* bytes */
    uint8_t rxEnabled;  /* 0 or 1 */
    uint8_t txEnabled;  /* 0 or 1 */
    uint8_t reserved[2];
} CNA_JUMBO_FRAMES_CONFIG;

typedef struct CNA_WOL_CONFIG {
    uint8_t enabled;
    uint8_t reserved0[7];
    uint64_t wakeupEvents; /* a real port keeps only the values 0 to 3 */
    uint8_t reserved[256];
} CNA_WOL_CONFIG;

CNA_EXPORT uint32_t cnaGetWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG* config);
CNA_EXPORT uint32_t cnaSetWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG config);
CNA_EXPORT uint32_t cnaGetGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags);
CNA_EXPORT uint32_t cnaSetGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags);
CNA_EXPORT uint32_t cnaGetHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
CNA_EXPORT uint32_t cnaSetHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t enable);
CNA_EXPORT uint32_t cnaGetRSSModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
CNA_EXPORT uint32_t cnaSetRSSModeEnabled(CNA_HANDLE portHandle, uint8_t enable);
/* effective may be null; it shows the default code as receive and transmit. */
CNA_EXPORT uint32_t cnaGetChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG* config,
                                                CNA_CHECKSUM_OFFLOAD_CONFIG* effective);
/* The TCP and UDP codes must be among the port's checksum capabilities. */
CNA_EXPORT uint32_t cnaSetChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG config);
CNA_EXPORT uint32_t cnaGetLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags);
CNA_EXPORT uint32_t cnaSetLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags);
CNA_EXPORT uint32_t cnaGetJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG* config);
CNA_EXPORT uint32_t cnaSetJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG config);
CNA_EXPORT uint32_t cnaSetLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR address);

/* ---------------------------------------------------------------------- */
/* Flash-kept port settings                                               */
/* ---------------------------------------------------------------------- */

/* FCoE bandwidth settings. The flash keeps strictPriority,
 * fcoeClassOfService, fcoeBandwidthPercent and the two flags; the other
 * fields are filled only from the operational state (cnaGetOperBandwidthConfig). */
struct CNA_BANDWIDTH_CONFIG {
    uint8_t strictPriority;     /* 0 or 1 */
    uint8_t fcoeClassOfService; /* 0 to 7 */
    uint8_t fcoePriorityGroupId;
    uint8_t fcoeBandwidthPercent; /* 0 to 100 */
    uint8_t bandwidthFlag1;       /* 0 or 1 */
    uint8_t fcoePfcEnabled;       /* 1 when a priority has flow control on */
    uint8_t lanPriorityGroupId;   /* group of priority 0, or of 1 when FCoE uses 0 */
    uint8_t bandwidthFlag2;       /* 0 or 1 */
    uint8_t reserved[32];
};

/* What joins a port to its FCoE function. */
typedef struct CNA_FCOE_LINKAGE {
    CNA_WWN wwn; /* the port's world wide name */
    char alias[32];
    uint8_t reserved0[8];
    uint8_t fcoeMacAddress[6];
    uint8_t reserved1[2];
    uint16_t vlanId;
    uint8_t linked;               /* always 1 */
    uint8_t classOfServiceBitmap; /* bit n set: priority n carries FCoE */
    uint8_t spare;                /* always 0 */
    uint8_t reserved2[19];
} CNA_FCOE_LINKAGE;

/* Flow control takes CNA_OFFLOAD_OPTION_OFF or CNA_OFFLOAD_OPTION_RX_TX;
 * effective may be null. */
CNA_EXPORT uint32_t cnaGetFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective);
CNA_EXPORT uint32_t cnaSetFlowControl(CNA_HANDLE portHandle, uint32_t option);
CNA_EXPORT uint32_t cnaGetPriorityFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective);
CNA_EXPORT uint32_t cnaSetPriorityFlowControl(CNA_HANDLE portHandle, uint32_t option);
CNA_EXPORT uint32_t cnaGetDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
CNA_EXPORT uint32_t cnaSetDCBXEnabled(CNA_HANDLE portHandle, uint8_t enable);
CNA_EXPORT uint32_t cnaGetFCTrafficCOS(CNA_HANDLE portHandle, uint8_t* classOfService);
CNA_EXPORT uint32_t cnaSetFCTrafficCOS(CNA_HANDLE portHandle, uint8_t classOfService);
CNA_EXPORT uint32_t cnaGetBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config);
CNA_EXPORT uint32_t cnaSetBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG config);
/* *linkages gets an array of *count records (none in demo mode); release it
 * with cnaFreeMem. */
CNA_EXPORT uint32_t cnaGetFCoELinkage(CNA_HANDLE portHandle, CNA_FCOE_LINKAGE** linkages, uint32_t* count);

/* ---------------------------------------------------------------------- */
/* Demo-only port settings and the port alias                             */
/* ---------------------------------------------------------------------- */

/* Only demo mode keeps these five: elsewhere they answer
 * CNA_STATUS_NOT_SUPPORTED. */
CNA_EXPORT uint32_t cnaGetRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t* size);
CNA_EXPORT uint32_t cnaSetRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t size);
CNA_EXPORT uint32_t cnaGetTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t* size);
CNA_EXPORT uint32_t cnaSetTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t size);
CNA_EXPORT uint32_t cnaGetInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
CNA_EXPORT uint32_t cnaSetInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t enable);
CNA_EXPORT uint32_t cnaGetPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
CNA_EXPORT uint32_t cnaSetPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t enable);
CNA_EXPORT uint32_t cnaGetRateControlEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
CNA_EXPORT uint32_t cnaSetRateControlEnabled(CNA_HANDLE portHandle, uint8_t enable);

/* The port alias: at most CNA_PORT_ALIAS_MAX_LENGTH characters, without CR,
 * LF or "=". */
#define CNA_PORT_ALIAS_MAX_LENGTH 31u
CNA_EXPORT uint32_t cnaSetPortAlias(CNA_HANDLE portHandle, const char* alias);
CNA_EXPORT uint32_t cnaGetPortAlias(CNA_HANDLE portHandle, char* buffer, int32_t bufferSize);

/* ---------------------------------------------------------------------- */
/* Network interfaces                                                     */
/* ---------------------------------------------------------------------- */

/* One network interface of the host, as cnaGetInterfaces lists it. */
#define CNA_INTERFACE_STATUS_UP 1u
#define CNA_INTERFACE_STATUS_DOWN 2u
#define CNA_INTERFACE_STATUS_TESTING 3u

typedef struct CNA_INTERFACE {
    CNA_MACADDR currentMacAddress;   /* the address the interface uses now */
    CNA_MACADDR permanentMacAddress; /* the burnt-in address */
    char name[128];                  /* adapter name: the interface GUID in braces */
    char description[256];
    char friendlyName[32];   /* the connection's name */
    uint32_t interfaceIndex; /* the IP stack's interface index */
    uint32_t status;         /* CNA_INTERFACE_STATUS_* */
    uint32_t interfaceType;  /* interface type number of the OS */
    uint32_t portIndex;      /* vendor port: its index on its device, else 0 */
    uint8_t isVendorPort;    /* of the vendor's adapters or teaming driver */
    uint8_t isTeam;
    uint8_t isVLAN;
    uint8_t isSlave;       /* a member under a team or VLAN */
    uint32_t maxFrameSize; /* bytes */
    uint16_t vlanId;
    uint8_t reserved[2];
} CNA_INTERFACE;

/* What the host's configuration says about one interface. */
#define CNA_DEVICE_ATTR_MAX_MEMBERS 32u

typedef struct CNA_DEVICE_ATTR {
    uint32_t isVendor;
    uint32_t isVirtual;                             /* 1 when the component is not a PCI device */
    uint32_t vlanId;                                /* from the teaming driver, 0 if none */
    uint32_t teamId;                                /* from the teaming driver, 0 if none */
    uint32_t teamType;                              /* from the teaming driver */
    uint32_t memberCount;                           /* entries of members that are used */
    char members[CNA_DEVICE_ATTR_MAX_MEMBERS][128]; /* interface GUIDs below this one */
} CNA_DEVICE_ATTR;

/* The array is sorted by interface index; release it with cnaFreeMem. */
CNA_EXPORT uint32_t cnaGetInterfaces(CNA_INTERFACE** interfaces, uint32_t* count);
/* The record whose name equals interfaceName exactly (case counts). */
CNA_EXPORT uint32_t cnaGetInterface(const char* interfaceName, CNA_INTERFACE* interfaceRecord);

/* ---------------------------------------------------------------------- */
/* IP properties                                                          */
/* ---------------------------------------------------------------------- */

/* The IP configuration of one interface: this header, then the IPv6
 * address, DHCP server and DNS server records in that order, all in one
 * block. The three pointers point into the block; one cnaFreeMem releases
 * everything. A record that was not filled is zero. */
typedef struct CNA_IP_PROPERTIES {
    uint32_t totalSize; /* bytes of the whole block */
    uint32_t reserved;
    CNA_IPADDR ipv4Address; /* the first IPv4 address */
    CNA_IPADDR ipv4Mask;
    CNA_IPADDR ipv4Gateway;
    CNA_IPADDR ipv6Gateway;
    uint32_t ipv6AddressCount;
    uint32_t dhcpServerCount;
    uint32_t dnsServerCount;
    char zoneIndex[32]; /* decimal; empty when not known */
    CNA_IPADDR* ipv6Addresses;
    CNA_IPADDR* dhcpServers;
    CNA_IPADDR* dnsServers;
    uint32_t reserved2;
} CNA_IP_PROPERTIES;

CNA_EXPORT uint32_t cnaGetIPProperties(const char* interfaceName, CNA_IP_PROPERTIES** properties);

/* ---------------------------------------------------------------------- */
/* Interface resources and drivers                                        */
/* ---------------------------------------------------------------------- */

/* The PCI location and resources of the device behind an interface. */
typedef struct CNA_IF_RESOURCES {
    uint64_t memoryBase; /* start of the first memory range */
    uint64_t memoryEnd;  /* end of that range */
    uint32_t interrupt;
    uint32_t busNumber;
    uint32_t deviceNumber;
    uint32_t functionNumber;
} CNA_IF_RESOURCES;

/* The driver behind an interface. */
typedef struct CNA_IF_DRIVER {
    char provider[32];
    char description[256];
    char driverName[256]; /* the driver's file name (vendor interfaces only) */
    char version[32];
    char date[32];
    uint8_t demo; /* 1 when the record comes from the properties file */
    uint8_t reserved[7];
} CNA_IF_DRIVER;

CNA_EXPORT uint32_t cnaGetIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources);
CNA_EXPORT uint32_t cnaGetIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver);

/* ---------------------------------------------------------------------- */
/* Teams and VLANs                                                        */
/* ---------------------------------------------------------------------- */

/* A team joins up to CNA_TEAM_MAX_MEMBERS vendor ports under one interface.
 * Only the modes CNA_TEAM_MODE_ACTIVE_BACKUP and CNA_TEAM_MODE_BALANCE_TLB
 * can be created or reported. Interfaces are named as cnaGetInterfaces
 * names them; a name field holds at most 127 characters and its NUL. */
#define CNA_TEAM_MAX_MEMBERS 8u
#define CNA_TEAM_NAME_SIZE 128u
#define CNA_VLAN_ID_MIN 1u
#define CNA_VLAN_ID_MAX 4095u
#define CNA_VLAN_MAX_PER_PORT 8u

/* Input of cnaCreateTeam and output of cnaGetTeamConfig. */
typedef struct CNA_TEAM_CONFIG {
    uint32_t teamMode;                                      /* CNA_TEAM_MODE_* */
    uint32_t memberCount;                                   /* 1 to CNA_TEAM_MAX_MEMBERS */
    char members[CNA_TEAM_MAX_MEMBERS][CNA_TEAM_NAME_SIZE]; /* interface names of the member ports */
    char activeMember[CNA_TEAM_NAME_SIZE];                  /* active-backup: the member whose current
                                                               address the team uses (output only) */
    uint8_t reserved[104];
} CNA_TEAM_CONFIG;

typedef struct CNA_TEAM_PROPERTIES {
    char name[CNA_TEAM_NAME_SIZE];                          /* the team's interface name */
    uint32_t status;                                        /* CNA_INTERFACE_STATUS_* */
    CNA_MACADDR macAddress;                                 /* the team interface's current address */
    char members[CNA_TEAM_MAX_MEMBERS][CNA_TEAM_NAME_SIZE]; /* member interface names */
    uint32_t memberCount;                                   /* at most CNA_TEAM_MAX_MEMBERS */
    uint32_t teamMode;                                      /* 1 or 5; 0 for a team type of another kind */
    uint32_t teamFlag;                                      /* always 1 */
    uint8_t reserved[8];
} CNA_TEAM_PROPERTIES;

/* All zero, except words[0] = 1, words[1] = 2 and words[31] = 2 when the
 * teaming driver knows the port. */
typedef struct CNA_TEAM_CAPABILITIES {
    uint32_t words[32];
} CNA_TEAM_CAPABILITIES;

/* One VLAN of an interface. cnaSetVLANIDList reads only vlanId. */
typedef struct CNA_VLAN_ENTRY {
    char name[CNA_TEAM_NAME_SIZE]; /* the VLAN interface's name (output) */
    uint16_t vlanId;               /* CNA_VLAN_ID_MIN to CNA_VLAN_ID_MAX */
    uint8_t reserved0;
    uint8_t existingInterface; /* CNA_VLAN_EXISTING_INTERFACE in every entry
                                  the library hands out */
    uint8_t reserved[20];
} CNA_VLAN_ENTRY;

#define CNA_VLAN_EXISTING_INTERFACE 1u
/* cnaSetVLANIDList's *detail for a refusal that is not one entry's. */
#define CNA_VLAN_DETAIL_TOO_MANY_ENTRIES 1u
#define CNA_VLAN_DETAIL_CURRENT_LIST_UNREADABLE 8u

/* teamName gets the new team's interface name; teamNameSize is at least
 * CNA_TEAM_NAME_SIZE. */
CNA_EXPORT uint32_t cnaCreateTeam(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize);
CNA_EXPORT uint32_t cnaDeleteTeam(const char* teamName);
/* CNA_STATUS_NOT_FOR_PORT_TYPE when the interface is not a team. */
CNA_EXPORT uint32_t cnaGetTeamProperties(const char* interfaceName, CNA_TEAM_PROPERTIES* properties);
CNA_EXPORT uint32_t cnaGetTeamConfig(const char* interfaceName, CNA_TEAM_CONFIG* config);
/* Demo mode answers CNA_STATUS_NOT_SUPPORTED for an open port. */
CNA_EXPORT uint32_t cnaGetTeamCapabilities(CNA_HANDLE portHandle, CNA_TEAM_CAPABILITIES* capabilities);
/* The VLANs of a port or team, or a VLAN interface itself. *entries gets an
 * array of *count entries (null when there is none); release it with
 * cnaFreeMem. */
CNA_EXPORT uint32_t cnaGetVLANIDList(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count);
/* The same, from an interface list the caller already has (interfaceCount
 * at least 1). */
CNA_EXPORT uint32_t cnaGetVLANIDListExistingIFs(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count,
                                                const CNA_INTERFACE* interfaces, int32_t interfaceCount);
/* Makes the interface's VLANs the wanted ones: at most CNA_VLAN_MAX_PER_PORT
 * on a port, one on a team. On a refused entry *detail is its index
 * (CNA_STATUS_OUT_OF_RANGE, CNA_STATUS_CONFIG_CONFLICT for a duplicate);
 * CNA_VLAN_DETAIL_TOO_MANY_ENTRIES for too many entries;
 * CNA_VLAN_DETAIL_CURRENT_LIST_UNREADABLE when the current list could not be
 * read. */
CNA_EXPORT uint32_t cnaSetVLANIDList(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                                     uint32_t* detail);

/* ---------------------------------------------------------------------- */
/* Port tests                                                             */
/* ---------------------------------------------------------------------- */

/* Background tests on an open port. A test is a handle of its own; its
 * progress is polled with cnaGetPortTestStatus and raised as events (see
 * cnaRegisterForEvent). Demo mode offers no tests. */
#define CNA_TEST_ID_INTERNAL_LOOPBACK 3u
#define CNA_TEST_ID_IPV4_PING 16u

typedef struct CNA_PING_TEST_CONFIG {
    uint32_t PingCount;       /* 1 to 1000 */
    uint32_t PacketSize;      /* ICMP message bytes, header included: 12 to 2048 */
    uint32_t Timeout;         /* milliseconds to wait for each reply */
    CNA_IPADDR TargetAddress; /* IPv4 */
    uint32_t TTL;             /* at most 255 */
} CNA_PING_TEST_CONFIG;

typedef struct CNA_LOOPBACK_TEST_CONFIG {
    uint32_t Count; /* runs; at least 1 unless Continuous */
    uint8_t reserved[32];
    uint8_t StopOnError; /* stop at the first failed run */
    uint8_t Continuous;  /* run until stopped */
    uint8_t reserved2[2];
} CNA_LOOPBACK_TEST_CONFIG;

/* Passed by value to cnaStartPortTest. */
typedef struct CNA_TEST_CONFIG {
    uint32_t TestID; /* CNA_TEST_ID_* */
    union {
        CNA_PING_TEST_CONFIG Ping;
        CNA_LOOPBACK_TEST_CONFIG Loopback;
    };
    uint8_t reserved[52];
} CNA_TEST_CONFIG;

#define CNA_TEST_STATE_RUNNING 1u
#define CNA_TEST_STATE_PASSED 2u  /* every step passed */
#define CNA_TEST_STATE_FAILED 3u  /* the steps ended with at least one failure */
#define CNA_TEST_STATE_ERROR 4u   /* could not start or run, or stopped on error */
#define CNA_TEST_STATE_STOPPED 5u /* stopped by the caller */

typedef struct CNA_TEST_STATUS {
    uint32_t testType; /* the test's CNA_TEST_ID_* */
    uint32_t passCount;
    uint32_t failCount;
    uint32_t timeoutCount; /* pings without a reply in time */
    uint32_t state;        /* CNA_TEST_STATE_* */
} CNA_TEST_STATUS;

/* Events of the tests, raised on the test's own thread. */
#define CNA_EVENT_LOOPBACK_PROGRESS 1u
#define CNA_EVENT_PING_RESULT 3u

typedef struct CNA_LOOPBACK_PROGRESS_EVENT {
    uint32_t kind; /* CNA_EVENT_LOOPBACK_PROGRESS */
    CNA_HANDLE testHandle;
    CNA_TEST_STATUS status;
} CNA_LOOPBACK_PROGRESS_EVENT;

#define CNA_PING_RESULT_REPLY 1u
#define CNA_PING_RESULT_TIMEOUT 2u
#define CNA_PING_RESULT_TTL_EXPIRED 3u
#define CNA_PING_RESULT_UNREACHABLE 4u
#define CNA_PING_RESULT_OTHER 5u /* another ICMP type, or a receive error */

typedef struct CNA_PING_RESULT_EVENT {
    uint32_t kind; /* CNA_EVENT_PING_RESULT */
    CNA_HANDLE testHandle;
    uint32_t sequenceNumber;
    uint32_t responseTime; /* milliseconds; 0 for a timeout */
    uint32_t hopCount;     /* 0 for a timeout */
    uint32_t result;       /* CNA_PING_RESULT_* */
} CNA_PING_RESULT_EVENT;

/* *testHandle is 0 unless the test was started. */
CNA_EXPORT uint32_t cnaStartPortTest(CNA_HANDLE portHandle, CNA_TEST_CONFIG testCfg, CNA_HANDLE* testHandle);
CNA_EXPORT uint32_t cnaGetPortTestStatus(CNA_HANDLE testHandle, CNA_TEST_STATUS* status);
/* The status stays readable until cnaDestroyPortTest. */
CNA_EXPORT uint32_t cnaStopPortTest(CNA_HANDLE testHandle);
CNA_EXPORT uint32_t cnaDestroyPortTest(CNA_HANDLE testHandle);

/* ---------------------------------------------------------------------- */
/* Beacon and diagnostic loopback                                         */
/* ---------------------------------------------------------------------- */

#define CNA_BEACON_ON 1u
#define CNA_BEACON_OFF 2u

/* The state is known only in demo mode, where an adapter has one beacon
 * for all its ports. */
CNA_EXPORT uint32_t cnaGetPortBeaconStatus(CNA_HANDLE portHandle, uint32_t* state);
CNA_EXPORT uint32_t cnaSetPortBeaconStatus(CNA_HANDLE portHandle, uint32_t state);
/* The adapter's own diagnostic loopback. The six parameters and the result
 * record belong to the vendor device library and pass through unchanged;
 * the library neither reads nor checks them. Demo mode answers
 * CNA_STATUS_NOT_SUPPORTED. */
CNA_EXPORT uint32_t cnaRunDiagLoopback(CNA_HANDLE portHandle, uint16_t parameter1, uint32_t parameter2,
                                       uint16_t parameter3, uint32_t parameter4, uint16_t parameter5,
                                       uint16_t parameter6, void* result);

/* ---------------------------------------------------------------------- */
/* Flash update                                                           */
/* ---------------------------------------------------------------------- */

/* The only region value taken: every region of the image. */
#define CNA_FLASH_REGION_ALL 255u

/* Writes a multi-boot image file to the adapter's flash: the components
 * meant for the adapter's card type, each into its region and read back,
 * then the versions into both copies of the FC and NIC VPD. An image that
 * does not fit the adapter is refused before anything is written. One
 * update of an adapter runs at a time, across threads and processes: a
 * second one answers CNA_STATUS_BUSY at once. Progress is raised as
 * CNA_EVENT_FLASH_PROGRESS events. Demo mode changes nothing and answers
 * CNA_STATUS_OK. */
CNA_EXPORT uint32_t cnaLoadFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, uint32_t region);

/* Region codes of the components of a multi-boot image. */
#define CNA_FLASH_COMPONENT_FCOE_FIRMWARE 0x01u
#define CNA_FLASH_COMPONENT_FC_BOOT_CODE 0x07u
#define CNA_FLASH_COMPONENT_NIC_BOOT_CODE 0x2Eu
#define CNA_FLASH_COMPONENT_MPI_FIRMWARE 0x40u
#define CNA_FLASH_COMPONENT_PHY_FIRMWARE 0x45u

/* Progress of cnaLoadFlashImage, raised through the callbacks registered
 * with cnaRegisterForEvent for this kind, on the thread that runs the
 * update. The record is valid only during the call. */
#define CNA_EVENT_FLASH_PROGRESS 4u

#define CNA_FLASH_STEP_VALIDATED 1u /* the image was read, matched and validated; percent 0 */
#define CNA_FLASH_STEP_WRITING 2u   /* region regionCode is being written */
#define CNA_FLASH_STEP_WRITTEN 3u   /* region regionCode was written and read back */
#define CNA_FLASH_STEP_VPD 4u       /* the versions go into the VPD of regionCode (0x14 FC, 0x2C NIC) */
#define CNA_FLASH_STEP_COMPLETE 5u  /* the update succeeded; percent 100 */
#define CNA_FLASH_STEP_FAILED 6u    /* the update ended with a failure at regionCode (0: before any write) */

typedef struct CNA_FLASH_PROGRESS_EVENT {
    uint32_t kind;            /* CNA_EVENT_FLASH_PROGRESS */
    CNA_HANDLE adapterHandle; /* as given to cnaLoadFlashImage */
    uint32_t regionCode;      /* the flash region of the step, or 0 */
    uint32_t step;            /* CNA_FLASH_STEP_* */
    uint32_t percent;         /* of the whole update, 0 to 100 */
} CNA_FLASH_PROGRESS_EVENT;

/* What cnaCheckFlashImage found in an image file. Texts are empty where the
 * file has no such component. */
#define CNA_FLASH_IMAGE_MAX_COMPONENTS 16u

typedef struct CNA_FLASH_IMAGE_COMPONENT {
    uint32_t regionCode;   /* CNA_FLASH_COMPONENT_*, or the unknown code the file holds */
    uint32_t offset;       /* in the file */
    uint32_t size;         /* bytes */
    uint16_t cardTypeMask; /* the card types it is meant for; 0 every one */
    uint8_t forAdapter;    /* 1: meant for the adapter's card type */
    uint8_t written;       /* 1: the update writes it (a PHY firmware only where the adapter takes one) */
    char version[16];      /* from the image table, "MM.mm.ss" */
} CNA_FLASH_IMAGE_COMPONENT;

typedef struct CNA_FLASH_IMAGE_INFO {
    char imageVersion[16]; /* of the multi-boot image, "MM.mm.ss" */
    uint32_t matched;      /* 1: matched to the adapter, cardType is its card type; 0: the file alone */
    uint32_t cardType;
    uint32_t componentCount; /* in the table; the first CNA_FLASH_IMAGE_MAX_COMPONENTS are listed */
    uint32_t validatedCount; /* components validated */
    CNA_FLASH_IMAGE_COMPONENT components[16];
    /* versions inside the validated components */
    char fcoeFirmwareVersion[16]; /* "MM.mm.ss" */
    char mpiFirmwareVersion[16];
    char phyFirmwareVersion[16];
    char nicPxeVersion[8]; /* boot images, "MM.mm" */
    char nicFcodeVersion[8];
    char nicEfiVersion[8];
    char fcBiosVersion[8];
    char fcFcodeVersion[8];
    char fcEfiVersion[8];
    uint8_t reserved[64];
} CNA_FLASH_IMAGE_INFO;

/* Runs the reading, matching and validation steps of cnaLoadFlashImage for
 * the adapter and the file, and writes nothing. Answers the status the
 * update would give before its first write (CNA_STATUS_OK: the update would
 * go on to write) and fills *info as far as the file could be read. Demo
 * mode checks the file's structure only, for every card type it names. */
CNA_EXPORT uint32_t cnaCheckFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, CNA_FLASH_IMAGE_INFO* info);

/* ---------------------------------------------------------------------- */
/* Driver tool path                                                       */
/* ---------------------------------------------------------------------- */

/* Full path of one of the driver's tools ("tvnic.exe", "tvvt.exe"): the
 * executable's directory first, then the system directory. A file is taken
 * only when it is a regular executable owned by root or the effective user
 * and writable by nobody else, in a directory of the same kind. Returns
 * CNA_STATUS_OK, CNA_STATUS_BUFFER_TOO_SMALL (utilPath left untouched) or
 * CNA_STATUS_NOT_FOUND. Needs no cnaLoadLibrary. */
CNA_EXPORT uint32_t cnaGetDriverUtilPath(const char* toolName, char* utilPath, uint32_t utilPathSize);

/* ---------------------------------------------------------------------- */
/* Port properties record                                                 */
/* ---------------------------------------------------------------------- */

/* Every setting of one port, as cnaGetPortProperties gathers it. It is made
 * of the setting records above, hence defined last. 824 bytes, so that the
 * array of cnaGetAdapterPorts has that stride. */
struct PortProperties {
    CNA_MACADDR currentMacAddr;
    CNA_MACADDR permanentMacAddr;
    char alias[32];
    char interfaceName[128];
    uint32_t portNumber; /* stable per adapter for the process */
    LinkProperties link;
    CNA_JUMBO_FRAMES_CONFIG jumboFrames;
    uint32_t largeSendOffloadEnabled; /* CNA_OFFLOAD_FLAG_* */
    uint32_t giantSendOffloadEnabled; /* CNA_OFFLOAD_FLAG_* */
    CNA_CHECKSUM_OFFLOAD_CONFIG checksumOffload;
    uint8_t rateControlEnabled;
    uint8_t promiscuousModeEnabled;
    uint8_t rssEnabled;
    uint8_t headerDataSplitEnabled;
    uint8_t interruptModerationEnabled;
    uint32_t flowControl; /* CNA_OFFLOAD_OPTION_* */
    uint32_t priorityFlowControl;
    uint32_t txWorkQueueSize;
    uint32_t rxCompletionQueueSize;
    CNA_WOL_CONFIG wol;
    uint8_t reserved[256];
};

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The sizes every caller relies on, checked wherever the header is compiled
 * (C11 or C++). */
#if defined(__cplusplus)
#define CNA_SIZE_CHECK(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CNA_SIZE_CHECK(condition, message) _Static_assert(condition, message)
#else
#define CNA_SIZE_CHECK(condition, message)
#endif
CNA_SIZE_CHECK(sizeof(CNA_MACADDR) == 8, "MAC address is 8 bytes");
CNA_SIZE_CHECK(sizeof(CNA_WWN) == 8, "world wide name is 8 bytes");
CNA_SIZE_CHECK(sizeof(XgmacStatistics) == 105 * 8, "statistics record is 105 counters");
CNA_SIZE_CHECK(sizeof(CNA_CHECKSUM_OFFLOAD_CONFIG) == 24, "checksum offload record is 24 bytes");
CNA_SIZE_CHECK(sizeof(CNA_JUMBO_FRAMES_CONFIG) == 12, "jumbo frames record is 12 bytes");
CNA_SIZE_CHECK(sizeof(CNA_WOL_CONFIG) == 272, "wake-on-LAN record is 272 bytes");
CNA_SIZE_CHECK(sizeof(CNA_BANDWIDTH_CONFIG) == 40, "bandwidth record is 40 bytes");
CNA_SIZE_CHECK(sizeof(CNA_FCOE_LINKAGE) == 80, "FCoE linkage record is 80 bytes");
CNA_SIZE_CHECK(sizeof(CNA_ADAPTER_PROPERTIES) == 728, "adapter properties record is 728 bytes");
CNA_SIZE_CHECK(sizeof(CNA_PARAM_SUPPORT_INFO) == 8, "parameter support record is 8 bytes");
CNA_SIZE_CHECK(sizeof(LinkProperties) == 40, "link properties record is 40 bytes");
CNA_SIZE_CHECK(sizeof(CNA_CHECKSUM_OFFLOAD_CAPS) == 768, "checksum capabilities record is 768 bytes");
CNA_SIZE_CHECK(sizeof(PortProperties) == 824, "port properties record is 824 bytes");
CNA_SIZE_CHECK(sizeof(CNA_IPADDR) == 24, "IP address record is 24 bytes");
CNA_SIZE_CHECK(sizeof(CNA_INTERFACE) == 460, "interface record is 460 bytes");
CNA_SIZE_CHECK(sizeof(CNA_DEVICE_ATTR) == 4120, "device attribute record is 4120 bytes");
CNA_SIZE_CHECK(sizeof(CNA_IF_RESOURCES) == 32, "resource record is 32 bytes");
CNA_SIZE_CHECK(sizeof(CNA_IF_DRIVER) == 616, "driver record is 616 bytes");
CNA_SIZE_CHECK(sizeof(CNA_TEAM_CONFIG) == 1264, "team configuration record is 1264 bytes");
CNA_SIZE_CHECK(sizeof(CNA_TEAM_PROPERTIES) == 1184, "team properties record is 1184 bytes");
CNA_SIZE_CHECK(sizeof(CNA_TEAM_CAPABILITIES) == 128, "team capabilities record is 32 words");
CNA_SIZE_CHECK(sizeof(CNA_VLAN_ENTRY) == 152, "VLAN list entry is 152 bytes");
CNA_SIZE_CHECK(sizeof(CNA_TEST_CONFIG) == 96, "test configuration is 96 bytes");
CNA_SIZE_CHECK(sizeof(CNA_TEST_STATUS) == 20, "test status is 20 bytes");
CNA_SIZE_CHECK(sizeof(CNA_FLASH_PROGRESS_EVENT) == 20, "flash progress event is 20 bytes");
CNA_SIZE_CHECK(sizeof(CNA_FLASH_IMAGE_COMPONENT) == 32, "flash image component is 32 bytes");
CNA_SIZE_CHECK(sizeof(CNA_FLASH_IMAGE_INFO) == 704, "flash image record is 704 bytes");
#undef CNA_SIZE_CHECK

#endif /* NETZELAPI_H */
