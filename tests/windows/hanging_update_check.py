#!/usr/bin/env python3
"""Closes the Windows plug-in under wine while its update check hangs: a
loopback proxy accepts the request and never answers, then the host check
(sarnith_host_check --hanging-update) times effEditClose, effClose and
FreeLibrary, and this script times the process's exit from outside it.

    hanging_update_check.py <wine64> <sarnith_host_check.exe> <Sarnith.dll>

Wine's WinINet takes its proxy from http_proxy. Exit status 0 when every step
returned in time, 1 when one did not, 77 (skipped) when the request never
reached the proxy.
"""

import os
import queue
import socket
import subprocess
import sys
import threading
import time

SKIPPED = 77
# Wine starts slowly on a busy machine; the hang itself needs none of this.
STARTUP_SECONDS = 60
REQUEST_SECONDS = 20
STEPS_SECONDS = 20
EXIT_WATCHDOG_SECONDS = 5
EXIT_BOUND_MS = 750.0


class SilentProxy:
    """Accepts connections, reads what comes, answers nothing; drops them when told."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.changed = threading.Condition()
        self.requests = []  # [first line, connection, when it closed] of each request that came
        self.open = set()
        self.dropping = False
        threading.Thread(target=self._accept, daemon=True).start()

    def wait_for_requests(self, count, seconds):
        with self.changed:
            self.changed.wait_for(lambda: len(self.requests) >= count, seconds)
            return self.requests[count - 1][0] if len(self.requests) >= count else None

    def closed_at(self, index):
        with self.changed:
            return self.requests[index][2]

    def drop(self, dropping):
        """Closes every connection, and while dropping, every new one."""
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
        received = b""
        while b"\r\n\r\n" not in received:
            try:
                data = connection.recv(4096)
            except OSError:
                data = b""
            if not data:
                break
            received += data
        else:
            with self.changed:
                self.requests.append([received.split(b"\r\n", 1)[0].decode(errors="replace"), connection, None])
                self.changed.notify_all()
            try:
                while connection.recv(4096):
                    pass
            except OSError:
                pass
        with self.changed:
            self.open.discard(connection)
            for request in self.requests:
                if request[1] is connection:
                    request[2] = time.monotonic()
        connection.close()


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
    wine, host_check, plugin = sys.argv[1:4]
    proxy = SilentProxy()
    environment = dict(os.environ, http_proxy="http://127.0.0.1:%d" % proxy.port, no_proxy="")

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

    request = proxy.wait_for_requests(1, REQUEST_SECONDS)
    if request is None:
        say("none")
        try:
            process.wait(STEPS_SECONDS)
        except subprocess.TimeoutExpired:
            return fail("the host check did not end")
        print("SKIPPED: the update check's request never reached the proxy (does wine's WinINet "
              "still take its proxy from http_proxy?)")
        return SKIPPED

    print("the proxy holds: " + request)
    say("hanging")

    if await_line({"library let go"}, STEPS_SECONDS) is None:
        return fail("the host check did not let the library go")
    # Until the library is gone, a new connection can only be the first request's.
    proxy.drop(True)
    say("request ended")
    if await_line({"library unloaded"}, STEPS_SECONDS) is None:
        return fail("the host check did not wait for the library")
    proxy.drop(False)

    if await_line({"editor open"}, STEPS_SECONDS) is None:
        return fail("the host check did not open the editor again")
    if proxy.wait_for_requests(2, REQUEST_SECONDS) is None:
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
    closed_at = proxy.closed_at(1)
    if closed_at is not None and closed_at < last_line_at:
        return fail("the second request was given up before the steps ended: nothing hung")

    failures = 0 if verdict == "all checks passed" and process.returncode == 0 else 1
    if exit_ms >= EXIT_BOUND_MS:
        print("FAILED: the process's exit waited for the request")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
