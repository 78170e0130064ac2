"""Generated bar streams through the observer (Hypothesis).

Streams mix ordinary price paths (random walks of several volatilities, long monotone
runs, flat stretches, zigzags, prices on a tick grid) with hostile bars: NaN and
infinite prices, 0, 1e308, 5e-324, inverted ranges, spikes, equal and older times,
wrong argument types, bars with their own numbers, and several versions of the forming
bar; configurations come from the valid values of the stroke, hub and segment switches.
Every stream must keep the invariants in fuzz_support: only ValueError, TypeError or
RuntimeError escape, and only for bars that may be refused; a refused bar changes
nothing; the raw bars are the bars taken; strokes chain fractal to fractal; hubs rest on
the stroke list's own strokes; segments of every level chain end to start, rest on the
lines of the level below and end on the far side of their start, and their hubs rest on
their level's segments; live versions end like final versions, segments included; no
bar takes a second and memory stays bounded.

The default run is short and fixed (derandomized, no example database) so it gives the
same verdict every time. `pytest tests/test_fuzz.py --fuzz-examples 5000` (or
KOVRA_FUZZ_EXAMPLES=5000) draws that many random examples per property instead; a
failure prints the shrunk case and a script that replays it. Longer streams run in
tools/fuzz_campaign.py.
"""

import os
import random
import resource

import pytest
from hypothesis import HealthCheck, Phase, given, note, settings
from hypothesis import strategies as st

import fuzz_support as F

MIN_BARS, MAX_BARS = 10, 50  # short: a runaway allocation stays small and every example is quick
RSS_GROWTH_LIMIT = 256 << 20
ADDRESS_SPACE_MARGIN = 2 << 30

_QUIET = [HealthCheck.too_slow, HealthCheck.data_too_large, HealthCheck.large_base_example]
# No explain phase: it reruns the shrunk case under a line tracer, which costs more than
# the search and adds nothing the case script does not show.
_PHASES = [Phase.explicit, Phase.reuse, Phase.generate, Phase.target, Phase.shrink]
settings.register_profile("kovra-fuzz", max_examples=50, derandomize=True, database=None, deadline=None,
                          phases=_PHASES, suppress_health_check=_QUIET)
settings.register_profile("kovra-fuzz-long", derandomize=False, database=None, deadline=None, print_blob=True,
                          phases=_PHASES, suppress_health_check=_QUIET)


class HypothesisSource:
    """fuzz_support's drawing interface on a Hypothesis draw: every choice shrinks
    towards its first option, reals towards 0, chances towards no."""

    def __init__(self, draw):
        self.draw = draw

    def integer(self, lo, hi):
        return self.draw(st.integers(lo, hi))

    def real(self, lo, hi):
        return self.draw(st.floats(lo, hi, allow_nan=False, allow_infinity=False))

    def choice(self, options):
        return self.draw(st.sampled_from(options))

    def chance(self, p):
        return p > 0 and self.draw(st.integers(0, 99)) >= 100 - round(p * 100)

    def many(self, lo, hi, element):
        return self.draw(st.lists(st.composite(lambda draw: element(HypothesisSource(draw)))(),
                                  min_size=lo, max_size=hi))


def cases(**kwargs):
    return st.composite(lambda draw: F.draw_case(HypothesisSource(draw), MAX_BARS, min_bars=MIN_BARS, **kwargs))()


@pytest.fixture
def profile(pytestconfig):
    n = pytestconfig.getoption("fuzz_examples") or int(os.environ.get("KOVRA_FUZZ_EXAMPLES") or 0)
    if n:
        return settings(settings.get_profile("kovra-fuzz-long"), max_examples=n)
    return settings.get_profile("kovra-fuzz")


@pytest.fixture
def address_space_cap():
    """A soft RLIMIT_AS a little above what the process has mapped, so a runaway
    allocation fails as std::bad_alloc instead of taking the machine (not under an
    address-sanitizer build, which maps terabytes)."""
    if F.sanitizer_loaded():
        yield
        return
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    with open("/proc/self/statm") as f:
        mapped = int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    cap = mapped + ADDRESS_SPACE_MARGIN
    if hard != resource.RLIM_INFINITY:
        cap = min(cap, hard)
    resource.setrlimit(resource.RLIMIT_AS, (cap, hard))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))


def run_checked(case, *, versions=True):
    note(F.case_script(case))
    before = F.rss_bytes()
    F.run_case(case)
    if versions:
        F.check_versions(case)
    grown = F.rss_bytes() - before
    assert grown < RSS_GROWTH_LIMIT, f"resident memory grew {grown >> 20} MiB over {len(case['events'])} events"


def test_hostile_streams_keep_the_observer_consistent(profile, address_space_cap):
    @profile
    @given(cases())
    def check(case):
        run_checked(case)

    check()


def test_live_versions_of_clean_bars_end_like_the_final_versions(profile, address_space_cap):
    @profile
    @given(cases(hostile_rates=(0.0,), version_rates=(0.5, 1.0), static_rates=(0.0,)))
    def check(case):
        run_checked(case)

    check()


def test_static_reanalysis_between_bars_keeps_the_chain(profile, address_space_cap):
    @profile
    @given(cases(hostile_rates=(0.0, 0.1), version_rates=(0.0, 0.3), static_rates=(0.2,)))
    def check(case):
        run_checked(case, versions=False)

    check()


SEGMENT_STAGES = ("分析笔", "分析笔中枢", "分析线段", "分析线段中枢")


@pytest.mark.parametrize("seed", range(12))
def test_long_streams_with_the_segment_stages_on_keep_the_segment_levels(seed, address_space_cap):
    """Segments need dozens of strokes, which the short streams above seldom reach: a
    few long streams as the campaign draws them (its random source, fixed seeds), with
    the stroke and segment stages on and hostile bars rare, checked every 50 events and
    against their final versions."""
    case = F.draw_case(F.RandomSource(random.Random(seed)), 2000, min_bars=1000, hostile_rates=(0.0, 0.03))
    for name in SEGMENT_STAGES:
        case["config"].pop(name, None)  # back to the default: on
    F.run_case(case, checkpoint_every=50)
    F.check_versions(case)
