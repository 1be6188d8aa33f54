// Mending a damaged data file: what the repair reports (records the header counted, records kept,
// where the broken bytes went), one repair for several programs that find the damage at once,
// no second copy of the same broken bytes, and temporary files of killed processes cleared.
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>

#include "fixture.h"
#include "framework/store/format.h"

using namespace vxt;

namespace {

constexpr std::size_t kSlot = 4827 + sizeof(fmt::SlotPrefix);

std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A pid that no longer runs: a child that has ended and been waited for.
pid_t deadPid() {
    pid_t p = fork();
    if (p == 0) _exit(0);
    int st = 0;
    waitpid(p, &st, 0);
    return p;
}

class RepairTest : public StoreTest {
protected:
    // 60 certificates; returns the data file's bytes.
    std::string sixty() {
        auto f = opened(forma1Desc());
        setSync(false);
        for (int i = 1; i <= 60; ++i) {
            Rec r = frm(i, ("Фирма " + std::to_string(i)).c_str());
            EXPECT_EQ(f->add(r.data()), 0);
        }
        setSync(true);
        f->close();
        return slurp(f->dataPath());
    }
    std::string dat() const { return File(forma1Desc(), dir).dataPath(); }
};

}  // namespace

TEST_F(RepairTest, TheRepairSaysWhatTheHeaderCountedWhatIsReadableAndWhereTheBrokenBytesWent) {
    const std::string good = sixty();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool dataDamage;       // the data file itself, not a key file
        bool headerDamaged;
        std::uint32_t counted, readable;
        std::size_t badBytes;  // 0: no FORMA1.BAD
    };
    const std::vector<Case> cases = {
        {"cut after no. 30 plus 2000 bytes", [](std::string& s) { s.resize(fmt::kPage + 30 * kSlot + 2000); }, true, false, 60, 30, 2000},
        {"cut by 100 bytes", [](std::string& s) { s.resize(s.size() - 100); }, true, false, 60, 59, kSlot - 100},
        {"cut after no. 45 exactly", [](std::string& s) { s.resize(fmt::kPage + 45 * kSlot); }, true, false, 60, 45, 0},
        {"header scribbled", [](std::string& s) { s[offsetof(fmt::DataHeader, recordCount) + 1] ^= 0x7F; }, true, true, 0, 60, 0},
        {"key file only", [](std::string&) {}, false, false, 0, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".BAD") std::filesystem::remove(e.path());
        std::string s = good;
        c.damage(s);
        spit(dat(), s);
        if (!c.dataDamage) std::filesystem::remove(File(forma1Desc(), dir).keyPath(2));
        File f(forma1Desc(), dir);
        ASSERT_EQ(f.open(), KeyFileRebuild) << f.errorMessage();
        EXPECT_EQ(f.dataFileNeedsRepair(), c.dataDamage) << f.errorMessage();
        ASSERT_EQ(f.repair(), 0) << f.errorMessage();
        EXPECT_FALSE(f.isOpen());
        const Repair& r = f.lastRepair();
        EXPECT_EQ(r.done, c.dataDamage);
        EXPECT_EQ(r.headerDamaged, c.headerDamaged);
        if (!c.headerDamaged && c.dataDamage) {
            EXPECT_EQ(r.counted, c.counted);
        }
        EXPECT_EQ(r.readable, c.readable);
        EXPECT_EQ(r.badBytes, c.badBytes);
        EXPECT_EQ(r.badFile.empty(), c.badBytes == 0);
        if (c.badBytes) {
            EXPECT_EQ(r.badFile, dir + "/FORMA1.BAD");
            EXPECT_EQ(slurp(r.badFile), s.substr(fmt::kPage + std::size_t(c.readable) * kSlot));
        }
        ASSERT_EQ(f.open(), 0) << f.errorMessage();
        EXPECT_EQ(f.records(), c.readable);
        f.close();
        // A second repair of the mended file finds nothing to do.
        ASSERT_EQ(f.repair(), 0);
        EXPECT_FALSE(f.lastRepair().done);
    }
}

