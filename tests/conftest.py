import logging

import pytest

import kovra._kovra as K


@pytest.fixture
def simple_log():
    """Logging in simple mode for one test; the process-wide settings come back after."""
    mode, level = K.get_log_mode(), K.get_log_level()
    K.set_log_mode("simple")
    yield
    K.set_log_level(level)
    K.set_log_mode(mode)


def pytest_addoption(parser):
    parser.addoption("--fuzz-examples", type=int, default=None, metavar="N",
                     help="examples per property in tests/test_fuzz.py, drawn at random instead of the "
                          "fixed short run (KOVRA_FUZZ_EXAMPLES=N does the same)")


@pytest.fixture(scope="module")
def dask_client():
    """A client of a two-worker Dask cluster in this process (threads, no worker
    processes: quick to start, and what a worker does is what a remote one does with
    the same plain data), one per test module."""
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster, set_as_default=False) as client:
        yield client
