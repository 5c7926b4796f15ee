/* SPDX-License-Identifier: MIT */
/* A driver library that lacks most functions, for the console's start-up
 * with a library it can bind only in part. Its message names the code in
 * Windows-1251 ("Код N"), and its status poll reports fixed values. */
#include <ZELMEGH.H>

#include <stdio.h>
#include <string.h>

StatusCode ZELM_getErrorString(char *buffer, unsigned int *bufferLen, unsigned char errorCode) {
    char message[32];
    int length = snprintf(message, sizeof message, "\xCA\xEE\xE4 %u", (unsigned)errorCode);
    if ((unsigned)length >= *bufferLen) return 237;
    memcpy(buffer, message, (size_t)length + 1);
    *bufferLen = (unsigned)length + 1;
    return 0;
}

StatusCode ZELM_isAlive(unsigned char *cmd, unsigned char *prn, unsigned int *flags) {
    *cmd = 1;
    *prn = 2;
    *flags = 3;
    return 0;
}
