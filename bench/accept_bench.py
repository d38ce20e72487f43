#!/usr/bin/python3
# Measures the bounded accept beside status on the same runs, side by side by size: a run of
# FILES stats files whose first tenth differ in every one of their 100 numbers (relative sizes
# from 1e-3 to 0.5), then the time of status, of accept --all --max-rel 1 (every differing file
# within the bound, promoted) and of accept --all --max-rel 0 (every one refused), each the
# median of a few runs with the baselines put back before each.
#
# usage: bench/accept_bench.py KEXSTATS [--scales FILES,...] [--jobs N] [--runs N]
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


def timed(command, run_dir, runs, expected):
    """Runs command `runs` times, the baselines put back from base.saved before each; the
    times in ms."""
    samples = []
    for _ in range(runs):
        shutil.rmtree(os.path.join(run_dir, "base"))
        shutil.copytree(os.path.join(run_dir, "base.saved"), os.path.join(run_dir, "base"))
        started = time.monotonic()
        result = subprocess.run(command, capture_output=True, text=True, check=False)
        samples.append((time.monotonic() - started) * 1e3)
        if result.returncode != expected:
            sys.exit("%s exited %d: %s" % (" ".join(command[1:3]), result.returncode, result.stderr))
    return samples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kexstats")
    parser.add_argument("--scales", default="1000,10000")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    print("times in ms: median (min-max) of %d runs, -j %d" % (args.runs, args.jobs))
    print("%7s %9s %20s %26s %26s" % ("files", "differing", "status", "accept, all within", "accept, all refused"))
    for files in (int(scale) for scale in args.scales.split(",")):
        scratch = tempfile.mkdtemp(prefix="kexstats-accept-bench-")
        try:
            fx.write_large_run(scratch, files, files // 10, 100)
            shutil.copytree(os.path.join(scratch, "base"), os.path.join(scratch, "base.saved"))
            directories = ["--output-dir", os.path.join(scratch, "out"), "--baseline-dir", os.path.join(scratch, "base"),
                           "-j", str(args.jobs)]
            cells = []
            for extra, expected in ((["status"], 1), (["accept", "--all", "--max-rel", "1"], 0),
                                    (["accept", "--all", "--max-rel", "0"], 1)):
                samples = timed([args.kexstats] + extra + directories, scratch, args.runs, expected)
                cells.append("%.0f (%.0f-%.0f)" % (statistics.median(samples), min(samples), max(samples)))
            print("%7d %9d %20s %26s %26s" % (files, files // 10, *cells))
        finally:
            shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
