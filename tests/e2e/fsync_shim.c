/* Loaded into the program under test (LD_PRELOAD, see harness.FsyncControl): stops or fails the
 * durable writer at a known point, its fsync of a temporary file (a hidden name ending in ".tmp")
 * in a folder that a control file of $QV_FSYNC_CONTROL names:
 *   stall  - the fsync writes the temporary's path to "stalled" and then waits until the process
 *            is killed;
 *   fail   - the fsync fails with EIO.
 * Every other fsync is the system's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int is_temporary(const char *name) {
  const size_t n = strlen(name);
  return name[0] == '.' && n > 4 && strcmp(name + n - 4, ".tmp") == 0;
}

/* Whether the control file `what` names `folder`. */
static int names(const char *control, const char *what, const char *folder) {
  char path[PATH_MAX], text[PATH_MAX];
  snprintf(path, sizeof path, "%s/%s", control, what);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  text[strcspn(text, "\n")] = '\0';
  return strcmp(text, folder) == 0;
}

static void stall(const char *control, const char *temporary) {
  char part[PATH_MAX], done[PATH_MAX];
  snprintf(part, sizeof part, "%s/stalled.part", control);
  snprintf(done, sizeof done, "%s/stalled", control);
  const int fd = open(part, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!write(fd, temporary, strlen(temporary));
    close(fd);
    rename(part, done);
  }
  for (;;) pause();
}

int fsync(int fd) {
  static int (*real_fsync)(int);
  if (!real_fsync) {
    void *found = dlsym(RTLD_NEXT, "fsync");
    memcpy(&real_fsync, &found, sizeof real_fsync); /* POSIX allows it; ISO C has no cast for it */
  }
  const char *control = getenv("QV_FSYNC_CONTROL");
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = control ? readlink(link, path, sizeof path - 1) : -1;
  if (n > 0) {
    path[n] = '\0';
    char *slash = strrchr(path, '/');
    if (slash && is_temporary(slash + 1)) {
      char temporary[PATH_MAX];
      memcpy(temporary, path, (size_t)n + 1);
      *slash = '\0';
      if (names(control, "fail", path)) {
        errno = EIO;
        return -1;
      }
      if (names(control, "stall", path)) stall(control, temporary);
    }
  }
  return real_fsync(fd);
}
