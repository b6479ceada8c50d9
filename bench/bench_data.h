// Where the benchmarks find their card files: $TESSARY_BENCH_DATA/cards-<count>/mydata.data as
// bench/compare writes them, or files generated once per run in a temporary folder.
#pragma once

#include <cstddef>
#include <string>

namespace tessary::bench {

// The card file of `count` generated cards (seed fixed); made on first use when missing.
const std::string &CardFile(std::size_t count);

// A fresh empty folder for files a benchmark writes; removed when the program ends.
std::string ScratchFolder(const std::string &name);

}  // namespace tessary::bench
