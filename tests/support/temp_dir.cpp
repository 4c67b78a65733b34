// Temporary working directories for tests.
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "store/database.h"

namespace marlowen::testing {

// The old directory is recorded before anything changes, so the destructor can return to it.
TempWorkingDir::TempWorkingDir() : previous_(std::filesystem::current_path())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "marlowen-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside the string's own buffer, so afterwards `pattern` names
    // the created directory.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
    // This runs after the change of directory, so "db.dat" refers to the new directory.
    reset_program_db();
}

TempWorkingDir::~TempWorkingDir()
{
    // The program's `db` is closed before its file is removed.
    db.close();
    // The error_code overloads keep the destructor from throwing when the old directory or the
    // removal fails.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void reset_program_db() { db.init("db.dat", {{"foreign_keys", "1"}}); }

void write_file(const std::filesystem::path& path, const std::string& text)
{
    // With binary mode, `text` is written byte for byte, with no newline translation.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace marlowen::testing
