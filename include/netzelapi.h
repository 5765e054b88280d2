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

#define CNA_STATUS_OK                      0u
#define CNA_STATUS_INVALID_PARAMETER       1u
#define CNA_STATUS_BUFFER_TOO_SMALL        2u
#define CNA_STATUS_NOT_SUPPORTED_BY_OS     3u
#define CNA_STATUS_NOT_VENDOR_PORT         4u
#define CNA_STATUS_NOT_FOUND               5u
#define CNA_STATUS_MULTIPLE_MATCHES        6u
#define CNA_STATUS_NOT_FOR_INTERFACE       7u
#define CNA_STATUS_NOT_FOR_PORT_TYPE       8u
#define CNA_STATUS_OUT_OF_RANGE            9u
#define CNA_STATUS_INVALID_HANDLE          10u
#define CNA_STATUS_NOT_LOADED              11u
#define CNA_STATUS_ACCESS_DENIED           12u
#define CNA_STATUS_NO_MEMORY               13u
#define CNA_STATUS_SYSTEM_CALL_FAILED      14u
#define CNA_STATUS_LINK_DOWN               15u
#define CNA_STATUS_ATOMIC_OPERATION        16u
#define CNA_STATUS_BUSY                    17u
#define CNA_STATUS_OUT_OF_RESOURCES        18u
#define CNA_STATUS_NOT_AVAILABLE           19u
#define CNA_STATUS_CONFIG_CONFLICT         20u
#define CNA_STATUS_MUTEX_ERROR             21u
#define CNA_STATUS_COM_ERROR               22u
#define CNA_STATUS_WMI_CONNECT_ERROR       23u
#define CNA_STATUS_WMI_QUERY_ERROR         24u
#define CNA_STATUS_DEMO_PROPERTY_NOT_FOUND 25u
#define CNA_STATUS_FLASH_READ_ERROR        26u
#define CNA_STATUS_FLASH_WRITE_ERROR       27u
#define CNA_STATUS_FLASH_DATA_INVALID      28u
#define CNA_STATUS_NOT_SUPPORTED           29u
#define CNA_STATUS_PARTIAL_RESULTS         30u
#define CNA_STATUS_DRIVER_NOT_INSTALLED    31u
#define CNA_STATUS_IMAGE_MISMATCH          32u
#define CNA_STATUS_IMAGE_CORRUPT           33u
#define CNA_STATUS_DCBX_DISABLED           34u
#define CNA_STATUS_NIC_TOOL_NOT_FOUND      35u
#define CNA_STATUS_NIC_TOOL_PARAM_ERROR    36u
#define CNA_STATUS_NIC_TOOL_WRITE_ERROR    37u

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
typedef uint32_t (*CNA_EVENT_CALLBACK)(void *eventRecord);

/* ---------------------------------------------------------------------- */
/* Lifecycle, version, memory, status texts                               */
/* ---------------------------------------------------------------------- */

CNA_EXPORT uint32_t cnaLoadLibrary(void);
CNA_EXPORT uint32_t cnaFreeLibrary(void);
CNA_EXPORT uint32_t cnaGetVersion(char *buffer, uint32_t bufferSize);
CNA_EXPORT uint32_t cnaFreeMem(void *block);
CNA_EXPORT const char *cnaGetStatusDescription(uint32_t status);

/* ---------------------------------------------------------------------- */
/* Event log                                                              */
/* ---------------------------------------------------------------------- */

/* Levels: 0 debug, 1 information, 2 warning, 3 error. A message is written
 * when the filter is at most its level; the filter starts at 5 (silent). */
CNA_EXPORT uint32_t cnaSetEventLogFilter(int32_t filter);
CNA_EXPORT uint32_t cnaGetEventLogFilter(int32_t *filter);
/* A file path, or "stderr". */
CNA_EXPORT uint32_t cnaSetEventLogFile(const char *fileName);
CNA_EXPORT uint32_t cnaGetEventLogFileName(char *buffer, int32_t bufferSize);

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
CNA_EXPORT const char *cnaMACAddrToStr(CNA_MACADDR mac);
CNA_EXPORT const char *cnaWWNToStr(CNA_WWN wwn);
CNA_EXPORT const char *cnaFCADDRToStr(CNA_FCADDR fcAddress);
CNA_EXPORT const char *cnaIPAddrToStr(CNA_IPADDR ipAddress);

