#pragma once
// The program as the shell tests start it: in a folder of their own for its data files, with
// its INI file in another (or the same) folder, and ended through the frame's "Выход" when a
// test left it running.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <filesystem>

#include "framework/engine/harness.h"
#include "framework/engine/threads.h"
#include "shell/globals.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/runtime.h"

namespace shell_test {

class ProgramFolder {
public:
    // Enters `data` as the working folder and starts the process-wide objects, with the INI
    // file in `ini`.
    void enter(const QString& data, const QString& ini) {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(data.toStdString());
        qputenv("VEXLO_INI_DIR", QFile::encodeName(ini));
        vexlo::shellStart(0);
        vexlo::initGlobals();
        vexlo::resetMenuTargets();
        INIMGR.Init(QStringLiteral("vexlo.INI"));
    }
    // Ends a program still running on thread `main` (0: none) as its user would, with "Выход".
    static void end(vx::eng::test::Harness& h, int main) {
        if (main && vx::eng::threadAlive(main)) {
            h.target(main);
            h.trigger(vexlo::mainframe::EXIT);
            h.waitEnd(main);
        }
    }
    // Ends what still runs, then leaves the folder.
    void leave(vx::eng::test::Harness& h, int main) {
        end(h, main);
        leave();
    }
    void leave() {
        INIMGR.Kill();
        qunsetenv("VEXLO_INI_DIR");
        std::filesystem::current_path(old_);
    }

private:
    std::filesystem::path old_;
};

}  // namespace shell_test
