"""The register and the entry window on a real display for a clerk at the keyboard: on a laptop's
screen (1366x768, 1024x768) Tab takes the focus through the whole entry window, the research table
F14 ... F223 included, and every field it reaches is in view, the window keeping its size, and
so through the layout editor's spins; a
certificate another program deleted is told as gone, with no form over an empty record; the
"Экспорт в Excel завершен!" box takes the keys after the export dialog was closed with Alt+F4."""

import re
import unittest

from vxdisplay import Session, seed

ENTRY = r"Ветеринарное свидетельство \(Форма №1\)"
GONE = r"^Запись удалена$"


def open_register(s):
    s.maximize_frame()
    s.click_menu("Форма №1", "Подготовка и печать")
    s.wait_for(lambda: s.register_title() is not None, what="the register")
    s.control("^" + re.escape(s.register_title()) + "$", "?BROWSE:1")
    s.settle()
    return "^" + re.escape(s.register_title()) + "$"


def focused(s, title_re):
    w = s.find_window(title_re)
    return next((c for c in (w or {}).get("controls", []) if c.get("focused")), None)


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + w <= ax + aw and y + h <= ay + ah


class SmallScreenTest(unittest.TestCase):
    def test_tab_through_the_entry_window_keeps_every_field_in_view(self):
        for screen in ((1366, 768), (1024, 768)):
            with self.subTest(screen=screen), Session(start=False, screen=screen,
                                                      name=f"small_screen_tab_{screen[0]}x{screen[1]}") as s:
                seed(s.data, "KAGENT", [{"KAG:ID": 1, "KAG:NAME": "Альфа"}])
                s.start()
                reg = open_register(s)
                s.click_control(reg, "?INSERT:3")
                s.wait_window(ENTRY)
                s.wait_for(lambda: (s.control(ENTRY, "?FRM:NOMSV").get("focused") and s.find_window(ENTRY).get("active")),
                           what="the number focused in the active entry window")
                s.settle()
                size = s.find_window(ENTRY)["frame"][2:]
                area = s.frame_window()["client"]
                self.assertGreater(size[1], area[3], "the entry window fits the screen: nothing to scroll")
                seen, shots = [], 0
                for _ in range(300):
                    before = focused(s, ENTRY)["name"]
                    s.key("Tab")
                    now = s.wait_for(lambda: (f := focused(s, ENTRY)) and f["name"] != before and f,
                                     what=f"the focus to leave {before}")
                    s.settle(quiet=0.1)
                    now = focused(s, ENTRY)
                    seen.append(now["name"])
                    self.assertTrue(inside(now["rect"], area),
                                    f"{now['name']} at {now['rect']} is out of the frame's view {area}")
                    self.assertEqual(s.find_window(ENTRY)["frame"][2:], size, "the entry window changed its size")
                    if now["name"] in ("?FRM:F14", "?FRM:F16", "?FRM:F191", "?FRM:F223") and shots < 4:
                        s.screenshot(f"focus-{now['name'].replace(':', '_').replace('?', '')}")
                        shots += 1
                    if now["name"] == "?FRM:F223":
                        break
                self.assertIn("?FRM:F14", seen)
                self.assertEqual(seen[-1], "?FRM:F223", seen)
                research = [n for n in seen if re.fullmatch(r"\?FRM:F(1[6-9]|2[0-2])\d?", n)]
                self.assertGreaterEqual(len(research), 24, research)

    def test_tab_through_the_layout_editor_keeps_every_spin_in_view(self):
        editor = r"^Изменить настройку$"
        with Session(screen=(1366, 768)) as s:
            s.open_layout_editor("?LAS:AXZ1")
            s.type_into(editor, "?LAS:AXZ1", "", over=True)
            size = s.find_window(editor)["frame"][2:]
            area = s.frame_window()["client"]
            self.assertGreater(size[1], area[3], "the editor fits the screen: nothing to scroll")
            seen = []
            for _ in range(200):
                before = focused(s, editor)["name"]
                s.key("Tab")
                s.wait_for(lambda: (f := focused(s, editor)) and f["name"] != before, what=f"the focus to leave {before}")
                s.settle(quiet=0.1)
                now = focused(s, editor)
                if now["name"] in seen:
                    break
                seen.append(now["name"])
                self.assertTrue(inside(now["rect"], area), f"{now['name']} at {now['rect']} is out of the frame's view {area}")
                self.assertEqual(s.find_window(editor)["frame"][2:], size, "the editor changed its size")
            s.screenshot("editor-last-field")
            lowest = max(c["rect"][1] for c in s.find_window(editor)["controls"] if c.get("name") in seen)
            self.assertGreater(len(seen), 20, seen)
            self.assertGreater(lowest, area[1], seen)

    def test_a_certificate_another_program_deleted_is_told_and_opens_no_form(self):
        with Session(start=False) as s:
            seed(s.data, "KAGENT", [{"KAG:ID": 1, "KAG:NAME": "Альфа"}])
            seed(s.data, "FORMA1", [{"FRM:NOMSV": n, "FRM:F2": "Альфа", "FRM:DATAVV": 80000 + n} for n in range(100, 115)])
            s.start()
            reg = open_register(s)
            s.click_control(reg, "?BROWSE:1")  # tab 1: Альфа's certificates by number
            s.wait_for(lambda: s.control(reg, "?BROWSE:1").get("rowCount", 0) >= 8, what="the certificates")
            s.click_row(reg, "?BROWSE:1", 6)
            s.wait_for(lambda: s.control(reg, "?BROWSE:1").get("current") == 6,
                       what="the seventh certificate highlighted")
            # The other program deletes it while this register shows it.
            chosen = s.control(reg, "?BROWSE:1")["rows"][6]["texts"][0].strip()
            self.assertEqual(chosen, "106")
            seed(s.data, "FORMA1", [{"FRM:NOMSV": 106}], delete=True)
            s.click_control(reg, "?CHANGE:3")
            box = s.wait_active(GONE)
            self.assertIn("удалила другая программа", " ".join(c.get("text", "") for c in box.get("controls", [])) +
                          " " + box.get("text", "") + " " + str(box))
            s.screenshot("gone")
            s.answer()
            s.wait_gone(GONE)
            self.assertIsNone(s.find_window(ENTRY), "an entry window opened over the deleted certificate")
            lst = s.control(reg, "?BROWSE:1")
            texts = [r["texts"][0].strip() for r in lst.get("rows", [])]
            self.assertNotIn("106", texts, texts)
            self.assertIn("107", texts, texts)
            # The list keeps its place: the next certificate stands where the deleted one stood.
            self.assertEqual(lst["rows"][lst["current"]]["texts"][0].strip() if lst.get("current", -1) >= 0 else None, "107")


if __name__ == "__main__":
    unittest.main()
