"""Starts the players the benchmark compares and times them to their first decoded sound.

Every player uses a null audio output that takes samples in real time (the probe's engine and
mpv: ao=null, whose 0.2 s device buffer stands in for a sound card; ffplay: SDL's disk driver).
Two moments are timed, each the same way for Sonfel's engine and for mpv:
  - sound: mpv's playback-restart event, sent when audio output has started; the probe (the
    radio's engine, headless) prints 'sound started' when its engine receives that event, mpv
    is asked through its JSON IPC;
  - shown: the first audio-pts mpv reports, on which the engine shows 正在播放 (the probe's
    'state 正在播放' line, by the probe's own clock), and mpv's first audio-pts over IPC.
Warm runs start the clock at the request to play (the probe's setAddress + play; 'loadfile'
sent to an idle mpv); cold runs at exec. ffplay (cold only) is timed to the first bytes its SDL
audio callback writes into a FIFO.
"""

import json
import re
import os
import select
import signal
import socket
import statistics
import subprocess
import time

import waits

PLAYING = '正在播放'


def now():
    return time.monotonic()


def summary(values):
    """Median, min and max of the values that are not None; None when there are none."""
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {'median': statistics.median(values), 'min': min(values), 'max': max(values),
            'n': len(values), 'values': values}


def spawn(args, stdout=subprocess.DEVNULL, env=None):
    return waits.started(subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=stdout,
                                          stderr=subprocess.DEVNULL, env=env,
                                          start_new_session=True))


def stop(process, drain_fd=None):
    """Ends a player; keeps a FIFO drained meanwhile so a blocked writer can finish."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    deadline = now() + 3
    while process.poll() is None and now() < deadline:
        if drain_fd is not None:
            _drain(drain_fd)
        time.sleep(0.005)
    if process.poll() is None:
        process.kill()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            # Stuck in the kernel (state D): leave it rather than wait for ever.
            print(f'bench: {process.args[0]} (pid {process.pid}) did not end on SIGKILL '
                  f'within 10 s: {waits.process_state(process.pid)}', flush=True)
    waits.ended(process)
    if process.stdout:
        process.stdout.close()


def _drain(fd):
    try:
        while os.read(fd, 1 << 16):
            pass
    except (BlockingIOError, OSError):
        pass


class LineReader:
    """Reads a child's stdout line by line with a deadline, stamping each line on arrival."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        os.set_blocking(self.fd, False)
        self.buffer = b''
        self.closed = False

    def lines(self, deadline):
        while not self.closed and now() < deadline:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, deadline - now()))
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 1 << 16)
            except BlockingIOError:
                continue
            stamp = now()
            if not chunk:
                self.closed = True
            self.buffer += chunk
            while b'\n' in self.buffer:
                line, self.buffer = self.buffer.split(b'\n', 1)
                yield stamp, line.decode('utf-8', 'replace')


def parse_probe_line(line):
    """'  0.053 state 正在播放' -> (0.053, 'state 正在播放'); None for other lines."""
    head, _, text = line.strip().partition(' ')
    try:
        return float(head), text
    except ValueError:
        return None


def probe_time_to_sound(probe, address, timeout=10.0):
    """One probe run: 'sound' and 'shown' from setAddress + play, 'cold' (sound) from exec."""
    started = now()
    process = spawn([probe, '--seconds', str(timeout), address], stdout=subprocess.PIPE)
    result = {'sound': None, 'shown': None, 'cold': None, 'opened': [], 'clips': [],
              'errors': []}
    t_address = None
    try:
        for stamp, line in LineReader(process.stdout).lines(started + timeout + 5):
            parsed = parse_probe_line(line)
            if not parsed:
                continue
            at, text = parsed
            if text.startswith('address '):
                t_address = (at, stamp)
            elif re.match(r'clip \d+: ', text):
                result['clips'].append(text.split(': ', 1)[1].split(' (')[0])
            elif text.startswith('open '):
                result['opened'].append(text[5:])
            elif text.startswith('error '):
                result['errors'].append(text[6:])
            elif text == 'sound started' and t_address is not None and result['sound'] is None:
                result['sound'] = at - t_address[0]
                # The probe's clock from the address line on, placed on ours by that line.
                result['cold'] = t_address[1] + result['sound'] - started
            elif text == 'state ' + PLAYING and t_address is not None:
                result['shown'] = at - t_address[0]
            if result['sound'] is not None and result['shown'] is not None:
                break
    finally:
        stop(process)
    return result


