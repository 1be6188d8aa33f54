"""The entry window under a real keyboard and mouse: a refused offset is never folded into the print
layouts by the button that acts when it gets the focus; a firm name with guillemets and a dash
keeps everything but the characters FORMA1 cannot keep; the close box takes the line still being
typed into the form buffer."""

import re
import unittest

from vxdisplay import Session, seed

ENTRY = r"Ветеринарное свидетельство \(Форма №1\)"


def open_entry(s):
    s.click_control("^" + re.escape(s.register_title()) + "$", "?INSERT:3")
    s.wait_window(ENTRY)
    s.wait_for(lambda: s.control(ENTRY, "?FRM:NOMSV").get("focused") and s.find_window(ENTRY).get("active"),
               what="the number focused in the active entry window")
    s.settle()


def shown(s, name):
    return s.control(ENTRY, name).get("text", "").strip()


class TypedLinesTest(unittest.TestCase):
    def start(self, s):
        seed(s.data, "KAGENT", [{"KAG:ID": 1, "KAG:NAME": "Альфа"}])
        s.start()
        s.maximize_frame()
        s.click_menu("Форма №1", "Подготовка и печать")
        s.wait_for(lambda: s.register_title() is not None, what="the register")
        open_entry(s)

    def test_a_refused_offset_is_never_folded_into_the_print_layouts(self):
        with Session(start=False) as s:
            self.start(s)
            layout = s.records("LAST")
            x7 = float(layout[0]["LAS:AXF7"])
            s.type_into(ENTRY, "?AX", "2.0", over=True)
            s.key("Tab")
            s.settle()
            # 60 is outside the offset's range; the pin clicked at once.
            s.type_into(ENTRY, "?AX", "60", over=True)
            s.click_control(ENTRY, "?BUTTON13")
            box = s.wait_for(lambda: s.message_box(), what="the refusal of 60")
            s.settle()
            text = " ".join(c.get("text", "") for c in box.get("controls", []))
            self.assertEqual(box["title"], "Неверное значение")
            self.assertIn("«60» не подходит для поля «Сместить влево/вправо»", text)
            self.assertEqual(s.records("LAST"), layout)
            s.answer(button="OK")
            s.wait_for(lambda: s.message_box() is None, what="the message to close")
            s.settle()
            # Nothing was folded behind the message.
            self.assertEqual(s.records("LAST"), layout)
            self.assertIsNone(s.message_box())
            self.assertEqual(shown(s, "?AX"), "2.0")
            # Told, the user clicks the pin again: the offset shown is folded, once.
            s.click_control(ENTRY, "?BUTTON13")
            s.wait_for(lambda: abs(float(s.records("LAST")[0]["LAS:AXF7"]) - (x7 + 2.0)) < 1e-6,
                       what="the offset of 2.0 folded into the layout")

    def test_a_firm_name_keeps_its_words_and_the_close_box_keeps_the_line_being_typed(self):
        with Session(start=False) as s:
            self.start(s)
            firm = "ООО «Ромашка» – ферма №2"
            kept = "ООО Ромашка  ферма №2"
            s.type_into(ENTRY, "?FRM:F7", firm, shows=kept)
            s.settle()
            self.assertIsNone(s.message_box())
            self.assertEqual(shown(s, "?FRM:F7"), kept)
            s.key("Tab")
            s.settle()
            self.assertIsNone(s.message_box())
            self.assertEqual(shown(s, "?FRM:F7"), kept)
            # The reverse side; the receiver's signature typed and not left.
            sheet = s.control(ENTRY, "?CURRENTTAB")["current"]
            s.keys("ctrl+Next")
            s.wait_for(lambda: s.control(ENTRY, "?CURRENTTAB")["current"] != sheet, what="the reverse side")
            s.type_into(ENTRY, "?FRM:F47", "Иванов И. И.")
            s.close_mdi(ENTRY)
            s.wait_gone(ENTRY)
            self.assertIsNone(s.message_box())
            # A new certificate takes the form buffer back: both lines are there.
            open_entry(s)
            s.click_control(ENTRY, "?OK:3")
            s.wait_for(lambda: shown(s, "?FRM:F7") == kept, what="F7 from the form buffer")
            s.click_control(ENTRY, "?FRM:F7")
            s.wait_for(lambda: s.control(ENTRY, "?FRM:F7").get("focused"), what="F7 focused")
            s.keys("ctrl+Next")
            s.wait_for(lambda: s.control(ENTRY, "?CURRENTTAB")["current"] != sheet, what="the reverse side again")
            self.assertEqual(shown(s, "?FRM:F47"), "Иванов И. И.")
            self.assertEqual(s.records("FORMA1"), [])


if __name__ == "__main__":
    unittest.main()
