// Work over a whole year's register at once, on a logical thread as the program runs it:
//   period_delete_10000            the period deletion of 10,000 certificates with 30,000 animal
//                                  rows, every commit synced (from the start to the last commit)
//   period_delete_10000_vs_sqlite  against SQLite deleting the same rows (two tables of the same
//                                  record sizes, the same indexes) in one synced transaction
//   export_rows_10000              the spreadsheet export of the 10,000 certificates into a
//                                  workbook, once the spreadsheet application is up (skipped
//                                  without LibreOffice)
//   bulk_longest_event_loop_wait   the longest the main loop waited for its next pass while either
//                                  of them ran (a timer asks for a pass every millisecond)
// Best of several runs. Prints "name: value unit" lines; works in a scratch directory of its own.

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>

#include "bench_export.h"
#include "framework/classlib/relationmanager.h"
#include "framework/engine/harness.h"
#include "framework/store/store.h"
#include "framework/types/codepage.h"
#include "framework/types/date.h"
#include "printing/period_delete.h"
#include "shell/dictionary.h"
#include "shell/globals.h"
#include "shell/procedures.h"
#include "shell/records.h"
#include "shell/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCertificates = 10000;
constexpr int kRowsEach = 3;

double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }
std::string w(const QString& s) { return vx::cp::toCp1251(s); }

std::int32_t issuedOn(int no) { return vx::date::fromYmd(2024, 1 + no % 12, 1 + no % 28); }

// The data set, written unsynced in one commit per file (the figure is the deletion, not this).
void fill() {
    vx::store::setSync(false);
    RELATE_FORMA1->SetOpenRelated();
    RELATE_FORMA1->Open();
    ACCESS_FORMA1->UseFile();
    ACCESS_ANIM->UseFile();
    ACCESS_FORMA1->File->begin();
    ACCESS_ANIM->File->begin();
    for (int no = 1; no <= kCertificates; ++no) {
        ACCESS_FORMA1->PrimeRecord();
        FRM->NOMSV = no;
        FRM->DATAVV = issuedOn(no);
        FRM->F2 = w(QStringLiteral("Общество с ограниченной ответственностью «Агрохолдинг %1»").arg(no % 1000));
        FRM->F4 = w(QStringLiteral("Московская область"));
        FRM->F5 = w(QStringLiteral("Раменский район"));
        FRM->F6 = w(QStringLiteral("крупный рогатый скот"));
        FRM->F32 = w(QStringLiteral("лейкоз"));
        FRM->F33 = w(QStringLiteral("отрицательно"));
        FRM->COMMENT = w(QStringLiteral("Выдано"));
        ACCESS_FORMA1->File->add(&*FRM);
        for (int r = 1; r <= kRowsEach; ++r) {
            ANIM_DESC.clear(&*ANI);
            ANI->NFORM = no;
            ANI->NPP = r;
            ANI->KICHKA = w(QStringLiteral("Зорька"));
            ANI->INVENT = std::to_string(no * 10 + r);
            ACCESS_ANIM->File->add(&*ANI);
        }
    }
    ACCESS_FORMA1->File->commit();
    ACCESS_ANIM->File->commit();
    RELATE_FORMA1->Close();
    vx::store::setSync(true);
}

// The longest gap between two passes of the main loop while `work` runs on a logical thread.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;
    LoopWatch() {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 gap = since.restart();
            if (gap > 30 && std::getenv("BENCH_BULK_DEBUG"))
                std::fprintf(stderr, "  gap %lld ms ending at %.0f ms\n", static_cast<long long>(gap), ms(t0));
            longest = std::max(longest, gap);
        });
    }
    Clock::time_point t0;
    void start() {
        t0 = Clock::now();
        longest = 0;
        since.start();
        timer.start();
    }
    void stop() { timer.stop(); }
};

double runOnThread(vx::eng::test::Harness& h, LoopWatch& watch, std::function<void()> work) {
    watch.start();
    const auto t0 = Clock::now();
    const int t = h.start(std::move(work));
    h.waitEnd(t);
    const double took = ms(t0);
    watch.stop();
    return took;
}

