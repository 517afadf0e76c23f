#!/usr/bin/env python3
"""Paging through a long score in the real window. Right after the score opens, End shows the
last page's indicator in the status bar, and Page Up from there shows the page before the last;
Home gives the first page's indicator back. Page Down then steps from the first page to the last,
each page with its own indicator, and shows the last page and the one before as End and Page Up
had. From the page before the last, the wheel turned up until the indicator names the page before
that, then Page Down: the page before the last again, as Page Down had shown it.

Every check has a name; the session goes on after a failed check where it can and prints them all.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import scorepicture  # noqa: E402
from score_editing_session import Checks, session_main  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

MAIN_WINDOW = "Quavermont"
# Two staves of 400 bars: a dozen pages.
BARS = 400
# The status bar, counted from the window's bottom edge.
STATUS_BAR_HEIGHT = 26
# Page Down is tried at most this often before the last page must have come.
MOST_PAGES = 40


def pictures(x, window):
    """The score area and the status bar of the window, as bytes to compare."""
    image = x.image(window)
    width, height = image.size
    view = image.crop((0, 0, width, height - STATUS_BAR_HEIGHT)).tobytes()
    status = image.crop((0, height - STATUS_BAR_HEIGHT, width, height)).tobytes()
    return view, status


def run(args):
    checks = Checks()
    work = tempfile.mkdtemp(prefix="qm-page-keys-")
    score_path = os.path.join(work, "pages.zav")
    subprocess.run([args.zavnotes, "--write-long-score", score_path, str(BARS)], check=True)
    with XSession(program=args.program) as x:
        try:
            x.start_program([score_path])
            x.wait_for_idle()
            window = x.wait_for_window(MAIN_WINDOW)
            x.activate(window)
            wait_until(lambda: scorepicture.find_staves(scorepicture.ink(x.image(window))),
                       "the first page drawn")
            _, _, width, height = x.geometry(window)
            # The pointer stays over the score, where the wheel turns it, from the start.
            over_score = (width // 3, height // 2)
            x.move(window, *over_score)
            x.settle()

            # End, Page Up and Home first, while the view is where the score opened.
            opened = pictures(x, window)
            x.key("End")
            at_end = pictures(x, window)
            x.key("Page_Up")
            before_end = pictures(x, window)
            x.key("Home")
            at_home = pictures(x, window)

            shown = [at_home]
            for _ in range(MOST_PAGES):
                x.key("Page_Down")
                step = pictures(x, window)
                if step == shown[-1]:
                    break
                shown.append(step)
            pages = len(shown)
            statuses = [status for _, status in shown]
            checks.check("Page Down steps through several pages, each with its own indicator",
                         pages >= 4 and len(set(statuses)) == pages, "%d pages" % pages)
            if pages < 4:
                raise XSessionError("too few pages to page through")
            checks.check("End shows the last page's indicator", at_end[1] == statuses[-1])
            checks.check("Page Up after End shows the page before the last, as Page Down did",
                         before_end == shown[-2])
            checks.check("Home shows the first page with its indicator, as the score opened",
                         at_home == opened)

            x.key("Page_Up")
            before = statuses[-3]
            for _ in range(40):
                x.click(window, *over_score, button=4, repeat=12)
                if pictures(x, window)[1] == before:
                    break
            checks.check("the wheel turned up reaches the indicator of the page before",
                         pictures(x, window)[1] == before)
            x.key("Page_Down")
            checks.check("Page Down steps from the page the wheel brought into view",
                         pictures(x, window) == shown[-2])

            x.key("ctrl+q")
            x.wait_for_program_end()
        except Exception:
            x.save_failure_screenshot(args.artifacts)
            raise
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return checks


def main():
    return session_main(run, __doc__, "folder for a screenshot when the session fails")


if __name__ == "__main__":
    sys.exit(main())
