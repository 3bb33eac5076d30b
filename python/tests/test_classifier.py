"""Classifiers through bytes, files and pickling; results as records and objects; errors."""
import pickle

import numpy as np
import pytest

import glyphs
import varnozlc


def picture(text="ABCDAB", x=23, y=31):
    return glyphs.draw(glyphs.canvas(120, 50), text, x, y)


def test_a_classifier_survives_bytes_files_and_pickling(classifier, tmp_path):
    path = tmp_path / "glyphs.clf"
    classifier.save(str(path))
    assert path.read_bytes() == classifier.to_bytes()
    copies = {
        "bytes": varnozlc.Classifier.from_bytes(classifier.to_bytes()),
        "file": varnozlc.Classifier.load(str(path)),
        "pickle": pickle.loads(pickle.dumps(classifier)),
        "copy": classifier.copy(),
    }
    p = picture()
    expected = classifier.search_all(p)
    for how, c in copies.items():
        assert c.classes == classifier.classes, how
        assert np.array_equal(c.search_all(p), expected), how
        assert [l.text for l in c.read(p)] == ["ABCDAB"], how


def test_search_results(classifier):
    p = picture()
    best = classifier.search(p)
    assert (best.name, best.x, best.y, best.advance_x, best.advance_y) == ("A", 23, 31, 10, 0)
    assert pickle.loads(pickle.dumps(best)).__repr__() == repr(best)
    assert classifier.search(glyphs.canvas(60, 30)) is None
    assert classifier.classify(p, 43, 31).name == "C"
    assert classifier.classify(p, 5, 5) is None
    # Where the graph accepts no class, the second opinion takes the best-correlating one from
    # fill_correlation on.
    assert classifier.classify(p, 5, 5, second_opinion=False, fill_correlation=-1) is None
    assert classifier.classify(p, 5, 5, fill_correlation=-1).name in "ABCD"
    assert classifier.classify(p, 43, 31, second_opinion=False).name == "C"
    sub = classifier.subpixel(p, area=(30, 28, 36, 34))
    assert sub.name == "B" and abs(sub.x - 33) < 0.5 and abs(sub.y - 31) < 0.5

    hits = classifier.search_all(p)
    assert hits.dtype.names == ("name", "x", "y", "quality", "advance_x", "advance_y", "tag")
    order = np.argsort(hits.x)
    assert "".join(hits.name[order]) == "ABCDAB"
    assert np.allclose(hits.x[order], [23, 33, 43, 53, 63, 73]) and np.all(hits.y == 31)
    assert len(classifier.search_all(glyphs.canvas(60, 30))) == 0
    assert len(classifier.search_all(p, max_results=2)) == 2


def test_class_qualities_name_every_class_with_its_best_correlation_near_a_position(classifier):
    p = picture()
    names = [name for name, _, _ in classifier.classes]
    for x, radius, expected in [(43, 0, (43, 31)), (42, 1, (43, 31)), (41, 2, (43, 31))]:
        q = classifier.class_qualities(p, x, 31, radius=radius)
        assert [name for name, *_ in q] == names
        best = max(q, key=lambda c: c[1])
        assert best[0] == "C" and best[1] > 0.9 and best[2:] == expected, (x, radius)
    # A position where no class keeps its pixel pairs inside the image.
    assert all(quality == -2 for _, quality, _, _ in classifier.class_qualities(p, 0, 0))
    with pytest.raises(ValueError):
        classifier.class_qualities(p, 43, 31, radius=-1)


def test_tokens_and_verification(classifier):
    p = picture()
    start, step = (20, 28, 26, 34), (-2, -2, 2, 2)
    token = classifier.read_token(p, start, step)
    assert token.text == "ABCDAB"
    assert list(token.characters.x) == [23, 33, 43, 53, 63, 73]
    assert classifier.verify(p, "ABCDAB", start, step).matches
    partly = classifier.verify(p, "ABXDAB", start, step)
    assert not partly and partly.verified_count == 2


def test_lines_read_many_and_pickled_lines(classifier):
    pictures = [picture(t, 15, 20) for t in ("ABCD", "DCBA", "AB?CD", "BADC")] * 3
    single = [[l.text for l in classifier.read(p)] for p in pictures]
    assert single[:4] == [["ABCD"], ["DCBA"], ["AB?CD"], ["BADC"]]
    for threads in (1, 2, 3):
        many = classifier.read_many(pictures, threads=threads)
        assert [[l.text for l in lines] for lines in many] == single
    line = classifier.read(pictures[2])[0]
    assert [c.missed for c in line.characters] == [False, False, True, False, False]
    again = pickle.loads(pickle.dumps(line))
    assert (again.text, again.confidence, [(c.name, c.x, c.missed) for c in again.characters]) == (
        line.text, line.confidence, [(c.name, c.x, c.missed) for c in line.characters])
    assert classifier.read_many([]) == []


@pytest.mark.parametrize("call,function", [
    (lambda c: varnozlc.Classifier.from_bytes(b"not a classifier"), "MemoryToCLF"),
    (lambda c: varnozlc.Classifier.load("/nonexistent/x.clf"), "LoadCLFFile"),
    (lambda c: c.search(picture(), plane=3), None),
    (lambda c: varnozlc.Image.load("/nonexistent/x.png"), "LoadImageFile"),
    (lambda c: c.read_many([picture(), np.zeros((3, 3, 2), np.uint8)], plane=1), None),
])
def test_library_failures_raise_error_with_code_message_and_function(classifier, call, function):
    with pytest.raises(varnozlc.Error) as e:
        call(classifier)
    err = e.value
    assert err.code < 0 and err.message and err.function
    assert function is None or err.function.startswith(function)
    assert err.message in str(err) and isinstance(err, RuntimeError)
