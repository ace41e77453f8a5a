// A directory of this test run's own for its fixture files, made on first use and
// removed with everything in it when the run ends, so concurrent runs never share a name.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

inline std::string scratch_path(const std::string& name)
{
    struct Dir {
        std::string path;
        Dir()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "kestrola_test_XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                fprintf(stderr, "cannot make a scratch directory from %s\n", pattern.c_str());
                std::abort();
            }
            path = pattern + "/";
        }
        ~Dir()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Dir dir;
    return dir.path + name;
}
