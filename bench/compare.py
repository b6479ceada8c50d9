"""The report of bench/compare: what a user of the program meets, beside the floor and SQLite.

Usage: python3 bench/compare.py BUILD_DIR (bench/compare builds first and calls this).

Every figure is taken the way a user meets it: the first load in a fresh process with the cards
let go again, `cat` of the file as the read floor, SQLite queried as its users write queries
(LIKE without upper(), which already ignores letter case), start-up and keystrokes in the real
window on a virtual display. Figures that vary with the machine's load are compared as ratios
taken in this one run. Each section adds its figures and targets to one report, which ends with
"targets met: K/N". COMPARE_TRACE=1 prints the window's paint report as it is read, and
COMPARE_STDERR=FILE keeps the program's error output, when a window measurement needs a look.
"""
import ctypes
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = (10000, 100000, 1000000)
RUNS = 5  # of each outside measurement; the median is reported
SAVE_PAIRS = 5  # save and write floor run back to back, for their ratio
NAME_TEXT = "ann"  # what the searches type (bench/card_generator.h)
NOTES_TEXT = "garden"
SQLITE_COLUMNS = "id, name, mailing_address, notes, date_created"


def run(cmd, **kwargs):
    """The standard output of cmd; its error output is shown only when it fails."""
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)
    if p.returncode != 0:
        sys.stderr.write(p.stderr)
        raise subprocess.CalledProcessError(p.returncode, cmd)
    return p.stdout


def process(cmd, runs=RUNS, stdin=None):
    """Median wall milliseconds of cmd as a whole process (output discarded), and its largest
    peak resident memory in kB."""
    times, peaks = [], []
    for _ in range(runs):
        start = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             stdin=open(stdin, "rb") if stdin else subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        times.append((time.perf_counter() - start) * 1000)
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            raise RuntimeError(f"{cmd} failed: {p.stderr.read().decode()}")
        peaks.append(usage.ru_maxrss)
    return statistics.median(times), max(peaks)


class Report:
    def __init__(self):
        self.met = 0
        self.targets = 0

    def section(self, what):
        print(f"-- {what}")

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


class Cards:
    """The generated card files of every size, with the same cards in SQLite."""

    def __init__(self, build):
        self.build = build
        self.data = os.path.join(build, "bench-data")
        os.makedirs(self.data, exist_ok=True)
        for n in (0,) + SIZES:
            folder = self.folder(n)
            if os.path.exists(os.path.join(folder, "cards.db")):
                continue  # the generator is seeded: the same cards as last time
            shutil.rmtree(folder, ignore_errors=True)
            run([self.tool("bench", "tessary_bench_gen"), str(n), folder])
            with open(os.path.join(folder, "cards.sql"), "rb") as sql:
                subprocess.run(["sqlite3", os.path.join(folder, "cards.db.part")], stdin=sql,
                               check=True, stdout=subprocess.DEVNULL)
            os.rename(os.path.join(folder, "cards.db.part"), os.path.join(folder, "cards.db"))

    def tool(self, *path):
        return os.path.join(self.build, *path)

    def folder(self, n):
        return os.path.join(self.data, f"cards-{n}")

    def file(self, n):
        return os.path.join(self.folder(n), "mydata.data")

    def db(self, n):
        return os.path.join(self.folder(n), "cards.db")

    def size(self, n):
        return os.path.getsize(self.file(n))


# ---- The real window on a virtual display ------------------------------------------------------

class XTest:
    """Keys sent as a keyboard sends them, through the X server (libXtst)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")

    def code(self, name):
        return self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))

    def key(self, name, modifier=None):
        """Presses and releases a key (with a held modifier); the time it went out (ns)."""
        if modifier:
            self.xtst.XTestFakeKeyEvent(self.dpy, self.code(modifier), 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, self.code(name), 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, self.code(name), 0, 0)
        if modifier:
            self.xtst.XTestFakeKeyEvent(self.dpy, self.code(modifier), 0, 0)
        self.x11.XFlush(self.dpy)
        return time.monotonic_ns()

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class Display:
    """A virtual display with a window manager, as TESTING.md sets one up."""

    def __enter__(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-noreset", "-screen", "0",
                                      "1280x1024x24"], pass_fds=[w], stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.name = ":" + number.decode().strip()
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        self.keys = XTest(self.name)
        return self

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def __exit__(self, *exc):
        self.keys.close()
        for p in (self.wm, self.xvfb):
            p.kill()
            p.wait()


def isolated():
    """unshare -n gives the program its own single-instance name space, when root may."""
    try:
        subprocess.run(["unshare", "-n", "true"], check=True, stderr=subprocess.DEVNULL)
        return ["unshare", "-n"]
    except (OSError, subprocess.CalledProcessError):
        return []


def evict(paths):
    """Drops the files' pages from the page cache (a cold start), without touching other files."""
    for path in paths:
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def libraries(program):
    out = run(["ldd", program])
    return [part.split()[2] for part in out.splitlines() if "=> /" in part]


