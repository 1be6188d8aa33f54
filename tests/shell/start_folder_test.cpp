// The program started over unusual folders, headless: read-only files, a read-only folder, each
// data file cut short, a damaged data header, a damaged key file. For each: what the program says
// before its frame is up (every message, in order), that it reaches its frame, which records it
// keeps, and that the files are byte for byte as they were where it only read them.
//
// Read-only is read-only for the user running the program: when the tests run as root (CI), the
// program runs with the effective user "nobody" for these cases, since permissions do not stop
// root.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/harness.h"
#include "tests/shell/program_folder.h"
#include "framework/engine/message.h"
#include "framework/store/format.h"
#include "framework/store/store.h"
#include "framework/types/codepage.h"
#include "shell/dictionary.h"
#include "shell/globals.h"
#include "shell/main_frame.h"
#include "shell/procedures.h"
#include "shell/program.h"
#include "shell/runtime.h"
#include "shell/version.h"

namespace {

namespace fs = std::filesystem;
namespace feq = vexlo::mainframe;
using vx::eng::Window;

std::string cp(const char* utf8) { return vx::cp::toCp1251(QString::fromUtf8(utf8)); }

std::string slurp(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}
void spit(const fs::path& p, const std::string& s) {
    QFile f(QString::fromStdString(p.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(s.data(), qint64(s.size()));
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folder(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = slurp(e.path());
    return m;
}

// The records of a data file in file order, as their bytes (damaged ones left out).
std::vector<std::string> records(const vx::store::FileDesc& d) {
    vx::store::File f(d);
    std::vector<std::string> out;
    if (f.open(vx::store::mode::ReadOnly) != 0) return {"<" + f.errorMessage() + ">"};
    std::string r(d.record->size, '\0');
    f.setStart(0);
    while (f.next(r.data()) == 0 || f.lastError() == vx::store::DataFileDamaged) out.push_back(r);
    return out;
}

struct Said {
    QString title, text;
};

enum class Access { Writable, ReadOnlyFiles, ReadOnlyFolder };

struct Case {
    const char* name;
    Access access;
    std::function<void(const fs::path&)> damage;
    // Each message expected, in order: its title and words its text must hold.
    std::vector<std::pair<const char*, std::vector<const char*>>> said;
    std::vector<const char*> unchanged;  // data files whose bytes the start must leave alone ("*": every file)
    int forma1 = 60, kagent = 3, anim = 5;  // records after the start (-1: not read here)
    const char* typeface = "Arial";  // of the first layout after the start
};

constexpr std::size_t kFrmSlot = sizeof(FRM_RECORD) + sizeof(vx::store::fmt::SlotPrefix);
constexpr std::size_t kLasSlot = sizeof(LAS_RECORD) + sizeof(vx::store::fmt::SlotPrefix);
constexpr std::size_t kPage = vx::store::fmt::kPage;

void cutTo(const fs::path& p, std::size_t size) { fs::resize_file(p, size); }
void cutBy(const fs::path& p, std::size_t n) { fs::resize_file(p, fs::file_size(p) - n); }
void scribble(const fs::path& p, std::size_t at) {
    std::string s = slurp(p);
    s[at] = char(s[at] ^ 0x5A);
    spit(p, s);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const char* const kRepaired = "Файл данных восстановлен";

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"intact", Access::Writable, [](const fs::path&) {}, {}, {"ANIM.DAT", "LAST.DAT"}},
        {"FORMA1 cut after no. 30 plus 2000 bytes", Access::Writable,
         [](const fs::path& d) { cutTo(d / "FORMA1.DAT", kPage + 30 * kFrmSlot + 2000); },
         {{kRepaired, {"FORMA1.DAT", "60 записей", "30 записей", "2000 байт", "FORMA1.BAD"}}},
         {"ANIM.DAT", "LAST.DAT"}, 30},
        {"FORMA1 cut by 100 bytes", Access::Writable, [](const fs::path& d) { cutBy(d / "FORMA1.DAT", 100); },
         {{kRepaired, {"FORMA1.DAT", "60 записей", "59 записей", "FORMA1.BAD"}}}, {"ANIM.DAT", "LAST.DAT"}, 59},
        {"FORMA1 header damaged", Access::Writable,
         [](const fs::path& d) { scribble(d / "FORMA1.DAT", offsetof(vx::store::fmt::DataHeader, recordCount)); },
         {{kRepaired, {"Заголовок файла FORMA1.DAT", "60 записей"}}}, {"ANIM.DAT", "LAST.DAT"}},
        // The frame rebuilds the keys of FORMA1 and KAGENT at every start: nothing to say.
        {"FORMA1 key file damaged", Access::Writable, [](const fs::path& d) { scribble(d / "FORMA1.K01", 20); }, {},
         {"ANIM.DAT", "LAST.DAT"}},
        {"KAGENT cut by 10 bytes", Access::Writable, [](const fs::path& d) { cutBy(d / "KAGENT.DAT", 10); },
         {{kRepaired, {"KAGENT.DAT", "3 записи", "2 записи", "KAGENT.BAD"}}}, {"ANIM.DAT", "LAST.DAT"}, 60, 2},
        // Nothing reads ANIM at start: it is told when a window first reads it.
        {"ANIM cut by 10 bytes", Access::Writable, [](const fs::path& d) { cutBy(d / "ANIM.DAT", 10); }, {}, {"ANIM.DAT", "LAST.DAT"}, 60, 3, -1},
        {"LAST cut short (its only layout)", Access::Writable, [](const fs::path& d) { cutTo(d / "LAST.DAT", kPage + kLasSlot - 300); },
         {{kRepaired, {"LAST.DAT", "1 запись", "0 записей", "LAST.BAD"}},
          {"Данные не прочитаны", {"LAST.DAT", "LAST.BAD", "по умолчанию"}}},
         {"ANIM.DAT"}, 60, 3, 5, "Times New Roman CYR"},
        {"LAST header damaged", Access::Writable,
         [](const fs::path& d) { scribble(d / "LAST.DAT", offsetof(vx::store::fmt::DataHeader, counter)); },
         {{kRepaired, {"Заголовок файла LAST.DAT", "1 запись"}}}, {"ANIM.DAT"}},
        {"LAST key file damaged", Access::Writable, [](const fs::path& d) { scribble(d / "LAST.K01", 20); },
         {{"Invalid Key", {"LAST.DAT key file is invalid. Key must be rebuilt."}}}, {"ANIM.DAT"}},
        {"read-only files", Access::ReadOnlyFiles, [](const fs::path&) {},
         {{"Access Denied", {"Could not get write access to LAST.DAT so trying read-only."}}}, {"*"}},
        {"read-only folder", Access::ReadOnlyFolder, [](const fs::path&) {},
         {{"Access Denied", {"Could not get write access to LAST.DAT so trying read-only."}}}, {"*"}},
    };
    return c;
}

class StartFolder : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(iniDir.isValid());
        fs::permissions(iniDir.path().toStdString(), fs::perms::all);  // the INI file stays writable for anyone
        program.enter(dir.path(), iniDir.path());
    }
    void TearDown() override {
        shell_test::ProgramFolder::end(h, main_);
        asUser(false);
        fs::permissions(dir.path().toStdString(), fs::perms::owner_all);
        for (auto& e : fs::directory_iterator(dir.path().toStdString())) fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write);
        program.leave();
    }

    // Runs as a user without write access to what permissions deny (root passes through them).
    void asUser(bool on) {
        if (::getuid() != 0) return;
        if (on) {
            ASSERT_EQ(::seteuid(65534), 0);
        } else if (::geteuid() != 0) {
            ASSERT_EQ(::seteuid(0), 0);
        }
    }

    // 60 certificates, 3 counterparties, 5 animal rows and one print layout of the user's own.
    void seed() {
        vx::store::File f(vexlo::forma1File()), k(vexlo::kagentFile()), a(vexlo::animFile()), l(vexlo::lastFile());
        for (vx::store::File* x : {&f, &k, &a, &l}) {
            ASSERT_EQ(x->create(), 0);
            ASSERT_EQ(x->open(), 0);
        }
        vx::store::setSync(false);
        const char* names[] = {"Иванова И. И.", "ООО Заря", "Петров П. П."};
        for (const char* n : names) {
            KAG_RECORD r;
            KAGENT_DESC.clear(&r);
            r.NAME = cp(n);
            ASSERT_EQ(k.add(&r), 0);
        }
        for (int i = 1; i <= 60; ++i) {
            FRM_RECORD r;
            FORMA1_DESC.clear(&r);
            r.NOMSV = i;
            r.F2 = cp(names[i % 3]);
            ASSERT_EQ(f.add(&r), 0);
        }
        for (int i = 1; i <= 5; ++i) {
            ANI_RECORD r;
            ANIM_DESC.clear(&r);
            r.NFORM = 7;
            r.NPP = i;
            ASSERT_EQ(a.add(&r), 0);
        }
        LAS_RECORD las;
        LAST_DESC.clear(&las);
        las.NFORM = 1;
        las.TYPEFACE = cp("Arial");
        las.FONTSIZE = 11;
        ASSERT_EQ(l.add(&las), 0);
        vx::store::setSync(true);
    }

    // Starts the program and answers each message with OK until the frame is up; what was said.
    std::vector<Said> start() {
        std::vector<Said> said;
        main_ = h.start(vexlo::_main);
        for (int rounds = 0; rounds < 20; ++rounds) {
            h.waitFor([] { return Window::frame() != nullptr || !vx::eng::openDialogs().empty(); });
            const std::vector<vx::eng::OpenDialog> open = h.dialogs();
            if (open.empty()) {
                h.idle();
                if (h.dialogs().empty()) break;
                continue;
            }
            said.push_back({open[0].title, open[0].text});
            EXPECT_TRUE(h.answer(vx::eng::btn::Ok));
        }
        return said;
    }

    QTemporaryDir dir, iniDir;
    shell_test::ProgramFolder program;
    vx::eng::test::Harness h;
    int main_ = 0;
};

