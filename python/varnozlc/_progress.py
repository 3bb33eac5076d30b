"""The terminal progress bar of TrainingSet.learn(progress=True)."""
import sys
import time


class TerminalBar:
    """Draws `learning [#####.....] 12/40 instances` on one line of stderr, redrawn in place on a
    terminal and printed at the start and at each quarter otherwise (a log gets five lines, not forty)."""

    WIDTH = 36

    def __init__(self, stream=None):
        self.stream = stream if stream is not None else sys.stderr
        self.terminal = hasattr(self.stream, "isatty") and self.stream.isatty()
        self.started = time.monotonic()
        self.last_quarter = -1
        self.drawn = False

    def __call__(self, done, total, already_found):
        if not self.terminal:
            quarter = done * 4 // total if total else 4
            if quarter == self.last_quarter:
                return True
            self.last_quarter = quarter
        filled = done * self.WIDTH // total if total else self.WIDTH
        elapsed = time.monotonic() - self.started
        text = "learning [%s%s] %d/%d instances, %d already found, %.1f s" % (
            "#" * filled, "." * (self.WIDTH - filled), done, total, already_found, elapsed)
        self.stream.write(("\r" + text) if self.terminal else (text + "\n"))
        self.stream.flush()
        self.drawn = True
        return True

    def close(self):
        if self.terminal and self.drawn:
            self.stream.write("\n")
            self.stream.flush()
