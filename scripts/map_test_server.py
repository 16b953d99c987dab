#!/usr/bin/env python3
"""Loopback tile and place-search server for the map tests.

Every path starts with a prefix of the test's own, so tests running in
parallel never see each other's answers or counters:

  GET /<prefix>/tiles/<z>/<x>/<y>.png   a generated PNG tile
  GET /<prefix>/search?q=...            the prefix's search answer (default [])

Control (JSON bodies):

  POST /_control/<prefix>/script   a list of answers, each used once, in order,
                                   by the first request whose path contains the
                                   answer's "match" (any path without one)
  POST /_control/<prefix>/default  the answer used when no script entry fits
  GET  /_control/<prefix>/stats    {"hits": n, "requests": [{"line", "path",
                                   "userAgent"}, ...]}
  POST /_control/<prefix>/reset    forget script, default and counters

An answer is an object with any of: "status" (200), "delay" (seconds before
answering), "close" (true: close without answering), "truncate" (true: send
half the body, then close), "body" (text sent instead of a tile), "base64"
(bytes, in base64, sent as image/png instead of a tile), "json" (a value sent
as JSON), "pad" (bytes of padding added to a tile).

Hostile answers: "deep" (n: one sample place beside a member nested n
levels deep), "endless" (true: a body that never ends, until the client
hangs up), "length" (with "endless": the Content-Length announced, none
otherwise), "undeclared" (true: the body without a Content-Length, ended by
closing the connection), "pieces" (n: the answer in n writes, 20 ms apart).

Every other answer leaves in one write on a socket without Nagle's algorithm,
so a kept-alive connection answers as fast as a new one.

Started with --port-file PATH: listens on a free loopback port (or --port N)
and writes the port number to PATH once it is ready. With --sample-places, a
search that nothing was scripted for answers the few sample places whose name
holds the query (so the app's place search can be walked by hand).
"""

import argparse
import base64
import functools
import json
import os
import socket
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

# A 3 × 5 font for the tile's "z/x/y" label.
FONT = {
    "0": ["111", "101", "101", "101", "111"],
    "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"],
    "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"],
    "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"],
    "7": ["111", "001", "001", "001", "001"],
    "8": ["111", "101", "111", "101", "111"],
    "9": ["111", "101", "111", "001", "111"],
    "/": ["001", "001", "010", "100", "100"],
    "-": ["000", "000", "111", "000", "000"],
}
SIZE = 256
SCALE = 4
# The pause between the writes of an answer sent in pieces.
PIECE_PAUSE = 0.02


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


BLANK_ROW = b"\x00" + b"\xe0" * SIZE


@functools.lru_cache(maxsize=8192)
def tile_image(label):
    """The IDAT chunk of a tile's pixels, made once per label: deflating it is
    the slowest part of an answer."""
    # Only the rows the label touches are built; the rest share one blank row.
    rows = [BLANK_ROW] * SIZE
    x0, y0 = 8, 8
    for char in label:
        glyph = FONT.get(char)
        if glyph is None:
            continue
        for row, bits in enumerate(glyph):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                for dy in range(SCALE):
                    y = y0 + row * SCALE + dy
                    if y >= SIZE:
                        continue
                    line = rows[y] if isinstance(rows[y], bytearray) else bytearray(rows[y])
                    for dx in range(SCALE):
                        x = x0 + col * SCALE + dx
                        if x < SIZE:
                            line[1 + x] = 0x20
                    rows[y] = line
        x0 += 4 * SCALE
    return chunk(b"IDAT", zlib.compress(b"".join(bytes(line) for line in rows), 9))


def tile_png(label, pad):
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 0, 0, 0, 0))
    out += chunk(b"tEXt", b"tile\x00" + label.encode())
    if pad > 0:
        # Incompressible bytes, so the tile has the size asked for.
        out += chunk(b"tEXt", b"pad\x00" + os.urandom(pad).hex().encode()[:pad])
    out += tile_image(label)
    out += chunk(b"IEND", b"")
    return out


class Prefix:
    def __init__(self):
        self.script = []
        self.default = {}
        self.requests = []


PREFIXES = {}
LOCK = threading.Lock()

# (name, south, north, west, east), answered with --sample-places.
SAMPLE_PLACES = [
    ("Vienna, Austria", 48.1182, 48.3231, 16.1826, 16.5775),
    ("Rome, Lazio, Italy", 41.7696, 42.0505, 12.3415, 12.7302),
    ("Romeo, Colorado, United States", 37.1675, 37.1775, -105.9890, -105.9790),
    ("Ljubljana, Slovenia", 45.9734, 46.1481, 14.3768, 14.6346),
    ("Graz, Styria, Austria", 47.0022, 47.1355, 15.3464, 15.5439),
]
SERVE_SAMPLE_PLACES = False


def sample_places(query):
    wanted = query.strip().lower()
    found = []
    for name, south, north, west, east in SAMPLE_PLACES:
        if wanted and wanted in name.lower():
            found.append(
                {
                    "display_name": name,
                    "boundingbox": ["%.4f" % south, "%.4f" % north, "%.4f" % west, "%.4f" % east],
                }
            )
    return found[:5]


