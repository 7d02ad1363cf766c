// A shim for LD_PRELOAD that makes file system calls of quillaro-batch fail
// or stall, as a failing disk or a slow one would, chosen by variables:
//   QUILLARO_EIO_LIST=path   listing the folder opened as `path` fails with EIO
//   QUILLARO_EIO_ENTRY=name  looking at or opening an entry of that name fails
//                            with EIO
//   QUILLARO_SLOW_FSYNC=ms   every fsync (fdatasync, syncfs) first waits that long
//   QUILLARO_HOLD_OPEN=path  opening `path` waits half a second, or until
//                            QUILLARO_RELEASE_OPEN is opened, which then
//                            appends a line to QUILLARO_HOLD_LOG: that file
//                            was opened while the other was held
//   QUILLARO_HOLD_MS=ms      how long such a hold lasts at most (default 500)
//   QUILLARO_HOLD_MARK=file  a hold first makes that file and ends as soon as
//                            it is removed, so a test acts while it is held
//   QUILLARO_FSYNC_EIO_IN=folder  an fsync of a file in that folder fails with
//                            EIO, as a write-back error reports itself
//   QUILLARO_SYNC_LOG=file   each fsync, syncfs and rename (a renameat2 once
//                            done) is added to that file as one line
//                            ("fsync-file PATH", "fsync-dir PATH", "syncfs",
//                            "rename FROM TO"), in the order made
// Compiled by the smoke tests that use it.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Without QUILLARO_HOLD_MS: long enough for a second worker to reach its own
// open while the first is held, short enough for a test of many holds.
static const long kHoldMs = 500;

static DIR* failing;
static volatile int holding;   // an open of QUILLARO_HOLD_OPEN is waiting
static volatile int released;  // and QUILLARO_RELEASE_OPEN was opened meanwhile

static int Named(const char* variable, const char* path)
{
    const char* value = getenv(variable);
    return value && path && strcmp(value, path) == 0;
}

DIR* opendir(const char* path)
{
    DIR* (*real)(const char*) = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
    DIR* dir = real(path);
    if (dir && Named("QUILLARO_EIO_LIST", path))
        failing = dir;
    return dir;
}

