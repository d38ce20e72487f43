#!/usr/bin/python3
# Loads pages written by `kexstats report --html` in a headless Chromium and checks what a
# person sees there: the counts, filtering, folding and unfolding, highlighting, escaping.
#
# usage: report_browser_test.py KEXSTATS SCREENSHOT.png [unittest arguments, e.g. SmallRunTest]
# Exits 77 (skipped) only when chromium is not installed.
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stats_fixtures as fx  # noqa: E402

TOOL = None
SCREENSHOT = None
CHROMIUM = fx.find_chromium()

SCRIPT_CONTENT = "<script>window.__pwned=1</script> & co"
# Ends a script element even where ">" is escaped.
SCRIPT_END_CONTENT = "</script ><script>window.__pwned=4</script><!--"
MARKUP_NAME = "<img src=x onerror=window.__pwned=2>.stats"
TITLE = "<script>window.__pwned=3</script> Nightly & review"

# The small run: name, the state the report must give it, current and baseline files
# ((root content, children), bytes, or None for no file).
SMALL_RUN = [
    ("alpha.stats", "differ",
     ("Run", [("s", "volume"), ("d", "1.5"), ("s", SCRIPT_CONTENT)]),
     ("Run", [("s", "volume"), ("d", "2.5"), ("s", "plain")])),
    ("beta-folded.stats", "differ",
     ("Run", [("s", "item %d" % n) for n in range(1, 31)] + [("d", "7")]),
     ("Run", [("s", "item %d" % n) for n in range(1, 31)] + [("d", "8")])),
    ("gamma-many.stats", "differ",
     ("Run", [("d", "%d" % n) for n in range(120)]),
     ("Run", [("d", "%d" % (n + 1000)) for n in range(120)])),
    (MARKUP_NAME, "differ",
     ("Run", [("s", "ctl\x01\ttab\xe9"), ("s", SCRIPT_END_CONTENT)]),
     ("Run", [("s", "ctl")])),
    ("new-tree.stats", "new",
     ("Run", [("s", "group", [("d", "3", [("s", "leaf")])]), ("s", "other")]), None),
    ("old.stats", "stale", None, ("Run", [("s", "gone")])),
    ("broken.stats", "unreadable", b"Run|\nz\tz|x|||\n", ("Run", [])),
    ("same-1.stats", "match", ("Run", [("s", "x")]), ("Run", [("s", "x")])),
    ("same-2.stats", "match", ("Run", [("d", "2")]), ("Run", [("d", "2")])),
]
STATES = ["match", "differ", "new", "stale", "unreadable"]


def write_side(path, side):
    if side is None:
        return
    if isinstance(side, bytes):
        fx.write_bytes(path, side)
    else:
        fx.write_stats(path, side[0], side[1])


def names_in(state):
    return sorted(name for name, expected, _, _ in SMALL_RUN if expected == state)


class BrowserCase(unittest.TestCase):
    """Writes a run into a scratch directory, reports it and opens one browser for the class."""

    @classmethod
    def write_run(cls, run_dir):
        raise NotImplementedError

    report_options = ()

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="kexstats-report-")
        os.makedirs(os.path.join(cls.scratch, "out"))
        os.makedirs(os.path.join(cls.scratch, "base"))
        cls.write_run(cls.scratch)
        cls.page = os.path.join(cls.scratch, "report.html")
        result = fx.run_report(TOOL, cls.scratch, cls.page, *cls.report_options)
        if result.returncode != 0:
            raise AssertionError("kexstats report failed: " + result.stderr)
        cls.browser = fx.start_browser(CHROMIUM)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.scratch)

    def load(self):
        self.browser.get("file://" + self.page)
        self.wait_for_trees()

    def wait_for_trees(self, within=None):
        """Waits until every trees box shown has unpacked its trees, which the page does on its own."""
        from selenium.webdriver.support.ui import WebDriverWait
        WebDriverWait(self.browser, 30).until(lambda _: not self.css(".trees:not([data-ready])", within))

    def js(self, script, *arguments):
        return self.browser.execute_script(script, *arguments)

    def css(self, selector, within=None):
        from selenium.webdriver.common.by import By
        return (within or self.browser).find_elements(By.CSS_SELECTOR, selector)

    def shown_names(self):
        return sorted(cell.text for cell in self.css("#files > tbody > tr.file > td:nth-child(2)"))

    def detail_of(self, name):
        """The details box of the file named `name` as displayed, opening it when it is closed."""
        for row in self.css("#files > tbody > tr.file"):
            if row.find_elements("css selector", "td:nth-child(2)")[0].text != name:
                continue
            if "open" not in row.get_attribute("class").split():
                row.find_elements("css selector", "button.name")[0].click()
            detail = self.js("return arguments[0].nextElementSibling;", row)
            self.wait_for_trees(detail)
            return detail
        raise AssertionError("no row for " + name)

    def tree_item(self, detail, side, path):
        items = self.css(".tree-column.%s li[data-path='%s'] > .row > .item" % (side, path), detail)
        return items[0] if items else None


