// Outside programs the transport tests talk to (a gSOAP service, nginx): started by
// path with an argument vector, their standard output on a pipe, ended by their own
// process id.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace nettest {

class OutsideProgram {
public:
    explicit OutsideProgram(const std::vector<std::string>& argv)
    {
        int pipes[2];
        if (pipe(pipes) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipes[0]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&fPid, args[0], &actions, nullptr, args.data(), environ) != 0)
            fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipes[1]);
        fOut = pipes[0];
    }
    ~OutsideProgram()
    {
        Stop(SIGTERM);
        if (fOut >= 0)
            close(fOut);
    }
    OutsideProgram(const OutsideProgram&) = delete;
    OutsideProgram& operator=(const OutsideProgram&) = delete;

    bool Started() const { return fPid > 0; }
    // The next line of its output ("" when it ended first; a minute is the backstop).
    std::string ReadLine()
    {
        std::string line;
        char c;
        for (;;) {
            pollfd p { fOut, POLLIN, 0 };
            if (poll(&p, 1, 60000) <= 0 || read(fOut, &c, 1) != 1 || c == '\n')
                return line;
            line += c;
        }
    }
    // Its exit status once it ends by itself (-1 when it ends otherwise).
    int Wait()
    {
        if (fPid <= 0)
            return -1;
        int status = 0;
        waitpid(fPid, &status, 0);
        fPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Stop(int signal)
    {
        if (fPid <= 0)
            return;
        kill(fPid, signal);
        Wait();
    }

private:
    pid_t fPid = -1;
    int fOut = -1;
};

} // namespace nettest
