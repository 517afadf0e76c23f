#!/usr/bin/env python3
"""Recovery of a score left behind by a program that ended abnormally, in a real X server: the next
start asks whether to retrieve it; Yes opens it as an untitled document with its notes and then asks
whether to save it under a new name; No deletes the copy and opens nothing. Either way the copy
offered is gone from the autosave folder afterwards.

Run: python3 tests/xsession/recovery_session.py --program P --zavnotes Z; exits 0 when every check
holds.
"""

import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, XSessionError, wait_until  # noqa: E402

# Where the program keeps its recovery copies under the session's private data folder.
AUTOSAVE_FOLDER = os.path.join("data", "Tirvane", "Quavermont", "Autosave")
LEFT_BEHIND = "recover0042.zav"


def notes_of(zavnotes, path):
    out = subprocess.run([zavnotes, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return json.loads(out.stdout)


def leave_copy(x, zavnotes, name=LEFT_BEHIND):
    """A recovery copy as a crashed program leaves it; answers its path."""
    folder = os.path.join(x.home, AUTOSAVE_FOLDER)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    subprocess.run([zavnotes, "--write-score", path], check=True)
    return path


def start_on_copy(x, zavnotes):
    """Leaves a copy and starts the program; answers the copy's path, its notes and the box shown."""
    copy = leave_copy(x, zavnotes)
    notes = notes_of(zavnotes, copy)
    x.start_program()
    return copy, notes, x.new_box(set())


def deleted(path):
    try:
        wait_until(lambda: not os.path.exists(path), "%s to be deleted" % path, timeout=60)
    except XSessionError:
        return False
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--zavnotes", required=True)
    args = parser.parse_args()
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what, flush=True)
        if not condition:
            failures.append(what)

    def answer(x, box, key):
        x.activate(box)
        x.key(key)
        wait_until(lambda: box not in x.find_windows("."), "the box to close", timeout=60)

    def answer_offer(x, key, what):
        """Starts on a left-behind copy and answers the question with the key; None when no
        question came, else the copy's path, its notes and the question's window."""
        copy, notes, question = start_on_copy(x, args.zavnotes)
        check(question is not None, what)
        if question is None:
            return None
        answer(x, question, key)
        return copy, notes, question

    # Yes: the copy opens as an untitled document, and the retrieved-file question follows.
    with XSession(program=args.program) as x:
        offer = answer_offer(x, "alt+y", "a start that finds a left-behind copy asks about it")
        if offer is None:
            return 1
        copy, expected, question = offer
        main_window = x.wait_for_window("Quavermont")
        before = set(x.find_windows(".")) - {question}
        retrieved = x.new_box(before | {main_window})
        check(retrieved is not None, "Yes opens the copy and then asks to save the retrieved file")
        if retrieved is not None:
            answer(x, retrieved, "alt+n")
        x.wait_for_idle()
        titles = [x.window_name(w) for w in x.find_windows(".")]
        check(any(" - ZAV" in t for t in titles) and not any("recover" in t.lower() for t in titles),
              "the retrieved document is untitled, not named after the copy: %s" % titles)
        check(deleted(copy), "the offered copy is deleted once retrieved")
        folder = os.path.dirname(copy)

        def own_copies():
            return [n for n in os.listdir(folder) if n.startswith("recover") and n.endswith(".zav")]

        # The retrieved document keeps a copy of its own at once, so a second crash loses nothing.
        wait_until(own_copies, "the retrieved document's own copy", timeout=60)
        mine = own_copies()
        check(len(mine) == 1 and notes_of(args.zavnotes, os.path.join(folder, mine[0])) == expected,
              "the retrieved document holds the notes of the copy: %s" % mine)

    # No: the copies are deleted and no document opens; the answer holds for every copy of the run.
    with XSession(program=args.program) as x:
        second = leave_copy(x, args.zavnotes, "recover0043.zav")
        offer = answer_offer(x, "alt+n", "the question is asked again in a new run")
        if offer is None:
            return 1
        copy = offer[0]
        check(deleted(copy) and deleted(second), "No deletes the offered copies, asking once")
        x.wait_for_idle()
        check(x.new_box(set(x.find_windows(".")), timeout=10) is None,
              "after No nothing more is asked")
        # A new untitled document would be named "ZAV" and its number in the main window's title.
        titles = [x.window_name(w) for w in x.find_windows(".")]
        check(not any(" - ZAV" in t for t in titles), "after No no document opens: %s" % titles)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except XSessionError as error:
        print("FAIL " + str(error))
        sys.exit(1)
