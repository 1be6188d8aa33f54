// The certificate entry window's layout: every control with its number, kind, variable,
// position, picture, font, colours and attributes (a golden dump, tests/register/golden/); the
// window opened offscreen with all its variables bound, its Tab order, and a picture of each tab
// for looking at.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/engine/fonts.h"
#include "framework/engine/harness.h"
#include "framework/engine/layout.h"
#include "framework/engine/pictures.h"
#include "framework/engine/vars.h"
#include "framework/types/codepage.h"
#include "framework/types/date.h"
#include "framework/types/picture.h"
#include "shell/globals.h"
#include "shell/records.h"
#include "layout_dump.h"
#include "text_fit.h"

using namespace vx::eng;

namespace {

const QString kLayout = QStringLiteral(":/layouts/updateforma_1.lay");

std::shared_ptr<const WinDesc> layout() { return loadLayout(kLayout); }

int feqOf(const WinDesc& w, const char* label) {
    for (const CtlDesc& c : w.controls)
        if (c.name == label) return c.feq;
    return 0;
}

}  // namespace

TEST(EntryLayout, IsTheBlankSizedMdiChildWithTheDeclaredFont) {
    test::Harness h;  // icons need the application
    auto w = layout();
    EXPECT_EQ(w->kind, WinKind::MdiChild);
    EXPECT_EQ(w->name, "P1$QUICKWINDOW");
    EXPECT_EQ(w->text, QStringLiteral("Ветеринарное свидетельство (Форма №1)"));
    EXPECT_EQ(w->w, 533);
    EXPECT_EQ(w->h, 613);
    EXPECT_EQ(w->font.face, QStringLiteral("Arial CYR"));
    EXPECT_EQ(w->font.size, 8);
    EXPECT_EQ(w->bg, 0xFFEEEE);
    EXPECT_EQ(w->icon, QStringLiteral("vexlo.ico"));
    EXPECT_FALSE(loadIcon(w->icon).isNull());
    // Zone 1 the focused control's message, zone 2 the request's name.
    EXPECT_EQ(w->statusZones.size(), 2u);
    EXPECT_EQ(w->statusZones.front(), -1);
}

// Walks the controls in order with `expect` skipping 19: after the control numbered 18, `expect`
// becomes 19, is bumped to 20 and checked, so 232 controls end on number 233.
TEST(EntryLayout, NumbersAre1To233Without19) {
    auto w = layout();
    ASSERT_EQ(w->controls.size(), 232u);
    int expect = 1;
    for (const CtlDesc& c : w->controls) {
        if (expect == 19) ++expect;
        EXPECT_EQ(c.feq, expect) << c.name;
        ++expect;
    }
    // The skipped number must have no control at all, not merely an unnamed one.
    EXPECT_EQ(w->control(19), nullptr);
}

// Every control with its number, kind, variable, position, picture, font, colours and attributes:
// the checked-in dump (layout_dump.h says how to write it anew after an intended change).
TEST(EntryLayout, MatchesItsGoldenDump) {
    auto w = layout();
    // Compares the whole control list with the dump stored under this name; any change to a
    // control's number, kind, variable, position, picture, font, colours or attributes fails here.
    layout_dump::expectGolden(*w, "updateforma_1");
    // Nothing the engine does not know, but the caption a message names a table cell by.
    for (const CtlDesc& c : w->controls)
        for (const auto& [k, v] : c.extra) EXPECT_EQ(k, "caption") << c.name;
}

