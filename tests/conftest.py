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
