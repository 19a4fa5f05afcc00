"""The one percentile rule of the suites and the benchmark."""

import math


def percentile(values, fraction):
    """Nearest rank: the smallest value with at least `fraction` of all at or
    below it. With 99 values p99 is the largest."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]
