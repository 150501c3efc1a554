"""A radio left on all day: private memory over long plays, through the radio's own menus.

Run by `bench/run --soak [--minutes M] [--changes N]` inside bench's private network, where the
station simulator sends the ICY station a new title every 100 ms. Three radios at once on one
display: one playing the ICY station (M minutes, default 30), one with four engines playing
(2 M minutes, default 60), one changing station N times (default 1000). Memory is the private
memory (private dirty and anonymous pages) of each radio and the processes it started.
Growth is the least-squares slope over the samples after the first 10 minutes (a third of a
shorter run); changes are judged by the slope per change after the first tenth.
Writes bench/SOAK.md (or --report); SONFEL_BENCH_RADIO names another radio to soak.
"""

import argparse
import datetime
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import measure  # noqa: E402
import players  # noqa: E402
import procstat  # noqa: E402
import waits  # noqa: E402

GROWTH_MIB_PER_HOUR = 1.0
SAMPLE_SECONDS = 20
SETTLE_MINUTES = 10  # growth is judged after the first 10 minutes (a third of a shorter play)
# The stations a listener moves between: the ICY station, an MMS and an RTSP station.
CHANGES = [('radio', 'hk'), ('radio', 'zgyyw'), ('radio', 'bj')]


def log(text):
    print(text, flush=True)


def private_mib(pid):
    return sum(procstat.private_mib(p) for p in procstat.family([pid]))


def slope(points):
    """Least-squares slope of (x, y) points."""
    if len(points) < 2:
        return 0.0
    mx = statistics.fmean(x for x, _ in points)
    my = statistics.fmean(y for _, y in points)
    den = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / den if den else 0.0


class Playing:
    """A radio that makes its choices and then plays on, sampled every SAMPLE_SECONDS."""

    def __init__(self, driver, label, choices, minutes):
        self.driver, self.label, self.choices, self.minutes = driver, label, choices, minutes
        self.samples = []  # (minutes since the choices, MiB)

    def start(self, lock):
        self.driver.start()
        with lock:
            for window, key in self.choices:
                self.driver.choose(window, key)
                time.sleep(1.0)
        self.began = players.now()

    def sample(self):
        at = (players.now() - self.began) / 60
        self.samples.append((at, private_mib(self.driver.process.pid)))
        return at >= self.minutes

    def figures(self):
        settle = min(SETTLE_MINUTES, self.minutes / 3)
        settled = [p for p in self.samples if p[0] >= settle]
        return {'label': self.label, 'minutes': self.minutes,
                'first': self.samples[0][1], 'last': self.samples[-1][1],
                'settled_at': settled[0][1] if settled else None,
                'mib_per_hour': slope(settled) * 60,
                'sounding': None}


def changing(driver, count, lock, out):
    try:
        change(driver, count, lock, out)
    except Exception as error:  # told by run(), which ends the soak with it
        out['error'] = error


def change(driver, count, lock, out):
    driver.start()
    points = []
    for number in range(1, count + 1):
        window, key = CHANGES[number % len(CHANGES)]
        with lock:
            driver.choose(window, key)
        time.sleep(0.5)
        if number % 20 == 0:
            points.append((number, private_mib(driver.process.pid)))
            log(f'bench: soak: {number} changes, {points[-1][1]:.1f} MiB private')
    settled = [p for p in points if p[0] >= count / 10]
    out.update({'changes': count, 'first': points[0][1] if points else None,
                'last': points[-1][1] if points else None,
                'kib_per_change': slope(settled) * 1024})


