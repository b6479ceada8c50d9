"""The report of bench/compare: runs the benchmarks, the floor and SQLite, prints the figures.

Usage: python3 bench/compare.py BUILD_DIR (bench/compare builds first and calls this).
"""
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import time

SIZES = (10000, 100000)
RUNS = 7  # of each outside measurement; the median is reported
NAME_TEXT = "ann"  # what the search benchmarks type (bench/card_generator.h)
NOTES_TEXT = "garden"


def run(cmd, **kwargs):
    """The standard output of cmd; its error output is shown only when it fails."""
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)
    if p.returncode != 0:
        sys.stderr.write(p.stderr)
        raise subprocess.CalledProcessError(p.returncode, cmd)
    return p.stdout


class Report:
    def __init__(self):
        self.met = 0
        self.targets = 0

    def figure(self, what, value, unit):
        print(f"figure: {what}: {value:.2f} {unit}")

    def ratio(self, what, value):
        print(f"ratio: {what}: {value:.2f}")

    def target(self, what, ok):
        self.targets += 1
        self.met += 1 if ok else 0
        print(f"target: {what}: {'meets' if ok else 'misses'}")

    def close(self):
        print(f"targets met: {self.met}/{self.targets}")


def generate(build, data):
    os.makedirs(data, exist_ok=True)
    for n in (0,) + SIZES:
        folder = os.path.join(data, f"cards-{n}")
        shutil.rmtree(folder, ignore_errors=True)
        run([os.path.join(build, "bench", "tessary_bench_gen"), str(n), folder])
        with open(os.path.join(folder, "cards.sql"), "rb") as sql:
            subprocess.run(["sqlite3", os.path.join(folder, "cards.db")], stdin=sql, check=True,
                           stdout=subprocess.DEVNULL)


