// Forked helpers for read-only and locked-file cases.
#include "support/processes.h"

#include <csignal>
#include <grp.h>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace marlowen::testing {

// The child leaves with _exit, so it runs none of the test process's atexit handlers or stdio
// flushing. A failure before `work` runs, or an exception from it, gets its own status (120, 121,
// 123), so the caller can tell which step went wrong.
int run_unprivileged(const std::function<int()>& work)
{
    pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // Only root may drop the supplementary groups, so a failure here counts only when running
        // as root.
        if (::setgroups(0, nullptr) != 0 && ::getuid() == 0)
            ::_exit(120);
        // The group is changed first, because once the user id is given up the process may no
        // longer change its group.
        if (::setgid(unprivileged_gid) != 0 || ::setuid(unprivileged_uid) != 0)
            ::_exit(121);
        int status = 122;
        try {
            status = work();
        } catch (...) {
            status = 123;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ExclusiveLock::ExclusiveLock(const std::string& path)
{
    // The pipe makes the constructor wait until the child either holds the exclusive transaction
    // or has failed to get it.
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ < 0)
        throw std::runtime_error("fork failed");
    if (child_ == 0) {
        ::close(ready[0]);
        sqlite3* connection = nullptr;
        char ok = 'n';
        if (sqlite3_open(path.c_str(), &connection) == SQLITE_OK
            && sqlite3_exec(connection, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK)
            ok = 'y';
        (void)!::write(ready[1], &ok, 1);
        // The child never returns, so its connection and transaction stay open; only the
        // destructor's SIGKILL ends it, and the lock ends with the process.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent closes its write end just above, so a child that dies before writing gives end of
    // file here rather than a hang, and ok stays 'n'.
    char ok = 'n';
    (void)!::read(ready[0], &ok, 1);
    ::close(ready[0]);
    if (ok != 'y')
        throw std::runtime_error("the lock holder could not lock " + path);
}

ExclusiveLock::~ExclusiveLock()
{
    // Reaping after the kill means the lock is gone by the time the destructor returns, and no
    // zombie is left behind.
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
}

} // namespace marlowen::testing
