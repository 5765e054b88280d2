/* Loads the library, logs to a file, converts an address and registers a
 * callback, using nothing but the installed header and library. */
#include <stdio.h>
#include <string.h>

#include <netzelapi.h>

static uint32_t onEvent(void* record) {
    (void)record;
    return 0;
}

int main(int argc, char** argv) {
    char version[16];
    CNA_WWN wwn = {{0x20, 0, 0, 0x0e, 0x1e, 1, 2, 3}};
    if (argc < 2) return 10;
    if (cnaSetEventLogFile(argv[1]) != CNA_STATUS_OK) return 1;
    if (cnaSetEventLogFilter(0) != CNA_STATUS_OK) return 2;
    if (cnaLoadLibrary() != CNA_STATUS_OK) return 3;
    if (cnaGetVersion(version, sizeof version) != CNA_STATUS_OK) return 4;
    if (strcmp(cnaWWNToStr(wwn), "20:00:00:0e:1e:01:02:03") != 0) return 5;
    if (cnaRegisterForEvent(3, onEvent) != CNA_STATUS_OK) return 6;
    printf("%s\n", version);
    return cnaFreeLibrary();
}