TEST(EntryLayout, FrontTabBackTabAndTheStripHoldTheirControls) {
    auto w = layout();
    // `byFeq` maps a control's number to its index in `controls`, and `parent` holds such an
    // index, with -1 for a top-level control; number 1 is the sheet, 2 and 127 its two tabs.
    const int sheet = w->byFeq.at(1), front = w->byFeq.at(2), back = w->byFeq.at(127);
    // Climbs from the control's own index through its parents and returns the index of the first
    // Tab met, or -1 when it reaches the top without one.
    auto tabOf = [&](int feq) {
        for (int p = w->byFeq.at(feq); p >= 0; p = w->controls[p].parent)
            if (w->controls[p].type == CType::Tab) return p;
        return -1;
    };
    EXPECT_EQ(w->controls[sheet].parent, -1);
    EXPECT_EQ(w->controls[front].parent, sheet);
    EXPECT_EQ(w->controls[back].parent, sheet);
    for (const CtlDesc& c : w->controls) {
        SCOPED_TRACE(c.name);
        // Numbers 3 to 126 belong to the front tab, 128 to 224 to the back tab, and 225 upwards to
        // neither.
        const int expected = c.feq >= 3 && c.feq <= 126 ? front : c.feq >= 128 && c.feq <= 224 ? back : -1;
        // Numbers 1, 2 and 127 are skipped because they are the sheet and the tabs themselves, and
        // `tabOf` would return a tab's own index.
        if (c.feq >= 3 && c.feq != 127) {
            EXPECT_EQ(tabOf(c.feq), expected);
        }
        // The strip from 225 upwards sits directly on the window, outside the sheet.
        if (c.feq >= 225) {
            EXPECT_EQ(c.parent, -1);
        }
    }
    // The three frames hold the controls declared inside them.
    auto inGroup = [&](int feq, int group) { return w->controls[w->byFeq.at(feq)].parent == w->byFeq.at(group); };
    for (int f : {15, 16, 17}) EXPECT_TRUE(inGroup(f, 14)) << f;
    for (int f : {29, 30, 31, 32}) EXPECT_TRUE(inGroup(f, 28)) << f;
    for (int f : {122, 123, 124, 125, 126}) EXPECT_TRUE(inGroup(f, 121)) << f;
}

TEST(EntryLayout, CountsOfBoundEntriesAndLists) {
    auto w = layout();
    int forma1 = 0, entries = 0, dropLists = 0, months = 0;
    for (const CtlDesc& c : w->controls) {
        // `rfind` at position 0 is a prefix test, so only variables whose name starts with "FRM:"
        // are counted.
        if (c.use.rfind("FRM:", 0) == 0) ++forma1;  // the history fields
        if (c.type == CType::Entry) ++entries;
        if (c.type == CType::DropList) ++dropLists;
        if (c.type == CType::DropList && c.from.startsWith(QLatin1Char('|'))) ++months;
    }
    EXPECT_EQ(forma1, 124);
    EXPECT_EQ(entries, 101);
    EXPECT_EQ(dropLists, 11);
    // Ten of the eleven drop lists start with '|'; the eleventh is the one the month check in
    // SpinsListsAndTheCheckBox leaves out.
    EXPECT_EQ(months, 10);
}

