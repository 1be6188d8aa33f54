// A value the window refuses voids every press that comes with it: in every window of the program,
// a wrong value typed into a field and then any button pressed (a click, and Enter where the
// button is the default) tells the user about the value and does nothing else: the data files,
// the print layouts, the INI file and the program's globals stay as they were, no other window or
// thread opens. The buttons are taken from the windows' layouts, so a button added later is
// covered too.

#include "entry_form_fixture.h"

#include <QFile>
#include <QMessageBox>
#include <QTabWidget>

#include <map>

namespace entry_test {
namespace {

using vx::eng::CType;
using vx::eng::Control;
using vx::eng::Window;
namespace btn = vx::eng::btn;

// One window as the program opens it, on a thread of its own.
struct Opened {
    const char* name;
    std::function<void()> proc;
};

class RefusedThenPress : public EntryForm {
protected:
    // Everything a press could change: the files of the working directory (data, keys, LAST)
    // and of the INI directory, and every global's bytes.
    std::map<std::string, std::string> state() {
        std::map<std::string, std::string> s;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            QFile f(QString::fromStdString(e.path().string()));
            if (f.open(QIODevice::ReadOnly)) s[e.path().string()] = f.readAll().toStdString();
        }
        for (const vexlo::GlobalVar& g : vexlo::globals())
            s[std::string("global ") + g.name] = std::string(reinterpret_cast<const char*>(g.ref.data), g.ref.size);
        return s;
    }

