"""The program started over unusual folders on a real display: a cut FORMA1, a damaged LAST, a
folder the user may only read, two programs at once over a damaged FORMA1, and an INI file whose
windows were saved off this screen. Each reaches its frame with one true message (or none), and
every window opens inside the screen."""

import hashlib
import os
import re
import unittest

from vxdisplay import HEIGHT, WIDTH, Session, seed

FRAME = r"ветеринарная служба"
REPAIRED = "Файл данных восстановлен"
PAGE, FRM_SLOT = 4096, 4827 + 8
REGISTER_LIST = "?BROWSE:1"


def sixty(s):
    seed(s.data, "KAGENT", [{"KAG:NAME": "ООО Заря"}])
    seed(s.data, "FORMA1", [{"FRM:NOMSV": i, "FRM:F2": "ООО Заря"} for i in range(1, 61)])
    seed(s.data, "ANIM", [{"ANI:NFORM": 7, "ANI:NPP": 1}])
    seed(s.data, "LAST", [{"LAS:NFORM": 1, "LAS:TYPEFACE": "Arial", "LAS:FONTSIZE": 11}])


def cut(path, size):
    with open(path, "r+b") as f:
        f.truncate(size)


def folder(path):
    return {f: hashlib.sha256(open(os.path.join(path, f), "rb").read()).hexdigest() for f in sorted(os.listdir(path))}


def messages_until_frame(s, timeout=20):
    """Answers each message box with Return until the frame is up and no box is left; returns the
    boxes (title, text) in order. The program must still be running."""
    said = []
    while True:
        state = s.wait_for(lambda: s.message_box() or (s.frame_window() and "frame") or
                           (s.proc.poll() is not None and "ended"), timeout=timeout, what="a message or the frame")
        if state == "ended":
            raise AssertionError(f"the program ended (exit {s.proc.returncode}) after {said}")
        if state == "frame":
            s.settle()
            if not s.message_box():
                return said
            continue
        # With two programs starting, the other one's window may lie over the box and have the
        # keys: the user brings the box to the front first (as a click on its task would).
        box = s.message_box()
        ids = s._x(["xdotool", "search", "--onlyvisible", "--pid", str(s.proc.pid), "--name", "^" + re.escape(box["title"]) + "$"],
                   check=False).split()
        if ids:
            s._x(["xdotool", "windowactivate", "--sync", ids[-1].decode()], check=False)
        box = s.answer()
        said.append((box["title"], " ".join(c.get("text", "") for c in box.get("controls", []) if c.get("type") != "button")))
        s.wait_for(lambda: not s.message_box() or s.message_box().get("xid") != box.get("xid"), what="the box to go")


def open_register(s):
    s.click_menu("Форма", "Подготовка")
    return s.control("", REGISTER_LIST)


def in_screen(rect):
    x, y, w, h = rect
    return x >= 0 and y >= 0 and x + w <= WIDTH and y + h <= HEIGHT


