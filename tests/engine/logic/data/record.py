#!/usr/bin/env python3
"""Records the output of the system's ffmpeg and curl the way the engine reads it.

Each scenario runs one program with its standard output and standard error in one
pipe and reads the pipe every 500 ms, as the engine's step timers do; every read
that returned something is one chunk. The result is written as <scenario>.json:
{"made": how, "argv": [...], "exit": status, "chunks": [...]}.

Run from an empty folder:  python3 record.py OUTDIR
(needs ffmpeg, curl and python3; the curl scenarios start a local HTTP server).
"""
import fcntl
import http.server
import json
import os
import subprocess
import sys
import threading
import time

OUT = sys.argv[1] if len(sys.argv) > 1 else "."


def record(name, argv, answer_overwrite=False):
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.PIPE)
    fd = p.stdout.fileno()
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
    chunks = []
    while True:
        time.sleep(0.5)
        data = b""
        try:
            while True:
                d = os.read(fd, 65536)
                if not d:
                    break
                data += d
        except BlockingIOError:
            pass
        if data:
            chunks.append(data.decode("utf-8", "replace"))
            if answer_overwrite and b"Overwrite? [y/N]" in data:
                p.stdin.write(b"N\n")
                p.stdin.flush()
        if p.poll() is not None:
            try:
                rest = os.read(fd, 1 << 20)
                if rest:
                    chunks.append(rest.decode("utf-8", "replace"))
            except BlockingIOError:
                pass
            break
    made = ("recorded by record.py: " + " ".join(argv) +
            ", output and errors in one pipe read every 500 ms")
    with open(os.path.join(OUT, name + ".json"), "w") as f:
        json.dump({"made": made, "argv": argv, "exit": p.returncode, "chunks": chunks},
                  f, ensure_ascii=False, indent=1)


class Slow(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != "/slow.bin":
            self.send_error(404)
            return
        size = 2000000
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        sent = 0
        while sent < size:
            n = min(100000, size - sent)
            self.wfile.write(b"x" * n)
            self.wfile.flush()
            sent += n
            time.sleep(0.2)

    def log_message(self, *args):
        pass


def main():
    ff = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]
    subprocess.run(ff + ["-f", "lavfi", "-i", "testsrc=duration=4:size=320x240:rate=15", "-f", "lavfi",
                         "-i", "sine=duration=4", "-c:v", "libx264", "-c:a", "aac", "-shortest", "in.mp4"],
                   check=True)
    subprocess.run(ff + ["-f", "lavfi", "-i", "testsrc=duration=20:size=320x240:rate=15", "-f", "lavfi",
                         "-i", "sine=duration=20", "-c:v", "libx264", "-c:a", "aac", "-shortest",
                         "-movflags", "+faststart", "long.mp4"], check=True)
    with open("long.mp4", "rb") as src, open("trunc.mp4", "wb") as dst:
        dst.write(src.read(150000))
    three_gp = ["-vf", "scale=176:144:force_original_aspect_ratio=decrease,pad=176:144:(ow-iw)/2:(oh-ih)/2,setsar=1",
                "-r", "15", "-vcodec", "mpeg4", "-b:v", "128k", "-acodec", "aac", "-ar", "16000", "-ac", "1",
                "-b:a", "32k"]
    # -re: real-time reading, so the progress reports spread over several polls.
    record("ffmpeg-3gp", ["ffmpeg", "-re", "-i", "in.mp4"] + three_gp +
           ["-metadata", "title=Unable to Stop", "-f", "3gp", "out.3gp"])
    record("ffmpeg-overwrite", ["ffmpeg", "-i", "in.mp4"] + three_gp + ["-f", "3gp", "out.3gp"],
           answer_overwrite=True)
    record("ffmpeg-author", ["ffmpeg", "-i", "in.mp4", "-author", "X", "-f", "3gp", "out2.3gp"])
    record("ffmpeg-encoder", ["ffmpeg", "-i", "in.mp4", "-vcodec", "nosuchcodec", "-f", "3gp", "out3.3gp"])
    record("ffmpeg-missing", ["ffmpeg", "-i", "missing.mp4", "-f", "3gp", "out4.3gp"])
    record("ffmpeg-truncated", ["ffmpeg", "-y", "-i", "trunc.mp4", "-vcodec", "mpeg4", "-acodec", "aac",
                                "-f", "3gp", "out5.3gp"])

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Slow)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    record("curl-download", ["curl", "--fail", "-o", "slow.bin", base + "/slow.bin"])
    record("curl-404", ["curl", "--fail", "-o", "missing.bin", base + "/missing.bin"])
    server.shutdown()


if __name__ == "__main__":
    main()
