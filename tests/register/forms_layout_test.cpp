// Window layouts of the register, the animal-row form, the counterparty form and the export
// dialog: every control with its number, kind, variable, text, position, picture, font, colours,
// flags, tip and message, as the procedures address them by number (golden dumps,
// tests/register/golden/); the list formats as the engine reads them; and each window opening with
// every USE variable bound.
//
// Set VEXLO_SHOT_DIR to a directory to get a PNG of each window there.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTreeView>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/harness.h"
#include "framework/engine/layout.h"
#include "framework/engine/vars.h"
#include "framework/engine/widgets.h"
#include "framework/types/codepage.h"
#include "shell/globals.h"
#include "shell/records.h"
#include "layout_dump.h"

using namespace vx::eng;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The thread's record buffers and the process-wide variables, under their program names.
struct Buffers {
    KAG_RECORD kag{};
    ANI_RECORD ani{};
    FRM_RECORD frm{};
    LAS_RECORD las{};
};

Buffers& buffers() {
    static Buffers b;
    return b;
}

void registerVariables() {
    Buffers& b = buffers();
    KAGENT_DESC.clear(&b.kag);
    ANIM_DESC.clear(&b.ani);
    FORMA1_DESC.clear(&b.frm);
    LAST_DESC.clear(&b.las);
    vars::addRecord(KAGENT_DESC, [] { return static_cast<void*>(&buffers().kag); });
    vars::addRecord(ANIM_DESC, [] { return static_cast<void*>(&buffers().ani); });
    vars::addRecord(FORMA1_DESC, [] { return static_cast<void*>(&buffers().frm); });
    vars::addRecord(LAST_DESC, [] { return static_cast<void*>(&buffers().las); });
    vexlo::initGlobals();
    for (const vexlo::GlobalVar& g : vexlo::globals()) vars::add(g.name, g.ref);
}

std::string cp(const char* utf8) { return vx::cp::toCp1251(QString::fromUtf8(utf8)); }

// Queues shaped like the register's three browse queues (without MARK and VIEWPOSITION).
struct RegisterQueues {
    Queue agents{{{vx::FieldType::String, 80}, {vx::FieldType::Dec, 5}}};
    Queue animals{{{vx::FieldType::String, 15}, {vx::FieldType::String, 15}, {vx::FieldType::Dec, 5}}};
    Queue certs{certFields()};

    static std::vector<Queue::Field> certFields() {
        using T = vx::FieldType;
        std::vector<Queue::Field> f = {{T::Dec, 4}};
        auto colours = [&] {
            for (int k = 0; k < 4; ++k) f.push_back({T::Long, 4});
        };
        colours();
        f.push_back({T::Long, 4});  // FRM:NOMSV_STYLE
        f.push_back({T::Long, 4});  // FRM:DATAVV
        colours();
        for (int size : {25, 87, 120, 40, 39, 37, 39, 39}) {
            f.push_back({T::String, static_cast<std::uint16_t>(size)});
            colours();
        }
        return f;
    }

    RegisterQueues() {
        const char* names[] = {"ООО \"Агрокомплекс\"", "Иванова Ивана Петровича", "СПК \"Рассвет\""};
        for (int i = 0; i < 3; ++i) {
            int r = agents.add();
            agents.field(r, 1).setText(cp(names[i]));
            agents.field(r, 2).setNumber(vx::Decimal(i + 1));
        }
        const char* kinds[] = {"Коровы", "Овцы", "Лошади"};
        for (int i = 0; i < 3; ++i) {
            int r = certs.add();
            for (int k = 2; k <= 51; ++k) certs.field(r, k).setNumber(vx::Decimal(-1));
            certs.field(r, 1).setNumber(vx::Decimal(120 + i));
            certs.field(r, 6).setNumber(vx::Decimal(i == 0 ? 1 : 2));
            certs.field(r, 7).setNumber(vx::Decimal(81234 + i));
            certs.field(r, 12).setText(cp("Выдано"));
            certs.field(r, 17).setText(cp("г. Рязань, мясокомбинат"));
            certs.field(r, 22).setText(cp(names[i]));
            certs.field(r, 27).setText(cp(kinds[i]));
        }
        // The number and date cells of the first two rows carry the register's green background,
        // light yellow when selected.
        for (int r : {0, 1})
            for (int first : {2, 8}) {
                certs.field(r, first + 1).setNumber(vx::Decimal(0xEAFFED));
                certs.field(r, first + 3).setNumber(vx::Decimal(0xF2FFFF));
            }
        for (int i = 0; i < 2; ++i) {
            int r = animals.add();
            animals.field(r, 1).setText(cp(i ? "INV-0002" : "INV-0001"));
            animals.field(r, 2).setText(cp(i ? "Зорька" : "Буян"));
            animals.field(r, 3).setNumber(vx::Decimal(120));
        }
    }
};

