"""Sonfel's benchmark, run by bench/run inside a private network with Xvfb and the simulator up.

Measures start-up, time to sound, cost while playing and idle cost side by side with their
anchors, interleaved, prints each figure as a ratio to its anchor and writes bench/REPORT.md.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
import audio_cost  # noqa: E402
import players  # noqa: E402
import procstat  # noqa: E402
import report  # noqa: E402
from paced_server import PacedServer, make_mp3  # noqa: E402
import vlc_mmsh  # noqa: E402
import waits  # noqa: E402

# The stream kinds timed to first sound: a catalogue entry (played by its address, as choosing it
# does) or an address of our own; 'realtime' kinds arrive in real time with no start-up burst.
# mpv is given the entry itself where it can read it (a PLS), else the stream behind it; 'rtsp'
# kinds end on RTSP, where sound waits for the output's jitter margin in every player.
KINDS = [
    {'id': 'http-icy', 'label': 'http live MP3 (Shoutcast, via PLS)', 'key': 'hk',
     'realtime': False, 'mpv_reads_entry': True, 'rtsp': False},
    {'id': 'rtsp', 'label': 'RTSP live', 'key': 'zgyyw', 'realtime': True,
     'mpv_reads_entry': False, 'rtsp': True},
    {'id': 'mmsh', 'label': 'MMS over HTTP live', 'key': 'yh', 'realtime': False,
     'mpv_reads_entry': False, 'rtsp': False},
    {'id': 'ram-rtsp', 'label': 'RAM metafile -> RTSP', 'key': 'bj', 'realtime': True,
     'mpv_reads_entry': False, 'rtsp': True},
    {'id': 'http-paced', 'label': 'http MP3 in real time (no burst)', 'key': None,
     'realtime': True, 'mpv_reads_entry': False, 'rtsp': False},
    # VLC's mmsh output sends in real time from its first byte, unlike the simulator's burst.
    {'id': 'mmsh-vlc', 'label': "MMS over HTTP live, VLC's server", 'key': None,
     'realtime': False, 'mpv_reads_entry': False, 'rtsp': False, 'vlc': True},
]
# The output buffer both players fill before sound starts on a stream that arrives in real time
# (mpv's audio-buffer, shared by the engine): the jitter margin.
JITTER_MARGIN = 0.2
# The streams played at once for the cost figures (the first alone for one stream).
COST_KEYS = ['hk', 'zgyyw', 'yh', 'bj']


def log(text):
    print(text, flush=True)


def catalogue_listing(build):
    """(window, depth, kind, key, address) of every menu node, in menu order."""
    out = waits.run([os.path.join(build, 'bin', 'sonfel-catalogue')], 30, check=True).stdout
    rows = []
    for line in out.splitlines():
        cells = line.split('\t')
        if len(cells) >= 8:
            rows.append((cells[0], int(cells[1]), cells[2], cells[3], cells[7]))
    return rows


def entry_addresses(rows):
    """key -> address of every entry; a key of two windows keeps the radio window's."""
    addresses = {}
    for window, _, kind, key, address in reversed(rows):
        if kind == 'entry' and (key not in addresses or window == 'radio'):
            addresses[key] = address
    return addresses


summary = players.summary


