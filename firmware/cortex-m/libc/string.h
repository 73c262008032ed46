/* The part of <string.h> the firmware uses, for a build without a C
 * library: the codec needs only these three. */
#ifndef FIRMWARE_STRING_H
#define FIRMWARE_STRING_H

#include <stddef.h>

void *memcpy(void *restrict to, const void *restrict from, size_t n);
void *memmove(void *to, const void *from, size_t n);
void *memset(void *to, int byte, size_t n);

#endif /* FIRMWARE_STRING_H */