    static bool shown(Window& w, int feq) {
        const Control* c = w.control(feq);
        return c && c->widget && c->widget->isVisible() && c->widget->isEnabled();
    }
    // Brings the tab pages that hold the control to the front, as the user does.
    void reveal(int feq) {
        Harness& hs = harness();
        Window& w = hs.win();
        std::vector<const Control*> tabs;
        for (int p = w.control(feq)->parentIndex; p >= 0; p = w.desc().controls[p].parent)
            if (const Control* t = w.control(w.desc().controls[p].feq); t && t->type == CType::Tab) tabs.insert(tabs.begin(), t);
        for (const Control* t : tabs) {
            auto* sheet = qobject_cast<QTabWidget*>(w.control(w.desc().controls[t->parentIndex].feq)->widget.data());
            if (sheet && sheet->currentIndex() != t->tabIndex - 1) hs.tabTo(w.desc().controls[t->parentIndex].feq, t->tabIndex);
        }
    }
    // A field of the window, shown now, that refuses a wrong value (a number, a date, a spin's
    // range); with what to type into it. 0 when the window has none.
    std::pair<int, QString> refusingField() {
        Harness& hs = harness();
        Window& w = hs.win();
        for (int feq : w.controls()) {
            const Control* c = w.control(feq);
            if (feq <= 0 || !c || !c->var.valid() || c->readOnly || !shown(w, feq)) continue;
            if (c->type == CType::Spin) return {feq, QStringLiteral("999")};
            if (c->type != CType::Entry || !c->pic) continue;
            if (c->pic->kind == vx::pic::Kind::Date) return {feq, QStringLiteral("31.02.2025")};
            if (c->pic->kind == vx::pic::Kind::Number) return {feq, QStringLiteral("6l")};
        }
        return {0, {}};
    }
    // The oldest open message box answered No (else Cancel, else OK), a dialog cancelled.
    void dismiss() {
        Harness& hs = harness();
        const auto open = hs.dialogs();
        if (open.empty()) return;
        if (!qobject_cast<QMessageBox*>(open.front().widget)) {
            hs.answer(QDialog::Rejected);
            return;
        }
        for (int button : {btn::No, btn::Cancel, btn::Ok})
            if (open.front().buttons & button) {
                hs.answer(button);
                return;
            }
    }
    // Closes the window the case left, by its close box, answering what it asks with No.
    void closeAll(int th) {
        Harness& hs = harness();
        for (int i = 0; i < 20 && vx::eng::threadAlive(th); ++i) {
            for (int k = 0; k < 10 && !hs.dialogs().empty(); ++k) dismiss();
            if (Window* w = Window::innermost(th)) w->close();
            hs.idle();
        }
        ASSERT_FALSE(vx::eng::threadAlive(th));
    }
};

TEST_F(RefusedThenPress, NoButtonOfAnyWindowActsAfterARefusedValue) {
    addLayout(Layout{});
    addCert(120);
    const std::vector<Opened> windows = {
        {"register", [] { BROWSEFORMA_1(); }},
        {"entry window", [] {
             RELATE_FORMA1->Open();
             ACCESS_FORMA1->PrimeRecord();
             FRM->F2 = w("ООО Ромашка");
             vx::eng::GLOBALREQUEST = vx::Request::Insert;
             UPDATEFORMA_1();
             RELATE_FORMA1->Close();
         }},
        {"animal row", [] {
             RELATE_ANIM->SetOpenRelated();
             RELATE_ANIM->Open();
             ACCESS_ANIM->PrimeRecord();
             ANI->NFORM = 120;
             vx::eng::GLOBALREQUEST = vx::Request::Insert;
             UPDATEANIM();
             RELATE_ANIM->Close();
         }},
        {"counterparty", [] {
             RELATE_KAGENT->Open();
             ACCESS_KAGENT->PrimeRecord();
             vx::eng::GLOBALREQUEST = vx::Request::Insert;
             UPDATEAGENT();
             RELATE_KAGENT->Close();
         }},
        {"export", [] { REP_DATA1(); }},
        {"layout list", [] { BROWSENASTR(); }},
        {"layout editor", [] {
             RELATE_LAST->Open();
             LAS->NFORM = 1;
             ACCESS_LAST->Fetch(LAS_K1);
             vx::eng::GLOBALREQUEST = vx::Request::Change;
             UPDATENASTR();
             RELATE_LAST->Close();
         }},
        {"period report", [] { REP_DATA(); }},
        {"period deletion", [] { PERIOD(); }},
    };
    Harness& hs = harness();
    int pressed = 0;
    for (const Opened& o : windows) {
        SCOPED_TRACE(o.name);
        // The buttons, from the window's layout.
        int th = hs.start(o.proc, 512 * 1024);
        std::vector<std::string> buttons;
        for (const vx::eng::CtlDesc& d : hs.win().desc().controls)
            if (d.type == CType::Button && d.feq > 0) buttons.push_back(d.name.empty() ? std::to_string(d.feq) : d.name);
        closeAll(th);
        for (const std::string& name : buttons) {
            for (const bool enter : {false, true}) {
                SCOPED_TRACE(name + (enter ? " by Enter" : " by a click"));
                th = hs.start(o.proc, 512 * 1024);
                Window& w = hs.win();
                const int b = w.feq(name) ? w.feq(name) : std::atoi(name.c_str());
                const Control* bc = w.control(b);
                ASSERT_NE(bc, nullptr);
                const bool isDefault = bc->desc && bc->desc->isDefault;
                if (enter && !isDefault) {
                    closeAll(th);
                    continue;
                }
                reveal(b);
                const auto [field, wrong] = refusingField();
                if (!field || !shown(w, b)) {  // nothing to refuse here, or a button the user cannot reach
                    closeAll(th);
                    continue;
                }
                Window* before = &w;
                const std::size_t threads = vx::eng::threads().size();
                const auto was = state();
                hs.type(field, wrong);
                if (enter) hs.press(Qt::Key_Return);
                else hs.click(b);
                const auto told = hs.dialogs();
                ASSERT_EQ(told.size(), 1u);
                EXPECT_EQ(told[0].title, QStringLiteral("Неверное значение")) << told[0].text.toStdString();
                ASSERT_TRUE(hs.answer(btn::Ok));
                EXPECT_TRUE(hs.dialogs().empty());
                EXPECT_EQ(Window::innermost(th), before);
                EXPECT_EQ(vx::eng::threads().size(), threads);
                const auto now = state();
                for (const auto& [what, bytes] : was) {
                    auto it = now.find(what);
                    EXPECT_TRUE(it != now.end() && it->second == bytes) << what << " changed";
                }
                EXPECT_EQ(now.size(), was.size());
                ++pressed;
                closeAll(th);
                for (int t : vx::eng::threads()) closeAll(t);
            }
        }
    }
    EXPECT_GT(pressed, 40);
}

}  // namespace
}  // namespace entry_test
