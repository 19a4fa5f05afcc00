#!/usr/bin/python3
"""Measures the gesture latency of the Linux program on a private Xvfb.

For each of N presses of F5 (200 by default): the time from just before the
press is sent through XTest to the moment the target window reads the last of
the gesture's ten events (the second Enter's release), both on
CLOCK_MONOTONIC. Prints the median, the 90th and 99th percentiles and the
extremes, in microseconds.

Usage: measure_latency.py BANMACRO X11_INPUT_RECORDER [PRESSES]
"""

import statistics
import sys
import time

from x11_session import Session

GESTURE_EVENTS = 10
TIMEOUT = 10.0


def gesture_of(events):
    """The gesture's events: all but F5's own release, which follows the
    program's letting go of the keyboard grab."""
    return [e for e in events if e.detail != "F5"][:GESTURE_EVENTS]


def percentile(sorted_values, fraction):
    index = min(len(sorted_values) - 1, round(fraction * (len(sorted_values) - 1)))
    return sorted_values[index]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    program, recorder = sys.argv[1], sys.argv[2]
    presses = int(sys.argv[3]) if len(sys.argv) == 4 else 200

    session = Session(program, recorder)
    try:
        session.point_at_target(200, 150)
        latencies = []
        for _ in range(presses):
            mark = session.target.mark()
            pressed = time.monotonic_ns()
            session.x.key_down("F5")
            events = session.target.wait_until(
                mark, lambda events: len(gesture_of(events)) >= GESTURE_EVENTS, TIMEOUT)
            session.x.key_up("F5")
            gesture = gesture_of(events)
            if len(gesture) < GESTURE_EVENTS or gesture[-1].type != "KeyRelease":
                sys.exit(f"press {len(latencies) + 1}: the gesture did not arrive whole")
            latencies.append((gesture[-1].monotonic_ns - pressed) / 1000)
            session.target.wait_quiet(0.02, TIMEOUT)  # the F5 release, if it comes here
    finally:
        session.close()

    ordered = sorted(latencies)
    print(f"presses {len(ordered)}")
    print(f"median_us {statistics.median(ordered):.0f}")
    print(f"p90_us {percentile(ordered, 0.90):.0f}")
    print(f"p99_us {percentile(ordered, 0.99):.0f}")
    print(f"min_us {ordered[0]:.0f}")
    print(f"max_us {ordered[-1]:.0f}")


if __name__ == "__main__":
    main()
