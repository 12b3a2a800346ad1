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
        with self.lock:
            values = self.get()
            if values.get("fail_next", 0) > 0:
                values["fail_next"] -= 1
                return True
            return False


def exit_with_parent(stop_file=None):
    """Ends the server when the test that started it is gone, even after a crash, or when
    stop_file appears (a test under Wine can neither signal nor wait for a Linux process)."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent and not (stop_file and os.path.exists(stop_file)):
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
