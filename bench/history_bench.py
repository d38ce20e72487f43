#!/usr/bin/python3
# Measures kexstats history side by side by the length of a baseline's history and the size of
# the file: a scratch git repository whose commits each accept a change of every number of one
# baseline, then the time of kexstats history on it (the median of a few runs), with and
# without a drift budget, and with --since half way.
#
# usage: bench/history_bench.py KEXSTATS [--commits N,...] [--numbers N,...] [--runs N]
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "tests"))
import stats_fixtures as fx  # noqa: E402


def make_history(repository, commits, numbers):
    """A baseline of `numbers` numbers under one label each, changed in every one of `commits`
    commits (fast-import, so that long histories are quick to make)."""
    script = []
    for commit in range(commits):
        children = []
        for number in range(numbers):
            children += [("s", "value %d" % number), ("d", fx.number_text(1000.0 + number + commit * 1e-9))]
        data = fx.stats_bytes("Run", children)
        script.append(b"commit refs/heads/main\ncommitter Tester <tester@example.org> %d +0000\ndata 6\naccept\n" % (1767225600 + commit * 86400))
        script.append(b"M 100644 inline base/Mesh.stats\ndata %d\n%s\n" % (len(data), data))
    subprocess.run(["git", "init", "-q", "-b", "main", repository], check=True)
    subprocess.run(["git", "fast-import", "--quiet"], cwd=repository, input=b"".join(script), check=True)
    subprocess.run(["git", "checkout", "-q", "main"], cwd=repository, check=True)


def timed(command, runs):
    samples = []
    for _ in range(runs):
        started = time.monotonic()
        result = subprocess.run(command, capture_output=True, check=False)
        samples.append((time.monotonic() - started) * 1e3)
        if result.returncode not in (0, 1):
            sys.exit("kexstats history failed: " + result.stderr.decode())
    return samples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kexstats")
    parser.add_argument("--commits", default="10,100,1000")
    parser.add_argument("--numbers", default="100,1000")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    print("times in ms: median (min-max) of %d runs" % args.runs)
    print("%8s %8s %12s %20s %20s %20s" % ("commits", "numbers", "changes", "history", "--drift-budget", "--since half way"))
    for numbers in (int(n) for n in args.numbers.split(",")):
        for commits in (int(c) for c in args.commits.split(",")):
            scratch = tempfile.mkdtemp(prefix="kexstats-history-bench-")
            try:
                make_history(scratch, commits, numbers)
                baseline = os.path.join(scratch, "base", "Mesh.stats")
                half = subprocess.run(["git", "rev-parse", "HEAD~%d" % (commits // 2)], cwd=scratch, capture_output=True,
                                      text=True, check=True).stdout.strip()
                cells = []
                for extra in ([], ["--drift-budget", "rel=1e-9"], ["--since", half]):
                    samples = timed([args.kexstats, "history", baseline] + extra, args.runs)
                    cells.append("%.0f (%.0f-%.0f)" % (statistics.median(samples), min(samples), max(samples)))
                print("%8d %8d %12d %20s %20s %20s" % (commits, numbers, (commits - 1) * numbers, *cells))
            finally:
                shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
