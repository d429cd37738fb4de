/* One-byte iconv() calls, as a program that converts a character at a time
 * does (an editor, a mail reader), from ALTERNATE and from glibc's IBM437
 * into UTF-16LE, a step that comes from a module of glibc's: with 1 thread
 * and with 4, each thread with a conversion of its own, rounds interleaved,
 * while OPEN other descriptors of the same pairs are held open (as a server
 * with many conversions under way holds them). Prints each median time and
 * the median of the per-round ratios. Run it with GCONV_PATH at the build's
 * module, or without it where the package is installed.
 *
 *   [GCONV_PATH=build/gconv] build/bench/gconv_calls [CALLS] [ROUNDS] [OPEN]
 */
#include <errno.h>
#include <iconv.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct job {
    const char* set;
    long calls;
    int failed;
};

static void* convert_bytes(void* argument)
{
    struct job* job = argument;
    iconv_t cd = iconv_open("UTF-16LE", job->set);
    if (cd == (iconv_t)-1) {
        job->failed = 1;
        return NULL;
    }
    for (long i = 0; i < job->calls; ++i) {
        char byte = (char)('a' + i % 26);
        char* in = &byte;
        size_t in_left = 1;
        char out[8];
        char* at = out;
        size_t out_left = sizeof out;
        if (iconv(cd, &in, &in_left, &at, &out_left) == (size_t)-1 || at - out != 2 ||
            out[0] != byte) {
            job->failed = 1;
            break;
        }
    }
    iconv_close(cd);
    return NULL;
}

static double seconds_for(const char* set, int threads, long calls)
{
    pthread_t thread[4];
    struct job jobs[4];
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int t = 0; t < threads; ++t) {
        jobs[t] = (struct job){set, calls, 0};
        pthread_create(&thread[t], NULL, convert_bytes, &jobs[t]);
    }
    for (int t = 0; t < threads; ++t) {
        pthread_join(thread[t], NULL);
        if (jobs[t].failed) {
            fprintf(stderr, "gconv_calls: %s into UTF-16LE failed: %s\n", set, strerror(errno));
            exit(1);
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    return (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
}

static int by_value(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* values, int count)
{
    qsort(values, (size_t)count, sizeof *values, by_value);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv)
{
    const long calls = argc > 1 ? atol(argv[1]) : 300000;
    const int rounds = argc > 2 ? atoi(argv[2]) : 7;
    const int held = argc > 3 ? atoi(argv[3]) : 0;
    if (calls <= 0 || rounds <= 0 || rounds > 99 || held < 0 || held > 10000) {
        fprintf(stderr, "usage: gconv_calls [CALLS] [ROUNDS] [OPEN]\n");
        return 2;
    }
    for (int i = 0; i < held; ++i)
        if (iconv_open("UTF-16LE", i % 2 ? "IBM437" : "ALTERNATE") == (iconv_t)-1) {
            fprintf(stderr, "gconv_calls: iconv_open: %s\n", strerror(errno));
            return 1;
        }
    printf("%ld one-byte calls per thread into UTF-16LE, %d rounds, %d other descriptors open\n",
           calls, rounds, held);
    const int thread_counts[] = {1, 4};
    for (int c = 0; c < 2; ++c) {
        const int threads = thread_counts[c];
        double ours[99], theirs[99], ratios[99];
        for (int r = 0; r < rounds; ++r) {
            ours[r] = seconds_for("ALTERNATE", threads, calls);
            theirs[r] = seconds_for("IBM437", threads, calls);
            ratios[r] = ours[r] / theirs[r];
        }
        printf("%d thread%s: ALTERNATE %.3f s, IBM437 %.3f s, ratio %.2f\n", threads,
               threads > 1 ? "s" : "", median(ours, rounds), median(theirs, rounds),
               median(ratios, rounds));
    }
    return 0;
}
