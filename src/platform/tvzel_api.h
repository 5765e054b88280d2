/* The vendor device library (libtvzel.so): its operations, records and
 * status codes, shared by the library's loader (device_library.h) and the
 * simulated device library in sim/tvzel/. Plain C, so either side can use it.
 *
 * Every operation returns a status, ZE_OK (0) for success. A device is one
 * PCI function the library drives, numbered from 0. A handle is valid from
 * ZEOpenDevice to ZECloseDevice. */
#ifndef NETZELAPI_TVZEL_API_H
#define NETZELAPI_TVZEL_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The file name the loader looks for. */
#define TVZEL_LIBRARY_NAME "libtvzel.so"

typedef uint32_t ZE_HANDLE;

/* Status codes. ZE_STATUS_MPI_RESETTING asks the caller to retry a write. */
#define ZE_OK 0x00000000u
#define ZE_STATUS_INVALID_PARAMETER 0x20000001u
#define ZE_STATUS_NO_DEVICE 0x20000002u
#define ZE_STATUS_INVALID_HANDLE 0x20000003u
#define ZE_STATUS_NO_PORT 0x20000004u
#define ZE_STATUS_BUFFER_TOO_SMALL 0x20000005u
#define ZE_STATUS_NO_REGION 0x20000006u
#define ZE_STATUS_READ_FAILED 0x20000007u
#define ZE_STATUS_WRITE_FAILED 0x20000008u
#define ZE_STATUS_NO_MACHINE 0x20000009u
#define ZE_STATUS_DEVICE_FAILED 0x2000000Au
#define ZE_STATUS_TOO_MANY_HANDLES 0x2000000Bu
#define ZE_STATUS_MPI_RESETTING 0x20000067u

/* Chip record: the PCI identity of the function. Callers clear it first. */
#define ZE_CHIP_REVISION_A0 1u
#define ZE_CHIP_REVISION_A1 2u
typedef struct ZE_CHIP_PROPERTY {
    uint16_t deviceId;     /* 0x7321 the FCoE function, 0x7320 the NIC function */
    uint16_t vendorId;     /* 0x1D6A */
    uint32_t chipRevision; /* ZE_CHIP_REVISION_A0 or _A1 */
    uint16_t subsystemVendorId;
    uint16_t subsystemDeviceId;
    uint32_t pciBus;
    uint32_t pciDevice;
    uint32_t pciFunction;
    uint8_t reserved[56];
} ZE_CHIP_PROPERTY;

/* Node kinds. */
#define ZE_NODE_KIND_PHYSICAL 1u
#define ZE_NODE_KIND_VIRTUAL_PORT 3u

/* versionValid bits */
#define ZE_VERSION_FIRMWARE 0x1u
#define ZE_VERSION_EFI 0x2u
#define ZE_VERSION_FCODE 0x4u

/* Node record: the adapter as a whole. Texts are zero-terminated. */
typedef struct ZE_NODE_PROPERTY {
    uint8_t nodeWwn[8];
    char manufacturer[64];
    char model[32];
    char serialNumber[32];
    char version1[32];
    char version2[32];
    char optionRomVersion[32];
    char firmwareVersion[32];
    uint32_t portCount;
    uint32_t nodeKind;
    uint32_t versionValid;
    uint8_t firmwareMajor, firmwareMinor, firmwareSub;
    uint8_t efiMajor, efiMinor;
    uint8_t fcodeMajor, fcodeMinor;
    uint8_t reserved;
} ZE_NODE_PROPERTY;

/* Port record: one of the function's ports (0 or 1). */
typedef struct ZE_PORT_PROPERTY {
    uint8_t portWwn[8];
    uint8_t fcoeMac[8]; /* six bytes, two zero */
    uint32_t portIndex;
    uint32_t linkUp;
    uint32_t fcoeVlan;
    uint32_t reserved;
} ZE_PORT_PROPERTY;

typedef struct ZE_DRIVER_PROPERTY {
    char name[64];
    char version[32];
    char date[16]; /* YYYY-MM-DD */
    uint32_t ndisVersion;
    uint32_t reserved;
} ZE_DRIVER_PROPERTY;

typedef struct ZE_STATISTICS {
    uint64_t txFrames;
    uint64_t rxFrames;
    uint64_t txBytes;
    uint64_t rxBytes;
    uint32_t rxErrors;
    uint32_t txErrors;
} ZE_STATISTICS;

typedef struct ZE_BEACON_CONTROL {
    uint32_t state; /* 0 off, 1 on */
    uint32_t reserved;
} ZE_BEACON_CONTROL;

/* NVRAM: two regions of ZE_NVRAM_SIZE bytes; variables are read from a
 * copy of region 1 with ZEGetVariableValue. */
