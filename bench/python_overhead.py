#!/usr/bin/env python3
"""What the Python layer costs, and how reading scales.

1. Overhead: one SearchOptimum on a 640x480 image and one 3x3 low-pass filter of a 1024x1024 image,
   called from Python through varnozlc (numpy array in, Hit or numpy array out) against the same C
   export called directly through ctypes on a prepared image. Goal: under 5 %.
2. Reading throughput in images per second per core: one process on one thread, read_many on
   threads, and varnozlc.dask.read_images on a LocalCluster of two worker processes.

Usage (after building): PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead.py
"""
import ctypes
import os
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python", "tests"))
import glyphs  # noqa: E402
import varnozlc  # noqa: E402
import varnozlc.dask  # noqa: E402


class Area(ctypes.Structure):
    _fields_ = [(n, ctypes.c_double) for n in ("p0x", "p0y", "p1x", "p1y", "p2x", "p2y")]


def c_library():
    """The exports, from the libraries the extension has already loaded (found by their sonames)."""
    varno = ctypes.CDLL("libVarnoZLC.so.1")
    img = ctypes.CDLL("libZLCImg.so.1")
    P, D = ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)
    varno.MemoryToCLF.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.POINTER(P)]
    varno.SearchOptimum.argtypes = [P, P, ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(Area), D, D, D, D, D,
                                    ctypes.POINTER(ctypes.c_char_p)]
    varno.FilterLow3x3.argtypes = [P, ctypes.POINTER(P)]
    img.CreateImageView.argtypes = [P, ctypes.c_int32, ctypes.c_int32, ctypes.c_int64, ctypes.POINTER(P)]
    img.FullImageArea.argtypes = [P, ctypes.POINTER(Area)]
    img.ReleaseHandle.argtypes = [ctypes.POINTER(P)]
    varno.ReleaseClf.argtypes = [ctypes.POINTER(P)]
    return varno, img


def alternate(c_call, py_call, rounds):
    """Times the two calls one after the other, `rounds` times, so that a busy machine slows both
    alike; the least and the median time of each."""
    c_call(), py_call()
    c, py = [], []
    for _ in range(rounds):
        start = time.perf_counter()
        c_call()
        middle = time.perf_counter()
        py_call()
        py.append(time.perf_counter() - middle)
        c.append(middle - start)
    c.sort(), py.sort()
    return (c[0], c[rounds // 2]), (py[0], py[rounds // 2])


def page(width, height):
    p = glyphs.canvas(width, height)
    for row in range(30, height - 10, 40):
        glyphs.draw(p, ("ABCD" * 64)[: (width - 40) // glyphs.PITCH], 20, row)
    return p


def overhead(clf):
    """Each Python call against the same work in C: on an image made once (varnozlc.Image.view /
    one CreateImageView), and on a numpy array, for which both sides make a view per call."""
    varno, img = c_library()
    P = ctypes.c_void_p
    block = clf.to_bytes()
    handle = P()
    assert varno.MemoryToCLF(block, len(block), ctypes.byref(handle))
    q, x, y, ax, ay = (ctypes.c_double() for _ in range(5))
    name = ctypes.c_char_p()

    def c_view(array):
        view = P()
        assert img.CreateImageView(array.ctypes.data, array.shape[1], array.shape[0], array.strides[0],
                                   ctypes.byref(view))
        return view

    def c_search(view):
        area = Area()
        img.FullImageArea(view, ctypes.byref(area))
        varno.SearchOptimum(handle, view, 0, 1000, ctypes.byref(area), ctypes.byref(q), ctypes.byref(x),
                            ctypes.byref(y), ctypes.byref(ax), ctypes.byref(ay), ctypes.byref(name))

    def c_filter(view):
        out = P()
        varno.FilterLow3x3(view, ctypes.byref(out))
        img.ReleaseHandle(ctypes.byref(out))

    def c_per_call(array, work):
        def run():
            view = c_view(array)
            work(view)
            img.ReleaseHandle(ctypes.byref(view))
        return run

    search_page, filter_page = page(640, 480), page(1024, 1024)
    search_view, filter_view = c_view(search_page), c_view(filter_page)
    search_image, filter_image = varnozlc.Image.view(search_page), varnozlc.Image.view(filter_page)
    rows = [
        ("SearchOptimum 640x480, Image", lambda: c_search(search_view), lambda: clf.search(search_image)),
        ("SearchOptimum 640x480, array", c_per_call(search_page, c_search), lambda: clf.search(search_page)),
        ("FilterLow3x3 1024x1024, Image", lambda: c_filter(filter_view), lambda: varnozlc.filters.low3x3(filter_image)),
        ("FilterLow3x3 1024x1024, array", c_per_call(filter_page, c_filter),
         lambda: varnozlc.filters.low3x3(filter_page)),
    ]
    print("%-31s %19s %19s %17s" % ("", "C (us)", "Python (us)", "overhead"))
    print("%-31s %9s %9s %9s %9s %8s %8s" % ("call", "least", "median", "least", "median", "least", "median"))
    for what, c_call, py_call in rows:
        (c, cm), (py, pm) = alternate(c_call, py_call, 300)
        print("%-31s %9.1f %9.1f %9.1f %9.1f %7.1f%% %7.1f%%" % (
            what, c * 1e6, cm * 1e6, py * 1e6, pm * 1e6, (py - c) / c * 100, (pm - cm) / cm * 100))
    img.ReleaseHandle(ctypes.byref(search_view))
    img.ReleaseHandle(ctypes.byref(filter_view))
    varno.ReleaseClf(ctypes.byref(handle))


def throughput(clf, count=240):
    texts = [("ABCD" * 8)[i % 4: i % 4 + 12] for i in range(count)]
    pictures = [glyphs.draw(glyphs.canvas(160, 30), t, 15, 15) for t in texts]
    cores = os.cpu_count() or 1
    results = []

    start = time.perf_counter()
    for p in pictures:
        clf.read(p)
    results.append(("one process, one thread", 1, count / (time.perf_counter() - start)))

    threads = min(2, cores)
    start = time.perf_counter()
    clf.read_many(pictures, threads=threads)
    results.append(("read_many, %d threads" % threads, threads, count / (time.perf_counter() - start)))

    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, p in enumerate(pictures):
            paths.append(os.path.join(folder, "line%04d.png" % i))
            varnozlc.Image(p).save(paths[-1])
        clf_path = os.path.join(folder, "glyphs.clf")
        clf.save(clf_path)
        from distributed import Client, LocalCluster

        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                          silence_logs=40) as cluster, Client(cluster) as client:
            varnozlc.dask.read_images(paths[:8], clf_path, client=client)  # workers started, classifier loaded
            start = time.perf_counter()
            varnozlc.dask.read_images(paths, clf_path, client=client)
            results.append(("Dask, 2 worker processes (PNG files)", 2, count / (time.perf_counter() - start)))

    print("\n%-38s %12s %16s" % ("reading %d lines" % count, "images/s", "images/s/core"))
    for what, used, rate in results:
        print("%-38s %12.0f %16.0f" % (what, rate, rate / used))


def main():
    clf = glyphs.training_set(varnozlc).learn(**glyphs.LEARN_OPTIONS)
    overhead(clf)
    throughput(clf)


if __name__ == "__main__":
    main()
