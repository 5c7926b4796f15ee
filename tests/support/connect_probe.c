/* SPDX-License-Identifier: MIT */
/* Another program on the same machine: tries ZELM_connect on the port
 * number given and exits with the status it got. */
#include <ZELMEGH.H>

#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc < 2) return 255;
    return ZELM_connect((unsigned char)atoi(argv[1]));
}
