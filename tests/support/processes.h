// Child processes for tests: an unprivileged worker, and another program holding a lock.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace marlowen::testing {

// The ids that read-only cases drop to: as root every file mode is writable.
inline constexpr uid_t unprivileged_uid = 65534;
inline constexpr gid_t unprivileged_gid = 65534;

// Runs `work` in a forked child that has dropped to the unprivileged user; returns the
// child's exit status (what `work` returned), or -1 when it did not exit normally.
int run_unprivileged(const std::function<int()>& work);

// Another process that keeps `BEGIN EXCLUSIVE` on a database file until destroyed.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const std::string& path);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    pid_t child_ = -1;
};

} // namespace marlowen::testing
