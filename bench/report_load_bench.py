#!/usr/bin/python3
# Measures the HTML report of a large run: the time kexstats report takes to write it, the
# page's size, and in headless Chromium the time until the page has loaded (its script has
# parsed the data and drawn the first rows), to open a differing file, and to filter by a
# typed name. The goal: a 10,000-file run with 100,000 differences loads within 5 seconds.
#
# usage: bench/report_load_bench.py KEXSTATS [--files N] [--differing N] [--differences N] [--loads N]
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


def describe(label, samples):
    print("%-34s median %8.1f ms   min %8.1f ms   max %8.1f ms" % (label, statistics.median(samples), min(samples), max(samples)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kexstats")
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--differing", type=int, default=1000)
    parser.add_argument("--differences", type=int, default=100)
    parser.add_argument("--loads", type=int, default=5)
    args = parser.parse_args()
    chromium = fx.find_chromium()
    if chromium is None:
        sys.exit("chromium is not installed (bash .ci/install-deps.sh installs it)")

    scratch = tempfile.mkdtemp(prefix="kexstats-report-bench-")
    try:
        fx.write_large_run(scratch, args.files, args.differing, args.differences)
        page = os.path.join(scratch, "report.html")
        started = time.monotonic()
        result = fx.run_report(args.kexstats, scratch, page)
        written = time.monotonic() - started
        if result.returncode != 0:
            sys.exit("kexstats report failed: " + result.stderr)
        print("run: %d files, %d differing with %d differences each (%d differences)" %
              (args.files, args.differing, args.differences, args.differing * args.differences))
        print("kexstats report: %.2f s; page: %.1f MB (%d bytes)" % (written, os.path.getsize(page) / 1e6, os.path.getsize(page)))
        browser = fx.start_browser(chromium)
        try:
            loads, opens, filters = [], [], []
            for _ in range(args.loads):
                browser.get("file://" + page)
                loads.append(browser.execute_script(LOAD_TIME))
                opens.append(browser.execute_async_script(OPEN_FIRST_DIFFERING))
                filters.append(browser.execute_script(TYPE_NAME, fx.large_run_name(args.files // 2)[:10]))
            describe("load (navigation to load event)", loads)
            describe("open a differing file (trees drawn)", opens)
            describe("filter by a typed name", filters)
        finally:
            browser.quit()
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
