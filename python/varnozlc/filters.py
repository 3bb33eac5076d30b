"""Image filters: each takes an image (a numpy array or a varnozlc.Image) and returns a new array.

The filters run without the GIL. User kernels take 25 weights of a 5x5 matrix row by row.
"""
from ._varnozlc import filters as _native

low2x2 = _native.low2x2
low3x3 = _native.low3x3
low5x5 = _native.low5x5
pyramid3x3 = _native.pyramid3x3
pyramid4x4 = _native.pyramid4x4
pyramid5x5 = _native.pyramid5x5
dilate = _native.dilate
erode = _native.erode
edge2x2 = _native.edge2x2
edge3x3 = _native.edge3x3
laplace = _native.laplace
sharpen = _native.sharpen
user2x2 = _native.user2x2
user3x3 = _native.user3x3
user5x5 = _native.user5x5
butterworth = _native.butterworth

__all__ = [name for name in dir(_native) if not name.startswith("_")]
