"""Every call that scans or learns releases the GIL.

With a switch interval far longer than the test, a thread that holds the GIL is never preempted:
the main thread can only run while the worker is inside a call that released the GIL. The worker
repeats its call until the main thread has set an event; if the call kept the GIL, the main thread
could not set it before the worker gave up after ROUNDS calls."""
import sys
import threading

import numpy as np
import pytest

import glyphs
import varnozlc

ROUNDS = 200


@pytest.fixture(scope="module")
def page():
    p = glyphs.canvas(640, 480)
    for row in range(30, 460, 40):
        glyphs.draw(p, "ABCDABCDABCD" * 4, 20, row)
    return p


CALLS = [
    ("search", lambda c, p: c.search(p)),
    ("search_first", lambda c, p: c.search_first(p)),
    ("subpixel", lambda c, p: c.subpixel(p)),
    ("search_all", lambda c, p: c.search_all(p)),
    ("read", lambda c, p: c.read(p)),
    ("read_many", lambda c, p: c.read_many([p, p], threads=2)),
    ("read_token", lambda c, p: c.read_token(p, (0, 0, 639, 479), (-2, -2, 2, 2))),
    ("verify", lambda c, p: c.verify(p, "ABCD", (0, 0, 639, 479), (-2, -2, 2, 2))),
    ("filter", lambda c, p: varnozlc.filters.pyramid5x5(p)),
    ("correlate", lambda c, p: varnozlc.correlate(p, p[25:36, 15:26])),
    ("correlate_all", lambda c, p: varnozlc.correlate_all(p, p[25:36, 15:26])),
    ("learn", lambda c, p: glyphs.training_set(varnozlc).learn(**glyphs.LEARN_OPTIONS)),
]


@pytest.mark.parametrize("name,call", CALLS, ids=[c[0] for c in CALLS])
def test_the_main_thread_runs_while_a_call_scans(classifier, page, name, call):
    done = threading.Event()
    rounds = []

    def worker():
        n = 0
        while not done.is_set() and n < ROUNDS:
            call(classifier, page)
            n += 1
        rounds.append(n)

    old = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        t = threading.Thread(target=worker)
        t.start()
        done.set()
        t.join()
    finally:
        sys.setswitchinterval(old)
    assert rounds[0] < ROUNDS, name + " kept the GIL"
