"""The X session of the display tests: Xvfb on a display number of its own with the openbox window
manager, ready once openbox has claimed the screen. One way to start it for every display test.

The python driver (vxdisplay.py) uses XSession; a test in another language runs this file:

    python3 xsession.py [WIDTHxHEIGHT]

which prints the display name (":N") on a line of its own once openbox is up (or exits 1 when the
session does not start) and stops the session when its standard input closes or it is terminated.
"""

import os
import signal
import subprocess
import sys
import time


class XSessionError(AssertionError):
    pass


def read_line(r, timeout):
    """What a started process writes on the pipe r up to its first line end (or its end, or the
    timeout); closes r."""
    line = b""
    deadline = time.time() + timeout
    while not line.endswith(b"\n") and time.time() < deadline:
        chunk = os.read(r, 256)
        if not chunk:
            break
        line += chunk
    os.close(r)
    return line


def stop(p):
    """Ends a process of the session: asked first, killed after five seconds."""
    if p and p.poll() is None:
        p.terminate()
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


class XSession:
    def __init__(self):
        self.xvfb = self.wm = None
        self.display = None

    def start_server(self, screen=(1280, 1024), timeout=20):
        """Starts Xvfb with a screen of screen (width, height) on a free display; sets self.display."""
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{screen[0]}x{screen[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        num = read_line(r, timeout)
        if not num.strip():
            raise XSessionError("Xvfb did not start")
        self.display = ":" + num.decode().strip()
        return self.display

    def start_wm(self, env, timeout=30):
        """Starts openbox with env (DISPLAY naming the server) and waits until it has claimed the screen."""
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.time() + timeout
        while True:
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
            if r.returncode != 0:
                raise XSessionError(f"xprop failed: {r.stderr.decode(errors='replace')}")
            if b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in r.stdout:
                return
            if time.time() >= end:
                raise XSessionError(f"timed out after {timeout}s waiting for openbox to start")
            time.sleep(0.05)

    def stop(self):
        stop(self.wm)
        stop(self.xvfb)


def main(argv):
    screen = tuple(int(v) for v in argv[1].split("x")) if len(argv) > 1 else (1280, 1024)
    # A terminated session still stops its server and window manager.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    session = XSession()
    try:
        # A loaded machine may take a while to start either: up to a minute each.
        session.start_server(screen, timeout=60)
        env = dict(os.environ, DISPLAY=session.display)
        session.start_wm(env, timeout=60)
        print(session.display, flush=True)
        sys.stdin.read()
        return 0
    except XSessionError as e:
        print(e, file=sys.stderr)
        return 1
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
