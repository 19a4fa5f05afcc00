#!/usr/bin/python3
"""Measures the macro's gesture latency, its cost a gesture, repeat precision,
stop latency, idle cost, memory and start-up for this program and the
alternatives a user has, beside a minimal hotkey client, and the time from F5
to a context menu's item having run and to a dialog it opens being confirmed,
on a private Xvfb, and writes the table to RESULTS.md with a plot. With
--latency N it measures only the gesture latency and its cost, over N
presses, and prints them; with --menu only the menu figure; with --dialog
only the dialog figure; with --load only the Linux build and the floor under
load, which a full run measures last.

Run through `make bench` (BENCH_ARGS="..." passes options), which builds what
it needs first and puts the end-to-end harness on PYTHONPATH."""

import argparse
import datetime
import os
import platform
import shutil
import statistics
import sys
import tempfile
import time

from bench_stats import (RATIOS, Figures, cost_summary, format_results, load_config, load_raw,
                         save_raw)
from contenders import FloorContender, LinuxProgram, MinimalClient, PynputMacro, XbindkeysMacro
from load_conditions import LoadBench, format_load, save_load
from harness.stats import percentile
from harness.xvfb import Xvfb
from menu_figure import DialogRun, MenuRun, describe_dialog, describe_menu
from wine_contender import WineProgram
from x_session import XtestDriver, start_x_recorder

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def machine_description():
    cpu = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    debian = "unknown"
    if os.path.exists("/etc/debian_version"):
        with open("/etc/debian_version") as f:
            debian = f.read().strip()
    idle = "unknown"
    try:
        with open("/sys/devices/system/cpu/cpuidle/current_driver") as f:
            idle = f.read().strip()
        with open("/sys/module/haltpoll/parameters/guest_halt_poll_ns") as f:
            idle += f", guest_halt_poll_ns={f.read().strip()}"
    except OSError:
        pass
    with open("/proc/cpuinfo") as f:
        virtual = " hypervisor" in f.read()
    return {
        "virtual": virtual,
        "cpuidle": idle,
        "load": " ".join(f"{v:.2f}" for v in os.getloadavg()),
        "cpu": cpu,
        "cores": os.cpu_count(),
        "kernel": platform.release(),
        "debian": debian,
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--windows-build", default=os.path.join(ROOT, "build", "windows"))
    parser.add_argument("--results", help="default: bench/RESULTS.md (with --quick: in --build)")
    parser.add_argument("--plot", help="default: beside the results")
    parser.add_argument("--only", nargs="*", help="contender keys to run (default: all)")
    parser.add_argument("--quick", action="store_true",
                        help="small counts, for trying the benchmark out")
    parser.add_argument("--rewrite", metavar="RAW_JSON",
                        help="write the table and plot again from a run's raw figures")
    parser.add_argument("--latency", type=int, metavar="PRESSES",
                        help="measure only the gesture latency and its cost over this many F5 "
                        "presses, print them and write no results")
    parser.add_argument("--menu", action="store_true",
                        help="measure only F5 to a context menu's item having run, finding the "
                        "pause each contender needs; print it and write no results")
    parser.add_argument("--dialog", action="store_true",
                        help="measure only F5 to a dialog that the menu's item opens being "
                        "confirmed, finding the pause each contender needs; print it and write "
                        "no results")
    parser.add_argument("--load", action="store_true",
                        help="run only the conditions under load (busy CPUs, typing, a long "
                        "text in the box) for the Linux build and the floor; part of a full run")
    args = parser.parse_args()
    if args.results is None:
        args.results = os.path.join(args.build if args.quick else HERE, "RESULTS.md")
    if args.plot is None:
        args.plot = os.path.join(os.path.dirname(args.results), "interval_error_50ms.png")

    if args.rewrite:
        results, machine, config, load = load_raw(args.rewrite)
        write_outputs(results, machine, config, args, load)
        return 0

    config = load_config(quick=args.quick)
    machine = machine_description()
    results = {}
    load = None
    workdir = tempfile.mkdtemp(prefix="banmacro-bench-", dir=os.path.join(ROOT, "build"))
    try:
        with Xvfb() as xvfb:
            if not args.load:
                run_contenders(args, config, results, workdir, xvfb)
            if args.load or not (args.only or args.latency or args.menu or args.dialog):
                load = run_load(args, config, workdir, xvfb)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    if load is not None:
        write_load(load, config, args)
    if args.load:
        return 0

    if args.latency:
        print_latencies(results)
        return 0
    if args.menu:
        print_trials(results, "menu", describe_menu)
        return 0
    if args.dialog:
        print_trials(results, "dialog", describe_dialog)
        return 0
    raw = os.path.join(args.build, "bench-raw.json")
    save_raw(raw, results, machine, config, load)
    write_outputs(results, machine, config, args, load)
    print(f"raw figures in {raw}")
    return 0


def x_tools(args, workdir, xvfb):
    """The environment of the contenders, the XTest driver and the recording
    target with its gesture stream."""
    runtime = os.path.join(workdir, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = {**os.environ, "DISPLAY": xvfb.display, "XDG_RUNTIME_DIR": runtime}
    env.pop("WAYLAND_DISPLAY", None)
    driver = XtestDriver(os.path.join(args.build, "bench", "xtest_driver"), env)
    recorder, stream = start_x_recorder(
        os.path.join(args.build, "tests", "e2e", "x11", "x11_input_recorder"), xvfb.display)
    return env, driver, recorder, stream


def run_load(args, config, workdir, xvfb):
    """The Linux build and the floor under each load condition."""
    env, driver, recorder, stream = x_tools(args, workdir, xvfb)
    try:
        return LoadBench(args.build, env, xvfb.display, driver, stream, recorder,
                         config.presses, config.ticks).run()
    finally:
        recorder.stop()
        driver.close()


def write_load(load, config, args):
    """Prints the load table; a full run adds it to the results, --load writes
    it beside the raw figures."""
    save_load(os.path.join(args.build, "bench-load-raw.json"), load)
    if args.load:
        machine = machine_description()
        text = (f"Load average at the end {machine['load']}, {machine['cores']} cores, cpuidle "
                f"{machine['cpuidle']}, {machine['date']}.\n\n" +
                format_load(load, config.presses, config.ticks))
        print(text)
        path = os.path.join(args.build, "LOAD.md")
        with open(path, "w") as f:
            f.write(text)
        print(f"wrote {path}")


def run_contenders(args, config, results, workdir, xvfb):
    """Measures each contender chosen in turn, into results."""
    env, driver, recorder, stream = x_tools(args, workdir, xvfb)
    contenders = [
        LinuxProgram(os.path.join(args.build, "banmacro"), env, driver, stream, recorder),
        WineProgram(args.windows_build, os.path.join(args.build, "wineprefix"),
                    os.path.join(args.build, "wine-work"), driver, xvfb.display),
        PynputMacro(os.path.join(HERE, "pynput_macro.py"), env, driver, stream, recorder,
                    workdir),
        XbindkeysMacro(os.path.join(HERE, "xbindkeysrc.in"), os.path.join(HERE,
                       "xdotool_repeat.sh"), env, driver, stream, recorder, workdir,
                       zero_delay=False),
        XbindkeysMacro(os.path.join(HERE, "xbindkeysrc.in"), os.path.join(HERE,
                       "xdotool_repeat.sh"), env, driver, stream, recorder, workdir,
                       zero_delay=True),
        FloorContender(driver, stream, recorder),
        MinimalClient(os.path.join(args.build, "bench", "minimal_hotkey_client"), env, driver,
                      stream, recorder, config.periods),
    ]
    menu_target = os.path.join(args.build, "tests", "e2e", "x11", "x11_menu_target")
    menu = MenuRun(menu_target, xvfb.display, driver, config.menu_delays, config.menu_trials)
    dialog = DialogRun(menu_target, xvfb.display, driver, config.dialog_menu_delays,
                       config.dialog_delays, config.menu_trials)
    for contender in contenders:
        if args.only and contender.key not in args.only:
            continue
        if (args.menu or args.dialog) and not contender.menu_pauses:
            print(f"== {contender.title}: no {'menu' if args.menu else 'dialog'} figure, "
                  f"{contender.no_menu_reason}")
            continue
        print(f"== {contender.title}", flush=True)
        started = time.monotonic()
        figures = Figures(contender, xvfb.process.pid)
        try:
            contender.prepare()
            if args.latency:
                figures.measure_latency(args.latency)
            elif args.menu:
                figures.measure_menu(menu)
            elif args.dialog:
                figures.measure_dialog(dialog)
            else:
                figures.measure(config, menu, dialog)
        except Exception as error:  # one contender's failure must not lose the others
            figures.failed = f"{type(error).__name__}: {error}"
            print(f"   failed: {figures.failed}", flush=True)
        finally:
            contender.shutdown()
            contender.finish()
        results[contender.key] = figures
        print(f"   {time.monotonic() - started:.0f} s", flush=True)
    recorder.stop()
    driver.close()


def latency_summary(values_us):
    return (f"median {statistics.median(values_us):.0f} us, "
            f"p90 {percentile(values_us, 0.90):.0f} us, "
            f"p99 {percentile(values_us, 0.99):.0f} us, "
            f"min {min(values_us):.0f} us, max {max(values_us):.0f} us")


def print_latencies(results):
    minimal = results.get("minimal")
    for figures in results.values():
        print(f"{figures.contender.title}:")
        if figures.failed or not figures.latency_us:
            print(f"  failed: {figures.failed}")
            continue
        print(f"  {len(figures.latency_us)} presses, {figures.latency_lost} unanswered")
        print(f"  press to first event (right button down): "
              f"{latency_summary(figures.latency_first_us)}")
        print(f"  press to last event (second Enter up):    {latency_summary(figures.latency_us)}")
        print(f"  cost {cost_summary(figures.cost)}")
        if minimal and minimal is not figures and minimal.latency_us:
            ratios = [(label, figure(figures), figure(minimal)) for _, label, figure, _ in RATIOS]
            print("  beside the minimal client: " + ", ".join(
                f"{label} {mine / theirs:.3f} x" for label, mine, theirs in ratios
                if mine is not None and theirs))


def print_trials(results, name, describe):
    """The menu or the dialog figure (the Figures attribute name) of each
    contender; describe(key) names a condition."""
    for figures in results.values():
        print(f"{figures.contender.title}:")
        result = getattr(figures, name)
        if figures.failed or not result or result.get("failed"):
            print(f"  failed: {figures.failed or (result or {}).get('failed')}")
        else:
            pause = result["pause_ms"]
            print("  pause: " + ("none (it waits)" if pause is None else f"{pause} ms"))
            for key, times in result["times_ms"].items():
                print(f"  {describe(key)}: {len(times)} trials, median "
                      f"{statistics.median(times):.1f} ms, min {min(times):.1f} ms, "
                      f"max {max(times):.1f} ms")
        for wrong in (result or {}).get("wrong", []):
            print(f"  wrong with pause {wrong['pause_ms']} ms, {wrong['condition']}, "
                  f"trial {wrong['trial']}: keys {wrong['keys']}")


def write_outputs(results, machine, config, args, load=None):
    text = format_results(results, machine, config, os.path.basename(args.plot))
    if load is not None:
        text += "\n" + format_load(load, config.presses, config.ticks)
    print(text)
    with open(args.results, "w") as f:
        f.write(text)
    from bench_plot import plot_interval_errors
    plot_interval_errors(results, config, args.plot)
    print(f"wrote {args.results} and {args.plot}")


if __name__ == "__main__":
    sys.exit(main())
