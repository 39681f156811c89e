#!/usr/bin/env python3
"""Closes the Windows plug-in under wine while its update check hangs, at a
loopback proxy that accepts the request and never answers, or at a name server
that never answers. The host check (sarnith_host_check --hanging-update) times
effEditClose, effClose and FreeLibrary and checks that the library stays loaded
until the request ends; this script holds the request and times the process's
exit from outside it.

    hanging_update_check.py proxy|resolver <wine64> <sarnith_host_check.exe> <Sarnith.dll>

Wine's WinINet takes its proxy from http_proxy. The resolver case needs root,
for a network and a mount namespace of its own. Exit status 0 when every step
returned in time, 1 when one did not, 77 (skipped) when the request could not
be made to hang.
"""

import ctypes
import fcntl
import os
import queue
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

SKIPPED = 77
# Wine starts slowly on a busy machine; the hang itself needs none of this.
STARTUP_SECONDS = 60
REQUEST_SECONDS = 20
STEPS_SECONDS = 20
EXIT_WATCHDOG_SECONDS = 5
EXIT_BOUND_MS = 750.0


class HeldRequests:
    """What both hangs keep: the requests that came, in order; drop(True) ends the
    held ones and every new one at once, drop(False) holds new ones again."""

    def __init__(self):
        self.changed = threading.Condition()
        self.requests = []  # [what it asked, when it was given up or None]
        self.dropping = False

    def count(self):
        with self.changed:
            return len(self.requests)

    def wait_for_request(self, number, seconds):
        """What the request with this number (from 1) asked, once it has come; None if it does not."""
        with self.changed:
            self.changed.wait_for(lambda: len(self.requests) >= number, seconds)
            return self.requests[number - 1][0] if len(self.requests) >= number else None

    def given_up_at(self, number):
        with self.changed:
            return self.requests[number - 1][1]

    def _add(self, asked):
        with self.changed:
            self.requests.append([asked, None])
            self.changed.notify_all()
            return len(self.requests)

    def _given_up(self, number):
        with self.changed:
            self.requests[number - 1][1] = time.monotonic()


class SilentProxy(HeldRequests):
    """Accepts connections, reads the request, answers nothing; closes them while dropping."""

    def __init__(self):
        super().__init__()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.open = set()
        threading.Thread(target=self._accept, daemon=True).start()

    def environment(self):
        return {"http_proxy": "http://127.0.0.1:%d" % self.listener.getsockname()[1], "no_proxy": ""}

    def drop(self, dropping):
        with self.changed:
            self.dropping = dropping
            if dropping:
                for connection in self.open:
                    connection.shutdown(socket.SHUT_RDWR)

    def _accept(self):
        while True:
            connection, _ = self.listener.accept()
            with self.changed:
                if self.dropping:
                    connection.close()
                    continue
                self.open.add(connection)
            threading.Thread(target=self._hold, args=(connection,), daemon=True).start()

    def _hold(self, connection):
        received, number = b"", None
        try:
            while number is None:
                data = connection.recv(4096)
                if not data:
                    break
                received += data
                if b"\r\n\r\n" in received:
                    number = self._add(received.split(b"\r\n", 1)[0].decode(errors="replace"))
            while number is not None and connection.recv(4096):
                pass
        except OSError:
            pass
        if number is not None:
            self._given_up(number)
        with self.changed:
            self.open.discard(connection)
        connection.close()


class SilentNameServer(HeldRequests):
    """The only name server of a network of its own: it answers no query, and
    refuses each one while dropping. Make it before any thread starts."""

    def __init__(self):
        super().__init__()
        self.isolated = isolate_name_lookups()
        if not self.isolated:
            return
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 53))
        self.held = []
        threading.Thread(target=self._receive, daemon=True).start()

    def environment(self):
        return {}

    def drop(self, dropping):
        with self.changed:
            self.dropping = dropping
            if dropping:
                for query, sender in self.held:
                    self.socket.sendto(refusal(query), sender)
                self.held = []

    def _receive(self):
        while True:
            query, sender = self.socket.recvfrom(4096)
            with self.changed:
                if self.dropping:
                    self.socket.sendto(refusal(query), sender)
                    continue
                self.held.append((query, sender))
            self._add("name lookup " + question_name(query))


def isolate_name_lookups():
    """A network and a mount namespace of this process's own: only a loopback
    interface, and a resolver file naming a server on it."""
    libc = ctypes.CDLL(None, use_errno=True)
    new_mount_namespace, new_network = 0x00020000, 0x40000000
    recursive, private, bind = 0x4000, 0x40000, 0x1000
    if os.geteuid() != 0 or libc.unshare(new_mount_namespace | new_network) != 0:
        return False
    if libc.mount(None, b"/", None, recursive | private, None) != 0:
        return False
    with tempfile.NamedTemporaryFile("w", prefix="sarnith-resolv-") as resolver:
        resolver.write("nameserver 127.0.0.1\n")
        resolver.flush()
        if libc.mount(resolver.name.encode(), b"/etc/resolv.conf", None, bind, None) != 0:
            return False
    get_flags, set_flags, up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        flags = struct.unpack("16sH14x", fcntl.ioctl(control, get_flags, struct.pack("16sH14x", b"lo", 0)))[1]
        fcntl.ioctl(control, set_flags, struct.pack("16sH14x", b"lo", flags | up))
    return True


