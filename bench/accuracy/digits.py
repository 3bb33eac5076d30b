#!/usr/bin/env python3
"""Handwritten digits from few samples: classify (the graph's class, and with the second opinion of
every class's own correlation) against a plain nearest-neighbour classifier on the same samples.

The data are the small 8x8 handwritten digits (about 1800 samples, grey 0-16) that Debian's
python3-sklearn ships as a data file; only that file is used. Without the package installed, the
package file is fetched with `apt-get download` and the data file taken out of it (nothing is
installed). Each sample becomes a 40x40 picture (the digit 3x as large, dark on light) with one mark
at its centre; the classifier learns from `n` samples per class, the rest are classified at the
centre.

The data are split in two halves: every choice of how to build the training sets was made on the
first (`--half tune`), the table is measured on the second (`--half test`, the default).

How the training set is built:
- one model per class: the class's first sample is its model, every sample an instance;
- the class mean as model: the mean picture of the class's samples is its model (the model picture
  is what each class's pixel pairs correlate with), every sample an instance;
- one classifier per sample (varnozlc.ClassifierSet): round k learns a classifier with each class's
  k-th sample as its model (every sample an instance); a position goes to the class whose best
  sample correlates best. Once with the whole window, once with six windows that each cover part of
  the digit (ClassifierSet.parts: halves and middle bands), a sample's correlation being the mean
  over its windows.

Usage: PYTHONPATH=build/python python3 bench/accuracy/digits.py [--samples 5,10,20,30] [--repeats 2] [--half test]
"""
import argparse
import gzip
import os
import subprocess
import sys
import tempfile
import time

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


WINDOW = (-4 * ZOOM, -4 * ZOOM, 4 * ZOOM - 1, 4 * ZOOM - 1)


def learn(samples, labels, model=None):
    """One model per class, its picture `model(the class's samples)` or, without `model`, the class's
    first sample; every sample is an instance."""
    s = varnozlc.TrainingSet()
    for c in np.unique(labels):
        members = samples[labels == c]
        pictures = list(members) if model is None else [model(members)] + list(members)
        for k, sample in enumerate(pictures):
            s.add_image(picture(sample))
            if k == 0:
                s.mark(str(c), SIZE // 2, SIZE // 2, window=WINDOW, advance=(8 * ZOOM, 0))
            else:
                s.mark(str(c), SIZE // 2, SIZE // 2)
    return s.learn()


def learn_set(samples, labels, windows):
    marked = [(picture(sample), str(c), SIZE // 2, SIZE // 2) for sample, c in zip(samples, labels)]
    return varnozlc.ClassifierSet.learn(marked, windows, advance=(8 * ZOOM, 0))


def nearest_neighbour(train, train_labels, test):
    d = ((test[:, None, :] - train[None, :, :]) ** 2).sum(axis=2)
    return train_labels[d.argmin(axis=1)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--samples", default="5,10,20,30")
    ap.add_argument("--repeats", type=int, default=2)
    ap.add_argument("--half", choices=["tune", "test"], default="test")
    ap.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "varno-digits"))
    a = ap.parse_args()
    x, y = load(digits_file(a.cache))
    half = len(y) // 2
    x, y = (x[:half], y[:half]) if a.half == "tune" else (x[half:], y[half:])
    rng = np.random.default_rng(1)
    print("| samples per class | graph's class | with the second opinion | class mean as model, second opinion "
          "| one classifier per sample, whole window | one classifier per sample, six windows | nearest neighbour "
          "| ms per classify (six windows) |")
    print("|---|---|---|---|---|---|---|---|")
    for n in [int(v) for v in a.samples.split(",")]:
        scores, seconds, calls = np.zeros(6), 0.0, 0
        for _ in range(a.repeats):
            train = np.concatenate([rng.choice(np.flatnonzero(y == c), n, replace=False) for c in range(10)])
            test = np.setdiff1d(np.arange(len(y)), train)
            first = learn(x[train], y[train])
            mean = learn(x[train], y[train], model=lambda members: members.mean(axis=0))
            whole = learn_set(x[train], y[train], [WINDOW])
            parts = learn_set(x[train], y[train], varnozlc.ClassifierSet.parts(WINDOW))
            right = np.zeros(5)
            for i in test:
                p, truth = picture(x[i]), str(y[i])
                answers = [first.classify(p, SIZE // 2, SIZE // 2, second_opinion=False),
                           first.classify(p, SIZE // 2, SIZE // 2), mean.classify(p, SIZE // 2, SIZE // 2),
                           whole.classify(p, SIZE // 2, SIZE // 2)]
                start = time.process_time()
                answers.append(parts.classify(p, SIZE // 2, SIZE // 2))
                seconds += time.process_time() - start
                calls += 1
                right += [h is not None and h.name == truth for h in answers]
            nn = (nearest_neighbour(x[train], y[train], x[test]) == y[test]).sum()
            scores += np.append(right, nn) / len(test)
        s = 100 * scores / a.repeats
        print(f"| {n} | " + " | ".join(f"{v:.1f}%" for v in s) + f" | {1e3 * seconds / calls:.2f} |")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
