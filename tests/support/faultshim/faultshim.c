// Preloaded into the engine by the simulation to give it the disk faults a test cannot make as
// root (chmod does not stop root): a store write that fails as on a full disk, and a file that
// cannot be opened. Driven by the environment:
//   SYNC_FAULT_DB_DIR      files below this folder whose names contain ".db" are store files
//   SYNC_FAULT_DB_WRITE    the n-th write (1-based) to a store file fails with ENOSPC
//   SYNC_FAULT_UNREADABLE  opening this path fails with EACCES, as do access(R_OK) and opendir
//   SYNC_FAULT_UNMOVABLE   renaming from below this path fails with EIO
//   SYNC_FAULT_MODE_BITS   when set, an existing file is opened only for what its owner's
//                          permission bits allow, as for a user who is not root (chmod 000)
//   SYNC_FAULT_REPORT      a line is appended here for every fault given
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// Descriptors at or above this number are never tracked: tracked() and close() skip them and
// failsNow() returns 0 for them, so writes through them are neither counted nor failed.
#define MAX_TRACKED_FD 65536

// One flag per descriptor, set through tracked() and cleared in close(), because a write knows
// only the number and not the path it was opened by. Atomic, as several threads may open, write
// and close at once.
static atomic_uchar s_storeFd[MAX_TRACKED_FD];
// Counts write, pwrite and pwrite64 calls on store files together, for the whole process.
static atomic_long s_storeWrites;

// An empty variable counts as unset, so a fault can also be switched off by giving it an empty
// value.
static const char *env(const char *name)
{
    const char *value = getenv(name);
    return value && *value ? value : NULL;
}

// RTLD_NEXT looks only in the objects loaded after this library, so it finds the real function and
// not the wrapper of the same name here. The callers keep the result in a static pointer after the
// first lookup.
static void *next(const char *symbol)
{
    return dlsym(RTLD_NEXT, symbol);
}

