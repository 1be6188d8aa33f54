"""The layout editor's font dialog on a real display, at the first start: it opens on the layout's
own typeface (shown by the layout's name) and style; only the colour is changed, with the mouse
and the keyboard, and after [Сохранить] the layout keeps its typeface, style, size and character
set, with the new colour."""

import re
import unittest

from vxdisplay import Session

DIALOG = r"^Выбрать шрифт для печати$"
FONT_FIELDS = ("LAS:TYPEFACE", "LAS:FONTSTYLE", "LAS:FONTSIZE", "LAS:CHARSET")


def dialog_control(s, pred):
    w = s.find_window(DIALOG)
    return next((c for c in (w or {}).get("controls", []) if pred(c)), None)


class LayoutFontTest(unittest.TestCase):
    def test_changing_only_the_colour_keeps_the_layouts_typeface_and_style(self):
        with Session() as s:
            before = s.records("LAST")
            self.assertEqual(len(before), 1)
            self.assertEqual(before[0]["LAS:TYPEFACE"].strip(), "Times New Roman CYR")
            self.assertEqual(int(before[0]["LAS:FONTSTYLE"]), 700)
            s.open_layout_editor("?BUTTON3")
            s.click_control("", "?BUTTON3")  # [Шрифт]
            s.wait_window(DIALOG)
            s.settle()
            # The family is shown by the layout's own name.
            family = s.wait_for(lambda: dialog_control(s, lambda c: c.get("type") == "entry"
                                                       and c.get("text") == "Times New Roman CYR"),
                                what="the layout's typeface in the dialog")
            # ...and its style is the face's bold, upright.
            s.wait_for(lambda: dialog_control(s, lambda c: c.get("type") == "entry" and c.get("text") == "Bold"),
                       what="the bold style in the dialog")
            img = s.screenshot("font-dialog")
            x, y, w, h = family["rect"]
            ink = [p for p in (s.pixel(img, i, j) for i in range(x, x + w) for j in range(y, y + h)) if sum(p) < 3 * 110]
            self.assertGreater(len(ink), 20, "the name is drawn in its entry")
            colour = dialog_control(s, lambda c: c.get("name") == "colour")
            self.assertIsNotNone(colour, s.describe())
            self.assertEqual(colour.get("text"), "Черный")
            # Черный, Темно-бордовый, Зеленый: the list opened with a click, two rows down, Return.
            s.click_control(DIALOG, "colour")
            s.key("Down", "Down", "Return")
            s.wait_for(lambda: (dialog_control(s, lambda c: c.get("name") == "colour") or {}).get("text") == "Зеленый",
                       what="Зеленый chosen")
            ok = dialog_control(s, lambda c: c.get("type") == "button" and re.fullmatch(r"OK|ОК", c.get("text", "")))
            self.assertIsNotNone(ok, s.describe())
            x, y, w, h = ok["rect"]
            s.click(x + w // 2, y + h // 2)
            s.wait_gone(DIALOG)
            # The typeface entry shows the name the dialog gave back: the layout's own.
            s.settle()
            self.assertEqual(s.control("", "?LAS:TYPEFACE").get("text", "").strip(), "Times New Roman CYR")
            s.click_control("", "?OK")  # [Сохранить]
            s.wait_for(lambda: int(s.records("LAST")[0]["LAS:FONTCOLOR"]) == 0x008000, what="the green colour saved")
            after = s.records("LAST")[0]
            for f in FONT_FIELDS:
                self.assertEqual(after[f].strip(), before[0][f].strip(), f)
            self.assertEqual(s.quit(), 0)

    def test_enter_is_ok_and_esc_is_cancel_and_a_screen_reader_meets_one_of_each(self):
        with Session(a11y=True) as s:
            before = s.records("LAST")
            s.open_layout_editor("?BUTTON3")
            # Esc in the font part: the dialog is cancelled at once, whole.
            s.click_control("", "?BUTTON3")  # [Шрифт]
            s.wait_window(DIALOG)
            s.settle()
            size = s.wait_for(lambda: dialog_control(s, lambda c: c.get("type") == "entry" and c.get("text", "").isdigit()),
                              what="the size line")
            # What a screen reader meets: one OK and one Отмена, both in the dialog.
            tree = s.wait_for(lambda: s.accessible_tree(), what="the accessible tree")
            names = []

            def walk(n):
                if n.get("role") == "push button":
                    names.append(n.get("name", ""))
                for c in n.get("children", []):
                    walk(c)

            walk(tree)
            self.assertEqual(sum(1 for n in names if re.fullmatch(r"&?(OK|ОК)", n)), 1, names)
            self.assertEqual(sum(1 for n in names if re.fullmatch(r"&?(Отмена|Cancel)", n)), 1, names)
            x, y, w, h = size["rect"]
            s.click(x + w // 2, y + h // 2)
            s.settle()
            s.key("Escape")
            s.wait_gone(DIALOG)
            self.assertIsNone(s.message_box())
            # Enter in the family list: OK, the dialog gone whole, the size typed kept.
            s.click_control("", "?BUTTON3")
            s.wait_window(DIALOG)
            s.settle()
            size = s.wait_for(lambda: dialog_control(s, lambda c: c.get("type") == "entry" and c.get("text", "").isdigit()),
                              what="the size line")
            x, y, w, h = size["rect"]
            s.click(x + w // 2, y + h // 2)
            s.keys("ctrl+a")
            s.type("14")
            s.wait_for(lambda: dialog_control(s, lambda c: c.get("type") == "entry" and c.get("text") == "14"),
                       what="the size typed")
            s.key("Return")
            s.wait_gone(DIALOG)
            s.wait_for(lambda: s.control("", "?LAS:FONTSIZE").get("text", "").startswith("14"), what="the size taken")
            s.click_control("", "?OK")  # [Сохранить]
            s.wait_for(lambda: int(float(s.records("LAST")[0]["LAS:FONTSIZE"])) == 14, what="the size saved")
            self.assertEqual(s.records("LAST")[0]["LAS:TYPEFACE"].strip(), before[0]["LAS:TYPEFACE"].strip())
            self.assertEqual(s.quit(), 0)


if __name__ == "__main__":
    unittest.main()
