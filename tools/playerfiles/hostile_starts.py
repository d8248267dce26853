#!/usr/bin/env python3
"""Starts the real game twice on each hostile player file and says what it made of it.

  hostile_starts.py PATH_TO_ZENTRAK [CASE...]

Options cases put a hand-edited, older or damaged config.txt in a fresh user folder, start
the game headless (SDL's dummy video driver, the null device), wait for its first frame and
end it with SIGTERM; the table gives the options the game wrote back (its values in memory)
after each start. Map cases put a
player's map in the scenarios folder, start the game, attack that map from the battle
browser's custom tab, wait for the battle to load (its first load writes the map back)
and end the game with SIGTERM; the table gives the map's prop entries after each start
and how many props the battle placed (from the debug log). Prints a Markdown table."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "process"))
import game_exit_test as player  # noqa: E402
import xinput  # noqa: E402
import xvfb  # noqa: E402

WIDTH, HEIGHT = 1024, 768
MENU_BATTLES = (90, 718)
BROWSER_CUSTOM_TAB = (335, 56)
CUSTOM_LIST = (300, 124)  # the first row of the custom list
BROWSER_ATTACK = (720, 700)
ATTACK_ANY_UNITS = (694, 413)  # a player's map brings no designs of its own
SECONDS = 300

OPTION_KEYS = ["OPTIONS_MASTERVOLUME", "OPTIONS_SFX", "OPTIONS_MUSIC", "OPTIONS_INTERFACE_VOLUME",
               "OPTIONS_GRAPHICS_DETAIL"]

FULL_CONFIG = ("[config]\nMOTIONBLUR = 1.00\nBLOOD = 1.00\nCLOUDS = 1.00\nINVERTZOOM = 0.00\nTRACKS = 1.00\n"
               "DRIFTINGSMOKE = 1.00\nTRANSITIONS = 1.00\nSHADOWS = 1.00\nSHADOWMAPS = 1.00\nCAMERASHAKE = 1.00\n"
               "DISTORTION = 1.00\nOPTIONS_SFX = 0.70\nOPTIONS_MUSIC = 0.60\nOPTIONS_MASTERVOLUME = 0.90\n"
               "OPTIONS_INTERFACE_VOLUME = 1.00\nMAX_CORPSES_PER_SQUARE = 10.00\nSOUND_HEIGHT_FALLOFF = 0.75\n"
               "OPTIONS_GRAPHICS_DETAIL = 1.00\nOPTIONS_MAP_SCROLL_SPEED = 0.20\nOPTIONS_MAX_CLOUD_ALPHA = 0.80\n"
               "OPTIONS_SHOW_PATHS = 0.00\nOPTIONS_SHOW_DAMAGE = 1.00\nOPTIONS_SHOW_HEALTH = 1.00\n"
               "OPTIONS_CFILTER_ALL = 1.00\nOPTIONS_CFILTER_POSTED = 1.00\nOPTIONS_CFILTER_PERSONAL = 1.00\n"
               "OPTIONS_CFILTER_DOWNLOADED = 1.00\nOPTIONS_CFILTER_FRIENDS = 1.00\n")

OPTION_CASES = {
    "bare master volume with a trailing space": "[config]\nOPTIONS_MASTERVOLUME \n" + FULL_CONFIG[9:],
    "bare master volume alone": "[config]\nOPTIONS_MASTERVOLUME \nOPTIONS_SFX = 0.60\n",
    "older file holding only BLOOD = 0": "[config]\nBLOOD = 0\n",
    "master volume named twice, first unusable": FULL_CONFIG.replace(
        "OPTIONS_MASTERVOLUME = 0.90\n", "OPTIONS_MASTERVOLUME = loud\nOPTIONS_MASTERVOLUME = 0.40\n"),
    "key that would open a section": FULL_CONFIG.replace("[config]\n", "[config]\n  [OPTIONS_SFX = 0.30\n"),
    "long number, three decimals": FULL_CONFIG.replace(
        "OPTIONS_MUSIC = 0.60", "OPTIONS_MUSIC = 0.500000000000000000000000000000000001").replace(
        "OPTIONS_SFX = 0.70", "OPTIONS_SFX = 0.333"),
    "empty [config] section": "[config]\n",
    "values not numbers, nan, 1e30": FULL_CONFIG.replace("OPTIONS_MASTERVOLUME = 0.90", "OPTIONS_MASTERVOLUME = nan")
    .replace("OPTIONS_SFX = 0.70", "OPTIONS_SFX = 1e30").replace("OPTIONS_MUSIC = 0.60", "OPTIONS_MUSIC = -"),
    "long values (5,000 characters)": FULL_CONFIG.replace("OPTIONS_MUSIC = 0.60", "OPTIONS_MUSIC = 0." + "6" * 5000)
    + "MY_OWN_KEY = " + "x" * 5000 + "\n",
    "binary junk in the section": b"\x7fELF\x02\x00\x01\xff\n[config]\n\x00\xff\xfe\x01 = \x80\x81\x00\n"
    b"OPTIONS_MASTERVOLUME = \x00\xfe\nOPTIONS_SFX\x00 = 0.50\n\xef\xbb\xbf\r\r\nOPTIONS_MUSIC = 0.30\xff\n"
    + bytes(range(256)),
    "binary junk, no section": bytes((i * 97 + 13) % 256 for i in range(4096)),
}


def bushes(count, start=0):
    return "".join(f"{i} = {100 + (start + i) % 1400},{300 + (i // 1400) * 40},40,40,{(i * 37) % 360}\n"
                   for i in range(count))


MAP_CASES = {
    "4,100 extra props": "[prop_bush]\n" + bushes(4100),
    "angles past a turn": "[prop_rock_small]\n0 = 500,500,30,30,2076\n1 = 520,500,30,30,359.7\n"
                          "2 = 540,500,30,30,-725\n3 = 560,500,30,30,360\n",
    "unknown sections": "[PROP_BUSH]\n0 = 1.5,2.5,3,4,725\n\n[prop_" + "n" * 300 + "]\n0 = 7,8,9,10,11\n\n"
                        "[notes]\nnote = 1," + "5" * 100 + ".25,3,4,5\nwho = \" spaced \"\nbare key\n",
    "empty entries": "[prop_bush]\n0 = 600,600,40,40,0\n1\n2 = \n3 = 1,2\n",
    "long values": "[prop_rock_small]\n0 = 500,500,30,30,0." + "5" * 3000 + "\n\n[notes]\nnote = " + "7" * 5000
                   + "\nwho = \" spaced \"\n\n[prop_fx_newer]\n0 = 1," + "2" * 200 + ",3,4,5\n",
    "shadow map named twice": "",
}


class Failure(Exception):
    pass


def tutorial_pages(program):
    pages = []
    with open(os.path.join(os.path.dirname(program), "data", "tutorial.csv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#,"):
                pages.append(line.split(",")[1].strip())
    return pages


class Game:
    def __init__(self, program, display, user, headless=False):
        self.program = program
        self.user = user
        self.root = os.path.join(user, "Zentrak")
        self.log = os.path.join(self.root, "debug", "debug.txt")
        env = dict(os.environ)
        env.update({"DISPLAY": display, "ZENTRAK_USER_DIR": user})
        for name in ("SDL_VIDEODRIVER", "ZENTRAK_GRAPHICS", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        if headless:
            env.pop("DISPLAY", None)
            env["SDL_VIDEODRIVER"] = "dummy"
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
        # The last start's log would answer every wait at once.
        if os.path.exists(self.log):
            os.remove(self.log)
        self.out = open(os.path.join(user, "output.txt"), "a")
        self.process = subprocess.Popen([program], cwd=os.path.dirname(program), env=env, stdout=self.out,
                                        stderr=subprocess.STDOUT)

    def alive(self):
        return self.process.poll() is None

    def log_text(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def wait_for(self, text, what):
        deadline = time.time() + SECONDS
        while time.time() < deadline:
            if text in self.log_text():
                return
            if self.process.poll() is not None:
                raise Failure(f"the game ended ({self.process.returncode}) before {what}")
            time.sleep(0.3)
        raise Failure(f"timed out waiting for {what}")

    def end(self, how):
        if self.process.poll() is None:
            if how == "escape":
                return
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(120)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the game did not end")
        self.out.close()
        return status


def stop(game):
    """A game a failed case left running is ended."""
    if game and game.process.poll() is None:
        game.process.kill()
        game.process.wait()


def fresh_user(program):
    user = tempfile.mkdtemp(prefix="zentrak-hostile-")
    root = os.path.join(user, "Zentrak")
    os.makedirs(root)
    with open(os.path.join(root, "prefs.ini"), "w") as f:
        f.write(f"[prefs]\nwidth = {WIDTH}\nheight = {HEIGHT}\nwindowed = 1\n")
    with open(os.path.join(root, "tutorial_seen.ini"), "w") as f:
        f.write("[seen]\n" + "".join(p + "\n" for p in tutorial_pages(program)))
    return user, root


def first_values(text):
    values = {}
    counts = {}
    for line in text.split("\n")[1:]:
        if " = " not in line:
            continue
        key, value = line.split(" = ", 1)
        counts[key] = counts.get(key, 0) + 1
        values.setdefault(key, value)
    return values, counts


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return 0.0


def run_options_case(program, name, text):
    user, root = fresh_user(program)
    path = os.path.join(root, "config.txt")
    with open(path, "wb") as f:
        f.write(text.encode() if isinstance(text, str) else text)
    rows = []
    previous = None
    game = None
    try:
        for start in (1, 2):
            game = Game(program, None, user, headless=True)
            game.wait_for("First frame presented", "the first frame")
            time.sleep(1.0)
            status = game.end("sigterm")
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                written = f.read()
            values, counts = first_values(written)
            audible = number(values.get("OPTIONS_MASTERVOLUME")) > 0 and any(
                number(values.get(k)) > 0 for k in ("OPTIONS_SFX", "OPTIONS_MUSIC", "OPTIONS_INTERFACE_VOLUME"))
            rows.append({
                "start": start,
                "status": status,
                "values": [values.get(k, "missing") for k in OPTION_KEYS],
                "keys": len(counts),
                "repeated": sum(1 for c in counts.values() if c > 1),
                "audible": "yes" if audible else "no",
                "same": "" if previous is None else ("same file" if written == previous else "file changed"),
            })
            previous = written
    finally:
        stop(game)
        shutil.rmtree(user, ignore_errors=True)
    return rows


def map_text(program, case):
    with open(os.path.join(os.path.dirname(program), "data", "scenarios", "01_border_crossing",
                           "scenario.txt")) as f:
        text = f.read()
    text = text.replace("name = border_crossing", "name = 3141_hostile").replace("id = 1\n", "id = 3141_hostile\n")
    if case == "shadow map named twice":
        text = text.replace("\nshadowmap\n", "\nshadowmap = procedural\nshadowmap = procedural\n")
    else:
        text = text.replace("\nshadowmap\n", "\nshadowmap = procedural\n")
    return text + "\n" + MAP_CASES[case]


KNOWN_PROP_SECTIONS = {"prop_bush", "prop_rock_small"}
NUMBER = re.compile(r"^\s*-?[0-9.]+\s*$")


def sections_of(text):
    """(name, lines) of each section, in file order."""
    sections = []
    for line in text.split("\n"):
        if line.startswith("["):
            sections.append((line.strip()[1:-1], []))
        elif sections and line.strip():
            sections[-1][1].append(line)
    return sections


def prop_entries(text):
    """Entries of five numbers in prop sections (any case), the number of sections, and the
    number of angles written as 360 or more in the sections of known prop types."""
    entries, wide = 0, 0
    sections = sections_of(text)
    for name, lines in sections:
        if "prop_" not in name.lower():
            continue
        for line in lines:
            cells = line.split("=", 1)[1].split(",") if "=" in line else []
            if len(cells) == 5 and all(NUMBER.match(c) for c in cells):
                entries += 1
                if name in KNOWN_PROP_SECTIONS and float(cells[4]) >= 360:
                    wide += 1
    return entries, len(sections), wide


def odd_sections_kept(case_text, written):
    """How many of the case's sections of no known prop type are in the written map, line
    for line as the case wrote them."""
    odd = [(n, lines) for n, lines in sections_of(case_text) if n not in KNOWN_PROP_SECTIONS]
    kept = sum(1 for n, lines in odd if "[" + n + "]\n" + "".join(line + "\n" for line in lines) in written)
    return f"{kept} of {len(odd)}"


def run_map_case(program, display, x, name):
    user, root = fresh_user(program)
    folder = os.path.join(root, "scenarios", "3141_hostile")
    os.makedirs(folder)
    path = os.path.join(folder, "scenario.ini")
    original = map_text(program, name)
    with open(path, "w") as f:
        f.write(original)
    before_entries, before_sections, _ = prop_entries(original)
    rows = []
    previous = None
    game = None
    try:
        for start in (1, 2):
            game = Game(program, display, user)
            game.wait_for("First frame presented", "the first frame")
            try:
                player.capture_menu(game, x)
                player.press_until_changed(game, x, lambda: x.click(*MENU_BATTLES), player.SCREEN_MIDDLE, "Battles")
                player.press_until_changed(game, x, lambda: x.click(*BROWSER_CUSTOM_TAB), CUSTOM_LIST, "Custom Maps")
            except player.Failure as failure:
                raise Failure(str(failure))
            deadline = time.time() + SECONDS
            while "progress" not in game.log_text():
                if time.time() > deadline or not game.alive():
                    raise Failure("the battle did not start loading")
                x.click(*BROWSER_ATTACK)
                time.sleep(2.0)
                x.click(*ATTACK_ANY_UNITS)
                for _ in range(25):
                    if "progress" in game.log_text():
                        break
                    time.sleep(0.2)
            game.wait_for("props placed", "the props to be placed")
            game.wait_for("progress 0.85", "the battle to load")
            status = game.end("sigterm")
            log = game.log_text()
            placed = re.search(r"Battle map \[([^\]]*)\]: (\d+) of its (\d+) props placed", log)
            with open(path) as f:
                written = f.read()
            entries, sections, wide = prop_entries(written)
            shadow = re.search(r"^shadowmap = (.*)$", written, re.M)
            rows.append({
                "start": start,
                "status": status,
                "map": placed.group(1) if placed else "?",
                "entries": entries,
                "sections": sections,
                "wide": wide,
                "odd": odd_sections_kept(MAP_CASES[name], written),
                "placed": f"{placed.group(2)} of {placed.group(3)}" if placed else "not logged",
                "shadow": shadow.group(1) if shadow else "none",
                "same": "" if previous is None else ("same file" if written == previous else "file changed"),
            })
            previous = written
    finally:
        stop(game)
        shutil.rmtree(user, ignore_errors=True)
    return rows, before_entries, before_sections


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    wanted = set(sys.argv[2:])
    server, display = xvfb.start_display(WIDTH, HEIGHT)
    try:
        x = xinput.Display(display)
        print("| options file | start | exit | " + " | ".join(k.replace("OPTIONS_", "") for k in OPTION_KEYS) +
              " | keys | named twice | audible | next start |")
        print("|---|---|---|" + "---|" * len(OPTION_KEYS) + "---|---|---|---|")
        for name, text in OPTION_CASES.items():
            if wanted and name not in wanted:
                continue
            try:
                for r in run_options_case(program, name, text):
                    print(f"| {name} | {r['start']} | {r['status']} | " + " | ".join(r["values"]) +
                          f" | {r['keys']} | {r['repeated']} | {r['audible']} | {r['same']} |", flush=True)
            except Failure as failure:
                print(f"| {name} | FAILED: {failure} |", flush=True)
        print()
        print("| map | prop entries before | start | exit | prop entries after | sections | odd sections kept | "
              "angles >= 360 | battle placed | shadow map | next start |")
        print("|---|---|---|---|---|---|---|---|---|---|---|")
        for name in MAP_CASES:
            if wanted and name not in wanted:
                continue
            try:
                rows, entries, sections = run_map_case(program, display, x, name)
                for r in rows:
                    print(f"| {name} | {entries} in {sections} sections | {r['start']} | {r['status']} | "
                          f"{r['entries']} | {r['sections']} | {r['odd']} | {r['wide']} | {r['placed']} | "
                          f"{r['shadow'][:12]} | {r['same']} |",
                          flush=True)
            except Failure as failure:
                print(f"| {name} | FAILED: {failure} |", flush=True)
    finally:
        server.kill()
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