def run(bench, minutes, four_minutes, changes):
    listing = measure.catalogue_listing(bench.build)
    rows = [row[:4] for row in listing]
    lock = threading.Lock()  # one keyboard, one menu at a time
    titles = Playing(desktop.RadioDriver(bench.radio, rows), 'ICY station, a new title every '
                     '100 ms', [('radio', 'hk')], minutes)
    four = Playing(desktop.RadioDriver(bench.radio, rows), 'four engines', desktop.FOUR,
                   four_minutes)
    change_figures = {}
    began = players.now()
    plays = [soak for soak in (titles, four) if soak.minutes > 0]
    try:
        for soak in plays:
            soak.start(lock)
        changer = None
        if changes > 0:
            changer = threading.Thread(target=changing, args=(
                desktop.RadioDriver(bench.radio, rows), changes, lock, change_figures),
                daemon=True)
            changer.start()
        running = list(plays)
        while running:
            time.sleep(SAMPLE_SECONDS)
            for soak in list(running):
                if soak.sample():
                    running.remove(soak)
            log('bench: soak: ' + ', '.join(f'{s.label} {s.samples[-1][0]:.1f} min '
                                             f'{s.samples[-1][1]:.1f} MiB'
                                             for s in plays if s.samples))
        if changer:
            # Each change is bounded (the driver's waits): a join past every change's share
            # of time is a hang.
            changer.join(max(60.0, changes * 10.0))
            if changer.is_alive():
                raise waits.Timeout(f'the station changes did not finish within '
                                    f'{max(60.0, changes * 10.0):.0f} s')
            if 'error' in change_figures:
                raise change_figures['error']
    finally:
        for soak in plays:
            soak.driver.stop()
    return {'titles': titles.figures() if titles in plays else None,
            'four': four.figures() if four in plays else None, 'changes': change_figures,
            'minutes': (players.now() - began) / 60}


def write(results, path):
    lines = ['# Sonfel soak report', '',
             f"Written by `bench/run --soak` on {datetime.date.today().isoformat()} "
             f"({results['minutes']:.0f} minutes). Private memory (private dirty and anonymous "
             'pages, smaps_rollup) of the radio and every process it started, sampled every '
             f'{SAMPLE_SECONDS} s; growth is the least-squares slope after the first 10 minutes '
             'of each play (a third of a shorter one).', '',
             '| Run | length | first | after 10 minutes | last | growth | goal | met |',
             '|---|---|---|---|---|---|---|---|']
    for key in ('titles', 'four'):
        f = results[key]
        if not f:
            continue
        met = f['mib_per_hour'] < GROWTH_MIB_PER_HOUR
        lines.append(f"| {f['label']} | {f['minutes']:.0f} min | {f['first']:.1f} MiB | "
                     f"{f['settled_at']:.1f} MiB | {f['last']:.1f} MiB | "
                     f"{f['mib_per_hour']:+.2f} MiB/hour | < {GROWTH_MIB_PER_HOUR:.0f} MiB/hour | "
                     f"{'yes' if met else '**no**'} |")
    c = results['changes']
    if c:
        met = c['kib_per_change'] <= 1.0
        lines.append(f"| {c['changes']} station changes | — | {c['first']:.1f} MiB | — | "
                     f"{c['last']:.1f} MiB | {c['kib_per_change']:+.2f} KiB per change | "
                     f"none (≤ 1 KiB) | {'yes' if met else '**no**'} |")
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    for line in lines:
        log(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--minutes', type=float, default=30)
    # default: twice --minutes; 0 plays none (as --minutes 0 plays no ICY station)
    parser.add_argument('--four-minutes', type=float, default=None)
    parser.add_argument('--changes', type=int, default=1000)  # 0: none
    parser.add_argument('--report', default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), 'SOAK.md'))
    args = parser.parse_args()
    args.quick = False
    args.audio_cost = False
    bench = measure.Bench(args)
    # Another radio binary, or a wrapper that runs the build's under a profiler.
    bench.radio = os.environ.get('SONFEL_BENCH_RADIO', bench.radio)
    four_minutes = 2 * args.minutes if args.four_minutes is None else args.four_minutes
    # The longest play, or the changes at about 1.3 s each, and the start, twice over.
    waits.watchdog(float(os.environ.get('SONFEL_BENCH_LIMIT_MINUTES', 2 * (
        max(args.minutes, four_minutes, args.changes * 1.3 / 60) + 5))))
    try:
        results = run(bench, args.minutes, four_minutes, args.changes)
    except (waits.Timeout, waits.FixtureDown) as error:
        print(f'bench: soak stopped: {error}', file=sys.stderr, flush=True)
        return 1
    write(results, args.report)
    return 0


if __name__ == '__main__':
    sys.exit(main())