class Window:
    """The program with n cards in a folder of its own, its paint report read line by line."""

    def __init__(self, cards, display, n, cold=False):
        self.cards = cards
        self.folder = tempfile.mkdtemp(prefix=f"tessary-window-{n}-")
        self.program = os.path.join(self.folder, "tessary_pro")
        shutil.copy2(cards.tool("src", "tessary_pro"), self.program)
        self.data = os.path.join(self.folder, "mydata.data")
        shutil.copy2(cards.file(n), self.data)
        with open(os.path.join(self.folder, "tessary_pro.config"), "w") as config:
            config.write("[form]\n")
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        if cold:
            evict([self.data, self.program] + libraries(self.program))
        env = dict(display.env(), QT_QPA_PLATFORM="xcb", TESSARY_REPORT_FIRST_PAINT="1",
                   TESSARY_REPORT_PAINTS="1", XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                   XDG_DATA_HOME=os.path.join(self.folder, "share"))
        self.keys = display.keys
        self.typed = ""  # in the Find box
        self.buffer = b""
        self.start = time.monotonic_ns()
        self.p = subprocess.Popen(isolated() + [self.program], cwd=self.folder, env=env,
                                  stdout=subprocess.PIPE, stderr=open(os.environ.get("COMPARE_STDERR", os.devnull), "w"))
        self.first_paint = (self.wait(lambda l: l == "first paint", 120) - self.start) / 1e6
        with open(f"/proc/{self.p.pid}/status") as status:
            self.peak = next(int(l.split()[1]) for l in status if l.startswith("VmHWM:"))

    def lines(self, timeout):
        end = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                if os.environ.get("COMPARE_TRACE"):
                    print("  >", line.decode(errors="replace")[:100], flush=True)
                yield line.decode(errors="replace"), time.monotonic_ns()
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.p.stdout], [], [], left)
            if not ready:
                return
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                return
            self.buffer += chunk

    def wait(self, match, timeout=30):
        """The time (ns) of the first line that matches: the one the line gives, else its
        arrival."""
        for line, arrived in self.lines(timeout):
            if match(line):
                parts = line.split(" ", 3)
                return int(parts[2]) if len(parts) > 2 and parts[1] == "painted" else arrived
        raise RuntimeError("the window did not answer")

    def drain(self, seconds=0.2):
        for _ in self.lines(seconds):
            pass

    def painted(self, what, text):
        def match(line):
            parts = line.split(" ", 3)
            return parts[0] == what and parts[1] == "painted" and (
                parts[3] if len(parts) > 3 else "") == text
        return match

    def clear_search(self):
        self.keys.key("F3")  # focuses the Find box and selects its text
        self.drain(0.1)
        if self.typed:
            self.keys.key("BackSpace")
            self.wait(self.painted("list", ""))
            self.typed = ""
        self.drain(0.3)

    def look_in(self, notes):
        """Chooses "Card Contents" (notes) or "Card Names" in Look In, then back to Find."""
        self.keys.key("F3")
        self.keys.key("Tab")
        self.keys.key("Down" if notes else "Up")
        self.keys.key("F3")
        self.drain(0.3)

    def close(self):
        self.p.kill()
        self.p.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def filter_text(typed, notes):
    field = "TEXT" if notes else "NAME"
    return f"UPPER( {field} ) LIKE UPPER( '*" + typed.replace("'", "''") + "*' )"


