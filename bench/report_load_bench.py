#!/usr/bin/python3
# Measures the HTML report of large runs, side by side by size: the time kexstats report takes to
# write the page, the page's size, and in headless Chromium the time until the page has loaded
# (its script has parsed the data and drawn the charts and the first rows), to open a differing
# file (its histogram, differences, history charts and trees), and to filter by a typed name.
# With commits, the baselines are in a git repository whose last commits each accepted a change
# of every differing number, so every difference of the page has a history chart.
# The goal: a 10,000-file run with 1,000 differing files loads within 5 seconds.
#
# usage: bench/report_load_bench.py KEXSTATS [--scales F:D,...] [--differences N] [--commits N,...] [--loads N]
# (the system's python3, which has Debian's selenium module; bash .ci/install-deps.sh installs it)
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "tests"))
import stats_fixtures as fx  # noqa: E402

LOAD_TIME = "return performance.getEntriesByType('navigation')[0].loadEventEnd;"
# Runs an action of the page and returns how long it took until the page had laid out again.
TIMED = """
var started = performance.now();
%s
document.body.getBoundingClientRect();
return performance.now() - started;
"""
# Opens the first differing file and returns how long it took until its trees were unpacked
# and drawn.
OPEN_FIRST_DIFFERING = """
var done = arguments[arguments.length - 1], started = performance.now();
var row = document.querySelector('#files tr.file td.state-differ').parentNode;
row.querySelector('button.name').click();
(function wait() {
  var trees = row.nextElementSibling.querySelector('.trees');
  if (trees && !trees.dataset.ready) return setTimeout(wait, 1);
  document.body.getBoundingClientRect();
  done(performance.now() - started);
})();"""
TYPE_NAME = TIMED % """
var box = document.getElementById('name-filter');
box.value = arguments[0];
box.dispatchEvent(new Event('input'));"""
CHARTS = "return [document.querySelectorAll('svg.histogram rect.bar').length, document.querySelectorAll('svg.history').length];"


def write_history(run_dir, files, differing, differences, commits):
    """Puts run_dir/base in a git repository: all baselines in a first commit, then commits-1
    commits that each move every number of the differing files, the last leaving them as
    write_large_run wrote them."""
    fx.git(run_dir, "init", "-q")
    fx.write_bytes(os.path.join(run_dir, ".gitignore"), b"out/\n")
    for commit in range(commits):
        if commit > 0:
            for index in range(differing):
                step = 0.001 * (commits - 1 - commit)
                children = [("s", "values")] + [("d", fx.number_text(index + position + 0.25 + step)) for position in range(differences)]
                fx.write_stats(os.path.join(run_dir, "base", fx.large_run_name(index)), "Run", children)
        fx.git(run_dir, "add", "-A", day=commit + 1)
        fx.git(run_dir, "commit", "-q", "-m", "accept %d" % commit, day=commit + 1)


def measure(tool, chromium, files, differing, differences, commits, loads):
    scratch = tempfile.mkdtemp(prefix="kexstats-report-bench-")
    try:
        fx.write_large_run(scratch, files, differing, differences)
        if commits > 0:
            write_history(scratch, files, differing, differences, commits)
        page = os.path.join(scratch, "report.html")
        started = time.monotonic()
        result = fx.run_report(tool, scratch, page)
        written = time.monotonic() - started
        if result.returncode != 0:
            sys.exit("kexstats report failed: " + result.stderr)
        browser = fx.start_browser(chromium)
        try:
            times = {"load": [], "open": [], "filter": []}
            for _ in range(loads):
                browser.get("file://" + page)
                times["load"].append(browser.execute_script(LOAD_TIME))
                times["open"].append(browser.execute_async_script(OPEN_FIRST_DIFFERING))
                bars, histories = browser.execute_script(CHARTS)
                times["filter"].append(browser.execute_script(TYPE_NAME, fx.large_run_name(files // 2)[:10]))
        finally:
            browser.quit()
        return written, os.path.getsize(page), times, bars, histories
    finally:
        shutil.rmtree(scratch)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kexstats")
    parser.add_argument("--scales", default="1000:100,10000:1000", help="FILES:DIFFERING pairs, side by side")
    parser.add_argument("--differences", type=int, default=100)
    parser.add_argument("--commits", default="0,3", help="commits of the baselines' history, side by side (0: no repository)")
    parser.add_argument("--loads", type=int, default=5)
    args = parser.parse_args()
    chromium = fx.find_chromium()
    if chromium is None:
        sys.exit("chromium is not installed (bash .ci/install-deps.sh installs it)")
    print("%d differences in each differing file; times in ms are the median (min-max) of %d loads" % (args.differences, args.loads))
    print("%7s %9s %11s %7s %8s %9s %18s %16s %16s %s" % ("files", "differing", "differences", "commits", "page MB", "report s",
                                                          "load ms", "open a file ms", "filter ms", "charts after opening"))
    for scale in args.scales.split(","):
        files, differing = (int(part) for part in scale.split(":"))
        for commits in (int(part) for part in args.commits.split(",")):
            written, size, times, bars, histories = measure(args.kexstats, chromium, files, differing, args.differences, commits,
                                                            args.loads)
            cells = ["%.0f (%.0f-%.0f)" % (statistics.median(t), min(t), max(t)) for t in (times["load"], times["open"], times["filter"])]
            print("%7d %9d %11d %7d %8.1f %9.2f %18s %16s %16s %d bars, %d history charts" %
                  (files, differing, differing * args.differences, commits, size / 1e6, written, cells[0], cells[1], cells[2], bars, histories))


if __name__ == "__main__":
    main()
