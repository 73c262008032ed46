/*
 * Charges a simulated program's cycles to the functions named in its ELF file. Opening reads the
 * whole file, checks its headers and builds a table sorted by address; each add then finds the
 * function holding the program counter and updates its sums. Writing only reads those sums, so it
 * may come at any point between open and free.
 */
#include "cycle_profile.h"

#include <elf.h>
#include <errno.h>
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#define FRAME_BYTES 12 /* the tracker's target frame */

struct function {
    uint32_t start, size;
    char *name;
    uint64_t cycles;
    uint64_t calls; /* instructions run at its first address */
    /* A call lasts from one entry to the next, its own instructions
     * only (not those of what it calls): the one in progress, and the
     * ended ones' sum and least. */
    uint64_t current, ended, ended_cycles, least;
};

struct cycle_profile {
    struct function *functions; /* sorted by start */
    size_t count;
    uint64_t outside; /* cycles at no function's address */
};

static int by_start(const void *a, const void *b)
{
    /* Compared, not subtracted: the difference of two uint32_t may not fit an int. */
    const struct function *x = a, *y = b;
    if (x->start != y->start)
        return x->start > y->start ? 1 : -1;
    return strcmp(x->name, y->name); /* aliases: one order every run */
}

static int fail(const char *path, const char *why)
{
    /* The constant -1 lets a caller report and return in one statement. */
    fprintf(stderr, "simavr-uart-pty: %s: %s\n", path, why);
    return -1;
}

/* The whole file, or NULL. */
static unsigned char *read_all(const char *path, size_t *size)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        fail(path, strerror(errno));
        return NULL;
    }
    unsigned char *data = NULL;
    /* A failed seek, an empty file and a failed malloc leave data NULL, and a short read resets
       it, so they all end in the one message below. */
    if (fseek(f, 0, SEEK_END) == 0) {
        long end = ftell(f);
        if (end > 0 && fseek(f, 0, SEEK_SET) == 0 &&
            (data = malloc((size_t)end)) &&
            fread(data, 1, (size_t)end, f) != (size_t)end) {
            free(data);
            data = NULL;
        }
        *size = end > 0 ? (size_t)end : 0;
    }
    fclose(f);
    if (!data)
        fail(path, "cannot be read");
    return data;
}

/* Fills P from the symbol table of the ELF image DATA. */
static int load_functions(struct cycle_profile *p, const char *path,
                          const unsigned char *data, size_t size)
{
    const Elf32_Ehdr *eh = (const void *)data;
    /* The size test comes first, as the others read the header. e_shoff is checked before it is
       subtracted, and dividing the remainder avoids a product that could overflow. */
    if (size < sizeof *eh || memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 ||
        eh->e_ident[EI_CLASS] != ELFCLASS32 ||
        eh->e_ident[EI_DATA] != ELFDATA2LSB ||
        eh->e_shentsize != sizeof(Elf32_Shdr) || eh->e_shoff > size ||
        (size - eh->e_shoff) / sizeof(Elf32_Shdr) < eh->e_shnum)
        return fail(path, "not a 32-bit little-endian ELF file");
    const Elf32_Shdr *sh = (const void *)(data + eh->e_shoff);
    for (size_t s = 0; s < eh->e_shnum; s++) {
        if (sh[s].sh_type != SHT_SYMTAB)
            continue;
        /* sh_link is the index of the string table that holds the symbols' names. Both sections
           must lie inside the file before pointers into them are formed. */
        if (sh[s].sh_link >= eh->e_shnum || sh[s].sh_offset > size ||
            sh[s].sh_size > size - sh[s].sh_offset ||
            sh[sh[s].sh_link].sh_offset > size ||
            sh[sh[s].sh_link].sh_size > size - sh[sh[s].sh_link].sh_offset)
            return fail(path, "symbol table out of the file");
        const Elf32_Sym *syms = (const void *)(data + sh[s].sh_offset);
        size_t nsyms = sh[s].sh_size / sizeof(Elf32_Sym);
        const char *names = (const char *)data + sh[sh[s].sh_link].sh_offset;
        size_t names_size = sh[sh[s].sh_link].sh_size;
        /* At least one element, since calloc may return NULL for none, which would look like a
           lack of memory. */
        p->functions = calloc(nsyms ? nsyms : 1, sizeof *p->functions);
        if (!p->functions)
            return fail(path, "out of memory");
        for (size_t i = 0; i < nsyms; i++) {
            const Elf32_Sym *sym = &syms[i];
            /* Keeps defined functions that have a size. The memchr makes sure the name ends inside
               the string table, so strdup cannot read past it. */
            if (ELF32_ST_TYPE(sym->st_info) != STT_FUNC || sym->st_size == 0 ||
                sym->st_shndx == SHN_UNDEF || sym->st_name >= names_size ||
                !memchr(names + sym->st_name, 0, names_size - sym->st_name))
                continue;
            struct function *f = &p->functions[p->count];
            f->start = sym->st_value;
            f->size = sym->st_size;
            if (!(f->name = strdup(names + sym->st_name)))
                return fail(path, "out of memory");
            /* Counted only once the name is held, so after a failure cycle_profile_free sees
               complete entries alone. */
            p->count++;
        }
        qsort(p->functions, p->count, sizeof *p->functions, by_start);
        return 0;
    }
    return fail(path, "no symbol table (stripped?)");
}