class FormsLayout : public ::testing::Test {
protected:
    void SetUp() override { registerVariables(); }

    // Opens the layout on a thread of its own (after `before`, which binds the procedure's local
    // names) and checks that every control with a USE found its variable.
    Window& open(const QString& path, std::function<void(Window&)> ready = {},
                 std::function<void()> before = {}) {
        h.start([path, before] {
            if (before) before();
            Window w(path);
            while (w.accept()) {
            }
        });
        Window& w = h.win();
        for (int feq : w.controls()) {
            const Control* c = w.control(feq);
            if (c->desc->use.empty()) continue;
            SCOPED_TRACE(c->desc->name);
            EXPECT_TRUE(c->var.valid()) << c->desc->use << " is not bound";
            EXPECT_EQ(w.feq(c->desc->name), feq);
            EXPECT_TRUE(c->widget);
        }
        if (ready) ready(w);
        h.idle();
        return w;
    }

    static void shoot(Window& w, const char* file) {
        const char* dir = std::getenv("VEXLO_SHOT_DIR");
        if (!dir || !*dir) return;
        QImage img = w.outer()->grab().toImage();
        EXPECT_TRUE(img.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(file))));
    }

    // What the windows show outlives them: the harness closes the windows first.
    RegisterQueues queues;
    vx::STRING<255> fuzzyQuery12;
    test::Harness h;
};

// ---------------------------------------------------------------------------------------------
// The register

const char* const kCounterpartyFormat =
    "320L(3)|_M~Наименование контрагента~L(28)@s80@?32D(3)|_M~iD контрагента [физическое/юридическое "
    "лицо]~C(1)@n_8b@";
const char* const kCertificateFormat =
    "51R(5)|_FM*Y~[№ свид-ва]~C(0)@n_8@?45R(3)|_FM*~[Дата]~C(6)@d6.b@110L(2)|_M*~[Описание]~C(4)@s25@"
    "167L(1)|_M*~Пункт назначения~C(4)@s40@288L(1)|_M*~[Кому]~L(4)@s72@108L(2)|_M*@s27@104L(2)|_M*@s26@"
    "100L(2)|_M*@s25@156L(2)|_M*@s39@156L(2)|_M*@s39@";
const char* const kAnimalFormat =
    "66L(3)|_M~[Инвентарный №]~L(2)@s15@71L(3)|_M~[Кличка]~C(2)@s15@84L(4)|_M~[№ свидетельства]~L(2)@n_9b@";

TEST_F(FormsLayout, RegisterDeclaresItsFortyOneControlsInOrder) {
    auto d = loadLayout(QStringLiteral(":/layouts/browseforma_1.lay"));
    EXPECT_EQ(d->controls.size(), 41u);
    layout_dump::expectGolden(*d, "browseforma_1");

    struct ListRow {
        const char* name;
        const char* format;
        int selFg, selBg;
    };
    const ListRow lists[] = {{"?LIST:2", kCounterpartyFormat, 0x804000, 0xE2FEFE},
                             {"?BROWSE:1", kCertificateFormat, 0x804000, 0xF2FFFF},
                             {"?LIST", kAnimalFormat, 0x804000, 0xE2FEFE}};
    for (const ListRow& l : lists) {
        SCOPED_TRACE(l.name);
        const CtlDesc* c = nullptr;
        for (const CtlDesc& k : d->controls)
            if (k.name == l.name) c = &k;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->format, u(l.format));
        EXPECT_EQ(c->selFg, l.selFg);
        EXPECT_EQ(c->selBg, l.selBg);
    }
    const CtlDesc* spin = d->control(7);
    EXPECT_EQ(spin->rangeLow, "6");
    EXPECT_EQ(spin->rangeHigh, "12");
    EXPECT_EQ(spin->step, "1");
}

// Width, alignment and offset, header and its alignment, picture, and the queue fields each column
// reads: its value, its four colours, its style.
struct Col {
    int width;
    Align align;
    int offset;
    const char* header;
    Align headerAlign;
    const char* pic;
    int field, colorField, styleField;
};