// SQLite over the same rows: the deletion of all 10,000 certificates with their rows, synced.
double sqliteDelete(const QString& dir) {
    const std::string path = QDir(dir).filePath(QStringLiteral("peer.sqlite")).toStdString();
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    auto exec = [db](const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) std::fprintf(stderr, "sqlite: %s\n", err ? err : "");
        sqlite3_free(err);
    };
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE forma1(nomsv INTEGER PRIMARY KEY, datavv INTEGER, f2 TEXT, rest BLOB)");
    exec("CREATE INDEX forma1_k2 ON forma1(f2 COLLATE NOCASE)");
    exec("CREATE TABLE anim(nform INTEGER, npp INTEGER, rest BLOB)");
    exec("CREATE INDEX anim_k1 ON anim(nform, npp)");
    exec("BEGIN");
    sqlite3_stmt* f = nullptr;
    sqlite3_stmt* a = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO forma1 VALUES(?,?,?,zeroblob(4740))", -1, &f, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO anim VALUES(?,?,zeroblob(102))", -1, &a, nullptr);
    for (int no = 1; no <= kCertificates; ++no) {
        const std::string name = "Агрохолдинг " + std::to_string(no % 1000);
        sqlite3_bind_int(f, 1, no);
        sqlite3_bind_int(f, 2, issuedOn(no));
        sqlite3_bind_text(f, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(f);
        sqlite3_reset(f);
        for (int r = 1; r <= kRowsEach; ++r) {
            sqlite3_bind_int(a, 1, no);
            sqlite3_bind_int(a, 2, r);
            sqlite3_step(a);
            sqlite3_reset(a);
        }
    }
    sqlite3_finalize(f);
    sqlite3_finalize(a);
    exec("COMMIT");
    const auto t0 = Clock::now();
    exec("BEGIN");
    exec("DELETE FROM anim WHERE nform IN (SELECT nomsv FROM forma1 WHERE datavv BETWEEN 0 AND 99999999)");
    exec("DELETE FROM forma1 WHERE datavv BETWEEN 0 AND 99999999");
    exec("COMMIT");
    const double took = ms(t0);
    sqlite3_close(db);
    std::remove(path.c_str());
    return took;
}

}  // namespace

int main() {
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("VEXLO_INI_DIR", dir.path().toLocal8Bit());
    vx::eng::test::Harness h;
    vexlo::processStart(0);
    INIMGR.Init(QStringLiteral("vexlo.INI"));
    DCTINIT();
    LoopWatch watch;
    qint64 longestWait = 0;

    double best = 1e300, peer = 1e300;
    int batches = 0;
    if (std::getenv("BENCH_BULK_DEBUG")) vx::RelationManager::SetCommitHook([&batches](int stage) { batches += stage == -1; });
    for (int run = 0; run < 3; ++run) {
        fill();
        batches = 0;
        int deleted = 0;
        const double took = runOnThread(h, watch, [&deleted, &watch] {
            const bool debug = std::getenv("BENCH_BULK_DEBUG") != nullptr;
            if (debug) std::fprintf(stderr, "  thread runs at %.0f ms\n", ms(watch.t0));
            RELATE_FORMA1->SetOpenRelated();
            RELATE_FORMA1->Open();
            deleted = vexlo::printing::deletePeriod(0, 99999999);
            if (debug) std::fprintf(stderr, "  deleted at %.0f ms\n", ms(watch.t0));
            RELATE_FORMA1->Close();
            if (debug) std::fprintf(stderr, "  closed at %.0f ms\n", ms(watch.t0));
        });
        if (deleted != kCertificates) {
            std::fprintf(stderr, "bench_bulk: %d certificates deleted, not %d\n", deleted, kCertificates);
            return 1;
        }
        best = std::min(best, took);
        longestWait = std::max(longestWait, watch.longest);
        if (std::getenv("BENCH_BULK_DEBUG")) std::fprintf(stderr, "delete run %d: %.0f ms in %d batches, longest wait %lld ms\n", run, took, batches, static_cast<long long>(watch.longest));
        peer = std::min(peer, sqliteDelete(dir.path()));
    }
    std::printf("period_delete_10000: %.0f ms\n", best);
    std::printf("period_delete_10000_vs_sqlite: %.2f\n", best / peer);
    std::fflush(stdout);

    fill();
    const vexlo::bench::ExportFigure e = vexlo::bench::exportRows(h, [&](std::function<void()> work) {
        const double took = runOnThread(h, watch, std::move(work));
        longestWait = std::max(longestWait, watch.longest);
        if (std::getenv("BENCH_BULK_DEBUG")) std::fprintf(stderr, "export: %.0f ms, longest wait %lld ms\n", took, static_cast<long long>(watch.longest));
        return took;
    });
    if (e.ran) std::printf("export_rows_10000: %.0f ms\n", e.ms);
    else std::fprintf(stderr, "bench_bulk: export_rows_10000 skipped: %s\n", qPrintable(e.why));
    std::printf("bulk_longest_event_loop_wait: %lld ms\n", static_cast<long long>(longestWait));
    return 0;
}
