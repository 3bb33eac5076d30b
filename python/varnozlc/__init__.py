"""Trainable pattern recognition in 8-bit grey images.

Mark instances of named classes in training images, learn a classifier, then search new images for
those classes and read lines of characters. Images are numpy arrays of shape (height, width) or
(height, width, planes) with dtype uint8, or varnozlc.Image objects.

    import numpy as np, varnozlc
    ts = varnozlc.TrainingSet()
    ts.add_image(page)                                   # page: a 2-D uint8 array
    ts.mark("A", 20, 16, window=(-6, -8, 6, 8), advance=(14, 0))
    ts.mark("A", 48, 16)
    clf = ts.learn(progress=True)
    for line in clf.read(other_page):
        print(line.text, line.confidence)

Every failure of the library raises varnozlc.Error (code, message, function). Searches, reading,
filters, correlation and learning release the GIL.
"""
from ._varnozlc import (
    CANCELLED,
    Classifier,
    ClassifierSet,
    Error,
    Hit,
    Image,
    Line,
    LineCharacter,
    Mark,
    Token,
    TrainingSet,
    Verification,
    __version__,
    correlate,
    correlate_all,
)
from . import filters

__all__ = [
    "CANCELLED",
    "Classifier",
    "ClassifierSet",
    "Error",
    "Hit",
    "Image",
    "Line",
    "LineCharacter",
    "Mark",
    "Token",
    "TrainingSet",
    "Verification",
    "__version__",
    "correlate",
    "correlate_all",
    "filters",
]
