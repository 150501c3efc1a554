"""Only the radio's cost while playing against Goodvibes and mpv, in interleaved rounds.

Run by `bench/run --audio-cost` inside bench's private network, with bench's own players, menus
and sampling. SONFEL_BENCH_ROUNDS (default 5) rounds of SONFEL_BENCH_WINDOW (default 20) second
windows, each round in a new order; SONFEL_BENCH_FOUR=1 adds radio-4 and mpv-4 to every round;
SONFEL_BENCH_BASELINE names another radio binary measured in the same rounds as 'baseline-1'
(and 'baseline-4'), SONFEL_BENCH_OTHER a third as 'other-1' (and 'other-4').
SONFEL_BENCH_FIRST_SOUND=1 times only the choice to first sound (radio,
mpv and Goodvibes, SONFEL_BENCH_ROUNDS rounds) into the sink; SONFEL_BENCH_FIRST_SOUND_PLAYERS
names others (desktop.Desktop.measure_first_sound), e.g. radio,mpv,mpv-at-50,mpv-500,baseline;
each with its loudness per 50 ms from the choice on (the monitor's root mean square).
Prints each run, then per-round ratios and their medians.
"""

import os
import random
import statistics
import time

import desktop
import players


def log(text):
    print(text, flush=True)


def runs_of(cost, baseline, four, other=None):
    runs = {
        'radio-1': lambda: cost.radio_cost([('radio', 'hk')], 'radio, one stream'),
        'goodvibes-1': lambda: sampled(cost, cost.goodvibes(cost.pls), 'Goodvibes, one stream'),
        'mpv-1': lambda: sampled(cost, cost.mpv_pulse(cost.pls), 'mpv, one stream'),
    }
    if baseline:
        runs['baseline-1'] = lambda: baseline.radio_cost([('radio', 'hk')], 'baseline, one stream')
    if other:
        runs['other-1'] = lambda: other.radio_cost([('radio', 'hk')], 'other, one stream')
    if four:
        runs['radio-4'] = lambda: cost.radio_cost(desktop.FOUR, 'radio, four engines')
        runs['mpv-4'] = lambda: mpv_four(cost)
    if four and baseline:
        runs['baseline-4'] = lambda: baseline.radio_cost(desktop.FOUR, 'baseline, four engines')
    if four and other:
        runs['other-4'] = lambda: other.radio_cost(desktop.FOUR, 'other, four engines')
    return runs


def sampled(cost, process, label):
    try:
        return cost.sample([process.pid], label)
    finally:
        players.stop(process)


def mpv_four(cost):
    processes = []
    try:
        for key in desktop.FOUR_STREAMS:
            if key == 'hk':
                processes.append(cost.mpv_pulse(cost.pls))
            elif key in desktop.VIDEO_KEYS:
                processes.append(cost.mpv_pulse(cost.finals[key], ['--vo=null']))
            else:
                processes.append(cost.mpv_pulse(cost.finals[key]))
        return cost.sample([p.pid for p in processes], 'mpv, four processes')
    finally:
        for p in processes:
            players.stop(p)


def ratio(round_figures, top, bottom):
    if top in round_figures and bottom in round_figures:
        return round_figures[top]['cpu_seconds'] / round_figures[bottom]['cpu_seconds']
    return None


def first_sound_only(cost, rounds):
    cost.reps = rounds
    monitor = desktop.Monitor()
    names = os.environ.get('SONFEL_BENCH_FIRST_SOUND_PLAYERS', 'radio,mpv,goodvibes').split(',')
    try:
        cost.measure_first_sound(monitor, names)
    finally:
        monitor.close()
    for name, s in cost.results['first_sound'].items():
        if s:
            values = ', '.join(f'{v * 1000:.0f}' for v in s['values'])
            log(f"bench: first sound, {name}: median {s['median'] * 1000:.0f} ms ({values})")
    for name, windows in cost.results['first_sound_loudness'].items():
        log(f"bench: loudness per 50 ms from the choice, {name} (median of the rounds): "
            f"{' '.join(f'{w:.0f}' for w in windows)}")
    return 0


def run(bench, listing, addresses, finals):
    rounds = int(os.environ.get('SONFEL_BENCH_ROUNDS', '5'))
    bench.window = int(os.environ.get('SONFEL_BENCH_WINDOW', '20'))
    four = os.environ.get('SONFEL_BENCH_FOUR') == '1'
    cost = desktop.Desktop(bench, [row[:4] for row in listing], addresses['hk'], finals)
    baseline = None
    if os.environ.get('SONFEL_BENCH_BASELINE'):
        baseline = desktop.Desktop(bench, [row[:4] for row in listing], addresses['hk'], finals)
        baseline.driver.radio = os.environ['SONFEL_BENCH_BASELINE']
    other = None
    if os.environ.get('SONFEL_BENCH_OTHER'):
        other = desktop.Desktop(bench, [row[:4] for row in listing], addresses['hk'], finals)
        other.driver.radio = os.environ['SONFEL_BENCH_OTHER']
    if os.environ.get('SONFEL_BENCH_FIRST_SOUND') == '1':
        return first_sound_only(cost, rounds)
    runs = runs_of(cost, baseline, four, other)
    # Goodvibes' first start in a fresh HOME builds GStreamer's plugin registry, loading every
    # plugin (measured: 69 MiB PSS and 27 MiB private against 44 and 17 MiB later). A listener's
    # Goodvibes has its registry, as it has in the full run after its launch timings.
    warm = players.spawn(['goodvibes'])
    time.sleep(5.0)
    players.stop(warm)
    log(f'bench: cost while playing only, {rounds} rounds of {bench.window} s: {", ".join(runs)}')
    rng = random.Random(11)
    figures = []
    for number in range(rounds):
        order = list(runs)
        rng.shuffle(order)
        got = {}
        for label in order:
            got[label] = runs[label]()
            threads = ', '.join(f'{name} {cpu:.3f}' for name, cpu in got[label]['threads'][:6])
            log(f"bench:     {label}: {got[label]['wakeups_per_s']:.0f} wake-ups/s; {threads}")
        figures.append(got)
        log(f'bench:   round {number + 1} of {rounds} done')
    pairs = [('radio-1', 'goodvibes-1'), ('radio-1', 'mpv-1'), ('baseline-1', 'goodvibes-1'),
             ('radio-1', 'baseline-1'), ('radio-4', 'mpv-4'), ('baseline-4', 'mpv-4'),
             ('radio-4', 'baseline-4'), ('other-1', 'radio-1'), ('other-1', 'baseline-1'),
             ('other-4', 'radio-4'), ('other-4', 'baseline-4')]
    for top, bottom in pairs:
        values = [r for r in (ratio(f, top, bottom) for f in figures) if r is not None]
        if values:
            log(f'bench: {top} / {bottom}: median {statistics.median(values):.2f} '
                f'({", ".join(f"{v:.2f}" for v in values)})')
    for label in runs:
        cpu = [f[label]['cpu_seconds'] for f in figures]
        log(f'bench: {label}: CPU s median {statistics.median(cpu):.3f} '
            f'({", ".join(f"{v:.3f}" for v in cpu)})')
    return 0