class StartFoldersTest(unittest.TestCase):
    def test_a_cut_forma1_is_told_once_and_its_whole_records_kept(self):
        with Session(start=False) as s:
            sixty(s)
            cut(os.path.join(s.data, "FORMA1.DAT"), PAGE + 30 * FRM_SLOT + 2000)
            s.start(wait_frame=False)
            said = messages_until_frame(s)
            self.assertEqual([t for t, _ in said], [REPAIRED], said)
            for words in ("FORMA1.DAT", "60 записей", "30 записей", "2000 байт", "FORMA1.BAD"):
                self.assertIn(words, said[0][1])
            open_register(s)
            self.assertEqual(len(s.records("FORMA1")), 30)
            self.assertEqual(os.path.getsize(os.path.join(s.data, "FORMA1.BAD")), 2000)

    def test_a_damaged_last_key_is_told_and_the_program_goes_on_to_its_frame(self):
        with Session(start=False) as s:
            sixty(s)
            with open(os.path.join(s.data, "LAST.K01"), "r+b") as f:
                f.seek(20)
                b = f.read(1)
                f.seek(20)
                f.write(bytes([b[0] ^ 0x5A]))
            s.start(wait_frame=False)
            said = messages_until_frame(s)
            self.assertEqual(said, [("Invalid Key", "LAST.DAT key file is invalid. Key must be rebuilt.")])
            self.assertEqual([r["LAS:TYPEFACE"] for r in s.records("LAST")], ["Arial"])
            self.assertEqual(s.quit(), 0)

    def test_a_read_only_folder_is_read_as_it_is(self):
        with Session(start=False) as s:
            sixty(s)
            for f in os.listdir(s.data):
                os.chmod(os.path.join(s.data, f), 0o444)
            os.chmod(s.data, 0o555)
            before = folder(s.data)
            s.start(wait_frame=False, user="65534")
            said = messages_until_frame(s)
            self.assertEqual(said, [("Access Denied", "Could not get write access to LAST.DAT so trying read-only.")])
            reg = open_register(s)
            s.settle()
            self.assertTrue(s.control("", REGISTER_LIST).get("rows"), reg)
            self.assertEqual(s.quit(), 0)
            self.assertEqual(folder(s.data), before)

    def test_two_programs_over_a_damaged_forma1_both_reach_the_register(self):
        with Session(start=False) as s:
            sixty(s)
            cut(os.path.join(s.data, "FORMA1.DAT"), PAGE + 30 * FRM_SLOT + 2000)
            # A second copy of the program on the same data directory, with its own INI file
            # (its frame at the bottom of the screen, apart from the first one's) and probe.
            other = Session(name=s.name + "-second", start=False)
            other.env, other.display, other.data = s.env, s.display, s.data
            with open(os.path.join(other.ini_dir, "vexlo.INI"), "w", encoding="cp1251") as f:
                f.write("[Main]\nMaximize=No\nMinimize=No\nXPos=0\nYPos=5000\n")
            s.start(wait_frame=False)
            other.start(wait_frame=False)
            try:
                said = messages_until_frame(s) + messages_until_frame(other)
                self.assertEqual([t for t, _ in said], [REPAIRED], said)
                for p in (s, other):
                    open_register(p)
                self.assertEqual(len(s.records("FORMA1")), 30)
                self.assertEqual(sorted(f for f in os.listdir(s.data) if f.endswith(".BAD") or ".tmp" in f), ["FORMA1.BAD"])
                self.assertEqual(other.quit(), 0)
            finally:
                other._teardown()

    def test_windows_saved_off_this_screen_open_inside_it(self):
        for x, y in ((850, 60), (5000, 5000), (-5000, -5000)):
            with self.subTest(x=x, y=y), Session(start=False) as s:
                with open(os.path.join(s.ini_dir, "vexlo.INI"), "w", encoding="cp1251") as f:
                    for sec in ("Main", "Zast", "Rep_data", "Period", "BrowseNastr"):
                        f.write(f"[{sec}]\nMaximize=No\nMinimize=No\nXPos={x}\nYPos={y}\n")
                s.start()
                self.assertTrue(in_screen(s.frame_window()["frame"]), s.frame_window()["frame"])
                for menu, title in ((("Форма", "О документах"), r"За период"), (("Форма", "Удалить"), r"За период"),
                                    (("Форма", "Настройка"), r"Содержание настройки"), (("Помощь", "О программе"), r"О программе")):
                    before = len(s.windows())
                    s.click_menu(*menu)
                    w = s.wait_for(lambda: len(s.windows()) > before and s.find_window(title), what=title)
                    s.settle()
                    w = s.find_window(title)
                    self.assertTrue(in_screen(w["frame"]), (title, w["frame"]))
                    # An MDI window inside the frame's area.
                    if w.get("kind") == "mdi":
                        fx, fy, fw, fh = s.frame_window()["client"]
                        x0, y0, ww, hh = w["frame"]
                        self.assertTrue(fx <= x0 and fy <= y0 and x0 + ww <= fx + fw and y0 + hh <= fy + fh, (title, w["frame"]))


if __name__ == "__main__":
    unittest.main()
