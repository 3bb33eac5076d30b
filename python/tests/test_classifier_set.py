"""ClassifierSet: a few drawn samples per class, unseen samples classified, files, errors."""
import numpy as np
import pytest

import glyphs
import varnozlc


def sample(c, gap):
    """One glyph centred at (10, 10) of a 21x21 picture, its ink pixel number `gap` left out."""
    p = glyphs.draw(glyphs.canvas(21, 21), c, 10, 10)
    ys, xs = np.nonzero(p[7:14, 7:14] == glyphs.INK)
    p[7 + ys[gap], 7 + xs[gap]] = glyphs.GROUND
    return p


@pytest.fixture(scope="module")
def glyph_set():
    samples = [(sample(c, 3 * k), c, 10, 10) for c in "ABCD" for k in range(3)]
    return varnozlc.ClassifierSet.learn(samples, varnozlc.ClassifierSet.parts((-4, -4, 4, 4)), advance=(10, 0))


def test_unseen_samples_are_classified_and_the_filter_is_obeyed(glyph_set):
    assert glyph_set.per_sample == 6 and len(glyph_set.classifiers) == 18
    assert glyph_set.class_names == ["A", "B", "C", "D"]
    for c in "ABCD":
        hit = glyph_set.classify(sample(c, 13), 10, 10)
        assert (hit.name, hit.advance_x) == (c, 10)
        assert 0.8 < hit.quality <= 1.0
    assert glyph_set.classify(sample("A", 13), 10, 10, allowed=["B", "C", "D"]).name != "A"
    assert glyph_set.classify(sample("A", 13), 10, 10, min_quality=1.01) is None
    scores = glyph_set.class_qualities(sample("B", 4), 10, 10, radius=1, best=2)
    assert [name for name, *_ in scores] == ["A", "B", "C", "D"]
    assert max(scores, key=lambda s: s[1])[0] == "B"


def test_parts_split_the_window():
    assert varnozlc.ClassifierSet.parts((-12, -12, 11, 11)) == [
        (-12, -12, 11, -1), (-12, 0, 11, 11), (-12, -12, -1, 11), (0, -12, 11, 11), (-12, -6, 11, 5), (-6, -12, 5, 11)]


def test_a_file_and_bytes_give_back_the_same_set(glyph_set, tmp_path):
    path = tmp_path / "glyphs.clfset"
    glyph_set.save(str(path))
    p = sample("C", 2)
    for back in (varnozlc.ClassifierSet.load(str(path)), varnozlc.ClassifierSet.from_bytes(path.read_bytes())):
        assert back.per_sample == glyph_set.per_sample
        assert back.class_qualities(p, 10, 10) == glyph_set.class_qualities(p, 10, 10)


@pytest.mark.parametrize("call,error,message", [
    (lambda s: varnozlc.ClassifierSet.learn([], [(-4, -4, 4, 4)]), varnozlc.Error, "no samples"),
    (lambda s: varnozlc.ClassifierSet.learn([(sample("A", 0), "A", 10)], [(-4, -4, 4, 4)]), ValueError,
     "(image, name, x, y)"),
    (lambda s: varnozlc.ClassifierSet.learn([(sample("A", 0), "A", 10, 10)], [(-4, -4, 4)]), ValueError,
     "(left, top, right, bottom)"),
    (lambda s: varnozlc.ClassifierSet.learn([(sample("A", 0), "A", 10, 10)], []), varnozlc.Error, "no window"),
    (lambda s: s.classify(sample("A", 0), 10, 10, best=0), ValueError, "best"),
    (lambda s: s.class_qualities(sample("A", 0), 10, 10, radius=-1), ValueError, "radius"),
    (lambda s: varnozlc.ClassifierSet.from_bytes(b"VZLCSET2" + bytes(8)), varnozlc.Error, "VZLCSET1"),
    (lambda s: varnozlc.ClassifierSet.from_bytes(s.to_bytes()[:-1]), varnozlc.Error, "the file holds"),
    (lambda s: varnozlc.ClassifierSet.load("/nonexistent.clfset"), varnozlc.Error, "cannot open"),
])
def test_bad_input_is_refused_by_name(glyph_set, call, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")):
        call(glyph_set)