struct dirent64* readdir64(DIR* dir)
{
    struct dirent64* (*real)(DIR*) = (struct dirent64 * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir64");
    if (dir && dir == failing) {
        errno = EIO;
        return NULL;
    }
    return real(dir);
}

int fstatat64(int fd, const char* name, struct stat64* st, int flags)
{
    int (*real)(int, const char*, struct stat64*, int) =
        (int (*)(int, const char*, struct stat64*, int))dlsym(RTLD_NEXT, "fstatat64");
    if (Named("QUILLARO_EIO_ENTRY", name)) {
        errno = EIO;
        return -1;
    }
    return real(fd, name, st, flags);
}

// The file names of `path`, whatever its folder.
static int EntryNamed(const char* path)
{
    const char* slash = path ? strrchr(path, '/') : NULL;
    return Named("QUILLARO_EIO_ENTRY", slash ? slash + 1 : path);
}

static void Sleep(long ms)
{
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// Holds the open of QUILLARO_HOLD_OPEN; says when QUILLARO_RELEASE_OPEN is
// opened while it is held.
static void HoldOrRelease(const char* path)
{
    if (Named("QUILLARO_RELEASE_OPEN", path) && __atomic_load_n(&holding, __ATOMIC_SEQ_CST)) {
        __atomic_store_n(&released, 1, __ATOMIC_SEQ_CST);
        const char* log = getenv("QUILLARO_HOLD_LOG");
        FILE* file = log ? fopen(log, "a") : NULL;
        if (file) {
            fprintf(file, "%s was opened while %s was held\n", path, getenv("QUILLARO_HOLD_OPEN"));
            fclose(file);
        }
    }
    if (!Named("QUILLARO_HOLD_OPEN", path))
        return;
    const char* limit = getenv("QUILLARO_HOLD_MS");
    const long most = limit ? atol(limit) : kHoldMs;
    const char* mark = getenv("QUILLARO_HOLD_MARK");
    if (mark) {
        int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
        const int fd = real(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0)
            close(fd);
    }
    __atomic_store_n(&released, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&holding, 1, __ATOMIC_SEQ_CST);
    for (long waited = 0; waited < most && !__atomic_load_n(&released, __ATOMIC_SEQ_CST) &&
                          (!mark || access(mark, F_OK) == 0);
         waited += 5)
        Sleep(5);
    if (mark)
        unlink(mark);
    __atomic_store_n(&holding, 0, __ATOMIC_SEQ_CST);
}

int open64(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    if (EntryNamed(path)) {
        errno = EIO;
        return -1;
    }
    HoldOrRelease(path);
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return open64(path, flags, mode);
}

static void Stall(void)
{
    const char* slow = getenv("QUILLARO_SLOW_FSYNC");
    if (!slow)
        return;
    Sleep(atol(slow));
}

static void Log(const char* line)
{
    const char* log = getenv("QUILLARO_SYNC_LOG");
    if (!log)
        return;
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    const int fd = real(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line: lines from several threads do not mix.
    (void)!write(fd, line, strlen(line));
    close(fd);
}

int fsync(int fd)
{
    Stall();
    char link[64], path[4096], line[4200];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    struct stat status;
    const int folder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    snprintf(line, sizeof line, "%s %s\n", folder ? "fsync-dir" : "fsync-file", path);
    Log(line);
    const char* failing = getenv("QUILLARO_FSYNC_EIO_IN");
    const char* slash = strrchr(path, '/');
    if (!folder && failing && slash && (size_t)(slash - path) == strlen(failing) &&
        strncmp(path, failing, strlen(failing)) == 0) {
        errno = EIO;
        return -1;
    }
    return ((int (*)(int))dlsym(RTLD_NEXT, "fsync"))(fd);
}

int rename(const char* from, const char* to)
{
    char line[8300];
    snprintf(line, sizeof line, "rename %s %s\n", from, to);
    Log(line);
    return ((int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename"))(from, to);
}

// `name` in the folder open as `at`, as a path.
static void PathAt(int at, const char* name, char* path, size_t size)
{
    char link[64], folder[4096];
    if (name[0] == '/' || at == AT_FDCWD) {
        snprintf(path, size, "%s", name);
        return;
    }
    snprintf(link, sizeof link, "/proc/self/fd/%d", at);
    const ssize_t length = readlink(link, folder, sizeof folder - 1);
    folder[length > 0 ? length : 0] = '\0';
    snprintf(path, size, "%s/%s", folder, name);
}

int renameat(int fromAt, const char* from, int toAt, const char* to)
{
    char fromPath[4096], toPath[4096], line[8300];
    PathAt(fromAt, from, fromPath, sizeof fromPath);
    PathAt(toAt, to, toPath, sizeof toPath);
    snprintf(line, sizeof line, "rename %s %s\n", fromPath, toPath);
    Log(line);
    return ((int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat"))(
        fromAt, from, toAt, to);
}

// Names swapped or taken without replacing: logged once done, as a rename,
// since a first try that finds no target is no rename.
int renameat2(int fromAt, const char* from, int toAt, const char* to, unsigned int flags)
{
    char fromPath[4096], toPath[4096], line[8300];
    PathAt(fromAt, from, fromPath, sizeof fromPath);
    PathAt(toAt, to, toPath, sizeof toPath);
    const int done = ((int (*)(int, const char*, int, const char*, unsigned int))dlsym(
        RTLD_NEXT, "renameat2"))(fromAt, from, toAt, to, flags);
    if (done == 0) {
        snprintf(line, sizeof line, "rename %s %s\n", fromPath, toPath);
        Log(line);
    }
    return done;
}

int fdatasync(int fd)
{
    Stall();
    return ((int (*)(int))dlsym(RTLD_NEXT, "fdatasync"))(fd);
}

int syncfs(int fd)
{
    Stall();
    Log("syncfs\n");
    return ((int (*)(int))dlsym(RTLD_NEXT, "syncfs"))(fd);
}
