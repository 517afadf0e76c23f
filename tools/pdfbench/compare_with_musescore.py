#!/usr/bin/env python3
"""Compares the time from a score file to its PDF here with MuseScore 3 (Debian's musescore3).

The score is the four-part, 80-bar MusicXML file that tools/musicxmlbench writes (about five pages,
one part of four staves per line in this program). This program's side is BM_ZavLoadLayoutAndPdf of
the scoreview_benchmarks executable: that file imported and saved as ZAV once, then, timed, the ZAV
file read, laid out and written as PDF. MuseScore's side is `mscore3 -o out.pdf` on the MusicXML
file under the offscreen platform, less the same command on a one-bar file (its start-up and
shut-down). Each side is the median of five runs.

Usage: compare_with_musescore.py [build folder]   (default: build/release)
Prints both medians and the ratio; exits 1 when a side cannot run.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
ONE_BAR = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN"
  "http://www.musicxml.org/dtds/partwise.dtd">
<score-partwise version="3.1"><part-list><score-part id="P1"><part-name>One</part-name></score-part>
</part-list><part id="P1"><measure number="1"><attributes><divisions>1</divisions><key><fifths>0</fifths>
</key><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>
</attributes><note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><type>whole</type>
</note></measure></part></score-partwise>
"""


def median_seconds(command, environment):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(command, env=environment, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def ours(build, root):
    executable = os.path.join(build, "src", "shell", "scoreview_benchmarks")
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", QM_TEST_DATA=os.path.join(root, "src", "score"))
    result = subprocess.run(
        [executable, "--benchmark_filter=BM_ZavLoadLayoutAndPdf", "--benchmark_repetitions=%d" % RUNS,
         "--benchmark_format=json"], env=environment, check=True, capture_output=True, text=True)
    report = json.loads(result.stdout)
    runs = [b for b in report["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs or "error_message" in runs[0]:
        raise RuntimeError(runs[0].get("error_message", "no runs") if runs else "no runs")
    pages = runs[0].get("pages", 0)
    # Real time in milliseconds per iteration.
    return statistics.median(b["real_time"] for b in runs) / 1000.0, pages


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "release")
    score = os.path.join(root, "src", "scorefile", "musicxml", "tests", "benchmarks", "fourparts.musicxml")
    if not shutil.which("mscore3"):
        print("mscore3 is not installed (Debian package musescore3)")
        return 1
    try:
        here, pages = ours(build, root)
    except (OSError, subprocess.CalledProcessError, RuntimeError, ValueError) as error:
        print("the benchmark did not run: %s" % error)
        return 1
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory() as work:
        one_bar = os.path.join(work, "onebar.musicxml")
        with open(one_bar, "w") as out:
            out.write(ONE_BAR)
        output = os.path.join(work, "out.pdf")
        whole = median_seconds(["mscore3", "-o", output, score], environment)
        start_up = median_seconds(["mscore3", "-o", output, one_bar], environment)
    peer = whole - start_up
    print("this program: ZAV read, layout and PDF of %d pages: %.1f ms (median of %d)"
          % (pages, here * 1000, RUNS))
    print("mscore3 -o out.pdf: %.1f ms, one bar %.1f ms, difference %.1f ms (medians of %d)"
          % (whole * 1000, start_up * 1000, peer * 1000, RUNS))
    print("ratio: %.1f times faster" % (peer / here if here > 0 else float("inf")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