struct cycle_profile *cycle_profile_open(const char *path)
{
    size_t size = 0;
    unsigned char *data = read_all(path, &size);
    if (!data)
        return NULL;
    struct cycle_profile *p = calloc(1, sizeof *p);
    if (!p || load_functions(p, path, data, size) != 0) {
        if (!p)
            fail(path, "out of memory");
        cycle_profile_free(p);
        p = NULL;
    }
    /* The names were copied, so nothing in the profile points into the image. */
    free(data);
    return p;
}

void cycle_profile_add(struct cycle_profile *p, uint32_t pc, uint64_t cycles)
{
    /* The last function starting at or before PC. */
    size_t lo = 0, hi = p->count;
    /* Ends with lo as the number of functions starting at or before PC. With starts 0, 10 and 20,
       PC 15 gives lo = 2, hence the function at index 1. Of aliases with the same start, the last
       in sort order is charged. */
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (p->functions[mid].start <= pc)
            lo = mid + 1;
        else
            hi = mid;
    }
    struct function *f = lo ? &p->functions[lo - 1] : NULL;
    /* The subtraction cannot wrap, as start is at most PC. A PC in a gap behind the function fails
       the test and counts as outside. */
    if (f && pc - f->start < f->size) {
        if (pc == f->start) {
            /* A new entry closes the call before it; the first entry has none to close. A jump
               back to the first address counts as an entry too. */
            if (f->calls) {
                f->ended++;
                f->ended_cycles += f->current;
                if (f->ended == 1 || f->current < f->least)
                    f->least = f->current;
            }
            f->current = 0;
            f->calls++;
        }
        f->cycles += cycles;
        f->current += cycles;
    } else
        p->outside += cycles;
}

int cycle_profile_write(const struct cycle_profile *p, FILE *out,
                        uint64_t rx_bytes, uint64_t tx_bytes)
{
    /* Each cycle was added to one function or to outside, so this sum counts none twice. */
    uint64_t total = p->outside;
    for (size_t i = 0; i < p->count; i++)
        total += p->functions[i].cycles;
    fprintf(out,
            "cycles total=%" PRIu64 " frames=%" PRIu64 " rx_bytes=%" PRIu64
            " tx_bytes=%" PRIu64 "\n",
            total, rx_bytes / FRAME_BYTES, rx_bytes, tx_bytes);
    for (size_t i = 0; i < p->count; i++) {
        const struct function *f = &p->functions[i];
        /* beyond_least is what the ended calls cost above the cheapest one. Ended calls of 50 and
           40 cycles give 90 - 2 * 40 = 10; a call still in progress shows up in cycles and calls
           but not here. */
        if (f->cycles)
            fprintf(out,
                    "function name=%s cycles=%" PRIu64 " calls=%" PRIu64
                    " least=%" PRIu64 " beyond_least=%" PRIu64 "\n",
                    f->name, f->cycles, f->calls, f->least,
                    f->ended_cycles - f->ended * f->least);
    }
    if (p->outside)
        fprintf(out, "function name=? cycles=%" PRIu64 "\n", p->outside);
    /* ferror also catches an fprintf that failed earlier, so the prints above need no checks of
       their own. */
    return fflush(out) == 0 && !ferror(out) ? 0 : -1;
}

void cycle_profile_free(struct cycle_profile *p)
{
    /* Accepts NULL and a half-filled profile, as cycle_profile_open passes both when it fails. */
    if (!p)
        return;
    for (size_t i = 0; i < p->count; i++)
        free(p->functions[i].name);
    free(p->functions);
    free(p);
}
