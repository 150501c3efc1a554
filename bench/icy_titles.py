"""An ICY (Shoutcast) MP3 station whose stream title changes every TITLE_INTERVAL seconds.

For the soak: a radio left on all day hears a new title at every song; this station sends one
every 100 ms, so an hour of it is a week of songs. A burst of two seconds at connection, then
paced in real time; metadata every 100 ms of sound, each block naming a new title (at /soak) or
the same title throughout (at /steady).
"""

import threading

import paced_server

TITLE_INTERVAL = 0.1
META_INTERVAL = int(paced_server.BYTES_PER_SECOND * TITLE_INTERVAL)


def metadata_block(title):
    text = f"StreamTitle='{title}';".encode()
    blocks = (len(text) + 15) // 16
    return bytes([blocks]) + text.ljust(blocks * 16, b'\0')


class IcyTitleHandler(paced_server.PacedHandler):
    protocol_version = 'HTTP/1.0'
    burst = 2.0
    lead = 0.0

    def send_headers(self):
        self.metadata = self.headers.get('Icy-MetaData') == '1'
        self.changing = self.path != '/steady'
        self.title = 0
        self.send_header('Content-Type', 'audio/mpeg')
        self.send_header('icy-name', 'Soak')
        self.send_header('icy-br', '128')
        if self.metadata:
            self.send_header('icy-metaint', str(META_INTERVAL))

    def piece(self, sent, due):
        # One metadata interval of sound at a time, each followed by its metadata block.
        data = self.server.data
        at = sent % len(data)
        chunk = bytearray()
        while len(chunk) < META_INTERVAL:
            part = data[at:at + META_INTERVAL - len(chunk)]
            chunk += part
            at = (at + len(part)) % len(data)
        if self.metadata and (self.changing or self.title == 0):
            self.title += 1
            chunk += metadata_block(f'Song number {self.title} by Soak Artist')
        elif self.metadata:
            chunk += b'\0'  # no change
        return bytes(chunk), META_INTERVAL


class IcyTitleServer(paced_server.PacedServer):
    def __init__(self, mp3_path, host='127.0.0.1', port=8991):
        super().__init__(mp3_path, host, port, IcyTitleHandler, '/soak')


if __name__ == '__main__':
    import sys
    import tempfile
    folder = tempfile.mkdtemp()
    paced_server.make_mp3(folder + '/tone.mp3', 60)
    server = IcyTitleServer(folder + '/tone.mp3', port=int(sys.argv[1]) if len(sys.argv) > 1 else 8991)
    print(server.url, flush=True)
    threading.Event().wait()