def question_name(query):
    labels, at = [], 12
    while at < len(query) and query[at] != 0:
        labels.append(query[at + 1:at + 1 + query[at]].decode(errors="replace"))
        at += 1 + query[at]
    return ".".join(labels)


def refusal(query):
    """The query's header and question, answered with REFUSED."""
    end = query.index(b"\0", 12) + 5
    flags = bytes([0x80 | (query[2] & 0x79), 0x80 | 5])
    return query[:2] + flags + b"\0\1\0\0\0\0\0\0" + query[12:end]


def read_lines(stream, lines):
    """Each line of the host check's output, with the moment it came."""
    for raw in iter(stream.readline, b""):
        lines.put((time.monotonic(), raw.decode(errors="replace").rstrip("\r\n")))
    lines.put((time.monotonic(), None))


def next_line(lines, deadline):
    try:
        return lines.get(timeout=max(0.0, deadline - time.monotonic()))
    except queue.Empty:
        return time.monotonic(), None


def main():
    hang_at, wine, host_check, plugin = sys.argv[1:5]
    hang = SilentProxy() if hang_at == "proxy" else SilentNameServer()
    if hang_at == "resolver" and not hang.isolated:
        print("SKIPPED: cannot isolate name lookups (needs root, for namespaces of its own)")
        return SKIPPED

    environment = {k: v for k, v in os.environ.items() if k.lower() not in ("http_proxy", "no_proxy")}
    environment.update(hang.environment())
    process = subprocess.Popen([wine, host_check, "--hanging-update", plugin], env=environment,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    lines = queue.Queue()
    threading.Thread(target=read_lines, args=(process.stdout, lines), daemon=True).start()

    def fail(message):
        print("FAILED: " + message)
        if process.poll() is None:
            process.kill()
            process.wait()
        return 1

    def say(verdict):
        process.stdin.write(verdict.encode() + b"\n")
        process.stdin.flush()

    def await_line(wanted, seconds):
        """Echoes the output up to a line that starts with one wanted; the moment it came and the line, or None."""
        deadline = time.monotonic() + seconds
        while True:
            at, line = next_line(lines, deadline)
            if line is None:
                return None
            print(line)
            if any(line.startswith(w) for w in wanted):
                return at, line

    # The first request ends while the library is let go, the second is still
    # out at the exit.
    if await_line({"editor open"}, STARTUP_SECONDS) is None:
        return fail("the host check did not open the editor")

    request = hang.wait_for_request(1, REQUEST_SECONDS)
    if request is None:
        say("none")
        try:
            process.wait(STEPS_SECONDS)
        except subprocess.TimeoutExpired:
            return fail("the host check did not end")
        print("SKIPPED: the update check's request never reached the %s (does wine's WinINet "
              "still take its proxy from http_proxy?)" % hang_at)
        return SKIPPED

    print("held: " + request)
    say("hanging")

    if await_line({"library let go"}, STEPS_SECONDS) is None:
        return fail("the host check did not let the library go")
    # Until the library is gone, a new request can only be the first one's again.
    hang.drop(True)
    say("request ended")
    if await_line({"library unloaded"}, STEPS_SECONDS) is None:
        return fail("the host check did not wait for the library")
    hang.drop(False)

    second = hang.count() + 1
    if await_line({"editor open"}, STEPS_SECONDS) is None:
        return fail("the host check did not open the editor again")
    if hang.wait_for_request(second, REQUEST_SECONDS) is None:
        return fail("the second editor's update check sent no request")
    say("hanging")

    last = await_line({"all checks passed", "some checks FAILED"}, STEPS_SECONDS)
    if last is None:
        return fail("the host check did not finish its steps")
    last_line_at, verdict = last

    try:
        process.wait(EXIT_WATCHDOG_SECONDS)
    except subprocess.TimeoutExpired:
        return fail("the process did not exit while the request hung")
    exit_ms = (time.monotonic() - last_line_at) * 1000.0
    print("process exit %.1f ms" % exit_ms)

    # The steps prove something only if the request was still out while they ran.
    given_up_at = hang.given_up_at(second)
    if given_up_at is not None and given_up_at < last_line_at:
        return fail("the second request was given up before the steps ended: nothing hung")

    failures = 0 if verdict == "all checks passed" and process.returncode == 0 else 1
    if exit_ms >= EXIT_BOUND_MS:
        print("FAILED: the process's exit waited for the request")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