void checkFormat(const char* format, const std::vector<Col>& want) {
    const auto cols = detail::parseListFormat(u(format));
    ASSERT_EQ(cols.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const Col& w = want[i];
        const detail::ListColumn& c = cols[i];
        EXPECT_EQ(c.width, w.width);
        EXPECT_EQ(c.align, w.align);
        EXPECT_EQ(c.offset, w.offset);
        EXPECT_EQ(c.header, u(w.header));
        if (*w.header) {
            EXPECT_EQ(c.headerAlign, w.headerAlign);
        }
        ASSERT_TRUE(c.pic.has_value());
        EXPECT_EQ(c.pic->text, w.pic);
        EXPECT_EQ(c.field, w.field);
        EXPECT_EQ(c.colorField, w.colorField);
        EXPECT_EQ(c.styleField, w.styleField);
        EXPECT_TRUE(c.rightBorder);
        EXPECT_TRUE(c.resizable);
    }
}

TEST_F(FormsLayout, TheEngineReadsTheThreeListFormats) {
    using A = Align;
    checkFormat(kCounterpartyFormat, {{320, A::Left, 3, "Наименование контрагента", A::Left, "@s80", 1, 0, 0},
                                      {32, A::Decimal, 3, "iD контрагента [физическое/юридическое лицо]", A::Center,
                                       "@n_8b", 2, 0, 0}});
    // The certificate queue: the number with its four colours and its style (fields 1 to 6), then
    // nine columns of a value and four colours each: 51 fields.
    checkFormat(kCertificateFormat, {{51, A::Right, 5, "[№ свид-ва]", A::Center, "@n_8", 1, 2, 6},
                                     {45, A::Right, 3, "[Дата]", A::Center, "@d6.b", 7, 8, 0},
                                     {110, A::Left, 2, "[Описание]", A::Center, "@s25", 12, 13, 0},
                                     {167, A::Left, 1, "Пункт назначения", A::Center, "@s40", 17, 18, 0},
                                     {288, A::Left, 1, "[Кому]", A::Left, "@s72", 22, 23, 0},
                                     {108, A::Left, 2, "", A::Left, "@s27", 27, 28, 0},
                                     {104, A::Left, 2, "", A::Left, "@s26", 32, 33, 0},
                                     {100, A::Left, 2, "", A::Left, "@s25", 37, 38, 0},
                                     {156, A::Left, 2, "", A::Left, "@s39", 42, 43, 0},
                                     {156, A::Left, 2, "", A::Left, "@s39", 47, 48, 0}});
    checkFormat(kAnimalFormat, {{66, A::Left, 3, "[Инвентарный №]", A::Left, "@s15", 1, 0, 0},
                                {71, A::Left, 3, "[Кличка]", A::Center, "@s15", 2, 0, 0},
                                {84, A::Left, 4, "[№ свидетельства]", A::Left, "@n_9b", 3, 0, 0}});
}

QRgb cellPixel(QTreeView* tv, int row, int col) {
    const QRect r = tv->visualRect(tv->model()->index(row, col));
    return tv->viewport()->grab().toImage().pixel(r.left() + 1, r.center().y());
}

TEST_F(FormsLayout, RegisterOpensWithEveryVariableBoundAndShowsCellColours) {
    fuzzyQuery12.clear();
    RegisterQueues& q = queues;
    Window& w = open(
        QStringLiteral(":/layouts/browseforma_1.lay"),
        [&](Window& w) {
            w.setListSource(w.feq("?LIST:2"), &q.agents);
            w.setListSource(w.feq("?BROWSE:1"), &q.certs);
            w.setListSource(w.feq("?LIST"), &q.animals);
            ListStyle bold;
            bold.font = {QStringLiteral("Arial CYR"), 8, 700, -1};
            bold.fg = bold.selFg = 0x8080FF;
            w.setListStyle(w.feq("?BROWSE:1"), 1, bold);
            bold.fg = bold.selFg = 0;
            w.setListStyle(w.feq("?BROWSE:1"), 2, bold);
            w.setProp(w.feq("?BROWSE:1"), Prop::Selected, 2);
            w.setProp(w.feq("?LIST:2"), Prop::Selected, 1);
        },
        [this] { vars::bindLocal("FuzzyQuery12", vx::ref(fuzzyQuery12)); });
    EXPECT_EQ(w.title(), QString());
    EXPECT_EQ(w.width(), 541);
    EXPECT_EQ(w.height(), 322);

    auto* tv = static_cast<QTreeView*>(w.control(10)->widget.data());
    ASSERT_EQ(tv->model()->rowCount(), 3);
    EXPECT_EQ(tv->model()->columnCount(), 10);
    EXPECT_EQ(tv->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("[Кому]"));
    EXPECT_EQ(tv->model()->data(tv->model()->index(0, 0)).toString(), QStringLiteral("120"));
    EXPECT_EQ(tv->model()->data(tv->model()->index(0, 4)).toString(), QStringLiteral("ООО \"Агрокомплекс\""));
    EXPECT_EQ(tv->model()->data(tv->model()->index(2, 5)).toString(), QStringLiteral("Лошади"));
    // Whole-row selection on row 2: its number cell takes its own selected background; row 1 keeps
    // its normal green cells, row 3 (colours -1) the list's white.
    w.setProp(10, Prop::Column, 0);
    EXPECT_EQ(cellPixel(tv, 0, 0), QColor(0xED, 0xFF, 0xEA).rgb());
    EXPECT_EQ(cellPixel(tv, 0, 1), QColor(0xED, 0xFF, 0xEA).rgb());
    EXPECT_EQ(cellPixel(tv, 1, 0), QColor(0xFF, 0xFF, 0xF2).rgb());
    EXPECT_EQ(cellPixel(tv, 2, 0), QColor(0xFF, 0xFF, 0xFF).rgb());
    EXPECT_EQ(cellPixel(tv, 1, 2), QColor(0xFF, 0xFF, 0xF2).rgb());  // the list's selected background
    shoot(w, "browseforma_1.png");
}

