/*
 * Finds or makes the card files and scratch folders the benchmarks use. Both live under one
 * temporary folder, made on first use and removed at exit, unless TESSARY_BENCH_DATA names a
 * folder for the card files. CardFile caches each path by count, so it generates a file at most
 * once per run.
 */
#include "bench/bench_data.h"

#include "bench/card_generator.h"

#include <cstdlib>
#include <filesystem>
#include <map>

namespace tessary::bench {

namespace {

namespace fs = std::filesystem;

// Removes the temporary folder of this run at exit.
struct TemporaryRoot
{
    fs::path path;

    TemporaryRoot()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a writable
        // std::string.
        std::string pattern = (fs::temp_directory_path() / "tessary-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path = pattern;
    }

    ~TemporaryRoot()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TemporaryRoot &Root()
{
    static TemporaryRoot root;
    return root;
}

}  // namespace

const std::string &CardFile(std::size_t count)
{
    static std::map<std::size_t, std::string> files;
    auto it = files.find(count);
    if (it != files.end()) {
        return it->second;
    }
    fs::path folder;
    if (const char *data = std::getenv("TESSARY_BENCH_DATA"); data && *data) {
        folder = fs::path(data) / ("cards-" + std::to_string(count));
    } else {
        folder = Root().path / ("cards-" + std::to_string(count));
    }
    if (!fs::exists(folder / "mydata.data")) {
        fs::create_directories(folder);
        WriteCardFile(folder.string(), GenerateCards(count));
    }
    return files.emplace(count, (folder / "mydata.data").string()).first->second;
}

std::string ScratchFolder(const std::string &name)
{
    const fs::path folder = Root().path / name;
    std::error_code ec;
    // Removing first makes a reused name start empty. The error is ignored, as when the folder
    // does not exist yet.
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder.string();
}

}  // namespace tessary::bench
