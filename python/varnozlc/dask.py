"""Reading many image files on a Dask cluster (Debian package python3-distributed).

    from distributed import Client
    import varnozlc.dask
    client = Client("scheduler:8786")            # or Client(LocalCluster(...))
    lines = varnozlc.dask.read_images(paths, "serials.clf", client=client)

The paths are split into partitions, a few per worker; each worker process loads the classifier
file once (later partitions reuse it, each thread with its own copy) and reads its partitions'
images with Classifier.read_many. Workers open the files themselves, so the image and classifier
paths must be valid on every worker (a shared file system). No scheduler of our own: Dask's
distributed engine places, retries and balances the partitions.
"""
import os
import threading

__all__ = ["read_images", "worker_loads"]

_lock = threading.Lock()
_loaded = {}  # classifier path -> ((mtime, size), Classifier), per worker process
_loads = 0
_local = threading.local()  # this thread's copies: path -> (stamp, Classifier)

# Images read per call of read_many inside a partition: bounds the images held in memory.
_CHUNK = 64


def worker_loads():
    """How many times this process has loaded a classifier file for read_images."""
    return _loads


def _classifier(path):
    """This thread's copy of the classifier at `path`, the file loaded once per process (again
    only when it changed)."""
    global _loads
    from . import Classifier

    info = os.stat(path)
    stamp = (info.st_mtime_ns, info.st_size)
    copies = getattr(_local, "copies", None)
    if copies is None:
        copies = _local.copies = {}
    mine = copies.get(path)
    if mine is not None and mine[0] == stamp:
        return mine[1]
    with _lock:
        held = _loaded.get(path)
        if held is None or held[0] != stamp:
            held = (stamp, Classifier.load(path))
            _loaded[path] = held
            _loads += 1
        copy = held[1].copy()
    copies[path] = (stamp, copy)
    return copy


def _read_partition(paths, classifier_path, threads, options):
    from . import Image

    classifier = _classifier(classifier_path)
    out = []
    for start in range(0, len(paths), _CHUNK):
        images = [Image.load(p) for p in paths[start:start + _CHUNK]]
        out.extend(classifier.read_many(images, threads=threads, **options))
    return out


def read_images(paths, classifier_path, client=None, partitions=None, threads=1, **options):
    """Reads the lines of every image file on a Dask cluster.

    paths: image files (PNG, PGM/PPM, BMP) readable by every worker. classifier_path: a classifier
    file readable by every worker. client: a distributed.Client (default: the current one).
    partitions: how many tasks (default: four per worker, at most one per image). threads: threads
    per task (one: a worker with several threads runs several tasks at once). options: those of
    Classifier.read (area, density, plane, max_missed, ...).

    Returns a list with one list of varnozlc.Line per path, in the order of `paths`.
    """
    try:
        import distributed
    except ImportError as e:  # pragma: no cover - depends on the machine
        raise ImportError("varnozlc.dask needs Dask's distributed engine (Debian: python3-distributed)") from e
    if client is None:
        client = distributed.default_client()
    paths = [os.path.abspath(os.fspath(p)) for p in paths]
    if not paths:
        return []
    classifier_path = os.path.abspath(os.fspath(classifier_path))
    if partitions is None:
        workers = max(1, len(client.scheduler_info().get("workers", {})))
        partitions = workers * 4
    partitions = max(1, min(int(partitions), len(paths)))
    bounds = [len(paths) * i // partitions for i in range(partitions + 1)]
    futures = [
        client.submit(_read_partition, paths[a:b], classifier_path, threads, options, pure=False)
        for a, b in zip(bounds, bounds[1:])
    ]
    out = []
    for part in client.gather(futures):
        out.extend(part)
    return out
