/* alloc_counter - see alloc_counter.h. Written in C so that the allocator
 * definitions need not match the exception specifications that C++ gives
 * the declarations of <stdlib.h>. */
#include "alloc_counter.h"

#include <errno.h>
#include <stddef.h>

#if defined(__SANITIZE_ADDRESS__)
#define COUNTING 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COUNTING 0
#endif
#endif
#ifndef COUNTING
#define COUNTING 1
#endif

static unsigned long allocations;

int alloc_counting(void) { return COUNTING; }

unsigned long alloc_count(void)
{
    return __atomic_load_n(&allocations, __ATOMIC_RELAXED);
}

#if COUNTING

/* glibc's allocator under its own names, exported for exactly this use. */
extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *ptr, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);
extern void *__libc_valloc(size_t size);
extern void *__libc_pvalloc(size_t size);
extern void __libc_free(void *ptr);

static void count_one(void)
{
    __atomic_fetch_add(&allocations, 1, __ATOMIC_RELAXED);
}

void *malloc(size_t size)
{
    count_one();
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    count_one();
    return __libc_calloc(count, size);
}

/* A realloc that frees (size 0) allocates nothing. */
void *realloc(void *ptr, size_t size)
{
    if (size != 0)
        count_one();
    return __libc_realloc(ptr, size);
}

void free(void *ptr) { __libc_free(ptr); }

void *memalign(size_t alignment, size_t size)
{
    count_one();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    count_one();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment == 0 || alignment % sizeof(void *) != 0 ||
        (alignment & (alignment - 1)) != 0)
        return EINVAL;
    count_one();
    void *ptr = __libc_memalign(alignment, size);
    if (ptr == NULL)
        return ENOMEM;
    *out = ptr;
    return 0;
}

void *valloc(size_t size)
{
    count_one();
    return __libc_valloc(size);
}

void *pvalloc(size_t size)
{
    count_one();
    return __libc_pvalloc(size);
}

#endif
