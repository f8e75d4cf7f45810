"""The Python module's costs, run by bench/python_apply.sh (which says what
each figure is). Reads its settings from the environment the script sets."""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy

import corvane
from corvane import _corvane


def size_of(name, default):
    text = os.environ.get(name, default)
    width, _, height = text.partition("x")
    if not (width.isdigit() and height.isdigit() and int(width) > 0 and int(height) > 0):
        sys.exit(f"python_apply.py: {name}={text} is no size WIDTHxHEIGHT")
    return int(width), int(height)


def photo(width, height, seed):
    """A shaded, grainy RGB picture, as a photograph's costs are."""
    rng = numpy.random.default_rng(seed)
    y = numpy.linspace(0.0, 1.0, height, dtype=numpy.float32)[:, None]
    x = numpy.linspace(0.0, 1.0, width, dtype=numpy.float32)[None, :]
    base = 150 + 60 * numpy.sin(3 * x + 2 * y) * numpy.cos(2 * y)
    pixels = numpy.empty((height, width, 3), dtype=numpy.uint8)
    for channel, shift in enumerate((20, 0, -30)):
        grain = rng.normal(0, 12, (height, width)).astype(numpy.float32)
        pixels[:, :, channel] = numpy.clip(base + shift + grain, 0, 255)
    return pixels


