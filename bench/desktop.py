"""The radio process measured as a listener uses it, side by side with Goodvibes and mpv.

Everything plays into a PulseAudio null sink (bench/run starts it); what the sink plays is read
back from its monitor source, so 'first sound' is the first sample a listener would hear. The
radio is driven through its real menus with X keyboard events (XTEST): Alt, arrows, Return.
"""

import ctypes
import os
import random
import statistics
import subprocess
import threading
import time

import players
import procstat
import waits

SINK = 'bench'
MONITOR_RATE = 48000
# Samples below this are silence (16-bit): the simulator's streams are a tone under speech.
LOUDNESS = 200


def log(text):
    print(text, flush=True)


def run_quiet(args, timeout=10):
    return waits.run(args, timeout)


class Monitor:
    """Listens to the null sink's monitor and notes when sound is first heard after arm()."""

    def __init__(self):
        self.process = subprocess.Popen(
            ['parec', '-d', SINK + '.monitor', '--raw', '--format=s16le', '--channels=1',
             f'--rate={MONITOR_RATE}', '--latency-msec=5'],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lock = threading.Lock()
        self.armed = False
        self.heard = None
        self.last_loud = 0.0
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.process.stdout.fileno()
        while True:
            try:
                chunk = os.read(fd, 1920)
            except OSError:
                return
            if not chunk:
                return
            stamp = players.now()
            samples = memoryview(chunk[:len(chunk) // 2 * 2]).cast('h')
            if any(abs(s) > LOUDNESS for s in samples):
                with self.lock:
                    self.last_loud = stamp
                    if self.armed and self.heard is None:
                        self.heard = stamp

    def wait_silence(self, quiet=0.3, timeout=5.0):
        deadline = players.now() + timeout
        while players.now() < deadline:
            with self.lock:
                if players.now() - self.last_loud >= quiet:
                    return True
            time.sleep(0.02)
        return False

    def arm(self):
        with self.lock:
            self.armed = True
            self.heard = None

    def wait_heard(self, timeout=10.0):
        deadline = players.now() + timeout
        while players.now() < deadline:
            with self.lock:
                if self.heard is not None:
                    self.armed = False
                    return self.heard
            time.sleep(0.002)
        with self.lock:
            self.armed = False
        return None

    def close(self):
        players.stop(self.process)


def sink_inputs():
    out = run_quiet(['pactl', 'list', 'short', 'sink-inputs']).stdout
    return len([line for line in out.splitlines() if line.strip()])


class MapWatch:
    """The helper that prints a line for every top-level window mapped on the display."""

    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = players.LineReader(self.process.stdout)
        for _, line in self.reader.lines(players.now() + 10):
            if line == 'ready':
                return
        players.stop(self.process)
        raise waits.Timeout('map-watch did not reach the display within 10 s')

    def first_map_after(self, started, timeout=20.0):
        for _, line in self.reader.lines(players.now() + timeout):
            at = float(line.split()[0])
            if at >= started:
                return at
        return None

    def close(self):
        players.stop(self.process)


class Keyboard:
    """Presses keys through the XTEST extension on a connection opened beforehand, so a timed key
    press costs no process start (xdotool's exec and connection took a few milliseconds)."""

    def __init__(self):
        self.x11 = ctypes.CDLL('libX11.so.6')
        self.xtst = ctypes.CDLL('libXtst.so.6')
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # libX11 waits without limit for a server that accepts and never answers.
        self.display = waits.call(lambda: self.x11.XOpenDisplay(None), 10, 'XOpenDisplay')
        if not self.display:
            raise RuntimeError('cannot open the display for key presses')

    def code(self, name):
        names = {'alt': 'Alt_L'}
        keysym = self.x11.XStringToKeysym(names.get(name, name).encode())
        return self.x11.XKeysymToKeycode(self.display, keysym)

    def press(self, name):
        def send():
            code = self.code(name)
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
            self.x11.XSync(self.display, 0)
        waits.call(send, 5, f'the key press {name} (XSync)')


class RadioDriver:
    """Starts the radio and chooses entries through its menu bars with the keyboard."""

    def __init__(self, radio, listing):
        self.radio = radio
        self.rows = listing  # (window, depth, kind, key) in menu order
        self.process = None
        self.keyboard = Keyboard()

    def start(self):
        self.process = players.spawn([self.radio])
        if not self.shown_window(timeout=15):
            self.stop()
            raise waits.Timeout('the radio window did not appear within 15 s')
        # libmpv opens behind the first paint; a listener's first choice comes later than this.
        time.sleep(1.5)

    def stop(self):
        if self.process:
            players.stop(self.process)
            self.process = None

    def shown_window(self, timeout=5.0):
        deadline = players.now() + timeout
        while players.now() < deadline:
            out = run_quiet(['xdotool', 'search', '--onlyvisible', '--pid',
                             str(self.process.pid)]).stdout.split()
            if out:
                return out[0]
            time.sleep(0.05)
        return None

    def path_keys(self, window, key):
        """The arrow keys from Alt to the item: Right along the bar, Down into and along a
        menu, Right into a submenu (whose first item is then active)."""
        rows = [r for r in self.rows if r[0] == window]
        at = next(i for i, r in enumerate(rows) if r[3] == key and r[2] != 'group')
        chain = [at]
        for i in range(at - 1, -1, -1):
            if rows[i][1] < rows[chain[-1]][1]:
                chain.append(i)
        chain.reverse()
        keys = []
        for level, i in enumerate(chain):
            depth = rows[i][1]
            start = chain[level - 1] + 1 if level else 0
            place = sum(1 for r in rows[start:i] if r[1] == depth)
            if level == 0:
                keys += ['Right'] * place + (['Down'] if len(chain) > 1 else [])
            else:
                keys += ['Down'] * place + (['Right'] if i != chain[-1] else [])
        return keys

    def choose(self, window, key):
        """Opens the menus down to the entry and chooses it; returns when Return was sent."""
        shown = self.shown_window()
        if not shown:
            raise waits.Timeout(f'no window of the radio was shown within 5 s to choose {key}')
        run_quiet(['xdotool', 'windowfocus', '--sync', shown])
        for name in ['alt'] + self.path_keys(window, key):
            self.keyboard.press(name)
            time.sleep(0.04)
        time.sleep(0.25)
        chosen = players.now()
        self.keyboard.press('Return')
        return chosen


def thread_cpu(pids):
    """CPU seconds by thread name over the processes and their descendants."""
    total = {}
    for pid in procstat.family(pids):
        for tid in os.listdir(f'/proc/{pid}/task') if os.path.isdir(f'/proc/{pid}/task') else []:
            try:
                with open(f'/proc/{pid}/task/{tid}/comm') as f:
                    name = f.read().strip()
                with open(f'/proc/{pid}/task/{tid}/schedstat') as f:
                    ns = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
            total[name] = total.get(name, 0.0) + ns / 1e9
    return total


class Desktop:
    def __init__(self, bench, listing, pls, finals, window=None):
        self.bench = bench
        self.window = window or bench.window
        self.reps = 3 if bench.quick else 6
        self.driver = RadioDriver(bench.radio, listing)
        self.pls = pls          # the ICY station's PLS, as the radio's entry gives it
        self.finals = finals    # key -> the stream behind the entry
        self.results = {}

    # Helpers -----------------------------------------------------------------------------

    def goodvibes(self, url=None):
        args = ['goodvibes'] + ([url] if url else [])
        process = players.spawn(args)
        return process

    def mpv_pulse(self, url, video=None):
        args = ['mpv', '--no-config', '--no-terminal']
        if video is None:
            args.append('--no-video')
        else:
            args += video
        return players.spawn(args + (url if isinstance(url, list) else [url]))

    def sample(self, pids, label):
        sampler = procstat.Sampler(pids)
        time.sleep(3.0)
        threads0 = thread_cpu(pids)
        start = players.now()
        sampler.sample(start)
        for second in range(1, self.window + 1):
            time.sleep(max(0.0, start + second - players.now()))
            sampler.sample(players.now())
        threads1 = thread_cpu(pids)
        samples = sampler.samples
        half = samples[len(samples) // 2:]
        figures = {
            'cpu_seconds': samples[-1][1] - samples[0][1],
            'pss_steady': statistics.median(s[3] for s in half),
            'private_steady': statistics.median(s[5] for s in half),
            'rss_steady': statistics.median(s[2] for s in half),
            'wakeups_per_s': (samples[-1][4] - samples[0][4]) / (samples[-1][0] - samples[0][0]),
            'sink_inputs': sink_inputs(),
            'threads': sorted(((name, threads1[name] - threads0.get(name, 0.0))
                               for name in threads1), key=lambda t: -t[1]),
        }
        log(f"bench:   {label}: {figures['cpu_seconds']:.2f} s CPU, "
            f"{figures['private_steady']:.1f} MiB private, {figures['pss_steady']:.1f} MiB PSS, "
            f"{figures['wakeups_per_s']:.0f} wake-ups/s, {figures['sink_inputs']} sounding")
        return figures

    # Launch to mapped window and idle memory ---------------------------------------------

    def measure_launch(self, map_watch):
        programs = {'radio': [self.bench.radio], 'goodvibes': ['goodvibes'],
                    'floor': [self.bench.floor]}
        times = {name: [] for name in programs}
        idle_pss = {name: [] for name in programs}
        idle_private = {name: [] for name in programs}
        def launch(name, args, rep):
            started = players.now()
            process = players.spawn(args)
            try:
                mapped = map_watch.first_map_after(started)
                if mapped is None:
                    raise waits.Timeout(f'{name} mapped no window within 20 s')
                if rep == 1:
                    time.sleep(5)
                    idle_pss[name].append(procstat.family_sum(procstat.pss_mib, [process.pid]))
                    idle_private[name].append(procstat.family_sum(procstat.private_mib,
                                                                  [process.pid]))
                return mapped - started
            finally:
                players.stop(process)
                time.sleep(0.3)

        for rep in range(self.reps + 1):
            for name, args in programs.items():
                took = waits.retried(f'launch of {name}, round {rep}',
                                     lambda: launch(name, args, rep), self.bench.notes)
                if rep:  # the first round warms the caches
                    times[name].append(took)
        self.results['launch'] = {n: players.summary(v) for n, v in times.items()}
        self.results['idle_pss'] = {n: v[0] if v else None for n, v in idle_pss.items()}
        self.results['idle_private'] = {n: v[0] if v else None for n, v in idle_private.items()}

    # Choice to first sound ---------------------------------------------------------------

    def measure_first_sound(self, monitor, names=('radio', 'mpv', 'goodvibes')):
        """names: 'radio', 'mpv' (its defaults), 'mpv-N' (mpv with an N ms PulseAudio buffer),
        'goodvibes', 'baseline' (another radio binary, SONFEL_BENCH_BASELINE) or the path of
        another radio binary."""
        times = {name: [] for name in names}
        for rep in range(self.reps):
            for name in times:
                def once():
                    if not monitor.wait_silence():
                        raise waits.Timeout('the sink was not silent for 0.3 s within 5 s')
                    heard = self.first_sound_once(name, monitor)
                    if heard is None:
                        raise waits.Timeout('no sound was heard on the sink within 10 s')
                    return heard
                times[name].append(waits.retried(f'choice to first sound, {name}, round '
                                                 f'{rep + 1}', once, self.bench.notes))
        self.results['first_sound'] = {n: players.summary(v) for n, v in times.items()}

    def first_sound_once(self, name, monitor):
        if name in ('radio', 'baseline') or name.startswith('/'):
            radio = self.driver.radio
            if name == 'baseline':
                self.driver.radio = os.environ['SONFEL_BENCH_BASELINE']
            elif name.startswith('/'):
                self.driver.radio = name  # another radio binary, by its path
            try:
                self.driver.start()
                monitor.arm()
                chosen = self.driver.choose('radio', 'hk')
                heard = monitor.wait_heard()
            finally:
                self.driver.stop()
                self.driver.radio = radio
            return None if heard is None else heard - chosen
        if name.startswith('mpv'):
            socket_path = self.bench.socket_path()
            buffer = [f'--pulse-buffer={name[4:]}'] if name.startswith('mpv-') else []
            process = players.spawn(['mpv', '--no-config', '--no-terminal', '--no-video',
                                     '--idle=yes', '--input-ipc-server=' + socket_path] + buffer)
            try:
                ipc = players.MpvIpc(socket_path, players.now() + 10)
                ipc.send('get_property', 'idle-active', request_id=7)
                if ipc.reply(7, players.now() + 10) is None:
                    raise waits.Timeout('mpv did not answer over its IPC within 10 s')
                time.sleep(1.0)
                monitor.arm()
                chosen = players.now()
                ipc.send('loadfile', self.pls)
                heard = monitor.wait_heard()
                ipc.close()
            finally:
                players.stop(process)
            return None if heard is None else heard - chosen
        process = self.goodvibes()
        try:
            time.sleep(2.0)
            monitor.arm()
            chosen = players.now()
            run_quiet(['goodvibes-client', 'play', self.pls])
            heard = monitor.wait_heard()
        finally:
            players.stop(process)
        return None if heard is None else heard - chosen

    # Cost while playing ------------------------------------------------------------------

    def radio_cost(self, choices, label):
        """A fresh radio, the choices made one after another through the menus, then sampled."""
        self.driver.start()
        try:
            for window, key in choices:
                self.driver.choose(window, key)
                time.sleep(1.0)
            return self.sample([self.driver.process.pid], label)
        finally:
            self.driver.stop()

    def sampled(self, processes, label):
        try:
            return self.sample([p.pid for p in processes], label)
        finally:
            for p in processes:
                players.stop(p)

    def probe(self, args):
        return players.spawn([self.bench.probe, '--seconds', '3600'] + args)

    def cost_runs(self):
        """Every cost figure, each a fresh run: the radio (through its menus), Goodvibes and mpv
        on the ICY station; four engines against four mpv; the video window against mpv's; a
        hidden video engine against the same stream played with no video track."""
        video = self.finals[VIDEO_ENTRY]
        return {
            # One ICY stream: the radio's entry, Goodvibes and mpv each given its PLS.
            'radio-1': lambda: self.radio_cost([('radio', 'hk')], 'radio, one stream'),
            'goodvibes-1': lambda: self.sampled([self.goodvibes(self.pls)],
                                                'Goodvibes, one stream'),
            'mpv-1': lambda: self.sampled([self.mpv_pulse(self.pls)], 'mpv, one stream'),
            # Four engines in one radio: the radio window's audio and (hidden) video engines, the
            # video window's engine (hidden once the listener goes back) and the album window's.
            'radio-4': lambda: self.radio_cost(FOUR, 'radio, four engines'),
            'mpv-4': lambda: self.sampled(self.mpv_four(), 'mpv, four processes'),
            # The video window playing a video entry at its design size, against mpv's own
            # window of the same size on the same stream.
            'radio-video': lambda: self.radio_cost(VIDEO_PATH, 'radio, video window'),
            'mpv-video': lambda: self.sampled(
                [self.mpv_pulse(video, [f'--geometry={VIDEO_SIZE[0]}x{VIDEO_SIZE[1]}'])],
                'mpv, video window'),
            # The video engine alone (sonfel-probe), its element hidden a second after the
            # start, against the audio engine on the same stream (no video track at all).
            'hidden-video': lambda: self.sampled(
                [self.probe(['--engine', 'video', '--hide-after', '1', video])],
                'video engine, hidden'),
            'no-video': lambda: self.sampled([self.probe([video])], 'audio engine, same stream'),
        }

    def mpv_four(self):
        processes = []
        for key in FOUR_STREAMS:
            if key == 'hk':
                processes.append(self.mpv_pulse(self.pls))
            elif key in VIDEO_KEYS:  # a hidden picture: decoded, not shown
                processes.append(self.mpv_pulse(self.finals[key], ['--vo=null']))
            else:  # the album's songs, in turn, as the album window plays them
                processes.append(self.mpv_pulse(self.finals[key]))
        return processes

    def measure_cost(self):
        """Interleaved rounds, each run in a new order: a figure is the median over the rounds,
        and a ratio the median of each round's own ratio."""
        runs = self.cost_runs()
        rounds = 1 if self.bench.quick else COST_ROUNDS
        rng = random.Random(23)
        per_round = []
        for number in range(rounds):
            order = list(runs)
            rng.shuffle(order)
            got = {label: waits.retried(f'cost of {label}, round {number + 1}', runs[label],
                                        self.bench.notes) for label in order}
            per_round.append(got)
            log(f'bench:   cost round {number + 1} of {rounds} done')
        cost = {}
        for label in runs:
            figures = [r[label] for r in per_round]
            middle = sorted(figures, key=lambda f: f['cpu_seconds'])[len(figures) // 2]
            combined = dict(middle)
            for key in ('cpu_seconds', 'pss_steady', 'rss_steady', 'private_steady',
                        'wakeups_per_s'):
                combined[key] = statistics.median(f[key] for f in figures)
            combined['sink_inputs'] = min(f['sink_inputs'] for f in figures)
            for key in ('cpu_seconds', 'private_steady', 'wakeups_per_s'):
                combined[key + '_rounds'] = [f[key] for f in figures]
            cost[label] = combined
        self.results['cost'] = cost
        self.results['cost_rounds'] = rounds

    def run(self):
        log('bench: the radio process through its menus, with Goodvibes and mpv '
                    '(PulseAudio null sink)')
        map_watch = MapWatch(self.bench.map_watch)
        try:
            self.measure_launch(map_watch)
        finally:
            map_watch.close()
        log('bench:   launch to mapped window done')
        # Recording the sink's monitor at 5 ms makes the sink ask every player for sound that
        # often (measured: three to four times the CPU of each): it listens only while timing.
        monitor = Monitor()
        try:
            self.measure_first_sound(monitor)
        finally:
            monitor.close()
        log('bench:   choice to first sound done')
        self.measure_cost()
        self.results['versions'] = {
            'goodvibes': run_quiet(['goodvibes', '--version']).stdout.strip().splitlines()[:1],
        }
        return self.results


# Cost rounds in the full run: each run plays for the window divided among them.
COST_ROUNDS = 3

# The four engines of one radio, in the order a listener reaches them: two in the radio window,
# then the video window's (the extras menu opens it), then back and on to the album window's.
VIDEO_ENTRY = 'j2'
VIDEO_KEYS = ('yh', VIDEO_ENTRY)
VIDEO_SIZE = (489, 377)
VIDEO_PATH = [('radio', 'yydst'), ('video', VIDEO_ENTRY)]
ALBUM_ENTRY = 'Bestofmillennium1'
FOUR = [('radio', 'hk'), ('radio', 'yh'), ('radio', 'yydst'), ('video', VIDEO_ENTRY),
        ('video', 'up'), ('radio', 'beyond'), ('album', ALBUM_ENTRY)]
# The entries among FOUR that start a stream (the rest switch windows).
FOUR_STREAMS = ['hk', 'yh', VIDEO_ENTRY, ALBUM_ENTRY]
