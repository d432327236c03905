// Start-up: the time from starting a program to its window being mapped on
// the X server, flatora-it against a bare Qt Widgets window (bench/peers/
// bare_window, a QMainWindow of 761 x 413 with one QLabel, built against the
// same Qt), started alternately under the same X server. Goal: flatora-it
// within 1.2x of the bare window (the median of the rounds' ratios).
//
//   bench_startup [ROUNDS]   (21 by default)
//
// Runs under $DISPLAY when it is set, else starts an Xvfb of its own.
#include "bench_timing.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMapTimeoutMs = 20000;

pid_t spawn(const std::vector<std::string> &args, posix_spawn_file_actions_t *actions = nullptr)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Starts Xvfb on a free display; returns its pid and sets DISPLAY.
pid_t startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"},
                            &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char number[16] = {};
    std::size_t got = 0;
    while (got + 1 < sizeof number) {
        const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
        if (std::strchr(number, '\n'))
            break;
    }
    close(fds[0]);
    if (pid < 0 || got == 0)
        return -1;
    const std::string display = ":" + std::string(number, std::strcspn(number, "\n"));
    setenv("DISPLAY", display.c_str(), 1);
    return pid;
}

// Milliseconds from starting `program` to the MapNotify of a top-level
// window on the root; negative when it does not come.
double timeToMap(xcb_connection_t *x, const std::string &program)
{
    while (xcb_generic_event_t *e = xcb_poll_for_event(x)) // what earlier runs left
        std::free(e);
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn({program});
    if (pid < 0)
        return -1;
    double ms = -1;
    const int fd = xcb_get_file_descriptor(x);
    while (ms < 0) {
        const int left = kMapTimeoutMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        while (xcb_generic_event_t *e = xcb_poll_for_event(x)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && ms < 0 &&
                !reinterpret_cast<xcb_map_notify_event_t *>(e)->override_redirect)
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::free(e);
        }
        if (xcb_connection_has_error(x))
            break;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    usleep(100 * 1000); // the server settles
    return ms;
}


} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    pid_t xvfb = -1;
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        xvfb = startXvfb();
        if (xvfb < 0) {
            std::fprintf(stderr, "bench_startup: cannot start Xvfb\n");
            return 1;
        }
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int screenNumber = 0;
    xcb_connection_t *x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "bench_startup: cannot connect to the X server\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const std::string programs[2] = {FLATORA_IT_PATH, BARE_WINDOW_PATH};
    bench::Timing series[2];
    std::vector<double> ratios;
    timeToMap(x, programs[0]); // warm the page cache
    timeToMap(x, programs[1]);
    for (int round = 0; round < rounds; ++round) {
        double t[2];
        for (int i = 0; i < 2; ++i) {
            const int k = (i + round) % 2; // alternate which goes first
            t[k] = timeToMap(x, programs[k]);
            if (t[k] < 0) {
                std::fprintf(stderr, "bench_startup: %s mapped no window\n", programs[k].c_str());
                return 1;
            }
            series[k].ms.push_back(t[k]);
        }
        ratios.push_back(t[0] / t[1]);
    }
    std::sort(ratios.begin(), ratios.end());
    const char *names[2] = {"flatora-it", "bare QMainWindow"};
    std::printf("Start to window mapped, %d rounds, display %s:\n", rounds, std::getenv("DISPLAY"));
    for (int k = 0; k < 2; ++k) {
        const auto [lo, hi] = std::minmax_element(series[k].ms.begin(), series[k].ms.end());
        std::printf("  %-17s median %.1f ms (%.1f - %.1f)\n", names[k], series[k].median(), *lo, *hi);
    }
    std::printf("  flatora-it / bare: median %.2f (%.2f - %.2f; goal <= 1.20)\n", ratios[ratios.size() / 2],
                ratios.front(), ratios.back());
    xcb_disconnect(x);
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
