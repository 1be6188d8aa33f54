"""A report's message box on a real display stays above the frame: the period report over an empty
period says "No Records", the user clicks into the frame, and the box is still on top of it, so
that the program never looks hung behind its own frame."""

import re
import unittest

from vxdisplay import Session

BOX = r"^No Records$"


def stacking(s):
    """The top-level X windows from the bottom up, as the window manager stacks them."""
    out = s._x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]).decode()
    return [int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]+", out)]


class ReportBoxAboveTest(unittest.TestCase):
    def test_a_click_into_the_frame_leaves_the_reports_box_on_top(self):
        with Session() as s:
            s.maximize_frame()
            frame = s.wait_window("^" + re.escape(s.frame_window()["title"]) + "$")
            s.open_period_report("01.12.2026", "31.12.2026")
            s.key("Return")
            s.wait_active(BOX, timeout=20)
            box = s.wait_window(BOX)
            # A click on an empty part of the frame's toolbar row, away from every window.
            x, y, w, h = frame["frame"]
            s.click(x + w - 40, 60)
            s.settle()
            order = stacking(s)
            self.assertIn(box["xid"], order)
            self.assertIn(frame["xid"], order)
            self.assertGreater(order.index(box["xid"]), order.index(frame["xid"]),
                               "the box went behind the frame\n" + s.describe())
            s.answer(button="OK")
            s.wait_gone(BOX)


if __name__ == "__main__":
    unittest.main()
