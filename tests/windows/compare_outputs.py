#!/usr/bin/env python3
"""Compares what the host check wrote on Linux and on Windows.

The test input and the state chunk must be byte-identical. The processed
audio may differ a little: the two C libraries round exp(), log10(), sin(),
cos() and sinh() differently in the last place now and then, and the band
shaper feeds these into its filters and gain computer. Measured against a
sample's own ULP that can look large where the output is a small residue of
much larger bands (thousands of ULP at 1e-6); measured against the ULP of the
signal's peak it stays within a few units. Larger differences mean the builds
compute differently (contraction, fast-math, x87, another code path).

    compare_outputs.py <linux output dir> <windows output dir>
"""

import array
import math
import pathlib
import sys

# Differences allowed, in ULP of the output's peak value. Found: at most 3.
MAX_PEAK_ULP = 16

FORMATS = {
    # kind: (array code, same-size integer code, mantissa bits)
    "f32": ("f", "i", 24),
    "f64": ("d", "q", 53),
}


def read(path, code):
    values = array.array(code, path.read_bytes())
    if sys.byteorder != "little":
        values.byteswap()
    return values


def sample_ulps(a, b, kind):
    """Per-sample differences in the samples' own ULP (adjacent floats are 1 apart)."""
    code, int_code, _ = FORMATS[kind]
    size = array.array(code).itemsize
    sign_bit = 1 << (8 * size - 1)

    def ordered(values):
        return [v if v >= 0 else -sign_bit - v for v in array.array(int_code, values.tobytes())]

    return max((abs(x - y) for x, y in zip(ordered(a), ordered(b))), default=0)


def peak_ulp(values, kind):
    """The ULP of the largest magnitude in the output."""
    _, exponent = math.frexp(max((abs(v) for v in values), default=1.0))
    return math.ldexp(1.0, exponent - FORMATS[kind][2])


def compare(linux_file, windows_file, kind):
    code = FORMATS[kind][0]
    a, b = read(linux_file, code), read(windows_file, code)
    if len(a) != len(b):
        raise ValueError(f"{linux_file.name}: {len(a)} samples on Linux, {len(b)} on Windows")
    largest = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
    differing = sum(1 for x, y in zip(a, b) if x != y)
    return largest / peak_ulp(a, kind), sample_ulps(a, b, kind), differing, len(a)


def main(linux_dir, windows_dir):
    failed = []

    for name in ("in.f64", "state.bin"):
        if (linux_dir / name).read_bytes() != (windows_dir / name).read_bytes():
            failed.append(f"{name} differs")

    outputs = sorted(p.name for p in linux_dir.glob("out-*"))
    if not outputs:
        failed.append("no outputs to compare")

    worst_peak, worst_sample = 0.0, 0
    for name in outputs:
        kind = name.rsplit(".", 1)[1]
        in_peak_ulps, in_sample_ulps, differing, total = compare(linux_dir / name, windows_dir / name, kind)
        worst_peak, worst_sample = max(worst_peak, in_peak_ulps), max(worst_sample, in_sample_ulps)
        print(f"{name}: {differing} of {total} samples differ, by at most {in_peak_ulps:g} ULP of the peak "
              f"({in_sample_ulps} ULP of the sample)")
        if in_peak_ulps > MAX_PEAK_ULP:
            failed.append(f"{name}: {in_peak_ulps:g} ULP of the peak")

    print(f"largest difference between Linux and Windows: {worst_peak:g} ULP of the peak, "
          f"{worst_sample} ULP of the sample")
    for failure in failed:
        print(f"FAILED: {failure}")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])))