class SmallRunTest(BrowserCase):
    report_options = ("--title", TITLE)

    @classmethod
    def write_run(cls, run_dir):
        for name, _, current, baseline in SMALL_RUN:
            write_side(os.path.join(run_dir, "out", name), current)
            write_side(os.path.join(run_dir, "base", name), baseline)

    def test_summary_counts_and_directories(self):
        self.load()
        for state, name in enumerate(STATES):
            with self.subTest(state=name):
                cell = self.css("#counts td[data-state='%d']" % state)[0]
                self.assertEqual(cell.text, str(len(names_in(name))))
        self.assertEqual(self.css("#output-dir")[0].text, os.path.join(self.scratch, "out"))
        self.assertEqual(self.css("#baseline-dir")[0].text, os.path.join(self.scratch, "base"))
        self.assertRegex(self.css("#run-time")[0].text, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

    def test_rows_after_filtering_by_status_and_typed_name(self):
        everything = sorted(name for name, _, _, _ in SMALL_RUN)
        cases = [
            # (states left ticked, typed text, names shown)
            (STATES, "", everything),
            (["differ"], "", names_in("differ")),
            (["new", "stale", "unreadable"], "", sorted(names_in("new") + names_in("stale") + names_in("unreadable"))),
            (STATES, "ALP", ["alpha.stats"]),
            (STATES, "same-", ["same-1.stats", "same-2.stats"]),
            (["match"], "2", ["same-2.stats"]),
            (["differ"], "l", ["alpha.stats", "beta-folded.stats"]),
            (STATES, "<img", [MARKUP_NAME]),
            (STATES, "no such file", []),
            ([], "", []),
        ]
        for ticked, typed, expected in cases:
            with self.subTest(ticked=ticked, typed=typed):
                self.load()
                for box in self.css("#filters input[type=checkbox]"):
                    if box.get_attribute("value") not in ticked:
                        box.click()
                if typed:
                    self.css("#name-filter")[0].send_keys(typed)
                self.assertEqual(self.shown_names(), sorted(expected))
                self.assertEqual(self.css(".shown-count")[0].text,
                                 "%d of %d files shown" % (len(expected), len(SMALL_RUN)))

    def test_subtree_opens_and_closes_on_a_click(self):
        self.load()
        detail = self.detail_of("new-tree.stats")
        group = self.css("li[data-path='/1'] > .row", detail)[0]
        below = lambda: self.css("li[data-path='/1/1'] > .row", detail)  # noqa: E731
        self.assertTrue(not below() or not below()[0].is_displayed(), "a subtree without differences starts closed")
        group.click()
        self.assertTrue(below()[0].is_displayed())
        self.assertEqual(self.css("li[data-path='/1/1'] > .row > .item", detail)[0].text, "/1/1 d 3")
        self.assertEqual(self.css("li[data-path='/1/1/1']", detail), [], "rendered only when /1/1 opens")
        group.click()
        self.assertFalse(below()[0].is_displayed())

    def test_changed_values_are_highlighted_in_both_trees_and_tabled(self):
        self.load()
        detail = self.detail_of("alpha.stats")
        for side, path, text, changed in [("current", "/2", "1.5", True), ("baseline", "/2", "2.5", True),
                                          ("current", "/3", SCRIPT_CONTENT, True), ("current", "/1", "volume", False),
                                          ("baseline", "/1", "volume", False)]:
            with self.subTest(side=side, path=path):
                item = self.tree_item(detail, side, path)
                self.assertIn(text, item.text)
                self.assertEqual("changed" in item.get_attribute("class").split(), changed)
                background = item.value_of_css_property("background-color")
                self.assertEqual(background != "rgba(0, 0, 0, 0)", changed, background)
        rows = [[cell.text for cell in self.css("td", row)] for row in self.css("table.diffs tr.diff", detail)]
        self.assertEqual(rows[0][:6], ['/2 ("volume")', "number", "d 1.5", "d 2.5", "1", "0.4"])
        self.assertEqual(rows[1][:4], ['/3 ("volume")', "string", "s " + SCRIPT_CONTENT, "s plain"])

    def test_unchanged_stretch_is_folded_until_clicked(self):
        self.load()
        detail = self.detail_of("beta-folded.stats")
        self.assertIsNone(self.tree_item(detail, "current", "/5"))
        self.assertIn("changed", self.tree_item(detail, "current", "/31").get_attribute("class"))
        fold = self.css(".tree-column.current button.unfold", detail)[0]
        self.assertEqual(fold.text, "30 unchanged items")
        fold.click()
        self.assertIn("item 5", self.tree_item(detail, "current", "/5").text)
        self.assertNotIn("changed", self.tree_item(detail, "current", "/5").get_attribute("class"))

    def test_long_difference_list_is_capped_with_more_to_expand(self):
        self.load()
        detail = self.detail_of("gamma-many.stats")
        self.assertEqual(len(self.css("table.diffs tr.diff", detail)), 50)
        more = self.css(".differences button.more", detail)[0]
        self.assertEqual(more.text, "50 more")
        more.click()
        self.assertEqual(len(self.css("table.diffs tr.diff", detail)), 100)
        self.assertIn("20 more not in this report", detail.text)

    def test_markup_in_files_shows_as_text_and_runs_nothing(self):
        self.load()
        self.assertIsNone(self.js("return window.__pwned === undefined ? null : window.__pwned;"))
        self.assertEqual(self.browser.title, TITLE)
        self.assertEqual(self.css("h1")[0].text, TITLE)
        self.assertEqual(len(self.css("img")), 0)
        self.assertEqual(len(self.css("script")), 2, "only the data block and the page's own script")
        detail = self.detail_of("alpha.stats")
        self.assertEqual(self.css("table.diffs td.current .value", detail)[1].text, SCRIPT_CONTENT)
        detail = self.detail_of(MARKUP_NAME)
        self.assertEqual(self.tree_item(detail, "current", "/1").text, "/1 s ctl\\x01\\ttab\\xE9")
        self.assertEqual(self.tree_item(detail, "current", "/2").text, "/2 s " + SCRIPT_END_CONTENT)
        self.assertEqual(self.css("table.diffs td.where", detail)[2].text, '/2 ("ctl\\x01\\ttab\\xE9")',
                         "a label is escaped once")
        self.assertIsNone(self.js("return window.__pwned === undefined ? null : window.__pwned;"))

    def test_unreadable_file_shows_the_library_report_lines(self):
        self.load()
        detail = self.detail_of("broken.stats")
        self.assertIn("[PQS Stats Baseline Check Error]: z\\tz: No takers for this class name\n",
                      self.css("pre.report", detail)[0].text)

    def test_screenshot_of_the_small_report(self):
        self.browser.set_window_size(1200, 1000)
        self.load()
        self.assertTrue(self.browser.save_screenshot(SCREENSHOT))
        with open(SCREENSHOT, "rb") as shot:
            self.assertEqual(shot.read(8), b"\x89PNG\r\n\x1a\n")


class TreeLimitsTest(BrowserCase):
    """Trees too deep or too large for the page are cut to what leads to the differences."""

    DEPTH = 3000
    WIDTH = 5000
    LIMIT = 2000  # items of a tree that the page keeps whole, the root included

    @classmethod
    def write_run(cls, run_dir):
        def chain(bottom):
            node = ("d", bottom)
            for level in range(cls.DEPTH):
                node = ("s", "level %d" % level, [node])
            return [node]
        fx.write_stats(os.path.join(run_dir, "out", "deep.stats"), "Run", chain("1"))
        fx.write_stats(os.path.join(run_dir, "base", "deep.stats"), "Run", chain("2"))
        wide = [("d", "%d" % n) for n in range(cls.WIDTH)]
        fx.write_stats(os.path.join(run_dir, "out", "wide.stats"), "Run", wide[:2500] + [("d", "-1")] + wide[2501:])
        fx.write_stats(os.path.join(run_dir, "base", "wide.stats"), "Run", wide)
        for name, children in (("at-limit.stats", cls.LIMIT - 1), ("over-limit.stats", cls.LIMIT)):
            items = [("d", "%d" % n) for n in range(children)]
            fx.write_stats(os.path.join(run_dir, "out", name), "Run", items[:-1] + [("d", "-1")])
            fx.write_stats(os.path.join(run_dir, "base", name), "Run", items)

    def test_wide_tree_keeps_the_changed_item_and_counts_the_rest(self):
        self.load()
        detail = self.detail_of("wide.stats")
        self.assertIn("changed", self.tree_item(detail, "current", "/2501").get_attribute("class"))
        omitted = [li.text for li in self.css(".tree-column.current li.omitted", detail)]
        # The changed item comes with four siblings on each side, as context.
        self.assertEqual(omitted, ["2496 items not in this report (kexstats show lists them)",
                                   "2495 items not in this report (kexstats show lists them)"])
        self.assertIn("2497 d 2496", self.tree_item(detail, "current", "/2497").text)
        self.assertIn("2505 d 2504", self.tree_item(detail, "current", "/2505").text)
        self.assertIsNone(self.tree_item(detail, "current", "/2496"))

    def test_a_tree_is_kept_whole_up_to_the_limit(self):
        self.load()
        for name, children, omitted in [("at-limit.stats", self.LIMIT - 1, []),
                                        ("over-limit.stats", self.LIMIT, ["%d items" % (self.LIMIT - 5)])]:
            with self.subTest(name=name):
                detail = self.detail_of(name)
                self.assertIn("changed", self.tree_item(detail, "current", "/%d" % children).get_attribute("class"))
                texts = [li.text for li in self.css(".tree-column.current li.omitted", detail)]
                self.assertEqual([text.split(" not in")[0] for text in texts], omitted)

    def test_deep_tree_loads_and_says_what_is_cut(self):
        self.load()
        # Below an s item the library's check does not look, but the whole tree counts: it differs.
        self.assertEqual(self.css("#counts td[data-state='0']")[0].text, "0")
        detail = self.detail_of("deep.stats")
        row = self.css("table.diffs tr.diff", detail)[0]
        self.assertIn("unchecked", row.get_attribute("class"))
        self.assertEqual(self.css("td.kind", row)[0].text, "number")
        self.assertEqual(self.css("td.note", row)[0].text, "below a typed item: not compared by the library\u2019s check")
        self.assertTrue(self.css(".tree-column.current li.omitted", detail))


class NumbersTest(BrowserCase):
    """Where the number differences lie, drawn from the counts status gives, and each differing
    number's history beside it: the baselines are in a git repository, accepted over days."""

    # The volume of drift-a.stats as each day's commit accepted it, then as the run has it.
    VOLUMES = [1000.0, 1000.25, 1000.5]
    CURRENT_VOLUME = math.nextafter(1000.5, 2000.0)

    @staticmethod
    def mesh(volume, area=6.0):
        return ("Mesh", [("s", "volume [mm3]"), ("d", fx.number_text(volume)), ("s", "area [mm2]"), ("d", fx.number_text(area))])

    @classmethod
    def write_run(cls, run_dir):
        fx.git(run_dir, "init", "-q")
        fx.write_bytes(os.path.join(run_dir, ".gitignore"), b"out/\n")
        fx.write_stats(os.path.join(run_dir, "base", "drift-b.stats"), *cls.mesh(2.0, 7.0))
        for day, volume in enumerate(cls.VOLUMES, start=1):
            fx.write_stats(os.path.join(run_dir, "base", "drift-a.stats"), *cls.mesh(volume))
            fx.git(run_dir, "add", "-A", day=day)
            fx.git(run_dir, "commit", "-q", "-m", "accept day %d" % day, day=day)
        cls.commits = fx.git(run_dir, "log", "--reverse", "--format=%h %cI").split("\n")[:len(cls.VOLUMES)]
        out = lambda name: os.path.join(run_dir, "out", name)  # noqa: E731
        fx.write_stats(out("drift-a.stats"), *cls.mesh(cls.CURRENT_VOLUME, math.nextafter(6.0, 0.0)))
        fx.write_stats(out("drift-b.stats"), *cls.mesh(math.nextafter(2.0, 0.0), 7.0))
        fx.write_stats(out("big.stats"), "Mesh", [("s", "mass [g]"), ("d", fx.number_text(15.0))])
        fx.write_stats(os.path.join(run_dir, "base", "big.stats"), "Mesh", [("s", "mass [g]"), ("d", fx.number_text(10.0))])
        fx.write_stats(out("shape.stats"), "Mesh", [("s", "faces"), ("s", "six")])
        fx.write_stats(os.path.join(run_dir, "base", "shape.stats"), "Mesh", [("s", "faces"), ("d", "6")])

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.status = fx.run_status_json(TOOL, cls.scratch)
        command = [TOOL, "status", "--output-dir", os.path.join(cls.scratch, "out"), "--baseline-dir",
                   os.path.join(cls.scratch, "base")]
        cls.status_text = subprocess.run(command, capture_output=True, text=True, check=False).stdout

    def bars(self, chart):
        return {int(bar.get_attribute("data-decade")): int(bar.get_attribute("data-count")) for bar in self.css("rect.bar", chart)}

    def test_run_histogram_agrees_with_status_text_and_json(self):
        self.load()
        chart = self.css("svg.histogram.run")[0]
        decades = self.status["numbers"]["decades"]
        from_json = {d: n for d, n in enumerate(self.status["numbers"]["byDecade"]) if n > 0}
        from_text = {}
        for line in self.status_text.split("\n"):
            match = re.match(r"^  (\S+ to \S+|not finite) +#* +([0-9]+)$", line)
            if match and int(match.group(2)) > 0:
                from_text[decades.index(match.group(1))] = int(match.group(2))
        self.assertEqual(from_json, {0: 3, 15: 1}, "three last-bit drifts and one large change")
        self.assertEqual(self.bars(chart), from_json)
        self.assertEqual(self.bars(chart), from_text, self.status_text)
        self.assertEqual([t.get_attribute("textContent") for t in self.css("rect.bar title", chart)],
                         ["1e-16 to 1e-15: 3 differences", "1e-1 to 1: 1 difference"])
        self.assertEqual(len(self.css("text.tick", chart)), 17, "one column a decade from 1e-16 to 2")

    def test_top_labels_are_those_of_status_in_its_order(self):
        self.load()
        rows = self.css("svg.top-labels g.label-row")
        labels = self.status["numbers"]["largestByLabel"]
        self.assertEqual([row.get_attribute("data-label") for row in rows], [l["label"] for l in labels])
        self.assertEqual([l["label"] for l in labels], ["mass [g]", "area [mm2]", "volume [mm3]"])
        hover = self.css("title", rows[0])[0].get_attribute("textContent")
        self.assertEqual(hover, 'big.stats /2 ("mass [g]"): 15 [current] vs 10 [baseline], abs diff 5, rel diff 0.3333333333333333')

    def test_a_files_histogram_shows_its_own_counts(self):
        self.load()
        for name in ("drift-a.stats", "big.stats"):
            with self.subTest(name=name):
                expected = next(f for f in self.status["files"] if f["name"] == name)["differences"]["numbers"]["byDecade"]
                chart = self.css("svg.histogram.file", self.detail_of(name))[0]
                self.assertEqual(self.bars(chart), {d: n for d, n in enumerate(expected) if n > 0})
        self.assertEqual(self.css("svg.histogram.file", self.detail_of("shape.stats")), [], "no number differs there")

    def test_a_differing_number_shows_its_history_with_the_current_value_last(self):
        self.load()
        detail = self.detail_of("drift-a.stats")
        rows = {self.css("td.where", row)[0].text: row for row in self.css("table.diffs tr.diff", detail)}
        points = self.css("td.history svg.history circle", rows['/2 ("volume [mm3]")'])
        self.assertEqual(len(points), len(self.VOLUMES) + 1)
        hovers = [self.css("title", point)[0].get_attribute("textContent") for point in points]
        for commit, volume, hover in zip(self.commits, self.VOLUMES, hovers):
            short, date = commit.split(" ")
            self.assertEqual(hover, "%s %s: %s" % (short, date.replace("+00:00", "Z"), repr(volume).rstrip("0").rstrip(".")))
        self.assertEqual(hovers[-1], "current (not accepted): " + repr(self.CURRENT_VOLUME), "in its shortest text")
        self.assertIn("current", points[-1].get_attribute("class"))
        # area never changed in the history: where it started, then the current value.
        self.assertEqual(len(self.css("td.history circle", rows['/4 ("area [mm2]")'])), 2)
        # drift-b has one version only.
        detail = self.detail_of("drift-b.stats")
        self.assertEqual(len(self.css("td.history circle", detail)), 2)

    def test_screenshot_of_the_charts(self):
        # Tall enough for the run's charts and drift-a's histogram and history charts below them.
        self.browser.set_window_size(1200, 1800)
        self.load()
        self.detail_of("drift-a.stats")
        path = SCREENSHOT[:-4] + "-numbers.png"
        self.assertTrue(self.browser.save_screenshot(path))
        with open(path, "rb") as shot:
            self.assertEqual(shot.read(8), b"\x89PNG\r\n\x1a\n")
class RulesRunTest(BrowserCase):
    """A run under a rules file: the page gives each file the state `kexstats status` gives it,
    names the rule that let each difference through, and shows numbers in their shortest text."""

    RULES = ('[[rule]]\nlabel = "wall time [s]"\nignore = true\n'
             '\n[[rule]]\nlabel = "* [mm]"\nrel = 1e-9\n')
    RUN = [
        ("timed.stats", [("s", "wall time [s]"), ("d", "1.25")], [("s", "wall time [s]"), ("d", "3.5")]),
        ("mesh.stats", [("s", "height [mm]"), ("d", "26.460000000000004405")], [("s", "height [mm]"), ("d", "26.460000000000000853")]),
        ("nested.stats", [("s", "box", [("d", "11")])], [("s", "box", [("d", "10")])]),
        ("moved.stats", [("s", "height [mm]"), ("d", "27")], [("s", "height [mm]"), ("d", "26")]),
    ]

    @classmethod
    def write_run(cls, run_dir):
        for name, current, baseline in cls.RUN:
            fx.write_stats(os.path.join(run_dir, "out", name), "Run", current)
            fx.write_stats(os.path.join(run_dir, "base", name), "Run", baseline)
        fx.write_bytes(os.path.join(run_dir, "base", "kexstats.toml"), cls.RULES.encode())

    def status_states(self):
        import json
        import subprocess
        result = subprocess.run([TOOL, "status", "--json", "--output-dir", os.path.join(self.scratch, "out"),
                                 "--baseline-dir", os.path.join(self.scratch, "base")],
                                capture_output=True, text=True, check=False)
        return {entry["name"]: entry["status"] for entry in json.loads(result.stdout)["files"]}

    def test_each_file_has_the_state_status_gives_it(self):
        self.load()
        states = self.status_states()
        self.assertEqual(states, {"timed.stats": "match", "mesh.stats": "match", "nested.stats": "differ",
                                  "moved.stats": "differ"})
        shown = {row.find_elements("css selector", "td:nth-child(2)")[0].text:
                 row.find_elements("css selector", "td.status")[0].text
                 for row in self.css("#files > tbody > tr.file")}
        self.assertEqual(shown, states)
        self.assertNotIn("kexstats.toml", shown, "the rules file is no stats file")

    def test_a_difference_let_through_names_its_rule(self):
        self.load()
        for name, line in (("timed.stats", 1), ("mesh.stats", 5)):
            with self.subTest(name=name):
                detail = self.detail_of(name)
                notes = [cell.text for cell in self.css("table.diffs td.note", detail)]
                self.assertEqual(notes, ["let through by the rule at kexstats.toml:%d" % line])
                # A match with something let through has its packed trees, the value marked in both.
                for side in ("current", "baseline"):
                    self.assertIn("changed", self.tree_item(detail, side, "/2").get_attribute("class"))

    def test_numbers_show_in_their_shortest_text(self):
        self.load()
        detail = self.detail_of("mesh.stats")
        row = self.css("table.diffs tr.diff", detail)[0]
        self.assertEqual(self.css("td.current .value", row)[0].text, "26.460000000000004")
        self.assertEqual(self.css("td.baseline .value", row)[0].text, "26.46")
        self.assertEqual(self.css("td.abs", row)[0].text, "3.552713678800501e-15")
        self.assertEqual(self.tree_item(detail, "current", "/2").text, "/2 d 26.460000000000004")
        self.assertEqual(self.tree_item(detail, "current", "/").text, '/ root Run')


SAMPLE_SUITE = os.environ.get("KEXSTATS_SAMPLE_SUITE")


def run_sample_suite(run_dir, output, *arguments, **environment):
    """Runs the GoogleTest suite of the tool's tests (sample_suite.cpp) writing into run_dir/output,
    with its baselines in run_dir/base; returns the completed process."""
    import subprocess
    os.makedirs(os.path.join(run_dir, output), exist_ok=True)
    env = {key: value for key, value in os.environ.items() if not key.startswith(("GTEST_", "KEXSTATS_", "ZUL_"))}
    env.update({"ZUL_PQS_OUT": os.path.join(run_dir, output), "KEXStatsTree_InputPath": os.path.join(run_dir, "base"),
                "CI": ""}, **environment)
    return subprocess.run([SAMPLE_SUITE, *arguments], env=env, capture_output=True, text=True, check=False)


def status_of(scratch, *outputs):
    """What `kexstats status --json` says of each file of the run in the output folders given."""
    import json
    import subprocess
    command = [TOOL, "status", "--json", "--baseline-dir", os.path.join(scratch, "base")]
    for output in outputs:
        command += ["--output-dir", os.path.join(scratch, output)]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    return {entry["name"]: entry["status"] for entry in json.loads(result.stdout)["files"]}


class SuiteRunCase(BrowserCase):
    """Pages of runs of a real GoogleTest suite with the testing companion, its rules file beside
    the baselines: each file has the state that `kexstats status` gives it, in one colour per state."""

    RULES = '[[rule]]\nlabel = "wall time [s]"\nignore = true\n'

    @classmethod
    def make_baselines(cls, run_dir):
        fx.write_bytes(os.path.join(run_dir, "base", "kexstats.toml"), cls.RULES.encode())
        made = run_sample_suite(run_dir, "first", KEXSTATS_UPDATE_BASELINES="missing")
        if made.returncode != 0:
            raise AssertionError("the suite did not make its baselines: " + made.stdout + made.stderr)

    def shown_states(self):
        return {row.find_elements("css selector", "td:nth-child(2)")[0].text:
                row.find_elements("css selector", "td.status")[0].text
                for row in self.css("#files > tbody > tr.file")}

    def check_state_colours(self):
        """Each state's cells carry the one class of that state, which the style sheet colours."""
        self.load()
        data = self.js("return JSON.parse(document.getElementById('run-data').textContent);")
        classes, states = data["classes"], data["states"]
        for row in self.css("#files > tbody > tr.file"):
            cell = row.find_elements("css selector", "td.status")[0]
            state = states.index(cell.text)
            with self.subTest(file=row.find_elements("css selector", "td:nth-child(2)")[0].text):
                self.assertEqual(cell.get_attribute("class").split(), ["status", classes[state]])
                self.assertEqual(cell.value_of_css_property("color"),
                                 self.css("#counts td[data-state='%d']" % state)[0].value_of_css_property("color"))
                self.assertNotEqual(cell.value_of_css_property("color"), "rgba(0, 0, 0, 1)")


@unittest.skipUnless(SAMPLE_SUITE, "KEXSTATS_SAMPLE_SUITE names no suite")
class GatheredSuiteRunTest(SuiteRunCase):
    """A whole run gathered from two folders, with a file left over, a stray file and a conflict."""

    @classmethod
    def write_run(cls, run_dir):
        cls.report_options = ("--output-dir", os.path.join(run_dir, "b"))
        cls.make_baselines(run_dir)
        # An earlier run named a test otherwise: its file is left over, with no baseline.
        run_sample_suite(run_dir, "out", SAMPLE_RENAME="Mesh.Torus=Mesh.Torus2")
        cls.test_run = run_sample_suite(run_dir, "out", "--gtest_output=xml:" + os.path.join(run_dir, "gtest.xml"),
                                        SAMPLE_SHIFT="1")
        run_sample_suite(run_dir, "b", "--gtest_filter=Mesh.Sphere:Mesh.Deep")
        fx.write_bytes(os.path.join(run_dir, "out", "run.log"), b"make: done\n")

    def test_the_test_status_and_the_page_give_one_verdict(self):
        import xml.etree.ElementTree as ElementTree
        self.load()
        states = status_of(self.scratch, "out", "b")
        self.assertEqual(self.shown_states(), states)
        self.assertEqual(states["Mesh.Prism.stats"], "match")
        self.assertEqual(states["Mesh.Torus2.stats"], "leftover")
        self.assertEqual(states["run.log"], "ignored")
        self.assertEqual(states["Mesh.Deep.stats"], "conflict")
        cases = ElementTree.parse(os.path.join(self.scratch, "gtest.xml")).getroot().iter("testcase")
        failed = sorted("Mesh.%s.stats" % case.get("name") for case in cases if case.find("failure") is not None)
        self.assertEqual(failed, ["Mesh.Deep.stats", "Mesh.Strict.stats"])
        self.assertEqual(sorted(name for name, state in states.items() if state in ("differ", "conflict")), failed)
        notes = [cell.text for cell in self.css("table.diffs td.note", self.detail_of("Mesh.Prism.stats"))]
        self.assertEqual(notes, ["let through by the rule at kexstats.toml:1"])

    def test_every_state_has_its_own_colour(self):
        self.check_state_colours()


@unittest.skipUnless(SAMPLE_SUITE, "KEXSTATS_SAMPLE_SUITE names no suite")
class PartialSuiteRunTest(SuiteRunCase):
    """A filtered run: the baselines of the tests that did not run are neither passed nor failed."""

    @classmethod
    def write_run(cls, run_dir):
        cls.make_baselines(run_dir)
        run_sample_suite(run_dir, "out", "--gtest_filter=Mesh.Cube:Mesh.Prism", SAMPLE_SHIFT="1")

    def test_baselines_outside_the_run_are_not_in_this_run_and_filter_together(self):
        self.load()
        states = status_of(self.scratch, "out")
        self.assertEqual(self.shown_states(), states)
        self.assertEqual(sorted(name for name, state in states.items() if state != "not in this run"),
                         ["Mesh.Cube.stats", "Mesh.Prism.stats"])
        self.assertIn("2 of 8 tests ran", self.css("#partial")[0].text)
        box = [b for b in self.css("#filters input[name='status']") if b.get_attribute("value") == "not in this run"][0]
        box.click()
        self.assertEqual(self.shown_names(), ["Mesh.Cube.stats", "Mesh.Prism.stats"])

    def test_every_state_has_its_own_colour(self):
        self.check_state_colours()


class LargeRunTest(BrowserCase):
    """10,000 files with 100,000 differences. The page must finish loading within 5 seconds in
    headless Chromium; bench/report_load_bench.py measures the time, this test checks that the
    page works at that size."""

    FILES, DIFFERING, DIFFERENCES = 10000, 1000, 100

    @classmethod
    def write_run(cls, run_dir):
        fx.write_large_run(run_dir, cls.FILES, cls.DIFFERING, cls.DIFFERENCES)

    def test_large_run_loads_and_stays_usable(self):
        self.load()
        self.assertEqual(self.css("#counts td[data-state='0']")[0].text, str(self.FILES - self.DIFFERING))
        self.assertEqual(self.css("#counts td[data-state='1']")[0].text, str(self.DIFFERING))
        self.assertEqual(len(self.css("#files > tbody > tr.file")), 200)
        self.assertEqual(self.css("#more-files button")[0].text, "%d more" % (self.FILES - 200))
        self.css("#name-filter")[0].send_keys(fx.large_run_name(42)[:10])
        self.assertEqual(self.shown_names(), [fx.large_run_name(n) for n in range(40, 50)])
        detail = self.detail_of(fx.large_run_name(42))
        self.assertEqual(len(self.css("table.diffs tr.diff", detail)), 50)
        self.assertIn("100 differences", detail.text)
        for side, value in (("current", "43.5"), ("baseline", "43.25")):
            with self.subTest(side=side):
                item = self.tree_item(detail, side, "/3")
                self.assertIn(value, item.text)
                self.assertIn("changed", item.get_attribute("class").split())


def main():
    global TOOL, SCREENSHOT
    if len(sys.argv) < 3:
        sys.exit("usage: report_browser_test.py KEXSTATS SCREENSHOT.png [unittest arguments]")
    TOOL, SCREENSHOT = sys.argv[1], sys.argv[2]
    if CHROMIUM is None:
        print("SKIPPED: chromium is not installed (bash .ci/install-deps.sh installs it)")
        sys.exit(77)
    result = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:], exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
