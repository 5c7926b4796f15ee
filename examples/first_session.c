/* SPDX-License-Identifier: MIT */
/*
 * first_session: a first conversation with a register through the driver,
 * as a shop's program would hold it. Connects to port 1 (or the number
 * given), polls the register's status, prints the message of each status
 * and disconnects.
 */
#include <ZELMEGH.H>

#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The driver speaks Windows-1251; the terminal UTF-8. */
static const char *readable(const char *cp1251, char *out, size_t outSize) {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1251");
    if (cd == (iconv_t)-1) return cp1251;
    char *in = (char *)cp1251;
    size_t inLeft = strlen(cp1251), outLeft = outSize - 1;
    char *o = out;
    iconv(cd, &in, &inLeft, &o, &outLeft);
    *o = '\0';
    iconv_close(cd);
    return out;
}

static void report(const char *call, StatusCode status) {
    char message[256], text[512];
    unsigned int length = sizeof message;
    ZELM_getErrorString(message, &length, status);
    printf("%-16s -> %3u  %s\n", call, status, readable(message, text, sizeof text));
}

int main(int argc, char **argv) {
    const int port = argc > 1 ? atoi(argv[1]) : 1;
    char version[12], text[64];
    ZELM_getAPIVersion(version);
    printf("driver interface: %s\n", readable(version, text, sizeof text));

    StatusCode status = ZELM_connect((unsigned char)port);
    report("ZELM_connect", status);
    if (status != 0) return 1;

    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    status = ZELM_isAlive(&cmd, &prn, &flags);
    report("ZELM_isAlive", status);
    if (status == 0) printf("register: command in progress %u, printer state %u, flags 0x%04X\n", cmd, prn, flags);

    const StatusCode closed = ZELM_disconnect();
    report("ZELM_disconnect", closed);
    return status == 0 && closed == 0 ? 0 : 1;
}
