"""An ICY (Shoutcast) MP3 station whose stream title changes every TITLE_INTERVAL seconds.

For the soak: a radio left on all day hears a new title at every song; this station sends one
every 100 ms, so an hour of it is a week of songs. A burst of two seconds at connection, then
paced in real time; metadata every 100 ms of sound, each block naming a new title.
"""

import http.server
import threading
import time

import paced_server

BYTES_PER_SECOND = 16000  # 128 kbit/s CBR
TITLE_INTERVAL = 0.1
META_INTERVAL = int(BYTES_PER_SECOND * TITLE_INTERVAL)
BURST_SECONDS = 2.0


def metadata_block(title):
    text = f"StreamTitle='{title}';".encode()
    blocks = (len(text) + 15) // 16
    return bytes([blocks]) + text.ljust(blocks * 16, b'\0')


class IcyTitleServer:
    def __init__(self, mp3_path, host='127.0.0.1', port=8991):
        with open(mp3_path, 'rb') as f:
            data = f.read()
        server_self = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.0'

            def do_GET(self):
                metadata = self.headers.get('Icy-MetaData') == '1'
                # /steady: the same metadata blocks, with a title that never changes.
                changing = self.path != '/steady'
                self.send_response(200)
                self.send_header('Content-Type', 'audio/mpeg')
                self.send_header('icy-name', 'Soak')
                self.send_header('icy-br', '128')
                if metadata:
                    self.send_header('icy-metaint', str(META_INTERVAL))
                self.end_headers()
                start = time.monotonic() - BURST_SECONDS
                sent = 0
                title = 0
                while not server_self.stopping:
                    due = int((time.monotonic() - start) * BYTES_PER_SECOND)
                    while sent < due:
                        # One metadata interval at a time, each followed by a new title.
                        at = sent % len(data)
                        chunk = bytearray()
                        while len(chunk) < META_INTERVAL:
                            piece = data[at:at + META_INTERVAL - len(chunk)]
                            chunk += piece
                            at = (at + len(piece)) % len(data)
                        if metadata and (changing or title == 0):
                            title += 1
                            chunk += metadata_block(f'Song number {title} by Soak Artist')
                        elif metadata:
                            chunk += b'\0'  # no change
                        try:
                            self.wfile.write(bytes(chunk))
                        except OSError:
                            return
                        sent += META_INTERVAL
                    time.sleep(0.02)

            def log_message(self, *args):
                pass

        self.stopping = False
        self.server = http.server.ThreadingHTTPServer((host, port), Handler)
        self.server.daemon_threads = True
        self.url = f'http://{host}:{port}/soak'
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.stopping = True
        self.server.shutdown()
        self.server.server_close()


if __name__ == '__main__':
    import sys
    import tempfile
    folder = tempfile.mkdtemp()
    paced_server.make_mp3(folder + '/tone.mp3', 60)
    server = IcyTitleServer(folder + '/tone.mp3', port=int(sys.argv[1]) if len(sys.argv) > 1 else 8991)
    print(server.url, flush=True)
    threading.Event().wait()