// A BUILD killed after it copied the broken bytes aside but before it cut them off: the next
// repair finds the same bytes already kept and makes no second copy.
TEST_F(RepairTest, TheSameBrokenBytesAreKeptOnce) {
    std::string s = sixty();
    s.resize(s.size() - 100);
    spit(dat(), s);
    spit(dir + "/FORMA1.BAD", s.substr(fmt::kPage + 59 * kSlot));
    File f(forma1Desc(), dir);
    ASSERT_EQ(f.repair(), 0) << f.errorMessage();
    EXPECT_TRUE(f.lastRepair().done);
    EXPECT_EQ(f.lastRepair().badFile, dir + "/FORMA1.BAD");
    EXPECT_FALSE(std::filesystem::exists(dir + "/FORMA1.2.BAD"));
    // Other broken bytes get a copy of their own.
    ASSERT_EQ(f.open(), 0);
    f.close();
    std::string t = slurp(dat());
    t.resize(t.size() - 200);
    spit(dat(), t);
    ASSERT_EQ(f.repair(), 0);
    EXPECT_EQ(f.lastRepair().badFile, dir + "/FORMA1.2.BAD");
}

TEST_F(RepairTest, AnOpenClearsTheTemporaryFilesOfProcessesThatNoLongerRun) {
    sixty();
    const std::string dead = std::to_string(deadPid()), alive = std::to_string(getppid()), own = std::to_string(getpid());
    const std::vector<std::string> gone = {"FORMA1.K01.tmp" + dead + "_0", "FORMA1.K02.tmp" + dead + "_7", "FORMA1.BAD.tmp" + dead + "_1",
                                           "FORMA1.2.BAD.tmp" + dead + "_2", "FORMA1.DAT.tmp" + dead + "_3"};
    const std::vector<std::string> kept = {"FORMA1.K01.tmp" + alive + "_0", "FORMA1.K01.tmp" + own + "_9", "KAGENT.K01.tmp" + dead + "_0",
                                           "FORMA1.K01.tmpx_1", "FORMA1.K01.tmp" + dead, "FORMA1.TXT.tmp" + dead + "_1"};
    for (const auto& n : gone) spit(dir + "/" + n, "x");
    for (const auto& n : kept) spit(dir + "/" + n, "x");
    // Opened for reading only, the folder is left as it is.
    File r(forma1Desc(), dir);
    ASSERT_EQ(r.open(mode::ReadOnly), 0);
    for (const auto& n : gone) EXPECT_TRUE(std::filesystem::exists(dir + "/" + n)) << n;
    File f(forma1Desc(), dir);
    ASSERT_EQ(f.open(), 0) << f.errorMessage();
    for (const auto& n : gone) EXPECT_FALSE(std::filesystem::exists(dir + "/" + n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(std::filesystem::exists(dir + "/" + n)) << n;
    EXPECT_EQ(f.records(), 60u);
}

// Four programs find the same cut file at once; two of them first run the frame's BUILD (its
// result not tested), all of them then open, repairing when the open asks for it. Every one
// ends with the file open and the 30 whole records; the repair was done (and so reported) once.
TEST_F(RepairTest, FourProgramsFindingTheDamageAtOnceRepairItOnceAndAllUseIt) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
        std::string s = sixty();
        s.resize(fmt::kPage + 30 * kSlot + 2000);
        spit(dat(), s);
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> kids;
        for (int k = 0; k < 4; ++k) {
            pid_t p = fork();
            if (p == 0) {
                close(go[1]);
                char c;
                if (read(go[0], &c, 1) != 0) _exit(90);
                int done = 0;
                File f(forma1Desc(), dir);
                if (k % 2 == 0 && f.build() == 0 && f.lastRepair().done) ++done;
                int e = f.open();
                for (int tries = 0; e == KeyFileRebuild && tries < 2; ++tries) {
                    if (f.repair() != 0) _exit(80 + f.lastError() % 10);
                    if (f.lastRepair().done) ++done;
                    e = f.open();
                }
                if (e != 0) _exit(70 + e % 10);
                if (f.records() != 30) _exit(60);
                _exit(done);
            }
            kids.push_back(p);
        }
        close(go[0]);
        close(go[1]);  // all start together
        int reports = 0;
        for (pid_t p : kids) {
            int st = 0;
            ASSERT_EQ(waitpid(p, &st, 0), p);
            ASSERT_TRUE(WIFEXITED(st));
            ASSERT_LE(WEXITSTATUS(st), 1) << "exit " << WEXITSTATUS(st);
            reports += WEXITSTATUS(st);
        }
        EXPECT_EQ(reports, 1);
        std::vector<std::string> left = names(dir);
        EXPECT_EQ(left, (std::vector<std::string>{"FORMA1.BAD", "FORMA1.DAT", "FORMA1.JNL", "FORMA1.K01", "FORMA1.K02"}))
            << ::testing::PrintToString(left);
    }
}