def write_bmp(pixels, path):
    """A plain 24-bit BMP: rows bottom-up, blue first, padded to four bytes."""
    height, width, _ = pixels.shape
    stride = (width * 3 + 3) & ~3
    rows = numpy.zeros((height, stride), dtype=numpy.uint8)
    rows[:, : width * 3] = pixels[::-1, :, ::-1].reshape(height, width * 3)
    header = b"BM" + (54 + stride * height).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
    info = (40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little")
    info += (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(4)
    info += (stride * height).to_bytes(4, "little") + bytes(16)
    with open(path, "wb") as out:
        out.write(header + info + rows.tobytes())


def median_ms(action, rounds):
    """The median of ROUNDS runs after one to warm up, in milliseconds."""
    action()
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        action()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def effect_pass_ms(bench, threads):
    """The pass alone and one memcpy of a 6000 x 4000 picture, from
    bench/SkinEffectBench.cpp: the fastest kernel at smoothness 2 on THREADS
    threads. None where the benchmark is not built or has no such run."""
    if not bench or not os.access(bench, os.X_OK):
        return None, None
    # The figures as JSON in a file of their own: the benchmark prints a
    # summary of its own after them.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        run = subprocess.run([bench, f"--benchmark_out={out.name}", "--benchmark_out_format=json",
                              f"--benchmark_filter=^BM_(Memcpy|SkinEffect/smoothness:2/threads:{threads}/)"],
                             capture_output=True, text=True, check=False)
        if run.returncode != 0:
            return None, None
        report = json.load(out)
    passes, copy = [], None
    for entry in report.get("benchmarks", []):
        if entry.get("error_occurred") or entry.get("run_type") == "aggregate":
            continue
        ms = entry["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[entry["time_unit"]]
        if entry["name"].startswith("BM_Memcpy"):
            copy = ms
        else:
            passes.append(ms)
    return (min(passes) if passes else None), copy


def figure(value):
    return "-" if value is None else f"{value:.2f}"


def bench_apply(rounds, threads):
    width, height = size_of("SIZE", "6000x4000")
    pixels = photo(width, height, 1)
    result = numpy.empty_like(pixels)
    values = (5, 2, 0.4, 1, threads)
    apply_ms = median_ms(lambda: corvane.apply(pixels, threads=threads), rounds)
    # The library's own call into an array made beforehand: what the
    # module adds is the rest.
    call_ms = median_ms(lambda: _corvane._apply(pixels, result, width, height, 1, *values), rounds)
    copy_ms = median_ms(lambda: numpy.copyto(result, pixels), rounds)
    pass_ms, memcpy_ms = (None, None)
    if (width, height) == (6000, 4000):
        pass_ms, memcpy_ms = effect_pass_ms(os.environ.get("EFFECT_BENCH"), threads)
    print(f"corvane.apply on {width}x{height} uint8 ({pixels.nbytes / 1e6:.1f} MB), {threads} threads, "
          f"{rounds} rounds, medians in ms; load average {load()}")
    print(f"  corvane.apply        {apply_ms:10.2f}")
    print(f"  library call         {call_ms:10.2f}   (into an array made beforehand)")
    print(f"  numpy copy           {copy_ms:10.2f}")
    print(f"  effect pass          {figure(pass_ms):>10}   (corvane_effect_bench at 6000x4000)")
    print(f"  memcpy               {figure(memcpy_ms):>10}   (corvane_effect_bench at 6000x4000)")
    floor = (pass_ms if pass_ms is not None else call_ms) + copy_ms
    which = "the effect pass" if pass_ms is not None else "the library call"
    print(f"  corvane.apply is {apply_ms / floor:.2f} x {which} plus one copy (goal: at most 1)")


def bench_threads(rounds):
    width, height = size_of("THREAD_SIZE", "3000x2000")
    arrays = [photo(width, height, seed) for seed in range(1, 5)]

    def one():
        corvane.apply(arrays[0], threads=1)

    def four():
        workers = [threading.Thread(target=corvane.apply, args=(array,), kwargs={"threads": 1})
                   for array in arrays]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()

    one_ms = median_ms(one, rounds)
    four_ms = median_ms(four, rounds)
    print(f"Python threads on arrays of {width}x{height}, each call on one thread of the effect, {rounds} rounds, "
          f"medians; load average {load()}")
    print(f"  one thread, one array     {one_ms:10.2f} ms {1000 / one_ms:8.2f} arrays/s")
    print(f"  four threads, four arrays {four_ms:10.2f} ms {4000 / four_ms:8.2f} arrays/s")
    print(f"  four threads give {4 * one_ms / four_ms:.2f} x one's arrays/s (goal: at least 3.5)")


def bench_dask():
    files = int(os.environ.get("FILES", "200"))
    width, height = size_of("JPEG_SIZE", "4000x3000")
    apply = os.environ["CORVANE_APPLY"]
    script = os.environ["DASK_APPLY"]
    processors = len(os.sched_getaffinity(0))
    workers = os.environ.get("WORKERS")
    shape = ["--workers", workers] if workers else []
    work = tempfile.mkdtemp()
    try:
        source = os.path.join(work, "photo.bmp")
        write_bmp(photo(width, height, 5), source)
        os.mkdir(os.path.join(work, "in"))
        first = os.path.join(work, "in", "0000.jpg")
        subprocess.run([apply, "--runs", "0", source, first], check=True)
        for i in range(1, files):
            os.link(first, os.path.join(work, "in", f"{i:04d}.jpg"))
        inputs = sorted(os.path.join(work, "in", name) for name in os.listdir(os.path.join(work, "in")))

        def timed(command, out):
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)
            start = time.perf_counter()
            run = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True)
            return time.perf_counter() - start, run.stdout

        tool_s, _ = timed([apply, "-o", os.path.join(work, "out1"), *inputs], os.path.join(work, "out1"))
        dask_s, said = timed([sys.executable, script, *shape, os.path.join(work, "in"), os.path.join(work, "out2")],
                             os.path.join(work, "out2"))
        # The script's own time for the files, once its cluster is up.
        found = re.search(r" files written into .* in ([0-9.]+) s on ", said)
        if not found:
            sys.exit(f"python_apply.py: dask_apply.py did not say how long the files took: {said}")
        files_s = float(found.group(1))
        workers = re.search(r" on ([0-9]+) workers", said).group(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{files} JPEGs of {width}x{height} on {processors} processors, one run each; load average {load()}")
    print(f"  corvane-apply -o   {tool_s:8.2f} s {files / tool_s:8.2f} files/s")
    print(f"  dask_apply.py      {dask_s:8.2f} s {files / dask_s:8.2f} files/s   "
          f"({workers} worker processes, the cluster's start included)")
    print(f"  dask_apply.py      {files_s:8.2f} s {files / files_s:8.2f} files/s   (the files alone, once the cluster is up)")
    print(f"  Dask gives {tool_s / dask_s:.2f} x corvane-apply -o's files/s, {tool_s / files_s:.2f} x once its cluster "
          f"is up (goal: at least 0.8)")


def main():
    rounds = int(os.environ.get("ROUNDS", "5"))
    threads = len(os.sched_getaffinity(0))
    bench_apply(rounds, threads)
    bench_threads(rounds)
    if os.environ.get("DASK_APPLY"):
        bench_dask()


if __name__ == "__main__":
    main()
