/* SPDX-License-Identifier: MIT */
/* A shop's program in C, built against an installed driver: it prints the
 * API version and the message of status 0, each as the status of the call
 * and the bytes in hexadecimal. */
#include <ZELMEGH.H>

#include <stdio.h>
#include <string.h>

static void printHex(const char *text) {
    const unsigned char *byte = (const unsigned char *)text;
    for (; *byte; ++byte) printf("%02x", *byte);
}

int main(void) {
    char version[12];
    char message[64];
    unsigned int length = sizeof message;
    StatusCode status;

    memset(version, 0, sizeof version);
    status = ZELM_getAPIVersion(version);
    printf("ZELM_getAPIVersion %u ", (unsigned)status);
    printHex(version);
    printf("\n");

    status = ZELM_getErrorString(message, &length, 0);
    printf("ZELM_getErrorString %u %u ", (unsigned)status, length);
    printHex(message);
    printf("\n");
    return 0;
}