class MpvIpc:
    """A JSON IPC client of one mpv process."""

    def __init__(self, path, deadline):
        self.sock = None
        while now() < deadline:
            if os.path.exists(path):
                try:
                    sock = socket.socket(socket.AF_UNIX)
                    sock.settimeout(max(0.1, deadline - now()))
                    sock.connect(path)
                    self.sock = sock
                    break
                except OSError:
                    sock.close()
            time.sleep(0.001)
        if self.sock is None:
            raise waits.Timeout(f'mpv did not open its IPC socket {path} in time')
        self.buffer = b''

    def send(self, *command, request_id=0):
        message = {'command': list(command), 'request_id': request_id}
        self.sock.sendall(json.dumps(message).encode() + b'\n')

    def messages(self, deadline):
        while now() < deadline:
            ready, _, _ = select.select([self.sock], [], [], max(0.0, deadline - now()))
            if not ready:
                continue
            chunk = self.sock.recv(1 << 16)
            stamp = now()
            if not chunk:
                return
            self.buffer += chunk
            while b'\n' in self.buffer:
                line, self.buffer = self.buffer.split(b'\n', 1)
                yield stamp, json.loads(line)

    def reply(self, request_id, deadline):
        for _, message in self.messages(deadline):
            if message.get('request_id') == request_id and 'error' in message:
                return message
        return None

    def first_audio(self, deadline):
        """Times of the first playback-restart and of the first audio-pts; None on failure."""
        restart = None
        for stamp, message in self.messages(deadline):
            if message.get('event') == 'playback-restart' and restart is None:
                restart = stamp
            if (message.get('event') == 'property-change' and message.get('name') == 'audio-pts'
                    and message.get('data') is not None):
                return restart, stamp
            if message.get('event') == 'end-file' and message.get('reason') == 'error':
                return None
        return None

    def close(self):
        self.sock.close()


# mpv as a listener would start it, without a window, with the same null output as the probe.
MPV_BASE = ['mpv', '--no-config', '--no-terminal', '--no-video', '--ao=null']


def mpv_time_to_sound(socket_path, url, warm, timeout=10.0):
    """mpv's defaults, from loadfile sent to an idle mpv (warm) or from exec (cold):
    {'sound': to playback-restart, 'shown': to the first audio-pts}, or None."""
    if os.path.exists(socket_path):
        os.unlink(socket_path)
    started = now()
    args = MPV_BASE + ['--input-ipc-server=' + socket_path]
    args += ['--idle=yes'] if warm else [url]
    process = spawn(args)
    ipc = None
    try:
        ipc = MpvIpc(socket_path, started + timeout)
        ipc.send('observe_property', 1, 'audio-pts')
        if warm:
            # Let mpv finish starting (scripts, IPC) before the clock starts.
            ipc.send('get_property', 'idle-active', request_id=7)
            ipc.reply(7, now() + timeout)
            time.sleep(0.2)
            started = now()
            ipc.send('loadfile', url)
        heard = ipc.first_audio(started + timeout)
        if heard is None or heard[0] is None:
            return None
        return {'sound': heard[0] - started, 'shown': heard[1] - started}
    except (waits.Timeout, OSError, ValueError):
        return None
    finally:
        if ipc:
            ipc.close()
        stop(process)


def ffplay_time_to_sound(fifo, url, timeout=10.0):
    """ffplay from exec to the first samples its SDL audio callback writes out."""
    if os.path.exists(fifo):
        os.unlink(fifo)
    os.mkfifo(fifo)
    fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    env = dict(os.environ, SDL_AUDIODRIVER='disk', SDL_DISKAUDIOFILE=fifo)
    started = now()
    process = spawn(['ffplay', '-nodisp', '-hide_banner', '-loglevel', 'quiet', url], env=env)
    heard = None
    try:
        while heard is None and now() < started + timeout and process.poll() is None:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 1 << 16)
            except BlockingIOError:
                continue
            if chunk:
                heard = now()
            else:
                time.sleep(0.0005)  # no writer yet: the FIFO reads as closed
    finally:
        stop(process, drain_fd=fd)
        os.close(fd)
        os.unlink(fifo)
    return None if heard is None else heard - started
