/* A qemu TCG plugin that counts the guest instructions executed, in all and
 * by the file they come from (the program, each shared library), for
 * qemu-arm and the other user-mode emulators; under qemu-system-* every
 * instruction counts as "[guest]".
 *
 *   qemu-arm -plugin libinsn-count.so[,out=FILE][,region=marked] PROGRAM ...
 *
 * With region=marked only what runs between the guest's two markers is
 * counted: write(-1, any, INSN_COUNT_START) starts the count and
 * write(-1, any, INSN_COUNT_STOP) stops it (insn_count_marker.h). The calls
 * fail with EBADF and do nothing else, on the board as here.
 *
 * At exit it writes, to FILE or else to standard error:
 *   insns total=N
 *   insns lib=NAME count=N      one line a file, largest first
 * NAME is the file's base name, "[anon]" for code in no file.
 *
 * Each translated block adds its instruction count when it runs, so an
 * instruction is counted when its block starts; a block left half-way by a
 * fault is counted whole (rare: a guest's signal, a page fault in user
 * mode). The counts are exact for a deterministic guest: the same program
 * on the same input gives the same numbers run after run.
 */
#include "insn_count_marker.h"
#include "qemu_plugin_api.h"

#include <inttypes.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum { max_libs = 1024, max_ranges = 8192, max_name = 128 };

/* A mapping of qemu's process, named as the report names it. */
struct range {
    uintptr_t start;
    uintptr_t end;
    char name[max_name];
};

/* What one translated block adds when it runs. */
struct block {
    uint64_t *counter;
    uint64_t insns;
};

static pthread_mutex_t table_lock = PTHREAD_MUTEX_INITIALIZER;
static char lib_names[max_libs][max_name];
static uint64_t lib_counts[max_libs];
static int n_libs;
static struct range ranges[max_ranges];
static int n_ranges;
static bool system_mode;
static bool counting = true;
static char *out_path;

/* The index of the library called name, added if new; the last slot takes
 * whatever does not fit. Called with table_lock held. */
static int lib_index(const char *name)
{
    for (int i = 0; i < n_libs; i++)
        if (strcmp(lib_names[i], name) == 0)
            return i;
    if (n_libs == max_libs)
        return max_libs - 1;
    snprintf(lib_names[n_libs], max_name, "%s",
             n_libs == max_libs - 1 ? "[other]" : name);
    return n_libs++;
}

/* Reads qemu's own /proc/self/maps into ranges. Called with table_lock
 * held. */
static void read_maps(void)
{
    FILE *maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return;
    n_ranges = 0;
    char line[4096];
    while (n_ranges < max_ranges && fgets(line, sizeof line, maps)) {
        unsigned long start, end;
        int path_at = 0;
        if (sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &path_at) <
            2)
            continue;
        char *path = line + path_at;
        path[strcspn(path, "\n")] = '\0';
        const char *slash = strrchr(path, '/');
        const char *name = *path == '\0' ? "[anon]" : slash ? slash + 1 : path;
        struct range *r = &ranges[n_ranges++];
        r->start = start;
        r->end = end;
        snprintf(r->name, sizeof r->name, "%s", name);
    }
    fclose(maps);
}

static int find_range(uintptr_t at)
{
    for (int i = 0; i < n_ranges; i++)
        if (at >= ranges[i].start && at < ranges[i].end)
            return lib_index(ranges[i].name);
    return -1;
}

/* The library whose mapping holds host address at. The maps are read again
 * when the address is in no mapping known or in an anonymous one: qemu
 * reserves the guest's whole address space anonymously at start, and the
 * guest's files are mapped into it later. */
static int lib_of(const void *at)
{
    pthread_mutex_lock(&table_lock);
    int lib;
    if (system_mode || at == NULL) {
        lib = lib_index(system_mode ? "[guest]" : "[anon]");
    } else {
        const int anon = lib_index("[anon]");
        lib = find_range((uintptr_t)at);
        if (lib < 0 || lib == anon) {
            read_maps();
            lib = find_range((uintptr_t)at);
        }
        if (lib < 0)
            lib = anon;
    }
    pthread_mutex_unlock(&table_lock);
    return lib;
}

