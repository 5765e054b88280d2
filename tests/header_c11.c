/* The public header compiles as strict C11, and a C program can link and
 * use the library through it. */
#include <string.h>

#include "netzelapi.h"

static uint32_t onEvent(void* record) {
    (void)record;
    return 0;
}

int main(void) {
    char version[16];
    CNA_MACADDR mac = {{0x00, 0x0e, 0x1e, 0xaa, 0xbb, 0xcc, 0, 0}};
    if (cnaLoadLibrary() != CNA_STATUS_OK) return 1;
    if (cnaGetVersion(version, sizeof version) != CNA_STATUS_OK) return 2;
    if (strcmp(version, "00.00.61") != 0) return 3;
    if (strcmp(cnaMACAddrToStr(mac), "00:0e:1e:aa:bb:cc") != 0) return 4;
    if (cnaRegisterForEvent(1, onEvent) != CNA_STATUS_OK) return 5;
    if (cnaUnRegisterForEvent(1, onEvent) != CNA_STATUS_OK) return 6;
    return cnaFreeLibrary() == CNA_STATUS_OK ? 0 : 7;
}
