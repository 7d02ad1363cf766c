#pragma once
// Running a piece of a test in a child process, for what must not touch the
// test process: a lower limit, another user, a run that may be killed.

#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Runs `work` in a forked child and returns the text it returned, handed back
// over a pipe; `ifNot` when the child did not end cleanly having said it (it
// died, or `work` ended it early). The child ends there, whatever `work`
// does, rather than run the other tests.
template <typename Work>
std::string SaidByChild(Work work, const std::string& ifNot)
{
    int channel[2];
    if (pipe(channel) != 0)
        return ifNot;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string text = "(an exception)";
        try {
            text = work();
        } catch (...) {
        }
        _exit(write(channel[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : ifNot;
}
