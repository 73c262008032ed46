/*
 * alloc_counter - counts the heap allocations of the whole process.
 *
 * The benchmark executables define malloc, calloc, realloc and the aligned
 * allocators themselves and forward each call to glibc's own allocator
 * (__libc_malloc and friends). A definition in the executable takes the
 * place of libc's for every shared library of the process, so the count
 * covers the project's code, libstdc++'s operator new (which calls malloc),
 * OpenCV's cv::fastMalloc (posix_memalign) and anything else, on every
 * thread.
 *
 *   alloc_counting()  1 when the count is kept, 0 when it is not
 *   alloc_count()     allocations since the start of the process
 *
 * Under AddressSanitizer the sanitizer owns malloc; the counter then stays
 * out of the way, alloc_counting() returns 0 and alloc_count() stays 0.
 */
#ifndef ALLOC_COUNTER_H
#define ALLOC_COUNTER_H

#ifdef __cplusplus
extern "C" {
#endif

int alloc_counting(void);
unsigned long alloc_count(void);

#ifdef __cplusplus
}
#endif

#endif /* ALLOC_COUNTER_H */
