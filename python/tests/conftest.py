import os
import sys

import pytest

# Run from the build tree when PYTHONPATH does not already lead to the package (CTest sets it).
_here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, _here)

import glyphs  # noqa: E402
import varnozlc  # noqa: E402


def pytest_configure(config):
    config.addinivalue_line("markers", "cluster: starts a Dask LocalCluster of worker processes")


@pytest.fixture(scope="session")
def classifier():
    """One classifier of the four drawn glyphs, learnt once for the session."""
    return glyphs.training_set(varnozlc).learn(**glyphs.LEARN_OPTIONS)
