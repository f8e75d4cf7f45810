#!/usr/bin/env bash
# The Python module's costs, each figure the median of ROUNDS runs after a
# warm-up (the Dask run once):
#  - corvane.apply on a SIZE array against the library's call into an
#    array made beforehand, one numpy copy of the picture, and the effect
#    pass alone and a memcpy at 6000x4000 from corvane_effect_bench (where
#    bench/ is built and SIZE is 6000x4000), all on every usable processor;
#  - four Python threads on four THREAD_SIZE arrays against one thread on
#    one, each call on one thread of the effect, so that only the released
#    interpreter lock lets them run side by side;
#  - examples/dask_apply.py on a local cluster of its own shape (WORKERS
#    processes where set) against corvane-apply -o, over FILES JPEGs of
#    JPEG_SIZE (hard links to one file), with the cluster's start and
#    without it.
#
# usage: bench/python_apply.sh [BUILD_DIR]     (default: build)
#   SIZE=6000x4000  THREAD_SIZE=3000x2000  ROUNDS=5
#   FILES=200  JPEG_SIZE=4000x3000  WORKERS=(the script's default)
#   DASK=1 (0 leaves the Dask run out)
set -euo pipefail

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/programs.sh"
bench_program apply "$build/tools/corvane-apply"
python=/usr/bin/python3
[ -x "$python" ] || { echo "SKIPPED: $(basename "$0") needs Debian's python3"; exit 77; }
"$python" -c 'import numpy' 2> /dev/null || { echo "SKIPPED: $(basename "$0") needs python3-numpy"; exit 77; }
[ -f "$build/libcorvane/python/corvane/__init__.py" ] ||
  { echo "SKIPPED: $(basename "$0"): the module was not built (no python3-dev)"; exit 77; }
export PYTHONPATH
PYTHONPATH=$(realpath "$build/libcorvane/python")
export CORVANE_APPLY=$apply
export EFFECT_BENCH=
[ ! -x "$build/bench/corvane_effect_bench" ] || EFFECT_BENCH=$(realpath "$build/bench/corvane_effect_bench")
export DASK_APPLY=
if [ "${DASK:-1}" != 0 ]; then
  "$python" -c 'import distributed' 2> /dev/null ||
    { echo "SKIPPED: $(basename "$0") needs python3-distributed (or DASK=0)"; exit 77; }
  DASK_APPLY=$here/../examples/dask_apply.py
fi
exec "$python" "$here/python_apply.py"
