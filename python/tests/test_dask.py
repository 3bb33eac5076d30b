"""varnozlc.dask.read_images on a LocalCluster of two worker processes. Needs Debian's
python3-distributed: without it the test fails and says so."""
import numpy as np
import pytest

import glyphs
import varnozlc

pytestmark = pytest.mark.cluster


@pytest.fixture(scope="module")
def client():
    try:
        from distributed import Client, LocalCluster
    except ImportError:
        pytest.fail("Dask's distributed engine is missing: install Debian's python3-distributed "
                    "(scripts/install-deps.sh)")
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                           silence_logs=40)
    c = Client(cluster)
    yield c
    c.close()
    cluster.close()


def test_workers_read_their_partitions_with_one_classifier_load_each(client, classifier, tmp_path):
    import varnozlc.dask

    texts = ["ABCD", "DCBA", "AB?CD", "BADC", "CCAB", "DDBA"] * 3
    paths = []
    for i, text in enumerate(texts):
        path = tmp_path / ("line%02d.png" % i)
        varnozlc.Image(glyphs.draw(glyphs.canvas(100, 30), text, 15, 15)).save(str(path))
        paths.append(path)
    clf_path = tmp_path / "glyphs.clf"
    classifier.save(str(clf_path))

    lines = varnozlc.dask.read_images(paths, clf_path, client=client)

    assert [[l.text for l in found] for found in lines] == [[t] for t in texts]
    expected = classifier.read(varnozlc.Image.load(str(paths[2])))[0]
    assert [c.x for c in lines[2][0].characters] == [c.x for c in expected.characters]
    loads = client.run(varnozlc.dask.worker_loads)
    assert sorted(loads.values()) == [1, 1]  # eight partitions, one load per worker
    assert varnozlc.dask.read_images([], clf_path, client=client) == []
    with pytest.raises(varnozlc.Error):
        varnozlc.dask.read_images([tmp_path / "missing.png"], clf_path, client=client)
