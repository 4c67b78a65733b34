// The check keeps the user's notes: a file the engine cannot use is moved aside, not deleted,
// since a healthy file held locked by another program looks the same from here.
#include "store/check.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "store/models.h"

namespace marlowen {

namespace {

bool is_access_denied(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// What a name that is not a regular file stands for, for the message that ends start-up.
std::string not_regular_message(const std::string& path, mode_t mode)
{
    std::string kind;
    if (S_ISFIFO(mode))
        kind = " but a named pipe (FIFO)";
    else if (S_ISSOCK(mode))
        kind = " but a socket";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = " but a device";
    return path + " is not a regular file" + kind + "; the database must be one";
}

[[noreturn]] void refuse_non_regular(const std::string& path, mode_t mode)
{
    throw std::runtime_error(not_regular_message(path, mode));
}

// Opening a pipe for writing waits for a reader, for ever; a device is no place for notes.
// Symbolic links are followed, so a link to a regular file serves as the file.
void require_regular_or_missing(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        refuse_non_regular(path, status.st_mode);
}

// Opens the file for appending and closes it: creates a missing file, writes nothing.
// Returns false when access is denied; other failures throw.
bool write_test(const std::string& path)
{
    require_regular_or_missing(path);
    // Non-blocking, in case the name became a pipe after the look above: the open then fails
    // (no reader) or succeeds at once, and the look below refuses it.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        int error = errno;
        if (is_access_denied(error))
            return false;
        if (error == ENXIO)
            refuse_non_regular(path, 0); // a pipe or socket with no reader
        throw std::system_error(error, std::generic_category(), path);
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
        ::close(fd);
        refuse_non_regular(path, status.st_mode);
    }
    if (::close(fd) != 0 && is_access_denied(errno))
        return false;
    return true;
}

void open_and_fill(SqliteDatabase& database)
{
    database.connect();
    database.create_tables({&Category::schema, &Note::schema});
    bool has_root = false;
    for (const auto& row : Category::select().where(field::id == 1)) {
        (void)row;
        has_root = true;
    }
    if (!has_root)
        Category::create("root");
}

std::string timestamp()
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

std::string move_aside(const std::string& path)
{
    const std::string base = path + ".corrupt-" + timestamp();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        // link() refuses an existing name, so no earlier backup is ever replaced.
        if (::link(path.c_str(), target.c_str()) == 0) {
            if (::unlink(path.c_str()) != 0) {
                int error = errno;
                ::unlink(target.c_str());
                throw std::system_error(error, std::generic_category(), "cannot remove " + path);
            }
            return target;
        }
        int error = errno;
        if (error == EEXIST)
            continue;
        // Some file systems have no hard links: fall back to a rename onto a free name.
        if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV) {
            if (::access(target.c_str(), F_OK) == 0)
                continue;
            if (::rename(path.c_str(), target.c_str()) == 0)
                return target;
            error = errno;
        }
        throw std::system_error(error, std::generic_category(), "cannot move " + path + " to " + target);
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free backup name for " + path);
}

CheckOutcome check_database(SqliteDatabase& database, CheckQuestions& questions)
{
    const std::string path = database.filename();
    if (!write_test(path))
        questions.warn_not_writable();

    try {
        open_and_fill(database);
        return CheckOutcome::ready;
    } catch (const DatabaseError&) {
        // fall through to the question
    }

    if (!questions.ask_recreate()) {
        questions.close_forced();
        return CheckOutcome::closed;
    }

    try {
        auto pragmas = database.pragmas();
        database.close();
        move_aside(path);
        database.init(path, std::move(pragmas));
        return check_database(database, questions);
    } catch (const std::exception& e) {
        questions.report_recreate_failure(std::string(recreate_error_prefix) + e.what());
        questions.close_forced();
        return CheckOutcome::closed;
    }
}

CleanupResult compact_database(SqliteDatabase& database)
{
    try {
        database.execute_sql("VACUUM");
        return {true, cleanup_success_message};
    } catch (const std::exception& e) {
        return {false, std::string(cleanup_error_prefix) + e.what()};
    }
}

} // namespace marlowen
