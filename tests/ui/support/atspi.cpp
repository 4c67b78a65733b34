// Dumping this process's accessible tree from another process.
#include "ui/support/atspi.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "ui/support/gui_test.h"

extern char** environ;

namespace marlowen::testing {

// The dump runs in a separate process, and this process keeps answering its accessibility queries
// meanwhile. Both of its output streams go to files in a TempWorkingDir, which is also the current
// directory for the length of this call.
std::string atspi_dump(std::string& failure)
{
    TempWorkingDir dir;
    const std::string out = dir.file("dump.out").string();
    const std::string err = dir.file("dump.err").string();
    const std::string script = std::string(MARLOWEN_TEST_TOOLS) + "/atspi_dump.py";
    const std::string pid = std::to_string(::getpid());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child before the exec, turning descriptors 1 and 2 into the two
    // files.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {"/usr/bin/python3", script.c_str(), "--pid", pid.c_str(), "--showing-only", nullptr};
    pid_t child = -1;
    // posix_spawn returns an error number instead of setting errno; any non-zero value means no
    // child was started.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        failure = "could not start " + script;
        return {};
    }
    int status = 0;
    // WNOHANG keeps each check from blocking, so yield_until goes on running the event loop. A
    // blocking waitpid would stop this process from answering the script, and the script would
    // never finish.
    const bool ended =
        yield_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::milliseconds(20000));
    // On a timeout the child is killed and reaped, so no process is left running after the test.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        failure = "the AT-SPI dump did not finish";
    } else if (WIFSIGNALED(status)) {
        failure = "the AT-SPI dump died of signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) != 0) {
        failure = "the AT-SPI dump failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    // The script's standard error is added only on failure, after the reason.
    if (!failure.empty())
        failure += ": " + read_file(err);
    // The standard output is returned even when `failure` is set, so a partial dump can still be
    // seen.
    return read_file(out);
}

} // namespace marlowen::testing