TEST(EntryLayout, QuotedTipsAndStatusMessages) {
    auto w = layout();
    struct Tip {
        const char* label;
        const char* tip;  // lines joined by '\n'
        const char* msg;
    };
    const Tip tips[] = {
        {"?BUTTON13", "Сделать оперативное смещение постоянным", ""},
        {"?AX", "Сместить влево/вправо", ""},
        {"?AY", "Сместить вверх/вниз", ""},
        {"?SPIN", "[Размер шрифта на экране\n и при печати документа]", ""},
        {"?OK:2", "Сохранить \"Форму №1\" в буфере обмена", "Сохранить \"Форму №1\" в буфере обмена"},
        {"?OK:3", "Заполнить \"Форму №1\" из буфера обмена", "Заполнить \"Форму №1\" из буфера обмена"},
        {"?CANCEL", "Выйти без сохранения", "Выйти без сохранения"},
        {"?OK", "Сохранить \"Форму №1\" и выйти", "Сохранить \"Форму №1\" и выйти"},
        {"?FRM:RSH", "Разный размер шрифта в троках", "Разный размер шрифта в троках"},
        {"?FRM:Z1", "[Субъект Российской Федерации]", ""},
        {"?FRM:Z3", "[наименование учреждения]", ""},
        {"?FRM:Z4", "", ""},
        {"?FRM:COMMENT", "Для правильного формиорования отчетов", ""},
        {"?FRM:CENA", "Стоимость услуги\n[Для автоподстановки цену\nможно изменить в настройках]", "Стоимость услуги"},
        {"?FRM:NOMSV", "№ ветеринарной формы [обязательная информация]", ""},
        {"?FRM:DATAVV", "Дата выдачи [обязательная информация]", ""},
        {"?CALENDAR", "Дата выдачи", ""},
        {"?FRM:DAY", "[День]", ""},
        {"?FRM:MES", "[Месяц]", ""},
        {"?FRM:GOD", "[Год]", ""},
        {"?BUTTON12", "[Размер шрифта в остальных\nстроках как в первой]", ""},
        {"?VS_SIM", "Можно ввести [символов]", ""},
        {"?KOL_SIM", "Осталось ввести [символов]", ""},
        {"?VS_SIM:2", "", ""},
        {"?KOL_SIM:2", "", ""},
    };
    for (const Tip& t : tips) {
        SCOPED_TRACE(t.label);
        // `feqOf` gives 0 for an unknown label, which no control carries, so a misspelt label
        // stops the whole test at the ASSERT rather than only this row.
        const CtlDesc* d = w->control(feqOf(*w, t.label));
        ASSERT_NE(d, nullptr);
        // Literals are decoded from UTF-8 so that the Cyrillic text compares equal to the QString
        // the layout holds.
        EXPECT_EQ(d->tip, QString::fromUtf8(t.tip));
        EXPECT_EQ(d->msg, QString::fromUtf8(t.msg));
    }
    // Lines that share one instruction carry the same tip, in several lines.
    const std::vector<std::vector<const char*>> same = {
        {"?FRM:F1", "?FRM:F2", "?FRM:F3"},
        {"?FRM:F4", "?FRM:F5"},
        {"?FRM:F7", "?FRM:F8", "?FRM:F9"},
        {"?FRM:F10", "?FRM:F11", "?FRM:F12"},
        {"?FRM:F14", "?FRM:F15"},
        {"?FRM:F17", "?FRM:F171", "?FRM:F172", "?FRM:F173"},
        {"?FRM:F23", "?FRM:F231", "?FRM:F232", "?FRM:F233"},
        {"?FRM:F29", "?FRM:F291", "?FRM:F292", "?FRM:F293"},
        {"?FRM:F32", "?FRM:F33"},
        {"?FRM:F37", "?FRM:F38"},
        {"?FRM:F39", "?FRM:F40"},
    };
    for (const auto& set : same) {
        // Takes the first label's tip as the reference for the whole group; it must contain at
        // least one newline, so a shared tip is always multi-line.
        const QString first = w->control(feqOf(*w, set.front()))->tip;
        EXPECT_GE(first.count(QLatin1Char('\n')), 1) << set.front();
        for (const char* l : set) EXPECT_EQ(w->control(feqOf(*w, l))->tip, first) << l;
    }
}

TEST(EntryLayout, SpinsListsAndTheCheckBox) {
    auto w = layout();
    int groupSpins = 0;
    for (const CtlDesc& c : w->controls) {
        SCOPED_TRACE(c.name);
        if (c.type == CType::Spin) {
            // The AX and AY spins run from -50 to 50 in steps of 0.1; every other spin runs from 4
            // to 10 in steps of 1. Bounds and steps are compared as the text the layout holds.
            if (c.use == "AX" || c.use == "AY") {
                EXPECT_EQ(c.rangeLow, "-50");
                EXPECT_EQ(c.rangeHigh, "50");
                EXPECT_EQ(c.step, "0.1");
            } else {
                EXPECT_EQ(c.rangeLow, "4");
                EXPECT_EQ(c.rangeHigh, "10");
                EXPECT_EQ(c.step, "1");
                // Counts the size spins other than SPIN; there are 15 of them.
                if (c.use != "SPIN") ++groupSpins;
            }
        }
        // Every drop list except FRM:COMMENT's must show 13 rows and hold the month list.
        if (c.type == CType::DropList && c.use != "FRM:COMMENT") {
            EXPECT_EQ(c.drop, 13);
            const QString months = QStringLiteral(
                "|января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря");
            // The document's month has one more empty item at the end.
            EXPECT_EQ(c.from, c.use == "FRM:F351" ? months + QLatin1Char('|') : months);
        }
    }
    EXPECT_EQ(groupSpins, 15);
    const CtlDesc* status = w->control(7);
    EXPECT_EQ(status->drop, 5);
    EXPECT_EQ(status->from, QStringLiteral("Выдано|Испорчено|Образец"));
    // Control 26 is the check box, and it stores the text "1" when checked and "0" when not.
    const CtlDesc* rsh = w->control(26);
    EXPECT_EQ(rsh->valueOn, QStringLiteral("1"));
    EXPECT_EQ(rsh->valueOff, QStringLiteral("0"));
}

