/* SPDX-License-Identifier: MIT */
/* A C program that links ZELM.DLL through its import library, as MinGW
 * programs do: its calls go through the stdcall names of the header, which
 * the import library must lead to the DLL's plain exports. */
#include <ZELMEGH.H>

#include <stdio.h>
#include <string.h>

int main(void) {
    char version[12] = {0};
    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    StatusCode connected, polled, closed;

    if (ZELM_getAPIVersion(version) != 0 || strcmp(version, "\xC2\xC5\xD0\xD1\xC8\xDF 5.10") != 0) {
        printf("ZELM_getAPIVersion gave \"%s\"\n", version);
        return 1;
    }
    connected = ZELM_connect(1);
    polled = ZELM_isAlive(&cmd, &prn, &flags);
    closed = ZELM_disconnect();
    printf("connect %d, isAlive %d, disconnect %d\n", connected, polled, closed);
    if (connected != 0 || polled != 0 || closed != 0) return 1;

    /* The extension, through the import library like the rest. */
    connected = ZELM_connectDevice("\\\\.\\COM1");
    polled = ZELM_isAlive(&cmd, &prn, &flags);
    closed = ZELM_disconnect();
    printf("connectDevice %d, isAlive %d, disconnect %d\n", connected, polled, closed);
    return connected == 0 && polled == 0 && closed == 0 ? 0 : 1;
}