def keystrokes(window, word, notes):
    """Milliseconds from each key of `word` to the list repainted with its result, one key at a
    time, and from each key to the Find box showing it."""
    window.look_in(notes)
    window.clear_search()
    to_list, to_box = [], []
    typed = ""
    for ch in word:
        typed += ch
        sent = window.keys.key(ch)
        window.typed = typed
        box = None
        for line, arrived in window.lines(30):
            if box is None and window.painted("find", typed)(line):
                box = (int(line.split(" ")[2]) - sent) / 1e6
            if window.painted("list", filter_text(typed, notes))(line):
                to_list.append((int(line.split(" ")[2]) - sent) / 1e6)
                break
        else:
            raise RuntimeError(f"no list painted for {typed!r}")
        to_box.append(box if box is not None else float("nan"))
        window.drain(0.15)
    return to_list, to_box


def fast_typing(window, word, gap):
    """Milliseconds from each key to the Find box showing it, keys sent `gap` seconds apart while
    the searches run."""
    window.clear_search()
    sent, typed = [], ""
    for ch in word:
        sent.append((typed + ch, window.keys.key(ch)))
        typed += ch
        window.typed = typed
        time.sleep(gap)
    echoes, listed = {}, False
    for line, _ in window.lines(60):
        for text, at in sent:
            if text not in echoes and window.painted("find", text)(line):
                echoes[text] = (int(line.split(" ")[2]) - at) / 1e6
        listed = listed or window.painted("list", filter_text(word, False))(line)
        if listed and len(echoes) == len(sent):
            break
    else:
        raise RuntimeError("the window did not answer every key")
    window.drain(0.3)
    return list(echoes.values())


def key_during_save(window):
    """Milliseconds from a key sent while a save runs to the Find box showing it, and whether the
    save was still running when the key went out (the data file not yet replaced)."""
    window.clear_search()
    inode = os.stat(window.data).st_ino
    for key in ("Alt_L", "m", "s"):  # the ribbon's key tips: Home, Save
        window.keys.key(key)
        time.sleep(0.05)
    saving = os.stat(window.data).st_ino == inode
    sent = window.keys.key("x")
    window.typed = "x"
    answered = window.wait(window.painted("find", "x"), 120)
    end = time.monotonic() + 60
    while os.stat(window.data).st_ino == inode:  # the save ends
        if time.monotonic() > end:
            return (answered - sent) / 1e6, False  # the keys saved nothing
        time.sleep(0.01)
    window.drain(0.5)
    return (answered - sent) / 1e6, saving


# ---- Sections ----------------------------------------------------------------------------------

