// A fresh temporary working directory per test, with the database object set up for it.
#pragma once

#include <filesystem>
#include <string>

namespace marlowen::testing {

class TempWorkingDir {
public:
    TempWorkingDir();
    ~TempWorkingDir();
    TempWorkingDir(const TempWorkingDir&) = delete;
    TempWorkingDir& operator=(const TempWorkingDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Sets the program's `db` up for "db.dat" in the current directory, closed, as start-up does.
void reset_program_db();

// Writes `text` to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::string& text);
std::string read_file(const std::filesystem::path& path);

} // namespace marlowen::testing
