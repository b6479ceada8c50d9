// tessary_bench_gen COUNT FOLDER [SEED]: writes the benchmark cards into FOLDER as a card file
// (mydata.data), an SQL script (cards.sql) and the notes as plain text (notes.txt).
#include "bench/card_generator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s COUNT FOLDER [SEED]\n", argv[0]);
        return 2;
    }
    try {
        // stoul and stoull throw on text that is not a number. The catch below then prints the
        // message and returns 1, while a wrong argument count returns 2.
        const std::size_t count = std::stoul(argv[1]);
        const std::string folder = argv[2];
        const std::uint64_t seed = argc == 4 ? std::stoull(argv[3]) : tessary::bench::kDefaultSeed;
        // The folder must exist before the three writers open their files in it.
        std::filesystem::create_directories(folder);
        const auto cards = tessary::bench::GenerateCards(count, seed);
        tessary::bench::WriteCardFile(folder, cards);
        tessary::bench::WriteSqlScript(folder, cards);
        tessary::bench::WriteNotesText(folder, cards);

        std::vector<std::size_t> lengths;
        std::size_t nonAscii = 0;
        for (const auto &card : cards) {
            lengths.push_back(card.notes.size());
            const std::string all = card.name + card.address + card.notes;
            // Adds 1 for a card with any byte of 0x80 or above in its name, address or notes, so
            // each card counts once however many such letters it has.
            nonAscii += std::any_of(all.begin(), all.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80;
            });
        }
        // After sorting, the median is the element at size/2: for lengths 0, 100, 300 and 500 it
        // is 300. With no cards, both figures print as 0.
        std::sort(lengths.begin(), lengths.end());
        std::printf(
            "%zu cards in %s: data file %ju bytes, notes median %zu bytes, max %zu, "
            "%zu cards with non-ASCII letters\n",
            cards.size(), folder.c_str(),
            static_cast<std::uintmax_t>(std::filesystem::file_size(folder + "/mydata.data")),
            lengths.empty() ? 0 : lengths[lengths.size() / 2], lengths.empty() ? 0 : lengths.back(),
            nonAscii);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