def benchmarks(build, data):
    """Medians (ms) of the Google Benchmark programs, keyed by (name, cards)."""
    out = run([os.path.join(build, "bench", "tessary_bench"), "--benchmark_format=json",
               "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
              env=dict(os.environ, TESSARY_BENCH_DATA=data))
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name, cards = b["run_name"].split("/")[:2]
        assert b["time_unit"] == "ms"
        medians[(name.removeprefix("BM_"), int(cards))] = b["real_time"]
    return medians


def sqlite(build, data, n):
    probe = os.path.join(build, "bench", "tessary_bench_sqlite")
    db = os.path.join(data, f"cards-{n}", "cards.db")
    load = float(run([probe, "load", db, str(RUNS)]).split()[0])
    names = float(run([probe, "like", db, "name", NAME_TEXT, str(RUNS)]).split()[0])
    notes = float(run([probe, "like", db, "notes", NOTES_TEXT, str(RUNS)]).split()[0])
    return load, names, notes


def grep(data, n):
    notes = os.path.join(data, f"cards-{n}", "notes.txt")
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        # Into a pipe: with its output going to /dev/null grep stops at the first match.
        subprocess.run(["grep", "-c", "-i", "-F", NOTES_TEXT, notes], check=True,
                       stdout=subprocess.PIPE, env=dict(os.environ, LC_ALL="C"))
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def isolated():
    """unshare -n gives the program its own single-instance name space, when root may."""
    try:
        subprocess.run(["unshare", "-n", "true"], check=True, stderr=subprocess.DEVNULL)
        return ["unshare", "-n"]
    except (OSError, subprocess.CalledProcessError):
        return []


def startup(build, data, n):
    """Median milliseconds from start to the first painted window, and the peak memory (kB)."""
    folder = os.path.join(data, f"start-{n}")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    program = os.path.join(folder, "tessary_pro")
    shutil.copy2(os.path.join(build, "src", "tessary_pro"), program)
    shutil.copy2(os.path.join(data, f"cards-{n}", "mydata.data"), folder)
    with open(os.path.join(folder, "tessary_pro.config"), "w") as config:
        config.write("[form]\n")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TESSARY_REPORT_FIRST_PAINT="1")
    times, peaks = [], []
    for _ in range(RUNS):
        start = time.perf_counter()
        p = subprocess.Popen(isolated() + [program], cwd=folder, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            ready, _, _ = select.select([p.stdout], [], [], 60)
            line = p.stdout.readline() if ready else b""
            elapsed = (time.perf_counter() - start) * 1000
            if line.strip() != b"first paint":
                raise RuntimeError(f"tessary_pro with {n} cards painted no window")
            with open(f"/proc/{p.pid}/status") as status:
                peak = next(int(l.split()[1]) for l in status if l.startswith("VmHWM:"))
        finally:
            p.kill()
            p.wait()
        times.append(elapsed)
        peaks.append(peak)
    return statistics.median(times), max(peaks)


def main():
    build = os.path.abspath(sys.argv[1])
    data = os.path.join(build, "bench-data")
    generate(build, data)
    b = benchmarks(build, data)
    sql = {n: sqlite(build, data, n) for n in SIZES}
    floor_grep = {n: grep(data, n) for n in SIZES}
    empty_peak = startup(build, data, 0)[1]
    start = {n: startup(build, data, n) for n in SIZES}
    size = {n: os.path.getsize(os.path.join(data, f"cards-{n}", "mydata.data")) for n in SIZES}

    r = Report()
    n, small = SIZES[-1], SIZES[0]
    names = {"ReadFloor": "read floor (read the file's bytes, touch each)",
             "Load": "load (ReadTableFile)",
             "WriteFloor": "write floor (write as many bytes, flush)",
             "Save": "save (SaveCardFile: backup, write, flush, rename)",
             "SearchNames": f"search names, one keystroke ('{NAME_TEXT}')",
             "SearchNotes": f"search notes, one keystroke ('{NOTES_TEXT}')",
             "CardNameExists": "duplicate-name check (CardNameExists)",
             "GoToCard": "GoToCard"}
    grown = ("Load", "Save", "SearchNames", "SearchNotes", "CardNameExists", "GoToCard")
    for key, what in names.items():
        for cards in (small, n) if key in grown else (n,):
            r.figure(f"{what}, {cards} cards", b[(key, cards)], "ms")
    r.figure(f"SQLite reading every row into memory, {n} cards", sql[n][0], "ms")
    r.figure(f"SQLite upper(name) LIKE '%{NAME_TEXT.upper()}%', {n} cards", sql[n][1], "ms")
    r.figure(f"SQLite upper(notes) LIKE '%{NOTES_TEXT.upper()}%', {n} cards", sql[n][2], "ms")
    r.figure(f"grep -c -i -F {NOTES_TEXT} over the notes, {n} cards", floor_grep[n], "ms")
    for cards in (small, n):
        r.figure(f"start-up to first painted window, {cards} cards", start[cards][0], "ms")
    r.figure("peak memory of the program with no card", empty_peak / 1024, "MB")
    for cards in (small, n):
        r.figure(f"peak memory, {cards} cards", start[cards][1] / 1024, "MB")

    growth = {names[key].split(" (")[0].split(",")[0]: b[(key, n)] / b[(key, small)]
              for key in grown}
    growth["start-up"] = start[n][0] / start[small][0]
    growth["peak memory above the program with no card"] = (
        (start[n][1] - empty_peak) / max(1, start[small][1] - empty_peak))
    for what, value in growth.items():
        r.ratio(f"growth of {what}, {small} to {n} cards", value)

    # Each target's line carries its ratio.
    load_floor = b[("Load", n)] / b[("ReadFloor", n)]
    sqlite_load = sql[n][0] / b[("Load", n)]
    save_floor = b[("Save", n)] / b[("WriteFloor", n)]
    names_sqlite = sql[n][1] / b[("SearchNames", n)]
    notes_grep = b[("SearchNotes", n)] / floor_grep[n]
    notes_sqlite = sql[n][2] / b[("SearchNotes", n)]
    memory = (start[n][1] - empty_peak) * 1024 / size[n]
    r.target(f"load / read floor {load_floor:.2f}, at most 4", load_floor <= 4)
    r.target(f"SQLite's read / load {sqlite_load:.2f}, at least 3", sqlite_load >= 3)
    r.target(f"save / write floor {save_floor:.2f}, at most 2", save_floor <= 2)
    r.target(f"search names {b[('SearchNames', n)]:.2f} ms, under 10 ms",
             b[("SearchNames", n)] < 10)
    r.target(f"SQLite's LIKE on names / search names {names_sqlite:.2f}, above 1",
             names_sqlite > 1)
    r.target(f"search notes / grep {notes_grep:.2f}, at most 2", notes_grep <= 2)
    r.target(f"SQLite's LIKE on notes / search notes {notes_sqlite:.2f}, above 1",
             notes_sqlite > 1)
    r.target(f"duplicate-name check {b[('CardNameExists', n)]:.2f} ms, under 5 ms",
             b[("CardNameExists", n)] < 5)
    r.target(f"start-up to first painted window {start[n][0]:.0f} ms, under 1000 ms",
             start[n][0] < 1000)
    r.target(f"peak memory above the program with no card / card file "
             f"({size[n] / 1e6:.1f} MB) {memory:.2f}, under 2",
             memory < 2)
    worst = max(growth, key=growth.get)
    r.target(f"largest growth {growth[worst]:.2f} ({worst}), at most 12", growth[worst] <= 12)
    r.close()


if __name__ == "__main__":
    main()
