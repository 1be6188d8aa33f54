"""The About window under a window manager: dragged by its title bar, or with its window menu
opened (Alt+Space) and closed again, it stays open and keeps the place it was moved to; it closes
when the focus goes to another window, and opens next time where it was left."""

import time
import unittest

from vxdisplay import Session

ABOUT = r"О программе"


def slow_drag(s, x1, y1, x2, y2):
    """The user's drag by the title bar: slower than Qt's wait for the focus to come back (400 ms),
    so a window that took the window manager's grab for a loss of focus would be gone."""
    s.move(x1, y1)
    s._x(["xdotool", "mousedown", "1"])
    for i in range(1, 21):
        time.sleep(0.05)
        s.move(x1 + (x2 - x1) * i // 20, y1 + (y2 - y1) * i // 20)
    time.sleep(0.3)
    s._x(["xdotool", "mouseup", "1"])


class AboutMoveTest(unittest.TestCase):
    def test_about_window_can_be_moved_and_closes_when_another_window_takes_the_focus(self):
        with Session() as s:
            s.click_menu("Помощь", "О программе")
            s.wait_active(ABOUT)
            s.settle()
            x, y, w, h = s.find_window(ABOUT)["frame"]
            slow_drag(s, x + w // 2, y + 8, x + w // 2 + 90, y + 8 + 70)
            moved = s.wait_for(lambda: (a := s.find_window(ABOUT)) and a["frame"][:2] != [x, y] and a,
                               what="the About window to move")
            s.wait_active(ABOUT)
            self.assertLessEqual(abs(moved["frame"][0] - (x + 90)), 4, moved["frame"])
            self.assertLessEqual(abs(moved["frame"][1] - (y + 70)), 4, moved["frame"])
            # The window manager's window menu, opened and closed with the keys.
            s.keys("alt+space")
            time.sleep(0.6)
            s.key("Escape")
            s.wait_active(ABOUT)
            self.assertIsNotNone(s.find_window(ABOUT), "the window menu closed the About window")
            # A click into the frame takes the focus: the About window closes, keeping its place.
            fx, fy, fw, fh = s.frame_window()["client"]
            s.click(fx + 20, fy + fh - 40)
            s.wait_gone(ABOUT)
            s.click_menu("Помощь", "О программе")
            s.wait_window(ABOUT)
            s.settle()
            again = s.find_window(ABOUT)
            self.assertLessEqual(abs(again["frame"][0] - moved["frame"][0]), 2, (again["frame"], moved["frame"]))
            self.assertLessEqual(abs(again["frame"][1] - moved["frame"][1]), 2, (again["frame"], moved["frame"]))


if __name__ == "__main__":
    unittest.main()
