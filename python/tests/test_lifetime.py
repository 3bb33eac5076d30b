"""Arrays, images and classifiers stay alive while a call holds them, and are freed after."""
import gc
import threading
import weakref

import numpy as np

import glyphs
import varnozlc


def picture():
    return glyphs.draw(glyphs.canvas(120, 50), "ABCDAB", 23, 31)


def test_a_view_keeps_its_array_alive_and_lets_it_go():
    array = picture()
    watch = weakref.ref(array)
    view = varnozlc.Image.view(array)
    del array
    gc.collect()
    assert watch() is not None
    assert np.asarray(view)[31, 23] == glyphs.INK
    del view
    gc.collect()
    assert watch() is None


def test_array_image_and_classifier_freed_by_their_owner_while_a_search_runs(classifier):
    array = picture()
    image = varnozlc.Image.view(picture())
    clf = classifier.copy()
    watches = [weakref.ref(array), weakref.ref(clf)]
    started, release = threading.Event(), threading.Event()
    results = []

    def hold_and_read(a, im, c):
        started.set()
        release.wait()
        # The caller's names are gone by now; the call's own references hold the objects.
        results.append([l.text for l in c.read(a)] + [l.text for l in c.read(im)])
        results.append([l.text for l in c.read_many([a, im], threads=2)[0]])

    t = threading.Thread(target=hold_and_read, args=(array, image, clf))
    t.start()
    started.wait()
    del array, image, clf
    gc.collect()
    release.set()
    t.join()
    assert results == [["ABCDAB", "ABCDAB"], ["ABCDAB"]]
    del t
    gc.collect()
    assert [w() for w in watches] == [None, None]


def test_a_training_sets_image_outlives_the_set():
    ts = varnozlc.TrainingSet()
    ts.add_image(picture())
    image = ts.image(0)
    del ts
    gc.collect()
    assert np.array_equal(np.asarray(image), picture())


def test_a_filtered_array_owns_its_pixels():
    out = varnozlc.filters.low3x3(picture())
    again = varnozlc.filters.low3x3(varnozlc.Image(picture()))
    gc.collect()
    assert np.array_equal(out, again)
    out[0, 0] = 1  # the array may be written: nobody else holds its pixels
    assert np.array_equal(out[1:], again[1:])
