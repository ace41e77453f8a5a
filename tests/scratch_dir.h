// A directory of this test run's own for its fixture files, made on first use and
// removed with everything in it when the run ends, so concurrent runs never share a name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

inline std::string scratch_path(const std::string& name)
{
    struct Dir {
        std::filesystem::path path;
        Dir()
        {
            // create_directory fails on a name that exists, so a made directory is ours alone.
            std::random_device random;
            std::error_code error;
            for (int attempt = 0; attempt < 100; attempt++) {
                char leaf[32];
                snprintf(leaf, sizeof leaf, "kestrola_test_%08x", static_cast<unsigned>(random()));
                path = std::filesystem::temp_directory_path() / leaf;
                if (std::filesystem::create_directory(path, error))
                    return;
            }
            fprintf(stderr, "cannot make a scratch directory in %s\n",
                    std::filesystem::temp_directory_path().string().c_str());
            std::abort();
        }
        ~Dir()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Dir dir;
    return (dir.path / name).string();
}