def benchmarks(cards):
    """Medians (ms) of the Google Benchmark program, keyed by (name, cards)."""
    out = run([cards.tool("bench", "tessary_bench"), "--benchmark_format=json",
               "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
              env=dict(os.environ, TESSARY_BENCH_DATA=cards.data))
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name, n = b["run_name"].split("/")[:2]
        assert b["time_unit"] == "ms"
        medians[(name.removeprefix("BM_"), int(n))] = b["real_time"]
    return medians


def one_benchmark(cards, name, n):
    """Milliseconds of one Google Benchmark at one size, in a process of its own."""
    out = run([cards.tool("bench", "tessary_bench"), "--benchmark_format=json",
               f"--benchmark_filter=^BM_{name}/{n}/"],
              env=dict(os.environ, TESSARY_BENCH_DATA=cards.data))
    (result,) = json.loads(out)["benchmarks"]
    assert result["time_unit"] == "ms"
    return result["real_time"]


def sqlite_probe(cards, *args):
    return float(run([cards.tool("bench", "tessary_bench_sqlite")] + list(args)).split()[0])


def load_section(r, cards, growth):
    r.section("loading: the first load in a fresh process, freeing included, beside cat")
    big = SIZES[-1]
    load = {}
    tool = cards.tool("bench", "tessary_first_load")
    for n in SIZES:
        if os.path.exists(tool):
            how, cmd = "tessary_first_load", [tool, cards.file(n)]
        else:  # an older build: a filter that lets nothing through costs a walk over the cards
            how = "tessary_cards filter 'ID < 0'"
            cmd = [cards.tool("src", "cli", "tessary_cards"), "filter", cards.file(n), "ID < 0"]
        load[n] = process(cmd)[0]
        r.figure(f"first load, {n} cards ({how} as a process)", load[n], "ms")
    growth["first load"] = load
    cat = process(["cat", cards.file(big)])[0]
    read = sqlite_probe(cards, "load", cards.db(big), str(RUNS))
    r.figure(f"cat of the card file, {big} cards ({cards.size(big) / 1e6:.0f} MB)", cat, "ms")
    r.figure(f"SQLite reading every row into memory, {big} cards", read, "ms")
    r.target(f"first load / cat {load[big] / cat:.2f}, at most 3", load[big] / cat <= 3)
    r.target(f"SQLite's read / first load {read / load[big]:.2f}, at least 2",
             read / load[big] >= 2)


def search_section(r, cards, b, growth):
    r.section("searching: the engine and tessary_cards beside SQLite's LIKE (no upper())")
    big = SIZES[-1]
    for key, what in (("SearchNames", f"names ('{NAME_TEXT}')"),
                      ("SearchNotes", f"notes ('{NOTES_TEXT}')")):
        for n in SIZES:
            r.figure(f"engine search of {what}, filter and list, {n} cards", b[(key, n)], "ms")
        growth[f"engine search of {what.split()[0]}"] = {n: b[(key, n)] for n in SIZES}
    for column, text, key in (("name", NAME_TEXT, "SearchNames"),
                              ("notes", NOTES_TEXT, "SearchNotes")):
        like = sqlite_probe(cards, "like", cards.db(big), column, text, str(RUNS))
        r.figure(f"SQLite {column} LIKE '%{text}%' (in memory), {big} cards", like, "ms")
        r.target(f"SQLite's LIKE on {column} / engine search {like / b[(key, big)]:.2f}, above 1",
                 like > b[(key, big)])
    for flag, column, text in (("--names", "name", NAME_TEXT), ("--notes", "notes", NOTES_TEXT)):
        ours = process([cards.tool("src", "cli", "tessary_cards"), "search", cards.file(big),
                        flag, text])[0]
        theirs = process(["sqlite3", cards.db(big),
                          f"SELECT {SQLITE_COLUMNS} FROM cards WHERE {column} LIKE '%{text}%'"])[0]
        r.figure(f"tessary_cards search {flag} {text} as a process, {big} cards", ours, "ms")
        r.figure(f"sqlite3 SELECT ... WHERE {column} LIKE '%{text}%' as a process, {big} cards",
                 theirs, "ms")
        r.target(f"sqlite3 / tessary_cards search {flag} {theirs / ours:.2f}, above 1",
                 theirs > ours)


def window_section(r, cards, growth):
    r.section("the window: start-up to first paint, keystroke to repainted list, key during save")
    big = SIZES[-1]
    with Display() as display:
        empty = Window(cards, display, 0)
        empty_peak = empty.peak
        empty.close()
        start, cold, peak, names, notes, box = {}, {}, {}, {}, {}, []
        for n in SIZES:
            times = []
            for _ in range(3):
                w = Window(cards, display, n)
                times.append(w.first_paint)
                peak[n] = w.peak
                w.close()
            start[n] = statistics.median(times)
            w = Window(cards, display, n, cold=True)
            cold[n] = w.first_paint
            w.close()
            w = Window(cards, display, n)
            names[n], echo_names = keystrokes(w, NAME_TEXT, notes=False)
            notes[n], echo_notes = keystrokes(w, NOTES_TEXT, notes=True)
            box += echo_names + echo_notes
            if n == big:
                w.look_in(False)
                fast = fast_typing(w, NAME_TEXT + "e", 0.04)
                during_save, saving = key_during_save(w)
            w.close()
            r.figure(f"start-up to first paint, warm, {n} cards", start[n], "ms")
            r.figure(f"start-up to first paint, cold (files dropped from the cache), {n} cards",
                     cold[n], "ms")
            r.figure(f"peak memory at first paint, {n} cards", peak[n] / 1024, "MB")
            for what, word, got in (("names", NAME_TEXT, names[n]), ("notes", NOTES_TEXT,
                                                                     notes[n])):
                r.figure(f"key to repainted list, {what} ('{word}'), {n} cards, median "
                         f"(slowest {max(got):.1f})", statistics.median(got), "ms")
        r.figure("peak memory of the program with no card", empty_peak / 1024, "MB")
        seen = [b for b in box if b == b]  # a box repaint shown only with the list is not timed
        r.figure(f"key to Find box repainted, every measured key, slowest", max(seen), "ms")
        r.figure(f"keys 40 ms apart at {big} cards: key to Find box, slowest", max(fast), "ms")
        r.figure(f"key to Find box during a save of {big} cards"
                 f"{'' if saving else ' (no save was running: it had ended, or the keys saved nothing)'}",
                 during_save, "ms")

    growth["start-up (warm)"] = start
    growth["peak memory above the empty program"] = {n: peak[n] - empty_peak for n in SIZES}
    growth["key to list, names"] = {n: statistics.median(names[n]) for n in SIZES}
    growth["key to list, notes"] = {n: statistics.median(notes[n]) for n in SIZES}
    mid = SIZES[1]
    for what, got in (("names", names), ("notes", notes)):
        r.target(f"key to repainted list, {what}, {mid} cards, median "
                 f"{statistics.median(got[mid]):.1f} ms, within 16 ms",
                 statistics.median(got[mid]) <= 16)
        r.target(f"key to repainted list, {what}, {big} cards, median "
                 f"{statistics.median(got[big]):.1f} ms, within 50 ms",
                 statistics.median(got[big]) <= 50)
    r.target(f"no key held back: slowest key to Find box while searching {big} cards "
             f"{max(fast):.1f} ms, within 16 ms", max(fast) <= 16)
    r.target(f"start-up to first paint, warm, {big} cards {start[big]:.0f} ms, under 1000 ms",
             start[big] < 1000)
    memory = (peak[big] - empty_peak) * 1024 / cards.size(big)
    r.target(f"memory above the empty program / card file {memory:.2f}, at most 1.3",
             memory <= 1.3)
    r.target(f"key answered during a save of {big} cards {during_save:.0f} ms, within 100 ms",
             saving and during_save <= 100)


def save_section(r, cards, b, growth):
    r.section("saving: the save beside writing and flushing as many bytes")
    big = SIZES[-1]
    for n in SIZES:
        r.figure(f"save (backup, write, flush, rename), {n} cards", b[("Save", n)], "ms")
    r.figure(f"write floor (write and flush as many bytes), {big} cards",
             b[("WriteFloor", big)], "ms")
    growth["save"] = {n: b[("Save", n)] for n in SIZES}
    # The floor's flush swings with whatever else the disk and the other core are doing, minutes
    # apart as the two benchmarks run above; the ratio is taken from pairs run back to back.
    ratios = []
    for _ in range(SAVE_PAIRS):
        pair = {name: one_benchmark(cards, name, big) for name in ("WriteFloor", "Save")}
        ratios.append(pair["Save"] / pair["WriteFloor"])
        r.figure(f"save / write floor, one pair run back to back, {big} cards "
                 f"(save {pair['Save']:.0f} ms, floor {pair['WriteFloor']:.0f} ms)", ratios[-1], "")
    ratio = statistics.median(ratios)
    r.target(f"save / write floor {ratio:.2f} (median of {SAVE_PAIRS} pairs), at most 1.5",
             ratio <= 1.5)
    for key, what in (("CardNameExists", "duplicate-name check"), ("GoToCard", "GoToCard")):
        for n in SIZES:
            r.figure(f"{what}, {n} cards", b[(key, n)], "ms")
        growth[what] = {n: b[(key, n)] for n in SIZES}


def dump_section(r, cards, growth):
    r.section("dumping: tessary_cards dump beside sqlite3 -json, time and memory")
    big = SIZES[-1]
    dump = {}
    for n in SIZES:
        dump[n], peak = process([cards.tool("src", "cli", "tessary_cards"), "dump", cards.file(n)],
                                runs=3)
        r.figure(f"tessary_cards dump, {n} cards", dump[n], "ms")
        r.figure(f"tessary_cards dump peak memory, {n} cards", peak / 1024, "MB")
    growth["dump"] = dump
    theirs, theirs_peak = process(["sqlite3", "-json", cards.db(big),
                                   f"SELECT {SQLITE_COLUMNS} FROM cards"], runs=3)
    r.figure(f"sqlite3 -json of every row, {big} cards", theirs, "ms")
    r.figure(f"sqlite3 -json peak memory, {big} cards", theirs_peak / 1024, "MB")
    r.target(f"dump / sqlite3 -json {dump[big] / theirs:.2f}, at most 1.5",
             dump[big] / theirs <= 1.5)
    memory = peak * 1024 / cards.size(big)
    r.target(f"dump memory / card file {memory:.2f}, at most 2", memory <= 2)


def exchange_section(r, cards):
    """vCard and CSV out and in at 100,000 cards, beside abook's conversion of the same cards to
    and from vCard and beside loading the card file (tessary_exchange_bench)."""
    r.section("exchange: vCard and CSV export and import beside abook --convert and the card file")
    n = 100000
    out = run([cards.tool("bench", "tessary_exchange_bench"), "--benchmark_format=json",
               "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
              env=dict(os.environ, TESSARY_BENCH_DATA=cards.data))
    b = {x["run_name"].split("/")[0].removeprefix("BM_"): x["real_time"]
         for x in json.loads(out)["benchmarks"] if x.get("aggregate_name") == "median"}
    with tempfile.TemporaryDirectory() as scratch:
        vcf, book = os.path.join(scratch, "cards.vcf"), os.path.join(scratch, "cards.abook")
        with open(vcf, "w") as f:
            f.write(run([cards.tool("src", "cli", "tessary_cards"), "export", cards.file(n)]))
        # abook writes no file that exists already: each run removes it first.
        convert = 'rm -f "$4" && exec abook --convert --informat "$1" --infile "$2" ' \
                  '--outformat "$3" --outfile "$4"'
        theirs_in = process(["sh", "-c", convert, "sh", "vcard", vcf, "abook", book],
                            runs=3)[0]
        theirs_out = process(["sh", "-c", convert, "sh", "abook", book, "vcard", vcf + ".out"],
                             runs=3)[0]
    for key, what in (("LoadCardFile", "load of the card file"), ("SaveCardFile", "save of the card file"),
                      ("ExportVCard", "vCard export"), ("ExportCsv", "CSV export"),
                      ("ImportVCard", "vCard import"), ("ImportCsv", "CSV import")):
        r.figure(f"{what}, {n} cards", b[key], "ms")
    r.figure(f"abook --convert from vCard, {n} cards (as a process)", theirs_in, "ms")
    r.figure(f"abook --convert to vCard, {n} cards (as a process)", theirs_out, "ms")
    for fmt in ("VCard", "Csv"):
        name = "vCard" if fmt == "VCard" else "CSV"
        out_ratio, in_ratio = b["Export" + fmt] / theirs_out, b["Import" + fmt] / theirs_in
        load_ratio = b["Import" + fmt] / b["LoadCardFile"]
        r.target(f"{name} export / abook's {out_ratio:.2f}, at most 1", out_ratio <= 1)
        r.target(f"{name} import / abook's {in_ratio:.2f}, at most 1", in_ratio <= 1)
        r.target(f"{name} import / load of the card file {load_ratio:.2f}, at most 5",
                 load_ratio <= 5)


def growth_section(r, growth):
    r.section("growth per tenfold of the cards")
    worst, worst_what = 0.0, ""
    for what, by_size in growth.items():
        steps = [by_size[b] / max(by_size[a], 1e-9) for a, b in zip(SIZES, SIZES[1:])]
        r.ratio(f"growth of {what}, per tenfold " +
                ", ".join(f"{a} to {b}: {s:.2f}" for (a, b), s in zip(zip(SIZES, SIZES[1:]),
                                                                         steps)), max(steps))
        if max(steps) > worst:
            worst, worst_what = max(steps), what
    r.target(f"largest growth per tenfold {worst:.2f} ({worst_what}), at most 11", worst <= 11)


def main():
    # TESSARY_COMPARE_ONLY=search,window (names of the sections below) runs only those, for a
    # developer checking one figure; the full run is the one whose targets count.
    only = {w for w in os.environ.get("TESSARY_COMPARE_ONLY", "").split(",") if w}
    wanted = lambda name: not only or name in only
    cards = Cards(os.path.abspath(sys.argv[1]))
    b = benchmarks(cards) if wanted("search") or wanted("save") else {}
    r = Report()
    growth = {}
    if wanted("load"):
        load_section(r, cards, growth)
    if wanted("search"):
        search_section(r, cards, b, growth)
    if wanted("window"):
        window_section(r, cards, growth)
    if wanted("save"):
        save_section(r, cards, b, growth)
    if wanted("dump"):
        dump_section(r, cards, growth)
    if wanted("exchange"):
        exchange_section(r, cards)
    growth_section(r, growth)
    r.close()


if __name__ == "__main__":
    main()
