// Window places from an INI file written on another desk: every section at XPos=850, YPos=60
// (a second monitor that is gone) or at ±5000. Every window opens where it can be seen whole, as
// near its saved place as the screen (or the frame's area) allows, with its saved size.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/harness.h"
#include "framework/platform/profile.h"
#include "tests/shell/program_folder.h"
#include "shell/dictionary.h"
#include "shell/globals.h"
#include "shell/main_frame.h"
#include "shell/procedures.h"
#include "shell/program.h"
#include "shell/runtime.h"

namespace {

namespace fs = std::filesystem;
namespace feq = vexlo::mainframe;
using vx::eng::Window;

// A saved window position, written to the INI as XPos and YPos.
struct Place {
    int x, y;
};

// Each parameter runs the whole program afresh in its own temporary folder, so the INI sections
// written by save are the only saved places it sees.
class WindowPlaces : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder.enter(dir.path(), dir.path());
    }
    void TearDown() override {
        // main_ stays 0 when the test stops before h.start has run.
        folder.leave(h, main_);
    }
    // The window is always saved neither maximized nor minimized; Width and Height are written
    // only when size.first is nonzero, so the default {0, 0} leaves the size unsaved.
    static void save(const char* section, Place p, std::pair<int, int> size = {0, 0}) {
        auto put = [&](const char* k, const QString& v) {
            ASSERT_TRUE(vx::platform::writeProfileText(QString::fromLatin1(section), QString::fromLatin1(k), v, QStringLiteral("vexlo.INI")));
        };
        put("Maximize", QStringLiteral("No"));
        put("Minimize", QStringLiteral("No"));
        put("XPos", QString::number(p.x));
        put("YPos", QString::number(p.y));
        if (size.first) {
            put("Width", QString::number(size.first));
            put("Height", QString::number(size.second));
        }
    }
    // The space the window must be seen in, and the window's frame in the same coordinates.
    static std::pair<QRect, QRect> spaceAndFrame(const Window& w) {
        QWidget* o = w.outer();
        // A top-level window is judged against the usable area of the screen under its frame's
        // center. A place such as 5000,5000 lies on no screen, so the primary screen is used
        // instead.
        if (o->isWindow()) {
            QScreen* s = QGuiApplication::screenAt(o->frameGeometry().center());
            if (!s) s = QGuiApplication::primaryScreen();
            return {s->availableGeometry(), o->frameGeometry()};
        }
        // A child window is judged against its parent's inner rectangle, in the parent's
        // coordinates.
        return {o->parentWidget()->rect(), o->geometry()};
    }
    static bool inSight(const Window& w) {
        auto [space, frame] = spaceAndFrame(w);
        // A frame that fits must lie wholly inside the space. A frame wider or taller than the
        // space only needs its top-left corner inside.
        if (frame.width() <= space.width() && frame.height() <= space.height()) return space.contains(frame);
        return space.contains(frame.topLeft());
    }

    QTemporaryDir dir;
    shell_test::ProgramFolder folder;
    vx::eng::test::Harness h;
    int main_ = 0;
};

TEST_P(WindowPlaces, EveryWindowOpensWhereItCanBeSeenWholeWithItsSize) {
    const Place p = GetParam();
    // Every window is saved at the same place. Only BrowseNastr also has a saved size, 300x160.
    for (const char* s : {"Main", "Zast", "Rep_data", "Period"}) save(s, p);
    save("BrowseNastr", p, {300, 160});
    main_ = h.start(vexlo::_main);
    ASSERT_NE(Window::frame(), nullptr);
    EXPECT_TRUE(h.waitFor([] { return inSight(*Window::frame()); })) << "the frame";
    struct Opened {
        int item;
        const char* section;
    };
    for (const Opened o : {Opened{feq::ФОРМА1ОТЧЕТОВЫДАННЫХДОКУМЕНТАХ, "Rep_data"}, Opened{feq::ФОРМА1УДАЛИТЬЗАПЕРИОД, "Period"},
                           Opened{feq::NSTRFRM, "BrowseNastr"}, Opened{feq::ПОМОЩЬОПРОГРАММЕ, "Zast"}}) {
        SCOPED_TRACE(o.section);
        h.target(main_);
        // The count is taken before the trigger, so the wait below sees the new window, which is
        // then the last in Window::all().
        const std::size_t before = Window::all().size();
        h.trigger(o.item);
        ASSERT_TRUE(h.waitFor([&] { return Window::all().size() > before; }));
        Window& w = *Window::all().back();
        // On failure, the message gives the frame and the space as x,y wxh.
        EXPECT_TRUE(h.waitFor([&] { return inSight(w); })) << [&] {
            auto [space, frame] = spaceAndFrame(w);
            return QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                .arg(space.x()).arg(space.y()).arg(space.width()).arg(space.height()).toStdString();
        }();
        if (std::string(o.section) == "BrowseNastr") {
            EXPECT_EQ(w.width(), 300);
            EXPECT_EQ(w.height(), 160);
        }
    }
}

// The name generator spells out negative signs, because gtest names allow only letters, digits and
// underscores. For example, Place{-5000, -5000} becomes at_minus5000_minus5000.
INSTANTIATE_TEST_SUITE_P(SavedElsewhere, WindowPlaces, ::testing::Values(Place{850, 60}, Place{5000, 5000}, Place{-5000, -5000}),
                         [](const ::testing::TestParamInfo<Place>& i) {
                             auto n = [](int v) { return (v < 0 ? "minus" : "") + std::to_string(std::abs(v)); };
                             return "at_" + n(i.param.x) + "_" + n(i.param.y);
                         });

}  // namespace
