// The program started where there is no display: it ends at once with exit code 0 and one clear
// line on standard error, and reads or writes nothing (the main procedure never runs).

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// Whether an X server listens on display number n (its socket in /tmp/.X11-unix, or the abstract
// socket of the same name that Linux servers also open).
bool listening(int n) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    for (bool abstract : {false, true}) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) continue;
        const bool up = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0;
        ::close(fd);
        if (up) return true;
    }
    return false;
}

// A display no server answers on, found now: the X servers of the display tests start from 0
// upwards, so one far above them is free unless something listens there.
std::string unreachableDisplay() {
    for (int n = 4000 + static_cast<int>(::getpid() % 1000);; ++n)
        if (!listening(n) && access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0) return ":" + std::to_string(n);
}

struct Case {
    const char* name;
    bool display;          // false: DISPLAY not set at all; true: a display nothing listens on
    const char* expected;  // a piece of the line; %1 is the display
};

class NoDisplay : public ::testing::TestWithParam<Case> {};

TEST_P(NoDisplay, EndsWithExitCodeZeroAndOneLine) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(v));
    const QString display = c.display ? QString::fromStdString(unreachableDisplay()) : QString();
    if (c.display) env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("VEXLO_INI_DIR"), dir.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(VEXLO_PROGRAM), {});
    ASSERT_TRUE(p.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("vexlo: "))) << err.toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.expected).replace(QStringLiteral("%1"), display))) << err.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("программа не запущена"))) << err.toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    // Nothing was read or written: no INI file, no data file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
        << QDir(dir.path()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay,
                         ::testing::Values(Case{"unset", false, "DISPLAY не задана"},
                                           Case{"unreachable", true, "«%1»"}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
