#!/usr/bin/python3
"""A poor line between an FTP client and an FTP server, for tests: a TCP proxy on 127.0.0.1 that caps the
rate of each direction, delays every byte by a latency, and cuts each connection a given time after it opened,
as a mobile line that drops does; or, for a test that needs the same cut every time, each data connection
once it carried a given number of bytes from the server.

The control connection goes through the proxy, and so do the data connections of passive mode: a 227 or 229
reply of the server is rewritten to name a port of the proxy, which forwards that data connection to the
server's. PORT and EPRT are answered by the proxy itself with 502, so a client turns passive.

The proxy writes the bytes it carried in each direction to --stats (JSON, rewritten as they move) and ends by
itself after --lifetime seconds. It listens on 127.0.0.1 only; its port goes to --port-file.
"""

import argparse
import json
import os
import re
import socket
import threading
import time


class Line:
    """The state shared by every connection: the rate of each direction and the bytes carried."""

    def __init__(self, rate, latency, cut_after, cut_after_bytes, stats):
        self.rate = rate
        self.latency = latency
        self.cut_after = cut_after
        self.cut_after_bytes = cut_after_bytes
        self.stats = stats
        self.lock = threading.Lock()
        self.carried = {"down": 0, "up": 0}
        self.cuts = 0
        self.next_free = {"down": 0.0, "up": 0.0}  # when each direction's capacity is free again

    def take(self, direction, size):
        """Waits until `size` bytes may go in `direction` under the rate."""
        if self.rate <= 0:
            return
        with self.lock:
            now = time.monotonic()
            start = max(now, self.next_free[direction])
            self.next_free[direction] = start + size / self.rate
        delay = start - now
        if delay > 0:
            time.sleep(delay)

    def count(self, direction, size):
        with self.lock:
            self.carried[direction] += size
            self.write_stats()

    def cut(self):
        with self.lock:
            self.cuts += 1
            self.write_stats()

    def write_stats(self):
        if not self.stats:
            return
        temporary = self.stats + ".tmp"
        with open(temporary, "w") as out:
            json.dump({"down": self.carried["down"], "up": self.carried["up"], "cuts": self.cuts}, out)
        os.replace(temporary, self.stats)


def close(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


class Pair:
    """One client connection and its server connection, cut together."""

    def __init__(self, line, client, server, rewrite=None):
        self.line = line
        self.client = client
        self.server = server
        self.rewrite = rewrite  # the control connection's reply rewriting, None for data
        self.closed = threading.Event()
        self.opened = time.monotonic()
        self.sent_down = 0

    def run(self):
        threads = [threading.Thread(target=self.pump, args=(self.server, self.client, "down"), daemon=True),
                   threading.Thread(target=self.pump, args=(self.client, self.server, "up"), daemon=True)]
        for thread in threads:
            thread.start()
        if self.line.cut_after > 0:
            if not self.closed.wait(self.line.cut_after):
                self.line.cut()
                self.close()
        for thread in threads:
            thread.join()
        self.close()

    def close(self):
        if not self.closed.is_set():
            self.closed.set()
            close(self.client)
            close(self.server)

    def pump(self, source, target, direction):
        pending = b""
        while not self.closed.is_set():
            try:
                data = source.recv(16384)
            except OSError:
                break
            if not data:
                break
            arrived = time.monotonic()
            if self.rewrite is not None:
                pending += data
                lines = pending.split(b"\n")
                pending = lines.pop()
                if len(pending) > 65536:
                    break
                data = b"".join(self.rewrite(line + b"\n", direction, self) for line in lines)
                if not data:
                    continue
            limited = self.rewrite is None and direction == "down" and self.line.cut_after_bytes > 0
            if limited:
                data = data[:self.line.cut_after_bytes - self.sent_down]
            for start in range(0, len(data), 4096):
                piece = data[start:start + 4096]
                self.line.take(direction, len(piece))
                wait = arrived + self.line.latency - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                if self.closed.is_set():
                    return
                try:
                    target.sendall(piece)
                except OSError:
                    self.close()
                    return
                self.line.count(direction, len(piece))
                if direction == "down":
                    self.sent_down += len(piece)
            if limited and self.sent_down >= self.line.cut_after_bytes:
                self.line.cut()
                self.close()
                return
        # The end of one direction ends the other once its bytes went through, as a line does.
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Proxy:
    def __init__(self, line, target_port):
        self.line = line
        self.target_port = target_port

    def listener(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(("127.0.0.1", 0))
        sock.listen(8)
        return sock

    def data_port(self, server_port):
        """A port of the proxy that forwards one data connection to the server's `server_port`."""
        sock = self.listener()

        def serve():
            sock.settimeout(60)
            try:
                client, _ = sock.accept()
            except OSError:
                return
            finally:
                sock.close()
            try:
                server = socket.create_connection(("127.0.0.1", server_port), timeout=30)
            except OSError:
                close(client)
                return
            server.settimeout(None)
            Pair(self.line, client, server).run()

        threading.Thread(target=serve, daemon=True).start()
        return sock.getsockname()[1]

    def rewrite(self, line, direction, pair):
        if direction == "up":
            if re.match(rb"(?i)(PORT|EPRT) ", line):
                # Answered here: through this line only passive mode.
                try:
                    pair.client.sendall(b"502 Active mode is not available on this line.\r\n")
                except OSError:
                    pass
                return b""
            return line
        match = re.match(rb"229 (.*)\(\|\|\|(\d+)\|\)(.*)", line, re.S)
        if match:
            port = self.data_port(int(match.group(2)))
            return b"229 %s(|||%d|)%s" % (match.group(1), port, match.group(3))
        match = re.match(rb"227 (.*?)(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)(.*)", line, re.S)
        if match:
            port = self.data_port(int(match.group(6)) * 256 + int(match.group(7)))
            return b"227 %s127,0,0,1,%d,%d%s" % (match.group(1), port // 256, port % 256, match.group(8))
        return line

    def serve(self, listener):
        while True:
            client, _ = listener.accept()
            try:
                server = socket.create_connection(("127.0.0.1", self.target_port), timeout=30)
            except OSError:
                close(client)
                continue
            server.settimeout(None)
            pair = Pair(self.line, client, server, self.rewrite)
            threading.Thread(target=pair.run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--rate", type=float, default=0, help="bytes a second in each direction (0: no cap)")
    parser.add_argument("--latency", type=float, default=0, help="seconds each byte is held")
    parser.add_argument("--cut-after", type=float, default=0, help="seconds a connection lives (0: for ever)")
    parser.add_argument("--cut-after-bytes", type=int, default=0,
                        help="bytes a data connection carries from the server before it is cut (0: no limit)")
    parser.add_argument("--stats", default="")
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()

    line = Line(args.rate, args.latency, args.cut_after, args.cut_after_bytes, args.stats)
    line.write_stats()
    proxy = Proxy(line, args.target_port)
    listener = proxy.listener()
    threading.Thread(target=proxy.serve, args=(listener,), daemon=True).start()
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.replace(temporary, args.port_file)
    time.sleep(args.lifetime)


if __name__ == "__main__":
    main()
