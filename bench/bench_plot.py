"""The plot of interval error per tick at 50 ms, one line per contender."""

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def plot_interval_errors(results, config, path, period=50):
    figure, (full, close) = plt.subplots(2, 1, figsize=(10, 8), sharex=True)
    for f in results.values():
        r = f.repeat.get(period)
        if not r:
            continue
        ticks = range(2, len(r["errors"]) + 2)
        for axes in (full, close):
            axes.plot(ticks, r["errors"], marker=".", linewidth=0.8, label=f.contender.title)
    full.set_title(f"Interval error per tick at {period} ms ({config.ticks} ticks)")
    full.set_ylabel("interval - period, ms")
    full.legend(fontsize=8)
    full.grid(alpha=0.3)
    close.set_ylim(-2, 2)
    close.set_title("the same, within +-2 ms")
    close.set_xlabel("tick")
    close.set_ylabel("interval - period, ms")
    close.grid(alpha=0.3)
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
