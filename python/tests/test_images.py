"""numpy arrays in every layout become the same image; images convert back to arrays."""
import pickle

import numpy as np
import pytest

import glyphs
import varnozlc


def picture():
    return glyphs.draw(glyphs.canvas(120, 50), "ABCDAB", 23, 31)


def padded_rows(p):
    wide = np.zeros((p.shape[0], p.shape[1] + 13), np.uint8)
    wide[:, 5:5 + p.shape[1]] = p
    return wide[:, 5:5 + p.shape[1]]


# (what, layout of the picture, plane searched, whether it is used in place)
LAYOUTS = [
    ("contiguous", lambda p: p, 0, True),
    ("rows padded (a column range of a wider array)", padded_rows, 0, True),
    ("rows bottom-up (negative row stride)", lambda p: np.flipud(p).copy()[::-1], 0, True),
    ("every second column", lambda p: np.repeat(p, 2, axis=1)[:, ::2], 0, False),
    ("columns reversed twice", lambda p: np.fliplr(p).copy()[:, ::-1], 0, False),
    ("Fortran order", np.asfortranarray, 0, False),
    ("3-D with one plane", lambda p: p[:, :, None], 0, True),
    ("3-D interleaved planes, plane 1", lambda p: np.dstack([255 - p, p, p // 2]), 1, False),
    ("3-D planes first in memory, plane 2", lambda p: np.moveaxis(np.stack([p // 2, 255 - p, p]), 0, -1), 2, False),
]


@pytest.mark.parametrize("what,layout,plane,in_place", LAYOUTS, ids=[c[0] for c in LAYOUTS])
def test_every_layout_is_searched_as_the_same_picture(classifier, what, layout, plane, in_place):
    p = picture()
    array = layout(p)
    assert np.array_equal(array[..., plane] if array.ndim == 3 else array, p)
    hit = classifier.search(array, plane=plane)
    assert (hit.name, hit.x, hit.y) == ("A", 23, 31)
    assert [line.text for line in classifier.read(array, plane=plane)] == ["ABCDAB"]
    expected = varnozlc.filters.low3x3(p)
    assert np.array_equal(varnozlc.filters.low3x3(array)[..., plane] if array.ndim == 3 and array.shape[2] > 1
                          else varnozlc.filters.low3x3(array), expected)
    if array.ndim == 2:
        assert varnozlc.Image.view(np.ascontiguousarray(array)).is_view


def test_a_view_reads_the_array_in_place_and_a_copy_does_not():
    a = picture()
    view, copy = varnozlc.Image.view(a), varnozlc.Image(a)
    a[0, 0] = 7
    assert np.asarray(view)[0, 0] == 7
    assert np.asarray(copy)[0, 0] != 7
    assert view.is_view and not copy.is_view


@pytest.mark.parametrize("array", [
    np.arange(12, dtype=np.uint8).reshape(3, 4),
    np.arange(24, dtype=np.uint8).reshape(2, 4, 3),
    (np.arange(12, dtype=np.uint16) * 5000).reshape(3, 4),
], ids=["one plane", "three planes", "16-bit"])
def test_images_convert_both_ways(array):
    image = varnozlc.Image(array)
    assert (image.height, image.width, image.planes) == (array.shape[0], array.shape[1],
                                                         array.shape[2] if array.ndim == 3 else 1)
    for back in (np.asarray(image), image.to_array(),
                 varnozlc.Image.from_bytes(image.to_bytes()).to_array(),
                 pickle.loads(pickle.dumps(image)).to_array()):
        assert back.dtype == array.dtype and np.array_equal(back, array)


def test_filters_return_new_arrays():
    p = picture()
    for name in varnozlc.filters.__all__:
        f = getattr(varnozlc.filters, name)
        if name.startswith("user"):
            out = f(p, [0] * 12 + [1000] + [0] * 12)
            assert np.array_equal(out, p), name   # the identity kernel
        elif name == "butterworth":
            out = f(p, False, 0.5)
        else:
            out = f(p)
        assert out.ndim == 2 and out.dtype == np.uint8, name
        assert out.shape == (p.shape if not name.startswith("pyramid") else (p.shape[0] // 2, p.shape[1] // 2)), name
        assert not np.shares_memory(out, p), name


@pytest.mark.parametrize("bad,error,words", [
    (np.zeros((4, 4), np.float64), TypeError, "uint8"),
    (np.zeros((4, 4), np.int32), TypeError, "uint8"),
    (np.zeros(16, np.uint8), ValueError, "(16,)"),
    (np.zeros((2, 2, 2, 2), np.uint8), ValueError, "(height, width)"),
    (np.zeros((0, 5), np.uint8), ValueError, "no pixels"),
    (np.zeros((5, 0), np.uint8), ValueError, "no pixels"),
    ([[1, 2], [3, 4]], TypeError, "numpy array"),
    ("picture.png", TypeError, "numpy array"),
])
def test_bad_images_are_refused_with_a_clear_error(classifier, bad, error, words):
    for call in (lambda: classifier.search(bad), lambda: varnozlc.filters.low3x3(bad), lambda: varnozlc.Image(bad)):
        with pytest.raises(error) as e:
            call()
        assert words in str(e.value)


def test_view_refuses_what_it_cannot_read_in_place():
    with pytest.raises(ValueError, match="one byte apart"):
        varnozlc.Image.view(np.zeros((4, 8), np.uint8)[:, ::2])
    with pytest.raises(ValueError, match="2-D uint8"):
        varnozlc.Image.view(np.zeros((4, 8, 3), np.uint8))


def test_areas_are_four_numbers(classifier):
    p = picture()
    hit = classifier.search(p, area=(40, 25, 50, 35))
    assert hit.name == "C" and 40 <= hit.x <= 50
    with pytest.raises(ValueError, match="left, top, right, bottom"):
        classifier.search(p, area=(1, 2, 3))
