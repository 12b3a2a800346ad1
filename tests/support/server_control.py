"""What the two test servers share: their fault switches, read from <state>/control.json
whenever that file changes, and their end when the process that started them is gone."""
import json
import os
import threading
import time


class Control:
    def __init__(self, state):
        self.path = os.path.join(state, "control.json")
        self.stamp = None
        self.values = {}
        self.lock = threading.Lock()

    def get(self):
        try:
            st = os.stat(self.path)
            stamp = (st.st_ino, st.st_mtime_ns, st.st_size)
        except OSError:
            stamp = None
        if stamp != self.stamp:
            self.stamp = stamp
            try:
                with open(self.path, encoding="utf-8") as f:
                    self.values = json.load(f)
            except (OSError, ValueError):
                self.values = {}
        return self.values

    def take_failure(self):
        return self.take("fail_next")

    def take(self, key):
        """Counts down the switch key; true while it was above 0."""
        with self.lock:
            values = self.get()
            if values.get(key, 0) > 0:
                values[key] -= 1
                return True
            return False

    def stall_point(self):
        """Where the body of this retrieval goes silent, or None: after stall_after bytes,
        for every retrieval while stall_next is below 0, else for the next stall_next ones."""
        return self.point("stall_after", "stall_next")

    def break_point(self):
        """Where the body of this retrieval breaks off, or None: after break_after bytes, for
        every retrieval while break_next is below 0, else for the next break_next ones."""
        return self.point("break_after", "break_next")

    def point(self, after_key, next_key):
        with self.lock:
            values = self.get()
            at = values.get(after_key, -1)
            if at is None or at < 0:
                return None
            left = values.get(next_key, -1)
            if left is None or left < 0:
                return at
            if left == 0:
                return None
            values[next_key] = left - 1
            return at


class SentLog:
    """<state>/sent.log: the body bytes each retrieval sent, one number a line, in order."""

    def __init__(self, state):
        self.file = open(os.path.join(state, "sent.log"), "a", encoding="utf-8", buffering=1)
        self.lock = threading.Lock()

    def write(self, count):
        with self.lock:
            self.file.write("%d\n" % count)


def exit_with_parent(stop_file=None):
    """Ends the server when the test that started it is gone, even after a crash, or when
    stop_file appears (a test under Wine can neither signal nor wait for a Linux process)."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent and not (stop_file and os.path.exists(stop_file)):
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