// Uses the real open and write, since the wrappers would run the fault checks on the report file
// too and could call back into this function. It may change errno, so callers set errno after it.
static void report(const char *kind, const char *detail)
{
    const char *path = env("SYNC_FAULT_REPORT");
    if (!path)
        return;
    static int (*realOpen)(const char *, int, ...);
    static ssize_t (*realWrite)(int, const void *, size_t);
    if (!realOpen)
        realOpen = (int (*)(const char *, int, ...))next("open");
    if (!realWrite)
        realWrite = (ssize_t(*)(int, const void *, size_t))next("write");
    // O_APPEND puts each line at the current end of the file, so threads or processes sharing one
    // report do not overwrite each other's lines.
    const int fd = realOpen(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[4096];
    const int length = snprintf(line, sizeof line, "%s %s\n", kind, detail);
    // snprintf returns the length the whole line would have had. A line of 5000 characters is
    // therefore cut to the 4095 that the buffer holds before its terminating zero.
    if (length > 0)
        realWrite(fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
    close(fd);
}

// Without SYNC_FAULT_DB_WRITE no file is a store file, so nothing is tracked. The ".db" is
// searched for only behind the folder's own name and need not end the path: "state.db-journal"
// counts as well.
static int isStoreFile(const char *path)
{
    const char *dir = env("SYNC_FAULT_DB_DIR");
    if (!dir || !path || !env("SYNC_FAULT_DB_WRITE"))
        return 0;
    const size_t length = strlen(dir);
    return strncmp(path, dir, length) == 0 && strstr(path + length, ".db") != NULL;
}

// Compares the path as text, so the variable must spell it just as the program passes it. A match
// is reported at once, so call this only where the refusal really follows.
static int isUnreadable(const char *path)
{
    const char *target = env("SYNC_FAULT_UNREADABLE");
    if (!target || !path || strcmp(path, target) != 0)
        return 0;
    report("unreadable", path);
    return 1;
}

// Whether the owner's permission bits forbid opening an existing file so.
static int deniedByMode(int dirfd, const char *path, int flags)
{
    // A descriptor opened with O_PATH gives no access to the contents, so the file's read and
    // write bits do not matter for it.
    if (!env("SYNC_FAULT_MODE_BITS") || !path || (flags & O_PATH))
        return 0;
    struct stat info;
    // A missing file, a folder or a device is left to the real call, which creates it or gives its
    // own error. Links are followed, so the bits of the target count.
    if (fstatat(dirfd, path, &info, 0) != 0 || !S_ISREG(info.st_mode))
        return 0;
    const int how = flags & O_ACCMODE;
    const int reads = how == O_RDONLY || how == O_RDWR, writes = how == O_WRONLY || how == O_RDWR;
    // Every kind of access asked for needs its bit: a file of mode 0200 opened with O_RDWR is
    // refused for the missing read bit, while one of mode 0400 opened with O_RDONLY passes.
    if ((reads && !(info.st_mode & S_IRUSR)) || (writes && !(info.st_mode & S_IWUSR))) {
        report("mode", path);
        return 1;
    }
    return 0;
}

static int deniedByAccess(int dirfd, const char *path, int how)
{
    // The callers come here only with R_OK or W_OK set, so the last choice stands for R_OK alone.
    const int flags = (how & R_OK) && (how & W_OK) ? O_RDWR : (how & W_OK) ? O_WRONLY : O_RDONLY;
    return deniedByMode(dirfd, path, flags);
}

// "r+" and "w+" need both permissions, "w" and "a" only the one for writing.
static int openFlagsOf(const char *mode)
{
    if (!mode)
        return O_RDONLY;
    if (strchr(mode, '+'))
        return O_RDWR;
    return mode[0] == 'r' ? O_RDONLY : O_WRONLY;
}

// Stores 0 as well as 1, so a reused number does not keep the mark of an earlier file. The
// descriptor is returned unchanged, also when it is -1, so the open wrappers can pass the real
// result straight through.
static int tracked(int fd, const char *path)
{
    if (fd >= 0 && fd < MAX_TRACKED_FD)
        atomic_store(&s_storeFd[fd], (unsigned char)(isStoreFile(path) ? 1 : 0));
    return fd;
}

// True when this write to a store file is the one that is to fail.
static int failsNow(int fd)
{
    if (fd < 0 || fd >= MAX_TRACKED_FD || !atomic_load(&s_storeFd[fd]))
        return 0;
    const long target = atol(env("SYNC_FAULT_DB_WRITE") ? env("SYNC_FAULT_DB_WRITE") : "0");
    // fetch_add returns the old value, hence the 1 added: with a target of 3 the calls get 1, 2
    // and 3, and the third fails. Threads writing at once get different numbers, so only one of
    // them can hit the target. An unset target reads as 0, which no count reaches.
    const long count = atomic_fetch_add(&s_storeWrites, 1) + 1;
    if (count != target)
        return 0;
    char link[64], path[1024] = "";
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminating zero, so one byte is kept free for it. If it fails, the path in
    // the report is empty.
    const ssize_t length = readlink(link, path, sizeof path - 1);
    path[length > 0 ? length : 0] = 0;
    char detail[1200];
    snprintf(detail, sizeof detail, "%ld %s", count, path);
    report("db-write", detail);
    // Set last, because the calls above may change errno themselves.
    errno = ENOSPC;
    return 1;
}

// The caller passes a mode only with O_CREAT or O_TMPFILE. Reading the argument in other cases
// would be undefined behaviour, so 0 is used.
static mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

// Refuses before the real call, so O_CREAT or O_TRUNC has no effect on a file that is denied.
int open(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    if (!real)
        real = (int (*)(const char *, int, ...))next("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (isUnreadable(path) || deniedByMode(AT_FDCWD, path, flags)) {
        errno = EACCES;
        return -1;
    }
    return tracked(real(path, flags, mode), path);
}

// Programs built for large files call the symbols ending in 64, so these need wrappers of their
// own.
int open64(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    if (!real)
        real = (int (*)(const char *, int, ...))next("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (isUnreadable(path) || deniedByMode(AT_FDCWD, path, flags)) {
        errno = EACCES;
        return -1;
    }
    return tracked(real(path, flags, mode), path);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    static int (*real)(int, const char *, int, ...);
    if (!real)
        real = (int (*)(int, const char *, int, ...))next("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (isUnreadable(path) || deniedByMode(dirfd, path, flags)) {
        errno = EACCES;
        return -1;
    }
    return tracked(real(dirfd, path, flags, mode), path);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    static int (*real)(int, const char *, int, ...);
    if (!real)
        real = (int (*)(int, const char *, int, ...))next("openat64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (isUnreadable(path) || deniedByMode(dirfd, path, flags)) {
        errno = EACCES;
        return -1;
    }
    return tracked(real(dirfd, path, flags, mode), path);
}

// The C library opens the file internally and not through the open wrapper above, so the checks
// are made here again. The stream's descriptor is not passed to tracked().
FILE *fopen(const char *path, const char *mode)
{
    static FILE *(*real)(const char *, const char *);
    if (!real)
        real = (FILE * (*)(const char *, const char *)) next("fopen");
    if (isUnreadable(path) || deniedByMode(AT_FDCWD, path, openFlagsOf(mode))) {
        errno = EACCES;
        return NULL;
    }
    return real(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    static FILE *(*real)(const char *, const char *);
    if (!real)
        real = (FILE * (*)(const char *, const char *)) next("fopen64");
    if (isUnreadable(path) || deniedByMode(AT_FDCWD, path, openFlagsOf(mode))) {
        errno = EACCES;
        return NULL;
    }
    return real(path, mode);
}

// A folder that cannot be listed, as one of mode 000 is for anyone but root.
DIR *opendir(const char *path)
{
    static DIR *(*real)(const char *);
    if (!real)
        real = (DIR * (*)(const char *)) next("opendir");
    if (isUnreadable(path)) {
        errno = EACCES;
        return NULL;
    }
    return real(path);
}

// Tests for mere existence or for execution go straight to the real function. The check of the
// mode comes first, so that they leave no line in the report.
int access(const char *path, int how)
{
    static int (*real)(const char *, int);
    if (!real)
        real = (int (*)(const char *, int))next("access");
    if ((how & (R_OK | W_OK)) && (isUnreadable(path) || deniedByAccess(AT_FDCWD, path, how))) {
        errno = EACCES;
        return -1;
    }
    return real(path, how);
}

int faccessat(int dirfd, const char *path, int how, int flags)
{
    static int (*real)(int, const char *, int, int);
    if (!real)
        real = (int (*)(int, const char *, int, int))next("faccessat");
    if ((how & (R_OK | W_OK)) && (isUnreadable(path) || deniedByAccess(dirfd, path, how))) {
        errno = EACCES;
        return -1;
    }
    return real(dirfd, path, how, flags);
}

int close(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("close");
    // Cleared before the real close: once the number is free, another thread may be given it for a
    // store file, and clearing it afterwards would wipe that new mark.
    if (fd >= 0 && fd < MAX_TRACKED_FD)
        atomic_store(&s_storeFd[fd], 0);
    return real(fd);
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t))next("write");
    // The real function is not called, so nothing of the buffer reaches the file.
    if (failsNow(fd))
        return -1;
    return real(fd, buffer, size);
}

ssize_t pwrite(int fd, const void *buffer, size_t size, off_t offset)
{
    static ssize_t (*real)(int, const void *, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t, off_t))next("pwrite");
    if (failsNow(fd))
        return -1;
    return real(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t size, off64_t offset)
{
    static ssize_t (*real)(int, const void *, size_t, off64_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t, off64_t))next("pwrite64");
    if (failsNow(fd))
        return -1;
    return real(fd, buffer, size, offset);
}

static int isUnmovable(const char *path)
{
    const char *target = env("SYNC_FAULT_UNMOVABLE");
    if (!target || !path)
        return 0;
    const size_t length = strlen(target);
    // The character behind the prefix must end the path or be a slash: for "/r/a", both "/r/a" and
    // "/r/a/b" match but "/r/ab" does not. Reading it is allowed because the equal prefix proves
    // the path is at least that long.
    if (strncmp(path, target, length) != 0 || (path[length] != '\0' && path[length] != '/'))
        return 0;
    report("unmovable", path);
    return 1;
}

// Only the source is checked, so moving something into the folder still works.
int rename(const char *source, const char *destination)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))next("rename");
    if (isUnmovable(source)) {
        errno = EIO;
        return -1;
    }
    return real(source, destination);
}

int renameat2(int sourceDir, const char *source, int destinationDir, const char *destination, unsigned int flags)
{
    static int (*real)(int, const char *, int, const char *, unsigned int);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, unsigned int))next("renameat2");
    if (isUnmovable(source)) {
        errno = EIO;
        return -1;
    }
    return real(sourceDir, source, destinationDir, destination, flags);
}