def deep_answer(levels):
    """One readable place and, beside it, a member nested `levels` deep."""
    place = '{"display_name":"Deep","boundingbox":["1","2","3","4"],"x":'
    return ("[" + place + "[" * levels + "]" * levels + "}]").encode()


def prefix_of(name):
    with LOCK:
        return PREFIXES.setdefault(name, Prefix())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Without this, an answer on a kept-alive connection waits for the
        # client's delayed acknowledgement of the one before (about 40 ms).
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, *args):
        pass

    def head_lines(self, status, content_type, length):
        reason = self.responses.get(status, ("",))[0]
        head = [
            "%s %d %s" % (self.protocol_version, status, reason),
            "Server: " + self.version_string(),
            "Date: " + self.date_time_string(),
            "Content-Type: " + content_type,
        ]
        if length is None:
            head.append("Connection: close")
            self.close_connection = True
        else:
            head.append("Content-Length: %d" % length)
        return head

    def send_body(self, status, body, content_type, truncate=False, undeclared=False, pieces=1):
        head = self.head_lines(status, content_type, None if undeclared else len(body))
        if truncate:
            head.append("Connection: close")
            body = body[: len(body) // 2]
        # Headers and body in one write, so the answer leaves in one go, unless it is to come
        # in pieces.
        data = ("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + body
        size = -(-len(data) // max(1, pieces))
        for at in range(0, len(data), size):
            if at:
                time.sleep(PIECE_PAUSE)
            self.wfile.write(data[at : at + size])
        if truncate:
            self.close_connection = True

    def control(self, name, action):
        entry = prefix_of(name)
        length = int(self.headers.get("Content-Length") or 0)
        payload = json.loads(self.rfile.read(length) or b"null") if length else None
        with LOCK:
            if action == "script":
                entry.script.extend(payload or [])
            elif action == "default":
                entry.default = payload or {}
            elif action == "reset":
                PREFIXES[name] = Prefix()
            elif action == "stats":
                answer = {"hits": len(entry.requests), "requests": entry.requests}
                self.send_body(200, json.dumps(answer).encode(), "application/json")
                return
            else:
                self.send_body(404, b"unknown control", "text/plain")
                return
        self.send_body(200, b"{}", "application/json")

    def answer_for(self, entry, path):
        with LOCK:
            for index, answer in enumerate(entry.script):
                match = answer.get("match")
                if match is None or match in path:
                    return entry.script.pop(index)
            return dict(entry.default)

    def handle_request(self):
        parts = urlsplit(self.path)
        segments = parts.path.strip("/").split("/")
        if len(segments) >= 3 and segments[0] == "_control":
            self.control(segments[1], segments[2])
            return
        if not segments or not segments[0]:
            self.send_body(404, b"no prefix", "text/plain")
            return
        entry = prefix_of(segments[0])
        with LOCK:
            entry.requests.append(
                {
                    "line": self.requestline,
                    "path": self.path,
                    "userAgent": self.headers.get("User-Agent", ""),
                }
            )
        answer = self.answer_for(entry, self.path)
        if answer.get("delay"):
            time.sleep(float(answer["delay"]))
        if answer.get("close"):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        status = int(answer.get("status", 200))
        form = {
            "truncate": bool(answer.get("truncate")),
            "undeclared": bool(answer.get("undeclared")),
            "pieces": int(answer.get("pieces", 1)),
        }
        if answer.get("endless"):
            self.send_endless(status, answer.get("length"))
        elif "deep" in answer:
            self.send_body(status, deep_answer(int(answer["deep"])), "application/json", **form)
        elif "json" in answer:
            self.send_body(status, json.dumps(answer["json"]).encode(), "application/json", **form)
        elif "base64" in answer:
            self.send_body(status, base64.b64decode(answer["base64"]), "image/png", **form)
        elif "body" in answer:
            self.send_body(status, answer["body"].encode(), "text/plain", **form)
        elif len(segments) >= 2 and segments[1] == "search":
            places = []
            if SERVE_SAMPLE_PLACES:
                query = parse_qs(parts.query).get("q", [""])[0]
                places = sample_places(query)
            self.send_body(status, json.dumps(places).encode(), "application/json", **form)
        elif len(segments) == 5 and segments[1] == "tiles":
            label = "/".join([segments[2], segments[3], segments[4].split(".")[0]])
            pad = int(answer.get("pad", 0))
            self.send_body(status, tile_png(label, pad), "image/png", **form)
        else:
            self.send_body(404, b"not found", "text/plain")

    def send_endless(self, status, length):
        head = self.head_lines(status, "application/json", None if length is None else int(length))
        self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + b"[")
        piece = b'{"display_name":"Again","boundingbox":["1","2","3","4"]},' * 1024
        # Until the client hangs up (BrokenPipeError ends the request).
        while True:
            self.wfile.write(piece)

    def do_GET(self):
        try:
            self.handle_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    do_POST = do_GET


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--sample-places", action="store_true")
    args = parser.parse_args()
    global SERVE_SAMPLE_PLACES
    SERVE_SAMPLE_PLACES = args.sample_places
    # Every connection has a thread of its own, and one test's answers must not wait
    # for another test's tile being drawn: a thread waiting for the interpreter lock
    # gets it after this long (5 ms by default, paid at each read and write).
    sys.setswitchinterval(0.0005)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