TEST_P(StartFolder, TheProgramReachesItsFrameSayingOnceAndTrulyWhatItFound) {
    const Case& c = GetParam();
    const fs::path d = dir.path().toStdString();
    seed();
    c.damage(d);
    const std::vector<std::string> forma1Before = records(vexlo::forma1File());
    const std::map<std::string, std::string> before = folder(d);
    if (c.access == Access::ReadOnlyFiles) {
        for (auto& e : fs::directory_iterator(d)) fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(d, fs::perms::all);
    } else if (c.access == Access::ReadOnlyFolder) {
        for (auto& e : fs::directory_iterator(d)) fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    }
    if (c.access != Access::Writable) asUser(true);

    const std::vector<Said> said = start();
    ASSERT_NE(Window::frame(), nullptr) << "no frame";
    EXPECT_EQ(h.win().title(), vexlo::frameTitle());
    ASSERT_EQ(said.size(), c.said.size()) << [&] {
        std::string all;
        for (const Said& s : said) all += "[" + s.title.toStdString() + "] " + s.text.toStdString() + "\n";
        return all;
    }();
    for (std::size_t i = 0; i < said.size(); ++i) {
        SCOPED_TRACE(said[i].text.toStdString());
        EXPECT_EQ(said[i].title, QString::fromUtf8(c.said[i].first));
        for (const char* w : c.said[i].second) EXPECT_TRUE(said[i].text.contains(QString::fromUtf8(w))) << w;
    }
    h.target(main_);
    h.trigger(feq::EXIT);
    ASSERT_TRUE(h.waitEnd(main_));
    asUser(false);

    const std::map<std::string, std::string> after = folder(d);
    for (const char* f : c.unchanged) {
        if (std::string(f) == "*") {
            EXPECT_TRUE(after == before) << "the folder changed";
        } else {
            EXPECT_TRUE(after.at(f) == before.at(f)) << f << " changed";
        }
    }
    // Every record that could be read before is there, and no other.
    const std::vector<std::string> forma1After = records(vexlo::forma1File());
    EXPECT_EQ(int(forma1After.size()), c.forma1);
    if (int(forma1Before.size()) == c.forma1) {
        EXPECT_TRUE(forma1After == forma1Before);
    }
    EXPECT_EQ(int(records(vexlo::kagentFile()).size()), c.kagent);
    if (c.anim >= 0) {
        EXPECT_EQ(int(records(vexlo::animFile()).size()), c.anim);
    }
    const std::vector<std::string> layouts = records(vexlo::lastFile());
    ASSERT_EQ(layouts.size(), 1u);
    LAS_RECORD las;
    std::memcpy(&las, layouts[0].data(), sizeof las);
    EXPECT_EQ(vx::cp::fromCp1251(las.TYPEFACE.str()).trimmed(), QString::fromUtf8(c.typeface));
}

INSTANTIATE_TEST_SUITE_P(Folders, StartFolder, ::testing::ValuesIn(cases()), [](const ::testing::TestParamInfo<Case>& i) {
    std::string n;
    for (const char* p = i.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

}  // namespace