TEST(EntryLayout, PicturesParseAndImagesAndIconsExist) {
    // Images and icons are loaded below, so the application has to exist first, as it does in the
    // first test.
    test::Harness h;
    auto w = layout();
    for (const CtlDesc& c : w->controls) {
        SCOPED_TRACE(c.name);
        if (!c.picture.empty()) {
            // Only non-empty pictures are parsed; `parse` returns an empty optional when a picture
            // fails.
            EXPECT_TRUE(vx::pic::parse(c.picture).has_value());
        }
        if (c.type == CType::Image) {
            EXPECT_FALSE(loadPicture(c.file).isNull());
        }
        // Every button must name an icon, and that icon must load.
        if (c.type == CType::Button) {
            EXPECT_FALSE(c.icon.isEmpty());
            EXPECT_FALSE(loadIcon(c.icon).isNull());
        }
    }
}

namespace {

// The window open on a thread of its own over a record buffer and the process-wide globals.
class EntryWindow : public ::testing::Test {
protected:
    // Order matters here: the record and the globals are registered before the window thread
    // starts, so the window can bind each control's variable when it opens.
    void SetUp() override {
        vexlo::initGlobals();
        // Clears the fixture's own record. The registered lambda returns its address, so every
        // FRM: variable reads and writes `rec_`.
        FORMA1_DESC.clear(&rec_);
        vars::addRecord(FORMA1_DESC, [this] { return static_cast<void*>(&rec_); });
        for (const vexlo::GlobalVar& g : vexlo::globals()) vars::add(g.name, g.ref);
        thread_ = h.start([] {
            Window w(kLayout);
            // Keeps accepting events until `accept` returns false, which lets TearDown end the
            // thread by closing the window.
            while (w.accept()) {
            }
        });
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // window.
        ASSERT_NE(h.window(), nullptr);
    }
    void TearDown() override {
        // Closing the window ends the accept loop; `idle` then lets the close be processed before
        // the test waits for the thread to finish.
        if (h.window()) h.win().close();
        h.idle();
        EXPECT_TRUE(h.waitEnd(thread_));
    }
    // Variables hold text in code page 1251, so UTF-8 literals are converted before they are
    // stored.
    void set(const char* name, const char* utf8) { vars::find(name).setText(vx::cp::toCp1251(QString::fromUtf8(utf8))); }
    // The window's content as shown, also saved under `file` in the temporary directory.
    QImage shot(const char* file) {
        // Converted to RGB32 so that every pixel read later has the same format whatever the grab
        // returned.
        const QImage img = h.win().widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        img.save(QDir(QDir::tempPath()).filePath(QString::fromUtf8(file)));
        return img;
    }
    // Maps the widget's top-left corner into the window widget's coordinates, which match the
    // grabbed picture's pixels.
    QRect rectOf(QWidget* w) { return QRect(w->mapTo(h.win().widget(), QPoint(0, 0)), w->size()); }
    // Pixels of (about) one colour inside a control's box of a picture of the window.
    int inkIn(const QImage& img, const QString& name, const QColor& ink) {
        const Control* c = h.win().control(h.feq(name.toStdString()));
        // Returns -1 rather than 0 for a missing control or widget, so a wrong name fails both the
        // "more than 8" and the "exactly 0" checks.
        if (!c || !c->widget) return -1;
        const QRect r = rectOf(c->widget) & img.rect();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = img.pixelColor(x, y);
                // A pixel counts when its three channel differences sum to under 60; a pixel 20
                // off in each channel sums to exactly 60 and is not counted.
                if (std::abs(p.red() - ink.red()) + std::abs(p.green() - ink.green()) + std::abs(p.blue() - ink.blue()) < 60) ++n;
            }
        return n;
    }
    // The share of a widget's box in a picture of the window that shows (about) one colour.
    double share(const QImage& img, QWidget* w, const QColor& colour) {
        // Uses a tighter sum of 16 than `inkIn` does, because the paper colour is matched as a
        // flat fill.
        const QRect r = rectOf(w) & img.rect();
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (const QColor p = img.pixelColor(x, y); std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                                                                std::abs(p.blue() - colour.blue()) < 16)
                    ++n;
        // An empty box gives 0 instead of dividing by zero.
        return r.isEmpty() ? 0 : double(n) / (double(r.width()) * r.height());
    }

