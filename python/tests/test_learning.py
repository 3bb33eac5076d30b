"""Training sets and learning from Python: marks, progress, cancelling, Ctrl-C, a bar."""
import io
import os
import signal

import numpy as np
import pytest

import glyphs
import varnozlc


def test_a_new_user_learns_from_numpy_images_and_reads_a_line():
    ts = varnozlc.TrainingSet()
    for text in ["ABCDAB", "CDABCD", "BADCBA", "DCBADC"]:
        ts.add_image(glyphs.line_picture(text))
        for i, c in enumerate(text):
            ts.mark(c, 10 + 10 * i, 10, window=(-4, -4, 4, 4), advance=(10, 0))
    clf = ts.learn(trigger=20, features_per_class=20)
    lines = clf.read(glyphs.draw(glyphs.canvas(140, 40), "DCABBA", 25, 20))
    assert [line.text for line in lines] == ["DCABBA"]


def test_marks_make_models_then_instances():
    ts = varnozlc.TrainingSet()
    ts.add_image(glyphs.line_picture("ABAB"))
    first = ts.mark("A", 10, 10, window=(-4, -4, 4, 4), advance=(10, 0))
    later = ts.mark("A", 31, 10)  # one pixel off: moved onto the drawn A
    assert first.new_model and first.accepted
    assert later.accepted and not later.new_model and (later.x, later.y) == (30, 10) and later.correlation > 0.9
    assert not ts.mark("A", 20, 10)  # the B there does not correlate with A
    ts.mark("A", 30, 10, window=(-3, -3, 3, 3), new_model=True)
    assert (ts.model_count, ts.class_count, ts.instance_count) == (2, 1, 3)
    again = varnozlc.TrainingSet.from_bytes(ts.to_bytes())
    assert again.to_bytes() == ts.to_bytes()


@pytest.mark.parametrize("call,error,words", [
    (lambda ts: ts.mark("A", 10, 10, window=(-4, -4, 4, 4)), ValueError, "no image"),
    (lambda ts: (ts.add_image(glyphs.line_picture("AB")), ts.mark("A", 10, 10)), ValueError, "needs window"),
    (lambda ts: (ts.add_image(glyphs.line_picture("AB")), ts.mark("A", 10, 10, window=(1, 2))), ValueError, "window"),
    (lambda ts: (ts.add_image(glyphs.line_picture("AB")), ts.mark("A", 10, 10, window=(-4, -4, 4, 4), image=3)),
     IndexError, "image 3"),
    (lambda ts: ts.learn(), varnozlc.Error, "no models"),
    (lambda ts: glyphs.training_set(varnozlc).learn(progress=42), TypeError, "callable"),
])
def test_bad_marks_and_learning_are_refused(call, error, words):
    ts = varnozlc.TrainingSet()
    with pytest.raises(error, match=words):
        call(ts)


def test_progress_reports_every_instance_and_false_cancels():
    ts = glyphs.training_set(varnozlc)
    before = ts.to_bytes()
    seen = []
    ts.learn(progress=lambda done, total, found: seen.append((done, total, found)), **glyphs.LEARN_OPTIONS)
    dones = [d for d, _, _ in seen]
    assert dones == sorted(dones) and dones[0] == 1 and dones[-1] == ts.instance_count
    assert all(total == ts.instance_count for _, total, _ in seen)

    calls = []
    with pytest.raises(varnozlc.Error) as e:
        ts.learn(progress=lambda *a: calls.append(a) or len(calls) < 3, **glyphs.LEARN_OPTIONS)
    assert e.value.code == varnozlc.CANCELLED and len(calls) == 3
    assert ts.to_bytes() == before


def test_an_exception_in_progress_stops_learning_and_comes_through():
    ts = glyphs.training_set(varnozlc)

    def fail(done, total, found):
        raise LookupError("stop at %d" % done)

    with pytest.raises(LookupError, match="stop at 1"):
        ts.learn(progress=fail, **glyphs.LEARN_OPTIONS)


def test_ctrl_c_during_learning_cancels_it_and_the_set_learns_again():
    ts = glyphs.training_set(varnozlc)
    before = ts.to_bytes()

    def interrupt(done, total, found):
        os.kill(os.getpid(), signal.SIGINT)  # as Ctrl-C in a terminal
    with pytest.raises(KeyboardInterrupt):
        ts.learn(progress=interrupt, **glyphs.LEARN_OPTIONS)
    assert ts.to_bytes() == before
    clf = ts.learn(**glyphs.LEARN_OPTIONS)
    assert [l.text for l in clf.read(glyphs.line_picture("ABCD"))] == ["ABCD"]


def test_the_progress_bar_draws_in_a_terminal_and_prints_quarters_elsewhere(capsys):
    from varnozlc._progress import TerminalBar

    class Terminal(io.StringIO):
        def isatty(self):
            return True

    for stream, terminal in ((Terminal(), True), (io.StringIO(), False)):
        bar = TerminalBar(stream)
        for done in range(1, 41):
            bar(done, 40, done // 2)
        bar.close()
        text = stream.getvalue()
        assert "40/40 instances, 20 already found" in text
        assert text.count("\r") == (40 if terminal else 0)
        assert text.count("\n") == (1 if terminal else 5)
    glyphs.training_set(varnozlc).learn(progress=True, **glyphs.LEARN_OPTIONS)
    assert "instances" in capsys.readouterr().err
