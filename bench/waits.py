"""Every wait of the benchmark on a program outside it has a limit and says what it waited for.

A wait that runs out raises `Timeout`. A measurement wrapped in `retried` is run once more after
a timeout, when the fixtures (Xvfb, the station simulator, PulseAudio) still answer, and the retry
is noted for the report; a second timeout, or a fixture that no longer answers, ends the run with
the reason. `watchdog` bounds the whole run: past its limit it prints every thread's stack, ends
every process the benchmark started and exits, so a wait nobody thought of cannot hang it either.
"""

import faulthandler
import os
import signal
import socket
import struct
import subprocess
import sys
import threading


class Timeout(RuntimeError):
    """A program did not answer within its limit."""


class FixtureDown(RuntimeError):
    """Xvfb, the station simulator or PulseAudio no longer answers: nothing after it can be
    measured."""


# Every process group the benchmark starts, so the watchdog can end them all.
_started = set()
_started_lock = threading.Lock()


def started(process):
    with _started_lock:
        _started.add(process.pid)
    return process


def ended(process):
    with _started_lock:
        _started.discard(process.pid)


def run(args, timeout, check=False, **kwargs):
    """subprocess.run with no input and captured text output; Timeout past the limit (the
    child is killed by subprocess.run)."""
    try:
        return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout, check=check, **kwargs)
    except subprocess.TimeoutExpired as error:
        raise Timeout(f'{" ".join(str(a) for a in args[:4])} did not finish within '
                      f'{timeout:g} s') from error


def call(function, timeout, what):
    """Runs a call that may block without limit (a libX11 call through ctypes, which releases the
    interpreter meanwhile) on a thread of its own; Timeout if it has not returned in time. The
    stuck thread is a daemon: it ends with the run."""
    outcome = {}

    def target():
        try:
            outcome['value'] = function()
        except BaseException as error:  # handed to the caller below
            outcome['error'] = error

    thread = threading.Thread(target=target, name=what, daemon=True)
    thread.start()
    thread.join(timeout)
    if thread.is_alive():
        raise Timeout(f'{what} did not return within {timeout:g} s')
    if 'error' in outcome:
        raise outcome['error']
    return outcome.get('value')


def process_state(pid):
    """'S (sleeping), waiting in ep_poll' from /proc, or why it cannot be read."""
    try:
        with open(f'/proc/{pid}/status') as f:
            state = next((line.split(':', 1)[1].strip() for line in f
                          if line.startswith('State:')), '?')
        with open(f'/proc/{pid}/wchan') as f:
            wchan = f.read().strip()
        return f'{state}, waiting in {wchan or "nothing"}'
    except OSError:
        return 'gone'


def x_answers(display, timeout):
    """True when the X server of DISPLAY (':N') completes a connection set-up within the limit:
    the X protocol's first exchange, over the server's local socket."""
    number = display.lstrip(':').split('.')[0]
    try:
        with socket.socket(socket.AF_UNIX) as sock:
            sock.settimeout(timeout)
            sock.connect(f'/tmp/.X11-unix/X{number}')
            # Byte order 'l', protocol 11.0, no authorisation.
            sock.sendall(struct.pack('<cxHHHHxx', b'l', 11, 0, 0, 0))
            return sock.recv(8)[:1] in (b'\x01', b'\x02')  # accepted, or asked to authenticate
    except OSError:
        return False


def check_fixtures(timeout=10.0):
    """Raises FixtureDown naming the first of Xvfb, the simulator and PulseAudio that no longer
    answers (bench/run passes their pids)."""
    display = os.environ.get('DISPLAY')
    xvfb = os.environ.get('SONFEL_BENCH_XVFB_PID')
    if display and not x_answers(display, timeout):
        raise FixtureDown(f'Xvfb ({display}) did not answer a connection within {timeout:g} s'
                          + (f'; Xvfb is {process_state(xvfb)}' if xvfb else ''))
    stations = os.environ.get('SONFEL_BENCH_STATIONS_PID')
    if stations:
        state = process_state(stations)
        if state == 'gone' or state.startswith(('T', 'Z', 't')):
            raise FixtureDown(f'the station simulator is {state}')
    try:
        run(['pactl', 'info'], timeout, check=True)
    except (Timeout, subprocess.CalledProcessError, OSError) as error:
        raise FixtureDown(f'PulseAudio does not answer: {error}') from error


def retried(what, measure, notes):
    """measure() once more after a Timeout, noted in notes; the second Timeout ends the run."""
    try:
        return measure()
    except Timeout as error:
        print(f'bench: {what}: {error}; checking Xvfb, the simulator and PulseAudio, then '
              'retrying once', flush=True)
        check_fixtures()
        notes.append(f'{what}: {error}; retried once')
    try:
        return measure()
    except Timeout as error:
        raise Timeout(f'{what} timed out twice: {error}') from error


def watchdog(minutes):
    """Ends the run, loudly, if it is still going after the given minutes."""
    def expire():
        print(f'bench: the run is still going after {minutes:g} minutes, past its limit; '
              'the stack of every thread follows', file=sys.stderr, flush=True)
        faulthandler.dump_traceback(all_threads=True)
        with _started_lock:
            groups = list(_started)
        for pid in groups:
            try:
                os.killpg(pid, signal.SIGKILL)
            except OSError:
                pass
        os._exit(3)

    timer = threading.Timer(minutes * 60, expire)
    timer.daemon = True
    timer.start()
    return timer
