/* SPDX-License-Identifier: MIT */
/* The till library called from C, for bench/python_call_overhead.py to
 * set the Python package's calls against: a pure call (zelm_line_amount)
 * and a status call on a register. Prints one JSON object.
 *
 *   python_call_overhead [--line-amount CALLS] [--status DEVICE CALLS]
 */
#include <zelm_till.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* Nanoseconds per call, over `calls` calls; the best of five rounds. */
static double line_amount_ns(long calls) {
    double best = 0;
    volatile long long sink = 0;
    for (int round = 0; round < 5; ++round) {
        const double start = now_ns();
        for (long i = 0; i < calls; ++i) sink += zelm_line_amount(1999 + (i & 7), 333, 0);
        const double each = (now_ns() - start) / (double)calls;
        if (round == 0 || each < best) best = each;
    }
    return best;
}

/* Each status call's time in microseconds, after ten not counted; the
 * median goes into *median. 0 when the till could not be opened. */
static int status_us(const char *device, int calls, double *median, double *mean) {
    zelm_till *till = NULL;
    const zelm_till_options options = {.device = device};
    zelm_outcome o = zelm_till_open(&till, &options);
    if (o.result != ZELM_DONE) {
        fprintf(stderr, "open: %s %s\n", o.name, o.detail);
        return 0;
    }
    double *times = calloc((size_t)calls, sizeof *times);
    double sum = 0;
    zelm_status status;
    for (int i = -10; i < calls && o.result == ZELM_DONE; ++i) {
        const double start = now_ns();
        o = zelm_till_status(till, &status);
        if (i >= 0) sum += times[i] = (now_ns() - start) / 1e3;
    }
    zelm_till_close(till);
    if (o.result != ZELM_DONE) {
        fprintf(stderr, "status: %s %s\n", o.name, o.detail);
        free(times);
        return 0;
    }
    qsort(times, (size_t)calls, sizeof *times, by_value);
    *median = times[calls / 2];
    *mean = sum / calls;
    free(times);
    return 1;
}

int main(int argc, char **argv) {
    int printed = 0;
    printf("{");
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--line-amount") == 0 && i + 1 < argc) {
            const long calls = atol(argv[++i]);
            printf("%s\"line_amount_ns\": %.2f", printed++ ? ", " : "", line_amount_ns(calls));
        } else if (strcmp(argv[i], "--status") == 0 && i + 2 < argc) {
            const char *device = argv[++i];
            const int calls = atoi(argv[++i]);
            double median = 0, mean = 0;
            if (calls < 1 || !status_us(device, calls, &median, &mean)) return 1;
            printf("%s\"status_median_us\": %.1f, \"status_mean_us\": %.1f", printed++ ? ", " : "", median, mean);
        } else {
            fprintf(stderr, "usage: %s [--line-amount CALLS] [--status DEVICE CALLS]\n", argv[0]);
            return 2;
        }
    }
    printf("}\n");
    return 0;
}
