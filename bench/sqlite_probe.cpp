// The SQLite side of bench/compare, on the same cards as the card file:
//   tessary_bench_sqlite load DATABASE RUNS          reads every row into memory
//   tessary_bench_sqlite like DATABASE COLUMN TEXT RUNS
//                                                    counts COLUMN LIKE '%TEXT%' on an in-memory
//                                                    copy of the database (SQLite's LIKE ignores
//                                                    the case of a to z itself; no index serves
//                                                    a pattern that begins with '%')
// Prints the median time of the runs in milliseconds and the number of rows found.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Row
{
    long long id = 0;
    std::string name, address, notes;
    double created = 0;
};

void Check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

std::string Column(sqlite3_stmt *statement, int column)
{
    const auto *text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char *>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

template <typename Run>
double MedianMilliseconds(int runs, Run run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Opening the file is part of reading it, as it is for the card file.
std::size_t ReadAllRows(const char *path)
{
    sqlite3 *db = nullptr;
    Check(sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt *statement = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT id, name, mailing_address, notes, date_created FROM cards",
                             -1, &statement, nullptr),
          db, "prepare");
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        row.id = sqlite3_column_int64(statement, 0);
        row.name = Column(statement, 1);
        row.address = Column(statement, 2);
        row.notes = Column(statement, 3);
        row.created = sqlite3_column_double(statement, 4);
        rows.push_back(std::move(row));
    }
    Check(rc, db, "step");
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows.size();
}

std::size_t CountLike(sqlite3 *db, const std::string &column, const std::string &text)
{
    const std::string sql = "SELECT count(*) FROM cards WHERE " + column + " LIKE '%" + text + "%'";
    sqlite3_stmt *statement = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, "prepare");
    Check(sqlite3_step(statement), db, "step");
    const auto count = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return count;
}

sqlite3 *InMemoryCopy(const char *path)
{
    sqlite3 *file = nullptr;
    Check(sqlite3_open_v2(path, &file, SQLITE_OPEN_READONLY, nullptr), file, "open");
    sqlite3 *memory = nullptr;
    Check(sqlite3_open(":memory:", &memory), memory, "open memory");
    sqlite3_backup *backup = sqlite3_backup_init(memory, "main", file, "main");
    if (!backup) {
        throw std::runtime_error(sqlite3_errmsg(memory));
    }
    sqlite3_backup_step(backup, -1);
    Check(sqlite3_backup_finish(backup), memory, "copy");
    sqlite3_close(file);
    return memory;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "load" && argc == 4) {
            std::size_t rows = 0;
            const double ms = MedianMilliseconds(std::atoi(argv[3]), [&] {
                rows = ReadAllRows(argv[2]);
            });
            std::printf("%.3f %zu\n", ms, rows);
            return 0;
        }
        if (mode == "like" && argc == 6) {
            sqlite3 *db = InMemoryCopy(argv[2]);
            std::size_t rows = 0;
            const double ms = MedianMilliseconds(std::atoi(argv[5]), [&] {
                rows = CountLike(db, argv[3], argv[4]);
            });
            sqlite3_close(db);
            std::printf("%.3f %zu\n", ms, rows);
            return 0;
        }
        std::fprintf(stderr, "usage: %s load DATABASE RUNS | like DATABASE COLUMN TEXT RUNS\n",
                     argv[0]);
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