    // The window thread reaches this record through the lambda registered in SetUp, so TearDown
    // waits for that thread before the fixture goes away.
    FRM_RECORD rec_{};
    test::Harness h;
    int thread_ = 0;
};

}  // namespace

TEST_F(EntryWindow, OpensWithEveryVariableBoundAndThePartsCountOfControls) {
    Window& w = h.win();
    // The open window builds one control for each of the 232 entries in the layout.
    EXPECT_EQ(w.controls().size(), 232u);
    int bound = 0;
    for (int feq : w.controls()) {
        const Control* c = w.control(feq);
        ASSERT_NE(c, nullptr);
        // Only controls that name a variable count; each of them must hold a valid binding.
        if (c->desc->use.empty()) continue;
        ++bound;
        EXPECT_TRUE(c->var.valid()) << "unbound " << c->desc->use;
    }
    EXPECT_EQ(bound, 124 + 7);  // the record's fields, SPIN, KOL_SIM and VS_SIM twice, AX, AY
}

TEST_F(EntryWindow, TabNeverReachesTheOffsetAndCopySizeButtons) {
    Window& w = h.win();
    w.setProp(114, Prop::Hide, false);  // ?BUTTON12 as with per-line sizes on
    // Visits the back tab and then the front tab, checking each tab's order, so the walk below
    // starts on the front tab.
    for (int tab : {2, 1}) {
        h.tabTo(1, tab);
        const std::vector<int> order = w.tabOrder();
        EXPECT_FALSE(order.empty());
        EXPECT_EQ(std::count(order.begin(), order.end(), 114), 0);
        EXPECT_EQ(std::count(order.begin(), order.end(), 225), 0);
    }
    // From the date-of-issue calendar button onwards, round the whole order once.
    h.select(125);
    // Runs one step more than the order holds, so focus wraps past where it started at least once.
    for (std::size_t i = 0; i <= w.tabOrder().size(); ++i) {
        h.tab();
        EXPECT_NE(h.focus(), 225);
        EXPECT_NE(h.focus(), 114);
    }
    // On the reverse, one Tab from its last line must also skip 225.
    h.tabTo(1, 2);
    h.select(222);  // ?FRM:F50, the last line of the reverse
    h.tab();
    EXPECT_NE(h.focus(), 225);
}

