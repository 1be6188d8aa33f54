#include "framework/platform/spreadsheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QStandardPaths>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::platform {

namespace {

// Where the plugin is looked for: $VEXLO_SPREADSHEET_PLUGIN, beside the program, and where the
// build put it.
QStringList pluginCandidates() {
    QStringList out;
    const QString env = qEnvironmentVariable("VEXLO_SPREADSHEET_PLUGIN");
    if (!env.isEmpty()) return {env};
    if (QCoreApplication::instance())
        out << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libvexlo_uno.so"));
#ifdef VX_UNO_PLUGIN
    out << QStringLiteral(VX_UNO_PLUGIN);
#endif
    return out;
}

VxCreateSpreadsheetFn entry(QString* error) {
    // A plugin that loaded stays loaded for the life of the program; a missing one is looked for
    // again on the next export (it may have been installed meanwhile).
    static QHash<QString, VxCreateSpreadsheetFn> loaded;
    static std::vector<std::unique_ptr<QLibrary>> libraries;
    QStringList reasons;
    for (const QString& path : pluginCandidates()) {
        if (VxCreateSpreadsheetFn fn = loaded.value(path)) return fn;
        if (!QFileInfo::exists(path)) continue;
        auto lib = std::make_unique<QLibrary>(path);
        if (!lib->load()) {
            reasons << lib->errorString();
            continue;
        }
        if (auto fn = reinterpret_cast<VxCreateSpreadsheetFn>(lib->resolve(VX_SPREADSHEET_ENTRY))) {
            loaded.insert(path, fn);
            libraries.push_back(std::move(lib));  // never unloaded: the spreadsheet objects live in it
            return fn;
        }
        reasons << QStringLiteral("%1: нет точки входа").arg(path);
    }
    if (error)
        *error = reasons.isEmpty()
                     ? QStringLiteral("Модуль связи с LibreOffice (libvexlo_uno.so) не найден: программа "
                                      "собрана без LibreOffice SDK.|Установите пакет "
                                      "libreoffice-dev и соберите программу заново (./run).")
                     : QStringLiteral("Модуль связи с LibreOffice не загружается: %1.|Установите пакеты "
                                      "libreoffice-calc и libreoffice-gtk3.").arg(reasons.join(QStringLiteral("; ")));
    return nullptr;
}

}  // namespace

SpreadsheetOptions& spreadsheetOptions() {
    static SpreadsheetOptions o;
    return o;
}

namespace {

std::unique_ptr<Spreadsheet> startNow(const SpreadsheetOptions& options, QString* error) {
    QString why;
    VxCreateSpreadsheetFn fn = entry(&why);
    if (fn) {
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
            why = QStringLiteral("LibreOffice не установлен: программа soffice не найдена.|Установите пакеты "
                                 "libreoffice-calc и libreoffice-gtk3.");
        } else if (!options.headless && qEnvironmentVariableIsEmpty("DISPLAY") &&
                   qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            why = QStringLiteral("LibreOffice негде показать книгу: программа работает без экрана (не задана "
                                 "переменная DISPLAY).|Запустите программу в графическом сеансе.");
        } else if (Spreadsheet* s = fn(&options, &why)) {
            return std::unique_ptr<Spreadsheet>(s);
        }
    }
    if (error) *error = why;
    return nullptr;
}

// The application started ahead: its starting thread, then the application while unused.
struct Ahead {
    std::mutex m;
    std::thread worker;
    bool pending = false, done = false;
    SpreadsheetOptions options;
    std::unique_ptr<Spreadsheet> sheet;
    QString error;
    ~Ahead() {  // the program ends without its application object: the same as endUnused
        if (worker.joinable()) worker.join();
        if (sheet) sheet->terminate();
    }
};
Ahead& ahead() {
    static Ahead a;
    return a;
}

bool sameOptions(const SpreadsheetOptions& a, const SpreadsheetOptions& b) {
    return a.headless == b.headless && a.profileDir == b.profileDir;
}

// The application started ahead once it is up (null when none was, or it did not start).
std::unique_ptr<Spreadsheet> takeAhead(SpreadsheetOptions* options) {
    Ahead& a = ahead();
    std::thread worker;
    {
        std::lock_guard<std::mutex> l(a.m);
        if (!a.pending) return nullptr;
        worker = std::move(a.worker);
    }
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> l(a.m);
    a.pending = a.done = false;
    if (options) *options = a.options;
    return std::move(a.sheet);
}

// The program ends: an application started ahead and never used ends with it.
void endUnused() {
    if (std::unique_ptr<Spreadsheet> s = takeAhead(nullptr)) s->terminate();
}

}  // namespace

std::unique_ptr<Spreadsheet> createSpreadsheet(QString* error) {
    SpreadsheetOptions started;
    if (std::unique_ptr<Spreadsheet> s = takeAhead(&started)) {
        if (sameOptions(started, spreadsheetOptions())) return s;
        s->terminate();  // started for other settings (tests)
    }
    return startNow(spreadsheetOptions(), error);
}

void prestartSpreadsheet() {
    Ahead& a = ahead();
    std::lock_guard<std::mutex> l(a.m);
    if (a.pending) return;
    static const bool registered = [] {
        if (QCoreApplication::instance()) qAddPostRoutine(endUnused);
        return true;
    }();
    (void)registered;
    a.pending = true;
    a.done = false;
    a.error.clear();
    a.options = spreadsheetOptions();
    const SpreadsheetOptions options = a.options;
    a.worker = std::thread([options] {
        QString why;
        std::unique_ptr<Spreadsheet> s = startNow(options, &why);
        Ahead& x = ahead();
        std::lock_guard<std::mutex> lock(x.m);
        x.sheet = std::move(s);
        x.error = why;
        x.done = true;
    });
}

Prestart spreadsheetPrestart(QString* error) {
    Ahead& a = ahead();
    std::lock_guard<std::mutex> l(a.m);
    if (error) *error = a.error;
    if (!a.pending) return Prestart::None;
    if (!a.done) return Prestart::Starting;
    return a.sheet ? Prestart::Up : Prestart::Failed;
}

}  // namespace vx::platform
