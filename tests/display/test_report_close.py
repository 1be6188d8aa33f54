"""Closing the program on a real display while a report runs: the period report over 30,000
certificates (long enough that the close comes while it runs on a busy machine), and the program
closed as soon as the report's progress window is on the screen, once with "Выход" and once with
the window manager's close of the frame (as its close box gives it).
The program ends without another word from the user: no preview is left holding it."""

import datetime
import re
import subprocess
import unittest

from vxdisplay import Session, seed

PROGRESS = r"^Готовность\.\.\.$"
PREVIEW = r"^Предварительный просмотр$"
COUNT = 30000


def day(d):
    """A date as the data files keep it: days since 28.12.1800."""
    return (datetime.date(*d) - datetime.date(1800, 12, 28)).days


class ReportCloseTest(unittest.TestCase):
    def run_and_close(self, close):
        with Session(start=False) as s:
            seed(s.data, "KAGENT", [{"KAG:ID": 1, "KAG:NAME": "Альфа"}])
            issued = day((2026, 12, 5))
            seed(s.data, "FORMA1", [{"FRM:NOMSV": n, "FRM:F2": "Альфа", "FRM:DATAVV": issued + n % 20,
                                     "FRM:F4": f"Корова {n}", "FRM:CENA": 100} for n in range(1, COUNT + 1)])
            s.start()
            s.maximize_frame()
            frame_title = "^" + re.escape(s.frame_window()["title"]) + "$"
            s.open_period_report("01.12.2026", "31.12.2026")
            s.key("Return")
            s.wait_for(lambda: s.find_window(PROGRESS), timeout=20, interval=0.005, what="the progress window")
            close(s, frame_title)
            try:
                rc = s.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.fail("the program did not end: " + ("a preview holds it" if s.find_window(PREVIEW) else
                                                         "") + "\n" + s.describe())
            self.assertEqual(rc, 0)

    def test_exit_from_the_menu_while_the_report_runs(self):
        self.run_and_close(lambda s, frame: s.click_menu("Печать", "Выход"))

    def test_the_frames_close_while_the_report_runs(self):
        self.run_and_close(lambda s, frame: s.close_by_wm(frame))


if __name__ == "__main__":
    unittest.main()