static void block_ran(unsigned int vcpu_index, void *userdata)
{
    (void)vcpu_index;
    const struct block *b = userdata;
    if (__atomic_load_n(&counting, __ATOMIC_RELAXED))
        __atomic_fetch_add(b->counter, b->insns, __ATOMIC_RELAXED);
}

static void block_translated(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    if (n == 0)
        return;
    /* Blocks are translated again after a flush; each translation keeps its
     * own record for as long as the block may run, that is until exit. */
    struct block *b = malloc(sizeof *b);
    if (!b)
        return;
    const void *at = qemu_plugin_insn_haddr(qemu_plugin_tb_get_insn(tb, 0));
    b->counter = &lib_counts[lib_of(at)];
    b->insns = n;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, block_ran, QEMU_PLUGIN_CB_NO_REGS,
                                         b);
}

/* The guest's markers: a write to descriptor -1 of a marker's length. The
 * system call's own block, already run, stays on the side it began. */
static void syscall_made(qemu_plugin_id_t id, unsigned int vcpu_index,
                         int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                         uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                         uint64_t a8)
{
    (void)id, (void)vcpu_index, (void)a2, (void)a4, (void)a5, (void)a6;
    (void)a7, (void)a8;
    if (num != insn_count_write_syscall || (uint32_t)a1 != UINT32_MAX)
        return;
    if (a3 == INSN_COUNT_START || a3 == INSN_COUNT_STOP)
        __atomic_store_n(&counting, a3 == INSN_COUNT_START, __ATOMIC_RELAXED);
}

static int by_count(const void *a, const void *b)
{
    const uint64_t ca = lib_counts[*(const int *)a];
    const uint64_t cb = lib_counts[*(const int *)b];
    return ca < cb ? 1 : ca > cb ? -1 : 0;
}

static void report(qemu_plugin_id_t id, void *userdata)
{
    (void)id;
    (void)userdata;
    int order[max_libs];
    uint64_t total = 0;
    for (int i = 0; i < n_libs; i++) {
        order[i] = i;
        total += __atomic_load_n(&lib_counts[i], __ATOMIC_RELAXED);
    }
    qsort(order, (size_t)n_libs, sizeof order[0], by_count);

    char *text = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return;
    fprintf(out, "insns total=%" PRIu64 "\n", total);
    for (int i = 0; i < n_libs; i++)
        if (lib_counts[order[i]] > 0)
            fprintf(out, "insns lib=%s count=%" PRIu64 "\n",
                    lib_names[order[i]], lib_counts[order[i]]);
    fclose(out);

    FILE *file = out_path ? fopen(out_path, "w") : NULL;
    if (file) {
        fputs(text, file);
        fclose(file);
    } else {
        if (out_path)
            fprintf(stderr,
                    "insn-count: cannot write %s; the counts "
                    "follow\n",
                    out_path);
        fputs(text, stderr);
    }
    free(text);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id,
                                           const qemu_info_t *info, int argc,
                                           char **argv)
{
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "out=", 4) == 0 && argv[i][4] != '\0') {
            out_path = strdup(argv[i] + 4);
        } else if (strcmp(argv[i], "region=marked") == 0) {
            counting = false;
            qemu_plugin_register_vcpu_syscall_cb(id, syscall_made);
        } else {
            fprintf(stderr,
                    "insn-count: unknown argument \"%s\" (takes "
                    "out=FILE, region=marked)\n",
                    argv[i]);
            return -1;
        }
    }
    system_mode = info->system_emulation;
    qemu_plugin_register_vcpu_tb_trans_cb(id, block_translated);
    qemu_plugin_register_atexit_cb(id, report, NULL);
    return 0;
}