#define ZE_NVRAM_SIZE 512u
#define ZE_NVRAM_REGION_1 1u
#define ZE_NVRAM_REGION_2 2u
#define ZE_VARIABLE_SUBSYSTEM_VENDOR_ID 127u
#define ZE_VARIABLE_SUBSYSTEM_DEVICE_ID 128u

/* Option ROM layout list: a head of two u32 (the second is the capacity in
 * entries on input, the region count on output; capacity 0 asks for the
 * count only), then the entries. */
typedef struct ZE_OPTION_ROM_ENTRY {
    uint32_t regionCode;
    uint32_t regionSize;
} ZE_OPTION_ROM_ENTRY;
typedef struct ZE_OPTION_ROM_LAYOUT {
    uint32_t reserved;
    uint32_t count;
    ZE_OPTION_ROM_ENTRY entries[1]; /* `count` of them, as far as the caller gave room */
} ZE_OPTION_ROM_LAYOUT;

/* The diagnostic loopback's result; passed through unread by the library. */
typedef struct ZE_DIAG_LOOPBACK_RESULT {
    uint32_t status; /* 0 passed */
    uint32_t framesSent;
    uint32_t framesReceived;
    uint32_t errors;
    uint32_t firstErrorFrame;
    uint32_t reserved[3];
} ZE_DIAG_LOOPBACK_RESULT;

/* Operations. The second argument of the NVRAM, option ROM and loopback
 * operations is the adapter instance and must be 0. */
typedef uint32_t (*ZE_OPEN_DEVICE_FN)(uint32_t deviceNumber, ZE_HANDLE* handle);
typedef uint32_t (*ZE_CLOSE_DEVICE_FN)(ZE_HANDLE handle);
typedef const char* (*ZE_GET_ERROR_STRING_FN)(uint32_t status);
typedef uint32_t (*ZE_GET_NODE_PROPERTY_FN)(ZE_HANDLE handle, ZE_NODE_PROPERTY* node);
typedef uint32_t (*ZE_GET_PORT_PROPERTY_FN)(ZE_HANDLE handle, uint32_t port, ZE_PORT_PROPERTY* record);
typedef uint32_t (*ZE_GET_CHIP_PROPERTY_FN)(ZE_HANDLE handle, ZE_CHIP_PROPERTY* chip);
typedef uint32_t (*ZE_GET_DRIVER_PROPERTY_FN)(ZE_HANDLE handle, ZE_DRIVER_PROPERTY* driver);
typedef uint32_t (*ZE_GET_STATISTICS_FN)(ZE_HANDLE handle, ZE_STATISTICS* statistics);
typedef uint32_t (*ZE_GET_BEACON_CONTROL_FN)(ZE_HANDLE handle, ZE_BEACON_CONTROL* beacon);
typedef uint32_t (*ZE_GET_NVRAM_FN)(ZE_HANDLE handle, uint32_t instance, uint32_t region, void* buffer, uint32_t size);
typedef uint32_t (*ZE_GET_VARIABLE_VALUE_FN)(ZE_HANDLE handle, const void* nvramRegion1, uint32_t variable,
                                             uint32_t* value);
typedef uint32_t (*ZE_GET_OPTION_ROM_LAYOUT_FN)(ZE_HANDLE handle, uint32_t instance, ZE_OPTION_ROM_LAYOUT* layout);
typedef uint32_t (*ZE_GET_OPTION_ROM_EX_FN)(ZE_HANDLE handle, uint32_t instance, void* buffer, uint32_t size,
                                            uint32_t regionCode);
typedef uint32_t (*ZE_GET_OPTION_ROM_OFFSET_FN)(ZE_HANDLE handle, uint32_t instance, void* buffer, uint32_t size,
                                                uint32_t flashOffset);
typedef uint32_t (*ZE_UPDATE_OPTION_ROM_FN)(ZE_HANDLE handle, uint32_t instance, const void* buffer, uint32_t size,
                                            uint32_t regionCode);
typedef uint32_t (*ZE_RUN_DIAG_LOOPBACK_FN)(ZE_HANDLE handle, uint32_t instance, uint16_t pattern, uint32_t frameCount,
                                            uint16_t frameSize, uint32_t timeoutMs, uint16_t mode, uint16_t flags,
                                            ZE_DIAG_LOOPBACK_RESULT* result);

/* The optional entry, looked up by name at each use. */
#define ZE_APP_UPDATE_OPTION_ROM_EX_NAME "ZEAppUpdateOptionRomEx"

#ifdef __cplusplus
}
static_assert(sizeof(ZE_CHIP_PROPERTY) == 80, "the chip record is 80 bytes");
static_assert(sizeof(ZE_OPTION_ROM_ENTRY) == 8, "layout entries are pairs of u32");
#else
_Static_assert(sizeof(ZE_CHIP_PROPERTY) == 80, "the chip record is 80 bytes");
#endif

#endif
