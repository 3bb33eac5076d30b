#!/usr/bin/env python3
"""Handwritten digits from few samples: classify (the graph's class, and with the second opinion of
every class's own correlation) against a plain nearest-neighbour classifier on the same samples.

The data are the small 8x8 handwritten digits (about 1800 samples, grey 0-16) that Debian's
python3-sklearn ships as a data file; only that file is used. Without the package installed, the
package file is fetched with `apt-get download` and the data file taken out of it (nothing is
installed). Each sample becomes a 40x40 picture (the digit 3x as large, dark on light) with one mark
at its centre; the classifier learns from `n` samples per class, the rest are classified at the
centre.

Usage: PYTHONPATH=build/python python3 bench/accuracy/digits.py [--samples 5,10,20,30] [--repeats 2]
"""
import argparse
import gzip
import os
import subprocess
import sys
import tempfile

import numpy as np

import varnozlc

INSTALLED = "/usr/lib/python3/dist-packages/sklearn/datasets/data/digits.csv.gz"
MEMBER = "./usr/lib/python3/dist-packages/sklearn/datasets/data/digits.csv.gz"
ZOOM, SIZE = 3, 40


def digits_file(cache):
    if os.path.exists(INSTALLED):
        return INSTALLED
    target = os.path.join(cache, "digits.csv.gz")
    if not os.path.exists(target):
        os.makedirs(cache, exist_ok=True)
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(["apt-get", "download", "python3-sklearn"], cwd=tmp, check=True,
                           stdout=subprocess.DEVNULL)
            deb = [f for f in os.listdir(tmp) if f.endswith(".deb")][0]
            subprocess.run(["dpkg-deb", "-x", os.path.join(tmp, deb), os.path.join(tmp, "x")], check=True)
            os.replace(os.path.join(tmp, "x", MEMBER), target)
    return target


def load(path):
    with gzip.open(path, "rt") as f:
        rows = np.loadtxt(f, delimiter=",")
    return rows[:, :64], rows[:, 64].astype(int)


def picture(sample):
    """The digit dark on a light ground, each of its pixels ZOOM x ZOOM, centred in SIZE x SIZE."""
    grey = (220 - 12 * sample.reshape(8, 8)).astype(np.uint8)
    big = np.kron(grey, np.ones((ZOOM, ZOOM), np.uint8))
    out = np.full((SIZE, SIZE), 220, np.uint8)
    at = (SIZE - 8 * ZOOM) // 2
    out[at:at + 8 * ZOOM, at:at + 8 * ZOOM] = big
    return np.ascontiguousarray(out)


def learn(samples, labels):
    s = varnozlc.TrainingSet()
    half = 4 * ZOOM
    for sample, label in zip(samples, labels):
        s.add_image(picture(sample))
        s.mark(str(label), SIZE // 2, SIZE // 2, window=(-half, -half, half - 1, half - 1), advance=(8 * ZOOM, 0))
    return s.learn()


def nearest_neighbour(train, train_labels, test):
    d = ((test[:, None, :] - train[None, :, :]) ** 2).sum(axis=2)
    return train_labels[d.argmin(axis=1)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--samples", default="5,10,20,30")
    ap.add_argument("--repeats", type=int, default=2)
    ap.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "varno-digits"))
    a = ap.parse_args()
    x, y = load(digits_file(a.cache))
    rng = np.random.default_rng(1)
    print("| samples per class | graph's class | with the second opinion | by correlation alone | nearest neighbour |")
    print("|---|---|---|---|---|")
    for n in [int(v) for v in a.samples.split(",")]:
        scores = np.zeros(4)
        for _ in range(a.repeats):
            train = np.concatenate([rng.choice(np.flatnonzero(y == c), n, replace=False) for c in range(10)])
            test = np.setdiff1d(np.arange(len(y)), train)
            clf = learn(x[train], y[train])
            graph = opinion = alone = 0
            for i in test:
                p = picture(x[i])
                g = clf.classify(p, SIZE // 2, SIZE // 2, second_opinion=False)
                o = clf.classify(p, SIZE // 2, SIZE // 2)
                c = clf.classify(p, SIZE // 2, SIZE // 2, margin=0, fill_correlation=-1)
                alone += c is not None and c.name == str(y[i])
                graph += g is not None and g.name == str(y[i])
                opinion += o is not None and o.name == str(y[i])
            nn = (nearest_neighbour(x[train], y[train], x[test]) == y[test]).sum()
            scores += np.array([graph, opinion, alone, nn]) / len(test)
        s = 100 * scores / a.repeats
        print(f"| {n} | {s[0]:.1f}% | {s[1]:.1f}% | {s[2]:.1f}% | {s[3]:.1f}% |")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
