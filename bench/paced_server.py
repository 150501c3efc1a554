"""An http MP3 stream that arrives strictly in real time, with no start-up burst.

The simulator's Shoutcast and MMS stations send a few seconds at once, as real servers do, so
players need not wait for them; this server sends every listener 20 ms of sound every 20 ms
from the first byte on, the case where a player's stream probing and prebuffer are all the wait.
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
                    '-id3v2_version', '0', path], check=True)


class PacedServer:
    def __init__(self, mp3_path, host='127.0.0.1', port=8990):
        with open(mp3_path, 'rb') as f:
            data = f.read()
        server_self = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header('Content-Type', 'audio/mpeg')
                self.send_header('Cache-Control', 'no-cache')
                self.end_headers()
                start = time.monotonic()
                sent = 0
                while not server_self.stopping:
                    due = int((time.monotonic() - start + SLICE) * BYTES_PER_SECOND)
                    while sent < due:
                        at = sent % len(data)
                        chunk = data[at:at + min(due - sent, len(data) - at)]
                        try:
                            self.wfile.write(chunk)
                        except OSError:
                            return
                        sent += len(chunk)
                    time.sleep(SLICE)

            def log_message(self, *args):
                pass

        self.stopping = False
        self.server = http.server.ThreadingHTTPServer((host, port), Handler)
        self.server.daemon_threads = True
        self.url = f'http://{host}:{port}/paced.mp3'
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.stopping = True
        self.server.shutdown()
        self.server.server_close()
