/*
 * Creates a randomly named folder in the system's temporary directory, hands out paths in it and
 * file contents as strings, and deletes the whole tree on destruction.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace rangeherd::test {

// An empty folder of the test's own, removed with all in it afterwards.
class scratch_folder {
public:
    scratch_folder() { std::filesystem::create_directories(_path); }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    ~scratch_folder() {
        // With an error code, remove_all reports a filesystem failure there instead of throwing
        // out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }

    std::string path() const { return _path.string(); }
    std::string path_of(const std::string& name) const { return (_path / name).string(); }

    // Binary mode keeps every byte as stored; a file that can't be opened reads as an empty
    // string.
    std::string read(const std::string& name) const {
        std::ifstream file(_path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

private:
    std::filesystem::path _path = std::filesystem::canonical(std::filesystem::temp_directory_path()) /
                                  ("rangeherd-" + std::to_string(std::random_device()()));
};

} // namespace rangeherd::test
