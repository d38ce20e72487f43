# Writing stats files for the tests and benchmarks of the kexstats report, and driving the
# headless Chromium that looks at the pages.
import json
import os
import shutil
import subprocess

ROOT_TYPE = "__RootOfDataTree__"


def _field(text):
    return text.replace("\\", "\\\\").replace("|", "\\|") + "|"


def stats_bytes(root_content, children):
    """The stats file of a root with the given content and children; a child is (type, content)
    or (type, content, [children]). Records are written without recursion, so any depth works."""
    parts = [_field(root_content)]
    pending = [("end", None)] + [("item", (child, 0)) for child in reversed(children)]
    while pending:
        what, value = pending.pop()
        if what == "end":
            parts.append("|")
            continue
        node, level = value
        parts.append("\n" + "\t" * level + _field(node[0]) + _field(node[1]))
        pending.append(("end", None))
        kids = node[2] if len(node) > 2 else []
        pending.extend(("item", (kid, level + 1)) for kid in reversed(kids))
    return ("".join(parts) + "\n").encode("latin-1")


def write_stats(path, root_content, children):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(stats_bytes(root_content, children))


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def number_text(value):
    """A d item's content as the library writes it (%.20g)."""
    return "%.20g" % value


def git(repository, *arguments, day=1):
    """Runs git in `repository` with a fixed author and a commit date on day `day` of January 2026;
    returns its standard output."""
    date = "2026-01-%02dT12:00:00Z" % day
    environment = dict(os.environ, GIT_AUTHOR_DATE=date, GIT_COMMITTER_DATE=date)
    command = ["git", "-c", "user.name=Tester", "-c", "user.email=tester@example.org", "-c", "commit.gpgsign=false", *arguments]
    return subprocess.run(command, cwd=repository, env=environment, capture_output=True, text=True, check=True).stdout


def run_status_json(tool, run_dir):
    """`kexstats status --json` of run_dir/out against run_dir/base, parsed."""
    command = [tool, "status", "--json", "--output-dir", os.path.join(run_dir, "out"), "--baseline-dir", os.path.join(run_dir, "base")]
    return json.loads(subprocess.run(command, capture_output=True, text=True, check=False).stdout)


def run_report(tool, run_dir, html, *extra):
    """Runs `kexstats report` on run_dir/out against run_dir/base; returns the completed process."""
    command = [tool, "report", "--html", html, "--output-dir", os.path.join(run_dir, "out"),
               "--baseline-dir", os.path.join(run_dir, "base"), *extra]
    return subprocess.run(command, capture_output=True, text=True, check=False)


def find_chromium():
    """The path of Debian's chromium, or None when it is not installed."""
    return shutil.which("chromium") or shutil.which("chromium-browser")


def start_browser(chromium, width=1200, height=900):
    """A headless Chromium driven through WebDriver. Raises when chromium-driver or the selenium
    module is missing: the install script installs them together with chromium."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(driver_path), options=options)


def large_run_name(index):
    return "check-%05d.stats" % index


def write_large_run(run_dir, files=10000, differing=1000, differences=100):
    """A run of `files` stats files of `differences` numbers each under a label; the first
    `differing` of them differ from their baselines in every number, so the run holds
    differing * differences differences."""
    for index in range(files):
        values = [("d", "%d.5" % (index + position)) for position in range(differences)]
        children = [("s", "values")] + values
        name = large_run_name(index)
        write_stats(os.path.join(run_dir, "out", name), "Run", children)
        if index < differing:
            children = [("s", "values")] + [("d", "%d.25" % (index + position)) for position in range(differences)]
        write_stats(os.path.join(run_dir, "base", name), "Run", children)