// ---------------------------------------------------------------------------------------------
// The animal-row form

TEST_F(FormsLayout, AnimalRowFormDeclaresItsTwentyThreeControls) {
    auto d = loadLayout(QStringLiteral(":/layouts/updateanim.lay"));
    EXPECT_EQ(d->controls.size(), 23u);
    layout_dump::expectGolden(*d, "updateanim");
}

TEST_F(FormsLayout, AnimalRowFormOpensWithTheRowBound) {
    buffers().ani.NFORM = 120;
    Window& w = open(QStringLiteral(":/layouts/updateanim.lay"), [](Window& w) { w.setStatusText(2, QStringLiteral("Добавить запись")); });
    EXPECT_EQ(w.title(), QStringLiteral("Информация о животном"));
    EXPECT_EQ(w.statusText(2), QStringLiteral("Добавить запись"));
    EXPECT_EQ(w.propText(4, Prop::Value), QStringLiteral("120"));
    EXPECT_TRUE(w.propInt(4, Prop::ReadOnly));
    EXPECT_EQ(w.tabOrder().front(), 5);  // the certificate's number is skipped
    shoot(w, "updateanim.png");
}

// ---------------------------------------------------------------------------------------------
// The counterparty form

TEST_F(FormsLayout, CounterpartyFormDeclaresItsEightControls) {
    auto d = loadLayout(QStringLiteral(":/layouts/updateagent.lay"));
    EXPECT_EQ(d->controls.size(), 8u);
    layout_dump::expectGolden(*d, "updateagent");
}

TEST_F(FormsLayout, CounterpartyFormOpensWithTheRecordBound) {
    buffers().kag.ID = 17;
    buffers().kag.NAME = cp("Иванова Ивана Петровича");
    Window& w = open(QStringLiteral(":/layouts/updateagent.lay"), [](Window& w) { w.setTitle(QStringLiteral("Изменить запись")); });
    EXPECT_EQ(w.propText(4, Prop::Value).trimmed(), QStringLiteral("17"));
    EXPECT_EQ(w.propText(6, Prop::Value), QStringLiteral("Иванова Ивана Петровича"));
    EXPECT_EQ(w.tabOrder().front(), 6);
    shoot(w, "updateagent.png");
}

// ---------------------------------------------------------------------------------------------
// The export dialog

TEST_F(FormsLayout, ExportDialogDeclaresItsTwelveControls) {
    auto d = loadLayout(QStringLiteral(":/layouts/rep_data1.lay"));
    EXPECT_EQ(d->controls.size(), 12u);
    layout_dump::expectGolden(*d, "rep_data1");
}

TEST_F(FormsLayout, ExportDialogOpensWithThePeriodAndFileBound) {
    D1 = 81234;
    D2 = 0;
    NAMEFILE = cp("C:\\Отчёты\\Forma_2.xls");
    Window& w = open(QStringLiteral(":/layouts/rep_data1.lay"));
    EXPECT_FALSE(w.propText(2, Prop::Value).isEmpty());
    EXPECT_EQ(w.propText(5, Prop::Value), QString());  // no date shows blank
    EXPECT_EQ(w.propText(8, Prop::Value), QStringLiteral("C:\\Отчёты\\Forma_2.xls"));
    EXPECT_EQ(w.title(), QStringLiteral("Экспорт в файл Forma_2.xls"));
    shoot(w, "rep_data1.png");
}

}  // namespace