#define CNA_TEAM_MODE_BALANCE_RR       0u
#define CNA_TEAM_MODE_ACTIVE_BACKUP    1u
#define CNA_TEAM_MODE_BALANCE_XOR      2u
#define CNA_TEAM_MODE_BROADCAST        3u
#define CNA_TEAM_MODE_LINKAGGREGATION  4u
#define CNA_TEAM_MODE_BALANCE_TLB      5u
#define CNA_TEAM_MODE_BALANCE_ALB      6u
CNA_EXPORT const char *cnaTeamModeToStr(uint32_t teamMode);

/* ---------------------------------------------------------------------- */
/* Adapters                                                               */
/* ---------------------------------------------------------------------- */
/* @section adapters */

CNA_EXPORT uint32_t cnaCloseAdapter(CNA_HANDLE adapterHandle);

/* ---------------------------------------------------------------------- */
/* Ports: open, close, parameter support                                  */
/* ---------------------------------------------------------------------- */
/* @section ports */

/* ---------------------------------------------------------------------- */
/* Readiness waits                                                        */
/* ---------------------------------------------------------------------- */
/* @section readiness */

/* ---------------------------------------------------------------------- */
/* Port identity, link, enable state and port properties                  */
/* ---------------------------------------------------------------------- */
/* @section port-properties */

/* ---------------------------------------------------------------------- */
/* Port statistics                                                        */
/* ---------------------------------------------------------------------- */
/* @section statistics */

/* ---------------------------------------------------------------------- */
/* DCBX operational state                                                 */
/* ---------------------------------------------------------------------- */
/* @section dcbx */

/* ---------------------------------------------------------------------- */
/* Driver-parameter port settings                                         */
/* ---------------------------------------------------------------------- */
/* @section driver-settings */

/* ---------------------------------------------------------------------- */
/* Flash-kept port settings                                               */
/* ---------------------------------------------------------------------- */
/* @section flash-settings */

/* ---------------------------------------------------------------------- */
/* Demo-only port settings and the port alias                             */
/* ---------------------------------------------------------------------- */
/* @section demo-settings */

/* ---------------------------------------------------------------------- */
/* Network interfaces                                                     */
/* ---------------------------------------------------------------------- */
/* @section interfaces */

/* ---------------------------------------------------------------------- */
/* IP properties                                                          */
/* ---------------------------------------------------------------------- */
/* @section ip */

/* ---------------------------------------------------------------------- */
/* Interface resources and drivers                                        */
/* ---------------------------------------------------------------------- */
/* @section resources */

/* ---------------------------------------------------------------------- */
/* Teams and VLANs                                                        */
/* ---------------------------------------------------------------------- */
/* @section teams */

/* ---------------------------------------------------------------------- */
/* Port tests                                                             */
/* ---------------------------------------------------------------------- */
/* @section port-tests */

/* ---------------------------------------------------------------------- */
/* Beacon and diagnostic loopback                                         */
/* ---------------------------------------------------------------------- */
/* @section beacon */

/* ---------------------------------------------------------------------- */
/* Flash update                                                           */
/* ---------------------------------------------------------------------- */
/* @section flash-update */

/* ---------------------------------------------------------------------- */
/* Driver tool path                                                       */
/* ---------------------------------------------------------------------- */
/* @section tool-path */


#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
static_assert(sizeof(CNA_MACADDR) == 8, "MAC address is 8 bytes");
static_assert(sizeof(CNA_WWN) == 8, "world wide name is 8 bytes");
static_assert(sizeof(CNA_IPADDR) == 24, "IP address record is 24 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(CNA_MACADDR) == 8, "MAC address is 8 bytes");
_Static_assert(sizeof(CNA_WWN) == 8, "world wide name is 8 bytes");
_Static_assert(sizeof(CNA_IPADDR) == 24, "IP address record is 24 bytes");
#endif

#endif /* NETZELAPI_H */
