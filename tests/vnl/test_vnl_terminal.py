#!/usr/bin/python3
"""Runs vnl on a pseudo-terminal, as a person at a keyboard would: the key is asked without echo, the
replace question is answered on the terminal, and Ctrl-C during long work asks before it aborts.

Usage: test_vnl_terminal.py PATH_TO_VNL"""
import fcntl
import os
import select
import subprocess
import sys
import tempfile
import termios
import time

VNL = os.path.realpath(sys.argv[1])
failures = []


class Session:
    """vnl with a pseudo-terminal as its controlling terminal, standard input, output and error."""

    def __init__(self, *args, cwd):
        self.master, slave = os.openpty()

        def take_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([VNL, *args], cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                        preexec_fn=take_terminal)
        os.close(slave)
        self.seen = b""

    def wait_for(self, text, timeout=60):
        """Reads the terminal until `text` appears; returns False when it does not in time."""
        deadline = time.monotonic() + timeout
        while text.encode() not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                return False
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return False
            if not chunk:
                return False
            self.seen += chunk
        return True

    def type(self, text):
        os.write(self.master, text.encode())

    def finish(self, timeout=120):
        """Waits for the end (killing vnl after `timeout` seconds); returns the exit status and everything
        the terminal showed."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                ready = select.select([self.master], [], [], 1)[0]
                if ready:
                    chunk = os.read(self.master, 4096)
                    if not chunk:
                        break
                    self.seen += chunk
                elif self.process.poll() is not None:
                    break
            except OSError:
                break
        if self.process.poll() is None:
            self.process.kill()
        status = self.process.wait()
        os.close(self.master)
        return status, self.seen.decode(errors="replace")


def check(condition, what, session_text=""):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
        if session_text:
            print("--- terminal\n" + session_text)


with tempfile.TemporaryDirectory(prefix="vnl-terminal.") as work:
    with open(os.path.join(work, "pedidos.txt"), "w") as f:
        f.write("".join(f"pedido {i}\n" for i in range(5000)))

    # The key is asked twice, without echo.
    s = Session("add", "-e", "pkg.vnl", "pedidos.txt", cwd=work)
    check(s.wait_for("Key: "), "add -e asks for the key")
    s.type("chave secreta\n")
    check(s.wait_for("Verify key: "), "add -e asks for the key again")
    s.type("chave secreta\n")
    status, text = s.finish()
    check(status == 0, "add -e succeeds", text)
    check("chave secreta" not in text, "the key is not echoed", text)

    # Extracting over an existing file: the key is asked once, then the replace question.
    os.mkdir(os.path.join(work, "out"))
    with open(os.path.join(work, "out", "pedidos.txt"), "w") as f:
        f.write("old\n")
    s = Session("extract", "-d", "out", "pkg.vnl", cwd=work)
    check(s.wait_for("Key: "), "extract asks for the key of an encrypted item")
    s.type("chave secreta\n")
    check(s.wait_for("Are you sure you wish to replace"), "extract asks before replacing")
    check(s.wait_for("[y]es, [n]o, [c]ancel: "), "the question shows its answers")
    s.type("y\n")
    status, text = s.finish()
    check(status == 0, "extract after Yes succeeds", text)
    with open(os.path.join(work, "out", "pedidos.txt")) as f, open(os.path.join(work, "pedidos.txt")) as g:
        check(f.read() == g.read(), "the file was replaced by the item")

    # Ctrl-C during a long pack: progress shows, the abort question comes, Yes aborts.
    with open(os.path.join(work, "big.bin"), "wb") as f:
        f.write(os.urandom(16 * 1024 * 1024))
    s = Session("add", "big.vnl", "big.bin", cwd=work)
    check(s.wait_for("%"), "a long pack shows its progress")
    s.type("\x03")
    check(s.wait_for("Abort operation?"), "Ctrl-C asks whether to abort")
    s.type("y\n")
    status, text = s.finish()
    check(status == 1, "an aborted pack exits with 1", text)
    check("aborted" in text, "the abort is reported", text)

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all terminal checks passed")
