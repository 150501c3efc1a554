"""An http MP3 stream that arrives strictly in real time, with no start-up burst.

The simulator's Shoutcast and MMS stations send a few seconds at once, as real servers do, so
players need not wait for them; this server sends every listener 20 ms of sound every 20 ms
from the first byte on, the case where a player's stream probing and prebuffer are all the wait.
`PacedHandler` is the serving loop; other bench servers (icy_titles.py) subclass it.
"""

import http.server
import subprocess
import threading
import time

BYTES_PER_SECOND = 16000  # 128 kbit/s CBR
SLICE = 0.02


def make_mp3(path, seconds=30):
    """A 440 Hz tone as 128 kbit/s stereo MP3, frames only (no ID3 or Xing header)."""
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    f'sine=frequency=440:sample_rate=44100:duration={seconds}', '-ac', '2',
                    '-c:a', 'libmp3lame', '-b:a', '128k', '-write_xing', '0',
                    '-id3v2_version', '0', path], check=True, timeout=120)


class PacedHandler(http.server.BaseHTTPRequestHandler):
    """Sends the server's `data` in a loop at BYTES_PER_SECOND, `burst` seconds of it at once
    and `lead` seconds ahead of real time, until the server's `stopping` is set."""

    burst = 0.0
    lead = SLICE

    def send_headers(self):
        self.send_header('Content-Type', 'audio/mpeg')
        self.send_header('Cache-Control', 'no-cache')

    def piece(self, sent, due):
        """The bytes to write next and how many bytes of sound they carry."""
        data = self.server.data
        at = sent % len(data)
        chunk = data[at:at + min(due - sent, len(data) - at)]
        return chunk, len(chunk)

    def do_GET(self):
        self.send_response(200)
        self.send_headers()
        self.end_headers()
        start = time.monotonic() - self.burst
        sent = 0
        while not self.server.stopping:
            due = int((time.monotonic() - start + self.lead) * BYTES_PER_SECOND)
            while sent < due:
                chunk, sound = self.piece(sent, due)
                try:
                    self.wfile.write(chunk)
                except OSError:
                    return
                sent += sound
            time.sleep(SLICE)

    def log_message(self, *args):
        pass


class PacedServer:
    def __init__(self, mp3_path, host='127.0.0.1', port=8990, handler=PacedHandler,
                 path='/paced.mp3'):
        self.server = http.server.ThreadingHTTPServer((host, port), handler)
        self.server.daemon_threads = True
        self.server.stopping = False
        with open(mp3_path, 'rb') as f:
            self.server.data = f.read()
        self.url = f'http://{host}:{port}{path}'
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.stopping = True
        self.server.shutdown()
        self.server.server_close()