class Bench:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.work = args.work
        self.quick = args.quick
        self.reps = 3 if args.quick else 10
        self.window = 10 if args.quick else 60
        self.bin = os.path.join(self.build, 'bin')
        self.probe = os.path.join(self.bin, 'sonfel-probe')
        self.radio = os.path.join(self.bin, 'sonfel')
        helpers = os.path.join(self.build, 'bench-helpers')
        self.floor = os.path.join(helpers, 'minimal-window')
        self.shim = os.path.join(helpers, 'libfirst_paint_shim.so')
        self.map_watch = os.path.join(helpers, 'map-watch')
        # Measurements that timed out once and were run again, for the report.
        self.notes = []
        self.results = {'reps': self.reps, 'window': self.window, 'quick': self.quick,
                        'retries': self.notes}
        self.sockets = 0

    def probe_run(self, address):
        return players.probe_time_to_sound(self.probe, address)

    def socket_path(self):
        self.sockets += 1
        return os.path.join(self.work, f'mpv-{self.sockets}.sock')

    # Start-up -------------------------------------------------------------------------------

    def first_paint(self, program):
        """Exec to first paint of the program (a path, or a list of a path and its arguments),
        run once more if it did not paint within 20 s."""
        name = os.path.basename(program[0] if isinstance(program, list) else program)
        return waits.retried(f'first paint of {name}', lambda: self._first_paint(program),
                             self.notes)

    def _first_paint(self, program):
        paint_log = os.path.join(self.work, 'paint.log')
        if os.path.exists(paint_log):
            os.unlink(paint_log)
        env = dict(os.environ, LD_PRELOAD=self.shim, SONFEL_BENCH_PAINT_LOG=paint_log)
        started = players.now()
        process = players.spawn(program if isinstance(program, list) else [program], env=env)
        painted = None
        try:
            while players.now() < started + 20 and process.poll() is None:
                if os.path.exists(paint_log):
                    with open(paint_log) as f:
                        fields = f.read().split()
                    if len(fields) >= 2:
                        painted = float(fields[1])
                        break
                time.sleep(0.001)
        finally:
            players.stop(process)
        if painted is None:
            raise waits.Timeout('no first paint within 20 s')
        return painted - started

    def measure_startup(self):
        log('bench: start-up (process start to first paint)')
        # The goal's anchor shows a line of Chinese under a one-menu bar, as the radio must
        # (fontconfig, the CJK face, a menu bar); the plain window stays in the report.
        programs = {'radio': self.radio, 'text': [self.floor, '--text'], 'floor': self.floor}
        times = {name: [] for name in programs}
        for name in programs:  # once each to warm the file cache and font caches
            self.first_paint(programs[name])
        rng = random.Random(5)
        for rep in range(self.reps):
            order = list(programs)
            rng.shuffle(order)
            for name in order:
                times[name].append(self.first_paint(programs[name]))
                time.sleep(0.1)
        self.results['startup'] = {name: summary(v) for name, v in times.items()}
        # Paired: each round's radio over the same round's text window.
        self.results['startup_pairs'] = [r / t for r, t in zip(times['radio'], times['text'])
                                         if r is not None and t is not None]

    # Time to sound --------------------------------------------------------------------------

    def calibrate_kinds(self, addresses, paced_url, vlc_url=None):
        """Finds the final stream behind each entry: what the engine hands to mpv to open."""
        kinds = []
        for kind in KINDS:
            kind = dict(kind)
            if kind.get('vlc'):
                if not vlc_url:
                    continue
                kind['address'] = vlc_url
            else:
                kind['address'] = addresses[kind['key']] if kind['key'] else paced_url
            run = self.probe_run(kind['address'])
            if run['sound'] is None or not run['opened']:
                log(f"bench: {kind['label']}: the probe did not play {kind['address']} "
                    f"({'; '.join(run['errors']) or 'no sound'})")
                kind['final'] = None
            else:
                kind['final'] = run['opened'][-1]
            kind['anchor'] = kind['address'] if kind['mpv_reads_entry'] else kind['final']
            kinds.append(kind)
        return kinds

    def time_to_sound_once(self, mode, kind):
        if mode == 'probe':
            return self.probe_run(kind['address'])
        if mode == 'mpv-warm':
            return players.mpv_time_to_sound(self.socket_path(), kind['anchor'], warm=True)
        if mode == 'mpv-cold':
            return players.mpv_time_to_sound(self.socket_path(), kind['anchor'], warm=False)
        if mode == 'ffplay-cold':
            return players.ffplay_time_to_sound(os.path.join(self.work, 'ffplay.pcm'),
                                                kind['final'])
        raise ValueError(mode)

    def measure_time_to_sound(self, kinds):
        log('bench: time to sound')
        modes = ['probe', 'mpv-warm', 'mpv-cold', 'ffplay-cold']
        figures = ('ours-sound', 'mpv-sound', 'ours-shown', 'mpv-shown', 'ours-cold', 'mpv-cold',
                   'ffplay-cold')
        samples = {k['id']: {f: [] for f in figures} for k in kinds}
        failures = {k['id']: [] for k in kinds}
        rng = random.Random(6)
        for rep in range(self.reps):
            runs = [(k, m) for k in kinds if k['final'] for m in modes]
            rng.shuffle(runs)
            for kind, mode in runs:
                got = self.time_to_sound_once(mode, kind)
                row = samples[kind['id']]
                if mode == 'probe':
                    for name in ('sound', 'shown', 'cold'):
                        row['ours-' + name].append(got[name])
                    if got['sound'] is None:
                        failures[kind['id']].append('; '.join(got['errors']) or 'no sound')
                elif mode == 'ffplay-cold':
                    row[mode].append(got)
                    if got is None:
                        failures[kind['id']].append(f'{mode}: no sound')
                else:
                    if mode == 'mpv-warm':
                        row['mpv-sound'].append(got and got['sound'])
                        row['mpv-shown'].append(got and got['shown'])
                    else:
                        row['mpv-cold'].append(got and got['sound'])
                    if got is None:
                        failures[kind['id']].append(f'{mode}: no sound')
            log(f'bench:   round {rep + 1} of {self.reps} done')
        self.results['kinds'] = [{key: k.get(key) for key in ('id', 'label', 'address', 'final',
                                                             'anchor', 'realtime', 'rtsp',
                                                             'mpv_reads_entry')}
                                 for k in kinds]
        self.results['jitter_margin'] = JITTER_MARGIN
        self.results['time_to_sound'] = {kid: {m: summary(v) for m, v in row.items()}
                                         for kid, row in samples.items()}
        self.results['time_to_sound_failures'] = failures

    # Cost while playing ---------------------------------------------------------------------

    def cost_run(self, launches, label, settle=3.0):
        processes = []
        outputs = []
        for args in launches:
            out = open(os.path.join(self.work, f'cost-{label}-{len(outputs)}.out'), 'w+b')
            outputs.append(out)
            processes.append(players.spawn(args, stdout=out))
        sampler = procstat.Sampler([p.pid for p in processes])
        try:
            time.sleep(settle)
            start = players.now()
            sampler.sample(start)
            for second in range(1, self.window + 1):
                time.sleep(max(0.0, start + second - players.now()))
                sampler.sample(players.now())
            peak = sampler.peak_rss()
            alive = all(p.poll() is None for p in processes)
        finally:
            for p in processes:
                players.stop(p)
        return self.cost_figures(sampler, peak, alive, outputs, launches)

    def cost_figures(self, sampler, peak, alive, outputs, launches):
        samples = sampler.samples
        slices = 10
        step = self.window // slices
        cpu_slices = []
        for i in range(slices):
            (t0, c0, *_), (t1, c1, *_) = samples[i * step], samples[(i + 1) * step]
            cpu_slices.append(100 * (c1 - c0) / (t1 - t0))
        half = samples[len(samples) // 2:]
        duration = samples[-1][0] - samples[0][0]
        heard = []
        for out, args in zip(outputs, launches):
            out.seek(0)
            text = out.read().decode('utf-8', 'replace')
            out.close()
            if args[0] == self.probe:
                decoded = [float(line.split()[-2]) for line in text.splitlines()
                           if line.strip().endswith(' s') and ' decoded ' in line]
                heard.append(max(decoded) if decoded else 0.0)
        return {
            'cpu_percent': summary(cpu_slices),
            'cpu_seconds': samples[-1][1] - samples[0][1],
            'rss_steady': statistics.median(s[2] for s in half),
            'pss_steady': statistics.median(s[3] for s in half),
            'private_steady': statistics.median(s[5] for s in half),
            'rss_peak': peak,
            'wakeups_per_s': (samples[-1][4] - samples[0][4]) / duration,
            'alive': alive,
            'probe_decoded_s': heard,
        }

    def measure_cost(self, addresses, finals):
        log(f'bench: cost while playing ({self.window} s windows)')
        seconds = str(self.window + 20)
        probe = [[self.probe, '--seconds', seconds, addresses[k]] for k in COST_KEYS]
        mpv = [players.MPV_BASE + [finals[k]] for k in COST_KEYS]
        runs = [('ours-1', probe[:1]), ('mpv-1', mpv[:1]), ('mpv-4', mpv), ('ours-4', probe)]
        self.results['cost'] = {}
        for label, launches in runs:
            self.results['cost'][label] = self.cost_run(launches, label)
            log(f'bench:   {label} done')

    # Idle cost ------------------------------------------------------------------------------

    def measure_idle(self):
        log(f'bench: idle cost ({self.window} s, the radio and the minimal window side by side)')
        processes = {'radio': players.spawn([self.radio]), 'floor': players.spawn([self.floor])}
        try:
            time.sleep(3 if self.quick else 5)
            # Every process of each program counts: the radio's players may live in children.
            ledgers = {n: procstat.Ledger([p.pid]) for n, p in processes.items()}
            before = {n: (ledgers[n].update()[0], procstat.family_threads([p.pid]))
                      for n, p in processes.items()}
            start = players.now()
            slice_wakeups = {n: [] for n in processes}
            last = {n: ledgers[n].update()[1] for n in processes}
            step = self.window / 10
            for i in range(1, 11):
                time.sleep(max(0.0, start + i * step - players.now()))
                for n in processes:
                    count = ledgers[n].update()[1]
                    slice_wakeups[n].append((count - last[n]) / step)
                    last[n] = count
            elapsed = players.now() - start
            after = {n: (ledgers[n].update()[0], procstat.family_threads([p.pid]),
                         procstat.family_sum(procstat.rss_mib, [p.pid]))
                     for n, p in processes.items()}
            # The radio opens libmpv behind its first paint: idle includes its engines.
            self.results['radio_has_mpv'] = any(
                procstat.maps_library(pid, 'libmpv.so')
                for pid in procstat.family([processes['radio'].pid]))
            if not self.results['radio_has_mpv']:
                log('bench: note: the radio never opened libmpv while idle; its idle figures '
                    'leave out the players')
        finally:
            for p in processes.values():
                players.stop(p)
        idle = {}
        for n in processes:
            cpu0, threads0 = before[n]
            cpu1, threads1, rss = after[n]
            per_thread = []
            for tid, (name, count) in threads1.items():
                woke = count - threads0.get(tid, (name, 0))[1]
                per_thread.append({'tid': tid, 'name': name, 'wakeups': woke})
            per_thread.sort(key=lambda t: -t['wakeups'])
            idle[n] = {'seconds': elapsed, 'cpu_ms': 1000 * (cpu1 - cpu0),
                       'wakeups': sum(t['wakeups'] for t in per_thread),
                       'wakeups_per_s': summary(slice_wakeups[n]), 'threads': per_thread,
                       'rss': rss}
        self.results['idle'] = idle

    # Where the time goes --------------------------------------------------------------------

    def mpv_phases(self, kinds):
        """mpv's own log timestamps for each final stream, with its defaults and with the
        engine's probing setting, to show where the time to sound goes."""
        phases = {}
        marks = [('open', '] Opening '), ('opened', 'Opening done'),
                 ('audio output', '[cplayer] AO: ['), ('sound', 'starting audio playback')]
        variants = {'defaults': [], 'probe-info=nostreams':
                    ['--demuxer-lavf-probe-info=nostreams']}
        for kind in kinds:
            if not kind['final']:
                continue
            for variant, extra in variants.items():
                log_path = os.path.join(self.work, 'mpv-phases.log')
                if os.path.exists(log_path):
                    os.unlink(log_path)
                try:
                    waits.run(players.MPV_BASE + extra + ['--length=1', '-v',
                              '--log-file=' + log_path, kind['anchor']], 30)
                except waits.Timeout as error:
                    log(f'bench: mpv phases of {kind["label"]}: {error}')
                    self.notes.append(f"mpv's log of {kind['label']} ({variant}): {error}; "
                                      'left out')
                found = {}
                with open(log_path, errors='replace') if os.path.exists(log_path) else \
                        open(os.devnull) as f:
                    for line in f:
                        for name, mark in marks:
                            if name not in found and mark in line:
                                found[name] = float(line[1:line.index(']')])
                phases.setdefault(kind['id'], {})[variant] = found
        self.results['mpv_phases'] = phases

    def versions(self):
        def first_line(args):
            try:
                return waits.run(args, 10).stdout.splitlines()[0]
            except (OSError, IndexError, waits.Timeout):
                return '?'
        self.results['versions'] = {
            'mpv': first_line(['mpv', '--version']),
            'ffplay': first_line(['ffplay', '-version']),
            'kernel': os.uname().release,
            'cpus': os.cpu_count(),
            'cores_used': sorted(os.sched_getaffinity(0)),
        }

    def stream_finals(self, addresses, keys):
        """key -> the stream behind each entry, as the probe opens it."""
        finals = {}
        for key in keys:
            run = self.probe_run(addresses[key])
            finals[key] = run['opened'][-1] if run['opened'] else addresses[key]
            if key == desktop.ALBUM_ENTRY and run['clips']:
                finals[key] = run['clips']  # mpv plays the album's songs in turn
        return finals

    def run_audio_cost(self):
        listing = catalogue_listing(self.build)
        addresses = entry_addresses(listing)
        finals = self.stream_finals(addresses, desktop.FOUR_STREAMS)
        return audio_cost.run(self, listing, addresses, finals)

    def run(self):
        began = players.now()
        self.versions()
        listing = catalogue_listing(self.build)
        addresses = entry_addresses(listing)
        mp3 = os.path.join(self.work, 'paced.mp3')
        make_mp3(mp3)
        server = PacedServer(mp3)
        vlc = None
        try:
            vlc = vlc_mmsh.VlcMmsh(vlc_mmsh.make_long_asf())
        except (RuntimeError, OSError, subprocess.SubprocessError) as error:
            log(f"bench: VLC's mmsh server is left out: {error}")
            self.notes.append(f"VLC's mmsh server was left out: {error}")
        try:
            kinds = self.calibrate_kinds(addresses, server.url, vlc and vlc.url)
            finals = {k['key']: k['final'] for k in kinds if k['key']}
            for key in COST_KEYS:
                if key not in finals:
                    run = self.probe_run(addresses[key])
                    finals[key] = run['opened'][-1] if run['opened'] else addresses[key]
            self.measure_startup()
            self.measure_time_to_sound(kinds)
            self.mpv_phases(kinds)
            self.measure_cost(addresses, finals)
            self.measure_idle()
            finals.update(self.stream_finals(
                addresses, [key for key in desktop.FOUR_STREAMS if key not in finals]))
            rounds = 1 if self.quick else desktop.COST_ROUNDS
            self.results['desktop'] = desktop.Desktop(
                self, [row[:4] for row in listing], addresses['hk'], finals,
                window=max(10, self.window // rounds)).run()
            self.results['desktop']['window'] = max(10, self.window // rounds)
        finally:
            server.close()
            if vlc:
                vlc.close()
        self.results['minutes'] = (players.now() - began) / 60
        self.results['results_dir'] = self.build
        return report.conclude(self.results, os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--quick', action='store_true')
    parser.add_argument('--audio-cost', action='store_true')
    args = parser.parse_args()
    # A full run takes about 20 minutes, a quick one about 5: four times that is a hang.
    waits.watchdog(float(os.environ.get('SONFEL_BENCH_LIMIT_MINUTES',
                                        30 if args.quick else 90)))
    bench = Bench(args)
    try:
        return bench.run_audio_cost() if args.audio_cost else bench.run()
    except (waits.Timeout, waits.FixtureDown) as error:
        print(f'bench: stopped: {error}', file=sys.stderr, flush=True)
        return 1


if __name__ == '__main__':
    sys.exit(main())
