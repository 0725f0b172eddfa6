#pragma once
// A private X server (Xvfb) with a real window manager (openbox) for the system tests. Started
// before the Qt application object exists, so that Qt connects to it through $DISPLAY.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/X11Desktop.h"

namespace quill::testing {

class XServer {
public:
    // `screenArgs`: Xvfb's screen options, e.g. {"-screen", "0", "1920x1080x24"}.
    explicit XServer(std::vector<std::string> screenArgs, bool withWindowManager = true) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-nolisten", "tcp",        "-noreset"};
        args.insert(args.end(), screenArgs.begin(), screenArgs.end());
        xvfb_ = spawn(args);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        if (!withWindowManager) return;
        wm_ = spawn({"openbox", "--sm-disable"});
        // Wait until the window manager publishes its stacking list.
        for (int i = 0; i < 100 && !managed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~XServer() {
        for (pid_t pid : {wm_, xvfb_}) {
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

    // Runs a program of the X11 tools against this display; its exit status.
    int run(std::vector<std::string> args) const {
        const pid_t pid = spawn(std::move(args));
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) < 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Starts a program that ends with the test program, even when that crashes: a server left
    // behind would hold the test's output open and keep the test runner waiting.
    static pid_t spawn(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    bool managed() const {
        auto desktop = x11::X11Desktop::open(display_);
        if (!desktop) return false;
        // openbox sets _NET_SUPPORTING_WM_CHECK and an (empty) stacking list once it runs.
        return desktop->stackingPublished();
    }

    pid_t xvfb_ = -1, wm_ = -1;
    std::string display_;
};

}  // namespace quill::testing
