/* race-watcher: the other program of the "race" scenario, on the Linux side of the prefix.
 *
 *   race-watcher SECONDS FOLDER LINK [FOLDER LINK ...]
 *
 * Watches each FOLDER; at the first deletion inside one, exchanges it with its LINK in one step
 * (renameat2 with RENAME_EXCHANGE), so that the folder's path now names the link, while the walk
 * that deletes it is under way: the moment that an opportunistic lock gives an ordinary user on
 * Windows. Prints "watching" once every watch is set, "swapped FOLDER" for each exchange, and
 * ends when every folder has been swapped or after SECONDS. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

enum { kMaxPairs = 16 };

static int Exchange(const char* a, const char* b) {
    return (int)syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
}

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 2) % 2 != 0 || (argc - 2) / 2 > kMaxPairs) {
        fprintf(stderr, "usage: race-watcher SECONDS FOLDER LINK [FOLDER LINK ...]\n");
        return 2;
    }
    const int seconds = atoi(argv[1]);
    const int pairs = (argc - 2) / 2;
    int watches[kMaxPairs];
    int swapped[kMaxPairs] = {0};
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events < 0) {
        perror("inotify_init1");
        return 1;
    }
    for (int i = 0; i < pairs; ++i) {
        watches[i] = inotify_add_watch(events, argv[2 + 2 * i], IN_DELETE);
        if (watches[i] < 0) {
            perror(argv[2 + 2 * i]);
            return 1;
        }
    }
    printf("watching\n");
    fflush(stdout);

    const time_t end = time(NULL) + seconds;
    int left = pairs;
    char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
    while (left > 0 && time(NULL) < end) {
        struct pollfd ready = {events, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) continue;
        const ssize_t length = read(events, buffer, sizeof buffer);
        if (length <= 0) continue;
        for (const char* at = buffer; at < buffer + length;) {
            const struct inotify_event* event = (const struct inotify_event*)at;
            at += sizeof *event + event->len;
            for (int i = 0; i < pairs; ++i) {
                if (swapped[i] || event->wd != watches[i] || !(event->mask & IN_DELETE)) continue;
                swapped[i] = 1;
                --left;
                if (Exchange(argv[2 + 2 * i], argv[3 + 2 * i]) == 0)
                    printf("swapped %s\n", argv[2 + 2 * i]);
                else
                    printf("exchange of %s failed: errno %d\n", argv[2 + 2 * i], errno);
                fflush(stdout);
            }
        }
    }
    close(events);
    return 0;
}
