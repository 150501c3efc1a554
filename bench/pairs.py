"""Two of the benchmark's figures alone, interleaved over several rounds: start-up to first paint
(the radio against the minimal Qt window) and the video window's CPU (the radio's video window
against mpv's own window). Run by `bench/run --pairs [ROUNDS] [SECONDS]` inside its private
network; prints every round's pair and the median of the side-by-side ratios.
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
import measure  # noqa: E402
import players  # noqa: E402
import waits  # noqa: E402


def log(text):
    print(text, flush=True)


def threads_line(figures, count=5):
    return ', '.join(f'{name} {cpu:.2f}' for name, cpu in figures['threads'][:count])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--seconds', type=int, default=30)
    parser.add_argument('--only', choices=['startup', 'video'])
    parser.add_argument('--radio-env', action='append', default=[], metavar='NAME=VALUE',
                        help='set for the radio only, to try one setting at a time')
    parser.add_argument('--other-radio', metavar='PATH',
                        help='another build of the radio, timed to first paint beside this one')
    args = parser.parse_args()
    args.quick = False
    # A round of start-up takes under a minute, a video pair twice the window and the starts.
    waits.watchdog(float(os.environ.get('SONFEL_BENCH_LIMIT_MINUTES',
                                        10 + args.rounds * (2 + 4 * args.seconds / 60))))
    bench = measure.Bench(args)
    bench.window = args.seconds
    listing = measure.catalogue_listing(bench.build)
    addresses = measure.entry_addresses(listing)
    run = bench.probe_run(addresses[desktop.VIDEO_ENTRY])
    final = run['opened'][-1] if run['opened'] else addresses[desktop.VIDEO_ENTRY]
    cost = desktop.Desktop(bench, [row[:4] for row in listing], addresses['hk'],
                           {desktop.VIDEO_ENTRY: final})
    mpv_window = [f'--geometry={desktop.VIDEO_SIZE[0]}x{desktop.VIDEO_SIZE[1]}']

    # The floor paints no text; the text floor shows a line of Chinese under a menu bar.
    launches = {'radio': [bench.radio], 'floor': [bench.floor],
                'text floor': [bench.floor, '--text']}
    if args.other_radio:
        launches['other radio'] = [args.other_radio]
    paint = {name: [] for name in launches}
    video = {'radio': [], 'mpv': []}
    if args.only != 'video':
        for program in launches.values():  # warms the caches
            bench.first_paint(program)
    for rnd in range(args.rounds):
        if args.only != 'video':
            # Ten launches a round, alternating which goes first.
            for rep in range(10):
                order = list(launches) if rep % 2 else list(reversed(launches))
                for name in order:
                    paint[name].append(bench.first_paint(launches[name]))
                    time.sleep(0.1)
            last = {name: statistics.median(v for v in paint[name][-10:] if v) for name in paint}
            log(f"round {rnd + 1} start-up: radio {last['radio'] * 1000:.0f} ms, floor "
                f"{last['floor'] * 1000:.0f} ms ({last['radio'] / last['floor']:.2f}x), text "
                f"floor {last['text floor'] * 1000:.0f} ms "
                f"({last['radio'] / last['text floor']:.2f}x)")
        if args.only != 'startup':
            order = ['radio', 'mpv'] if rnd % 2 == 0 else ['mpv', 'radio']
            figures = {}
            for name in order:
                if name == 'radio':
                    saved = dict(os.environ)
                    os.environ.update(v.split('=', 1) for v in args.radio_env)
                    try:
                        figures[name] = cost.radio_cost(desktop.VIDEO_PATH,
                                                        'radio, video window')
                    finally:
                        os.environ.clear()
                        os.environ.update(saved)
                else:
                    process = cost.mpv_pulse(final, mpv_window)
                    try:
                        figures[name] = cost.sample([process.pid], 'mpv, video window')
                    finally:
                        players.stop(process)
                video[name].append(figures[name]['cpu_seconds'])
                log(f'  {name}: {threads_line(figures[name])}')
            log(f"round {rnd + 1} video: radio {video['radio'][-1]:.2f} s, mpv "
                f"{video['mpv'][-1]:.2f} s, {video['radio'][-1] / video['mpv'][-1]:.2f}x")

    if paint['radio']:
        for anchor in [name for name in launches if name != 'radio']:
            pairs = [r / f for r, f in zip(paint['radio'], paint[anchor]) if r and f]
            log(f"start-up: radio {statistics.median(v for v in paint['radio'] if v) * 1000:.0f} "
                f"ms, {anchor} {statistics.median(v for v in paint[anchor] if v) * 1000:.0f} ms; "
                f'median of {len(pairs)} paired ratios {statistics.median(pairs):.2f}x')
    if video['radio']:
        pairs = [r / m for r, m in zip(video['radio'], video['mpv'])]
        log(f"video window ({args.seconds} s): radio {statistics.median(video['radio']):.2f} s, "
            f"mpv {statistics.median(video['mpv']):.2f} s; median of {len(pairs)} paired ratios "
            f'{statistics.median(pairs):.2f}x ({", ".join(f"{p:.2f}" for p in pairs)})')
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main())
    except (waits.Timeout, waits.FixtureDown) as error:
        print(f'bench: stopped: {error}', file=sys.stderr, flush=True)
        sys.exit(1)
