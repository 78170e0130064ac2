#!/usr/bin/env bash
# Runs the Python test suite against an extension module built with AddressSanitizer and
# UndefinedBehaviorSanitizer. The normal install is left alone: the module is built in
# its own directory, assembled there with the package's Python files into a package
# directory, and put first on PYTHONPATH for this run only.
#
# Usage: tools/asan_pytest.sh [pytest arguments...]     (default: -m "not slow")
# Environment:
#   PYTHON       the interpreter to test with (default: python3 on PATH; use the one of
#                the virtual environment that has nanobind and pytest)
#   BUILD_DIR    build directory (default: build/asan-python in the checkout)
#   JOBS         parallel compile jobs (default: 2)
#
# Needs gcc (its libasan and libubsan), cmake, and nanobind and pytest installed for
# $PYTHON. A sanitizer report ends the process it happens in; the reports, with their
# stacks, are printed at the end and make the script fail. See docs/sanitizers.md.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PYTHON=${PYTHON:-python3}
PYTHON=$(command -v "$PYTHON")
BUILD_DIR=${BUILD_DIR:-$ROOT/build/asan-python}
JOBS=${JOBS:-2}
CXX=${CXX:-g++}

GENERATOR=()
if command -v ninja >/dev/null 2>&1; then GENERATOR=(-G Ninja); fi

# The same compiler must build the module and provide the runtimes preloaded below.
cmake -S "$ROOT" -B "$BUILD_DIR" "${GENERATOR[@]}" \
    -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_BUILD_TYPE=Debug \
    -DKOVRA_BUILD_PYTHON=ON \
    -DKOVRA_ENGINE_TESTS=OFF \
    -DKOVRA_SANITIZE=address,undefined \
    -DPython_EXECUTABLE="$PYTHON"
cmake --build "$BUILD_DIR" -j"$JOBS" --target _kovra

# A package directory: the Python files from the checkout and the sanitized module.
PKG=$BUILD_DIR/package
rm -rf "$PKG"
mkdir -p "$PKG/kovra"
cp -R "$ROOT"/python/kovra/. "$PKG/kovra/"
rm -f "$PKG"/kovra/_kovra*.so
cp "$BUILD_DIR"/_kovra*.so "$PKG/kovra/"

# The interpreter itself is not instrumented, so the runtimes must be loaded before
# anything else: preloaded, ASan first. Python's own allocator is switched off so that
# its objects come from the intercepted malloc too. Leak detection stays off: the
# interpreter keeps much of its memory until exit by design.
ASAN_RT=$("$CXX" -print-file-name=libasan.so)
UBSAN_RT=$("$CXX" -print-file-name=libubsan.so)
for rt in "$ASAN_RT" "$UBSAN_RT"; do
    [[ -f $rt ]] || { echo "sanitizer runtime not found: $rt" >&2; exit 2; }
done
# Reports go to files, one per process (pid suffix), and are shown at the end: a report
# ends the process at once, and on standard error it would be lost in pytest's capture
# or in the captured output of a test's child interpreter.
LOGS=$BUILD_DIR/sanitizer-logs
rm -rf "$LOGS"
mkdir -p "$LOGS"
export LD_PRELOAD="$ASAN_RT:$UBSAN_RT${LD_PRELOAD:+:$LD_PRELOAD}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:detect_stack_use_after_return=1:check_initialization_order=1}:log_path=$LOGS/asan
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:log_path=$LOGS/ubsan
export PYTHONMALLOC=malloc
export PYTHONPATH="$PKG${PYTHONPATH:+:$PYTHONPATH}"

# Make sure the sanitized module is the one imported, not an installed one.
where=$("$PYTHON" -c 'import kovra._kovra as m; print(m.__file__)')
case $where in
    "$PKG"/*) echo "testing $where" ;;
    *) echo "imported $where instead of the sanitized module in $PKG" >&2; exit 2 ;;
esac

cd "$ROOT"
if [[ $# -eq 0 ]]; then
    # The slow test builds and runs the engine alone; under the preloaded runtimes that
    # only instruments cmake and the compiler. The engine's own sanitized checks are
    # the CI's (docs/sanitizers.md).
    set -- -m "not slow"
fi
# This test runs its child interpreter with an emptied environment, which therefore
# finds neither the sanitized package nor the runtimes it needs.
status=0
"$PYTHON" -m pytest "$@" || status=$?

if compgen -G "$LOGS/*" >/dev/null; then
    for f in "$LOGS"/*; do
        echo "==== $f" >&2
        cat "$f" >&2
    done
    echo "sanitizer reports above (kept in $LOGS)" >&2
    exit 1
fi
echo "no sanitizer reports"
exit "$status"
