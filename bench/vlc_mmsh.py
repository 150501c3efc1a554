"""VLC's mmsh stream output: a real MMS-over-HTTP server we did not write, beside the simulator.

VLC refuses to run as root, so as root it runs as nobody (setpriv); it must not --loop (it
rebuilds the stream header on every pass and clients die), so it is fed a long file.
"""

import os
import socket
import subprocess
import tempfile
import time

import players


def make_long_asf(seconds=1800):
    """A WMA tone in ASF, in a folder every user may read (VLC may run as nobody)."""
    folder = tempfile.mkdtemp(prefix='sonfel-vlc-')
    os.chmod(folder, 0o755)
    path = os.path.join(folder, 'long.asf')
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    f'sine=frequency=330:sample_rate=44100:duration={seconds}', '-ac', '2',
                    '-c:a', 'wmav2', '-b:a', '64k', '-f', 'asf', path],
                   check=True, timeout=120)
    os.chmod(path, 0o644)
    return path


def serves_header(port):
    try:
        with socket.create_connection(('127.0.0.1', port), timeout=0.3) as s:
            s.sendall(b'GET / HTTP/1.0\r\nUser-Agent: NSPlayer/7.0\r\n'
                      b'Pragma: no-cache,rate=1.000000,stream-time=0\r\n\r\n')
            answer = b''
            s.settimeout(0.3)
            while len(answer) < 4096:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
                if b'\x30\x26\xb2\x75' in answer:
                    return True
    except OSError:
        pass
    return False


class VlcMmsh:
    def __init__(self, path, port=8993):
        args = ['cvlc', '-q', '-I', 'dummy', '--no-video', path,
                f'--sout=#std{{access=mmsh,mux=asfh,dst=127.0.0.1:{port}}}']
        if os.geteuid() == 0:
            args = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', 'env',
                    'HOME=/tmp'] + args
        env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
        self.process = players.spawn(args, env=env)
        self.url = f'mms://127.0.0.1:{port}/'
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and self.process.poll() is None:
            if serves_header(port):
                return
            time.sleep(0.1)
        self.close()
        raise RuntimeError("VLC's mmsh server did not come up")

    def close(self):
        players.stop(self.process)