// Pictures of both tabs (kept in the temporary directory for looking at), and what they must
// show: the blank under the lines, the text of every filled line and nothing on an empty one,
// the size spins once they are shown, and no text cut anywhere.
TEST_F(EntryWindow, BothTabsShowTheBlankTheFilledLinesAndTheSizeSpins) {
    set("FRM:NOMSV", "15");
    // The date is stored as a number made from the date value, not as text.
    vars::find("FRM:DATAVV").setNumber(vx::Decimal(vx::date::fromYmd(2024, 3, 5)));
    set("FRM:COMMENT", "Выдано");
    set("FRM:OPIS", "крупный рогатый скот");
    set("FRM:CENA", "150");
    set("FRM:DAY", "5");
    set("FRM:MES", "марта");
    set("FRM:GOD", "24");
    set("FRM:Z1", "Московская область");
    set("FRM:Z3", "ГБУВ МО «Территориальное управление»");
    set("FRM:F1", "ООО «Агрохолдинг»");
    set("FRM:F2", "Иванову Ивану Ивановичу");
    set("FRM:F4", "крупного рогатого скота");
    set("FRM:F5", "тёлок");
    set("FRM:F6", "12 голов");
    set("FRM:F7", "ЗАО «Заря», д. Петровка, ул. Полевая, д. 3");
    set("FRM:F13", "с рождения");
    set("FRM:F16", "Областная ветеринарная лаборатория");
    set("FRM:F17", "лейкоз");
    set("FRM:F172", "РИД");
    set("FRM:F173", "отрицательный");
    set("FRM:F23", "сибирской язвы");
    set("FRM:F231", "12");
    set("FRM:F232", "февраля");
    set("FRM:F233", "24");
    set("FRM:F32", "г. Тверь, ООО «Молоко»");
    set("FRM:F34", "накладной 17");
    set("FRM:F36", "разведения");
    set("FRM:F41", "опись прилагается");
    set("FRM:F49", "ветеринарный врач");
    set("FRM:F50", "Петров П. П.");
    // Gives the AX spin a value inside its -50 to 50 range before the window is drawn.
    vars::find("AX").setText("1.5");
    Window& w = h.win();
    // `display` followed by `idle` lets the paint happen before the grab; without the idle, the
    // picture could show the previous state.
    w.display();
    h.idle();
    const QImage front = shot("updateforma_1_front.png");
    const QString filled[] = {"?FRM:NOMSV", "?FRM:Z1", "?FRM:F1", "?FRM:F2", "?FRM:F7", "?FRM:F13", "?FRM:F17",
                              "?FRM:F173", "?FRM:DAY", "?FRM:MES", "?FRM:GOD", "?FRM:CENA", "?FRM:OPIS", "?FRM:COMMENT"};
    const QString empty[] = {"?FRM:F3", "?FRM:F8", "?FRM:F10", "?FRM:F14", "?FRM:F18"};
    const QColor lineInk = colorOf(0x512C02);
    // A filled line must show more than 8 pixels near the line colour inside its box, and an empty
    // line must show none.
    for (const QString& n : filled) EXPECT_GT(inkIn(front, n, lineInk), 8) << n.toStdString();
    for (const QString& n : empty) EXPECT_EQ(inkIn(front, n, lineInk), 0) << n.toStdString();
    // The paper of the blank fills most of the picture's place.
    EXPECT_GT(share(front, w.control(3)->widget, QColor(255, 254, 247)), 0.3);
    // Each text that `cutTexts` reports as cut becomes a separate failure.
    for (const std::string& cut : test::cutTexts(w)) ADD_FAILURE() << cut;

    const int spins[] = {110, 105, 102, 24, 37, 49, 58};
    // Unhides the front tab's size spins and button 114, then redraws before the second picture.
    for (int spin : spins) w.setProp(spin, Prop::Hide, false);
    w.setProp(114, Prop::Hide, false);
    h.idle();
    const QImage sizes = shot("updateforma_1_front_sizes.png");
    for (int spin : spins) {
        const QRect r = rectOf(w.control(spin)->widget);
        // The spin's box must differ between the two pictures, which proves the spin was drawn
        // once shown.
        EXPECT_NE(front.copy(r), sizes.copy(r)) << "spin " << spin << " not drawn";
        // The first line edit inside each spin must show only blanks.
        EXPECT_EQ(w.control(spin)->widget->findChild<QLineEdit*>()->text().trimmed(), QString()) << spin;
    }

    h.tabTo(1, 2);
    // Unhides the reverse's size spins after switching to it, so they are drawn on the reverse
    // picture.
    for (int spin : {130, 156, 171, 181, 186, 188, 195, 201}) w.setProp(spin, Prop::Hide, false);
    h.idle();
    const QImage back = shot("updateforma_1_reverse.png");
    for (const char* n : {"?FRM:F23", "?FRM:F231", "?FRM:F232", "?FRM:F233", "?FRM:F32", "?FRM:F34", "?FRM:F36",
                          "?FRM:F41", "?FRM:F49", "?FRM:F50"})
        EXPECT_GT(inkIn(back, QString::fromLatin1(n), lineInk), 8) << n;
    for (const char* n : {"?FRM:F24", "?FRM:F242", "?FRM:F33", "?FRM:F47"}) EXPECT_EQ(inkIn(back, QString::fromLatin1(n), lineInk), 0) << n;
    // Control 128 is the first control on the back tab, checked for paper like control 3.
    EXPECT_GT(share(back, w.control(128)->widget, QColor(255, 254, 247)), 0.3);
    for (const std::string& cut : test::cutTexts(w)) ADD_FAILURE() << cut;
    for (const QImage& img : {front, sizes, back}) {
        // Each picture must be at least the window's 533 by 613 layout units scaled by `duX` and
        // `duY`; for example, a `duX` of 1.5 gives qRound(799.5) = 800 pixels wide.
        EXPECT_GE(img.width(), qRound(533 * w.duX()));
        EXPECT_GE(img.height(), qRound(613 * w.duY()));
    }
}
