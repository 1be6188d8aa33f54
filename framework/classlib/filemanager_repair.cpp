// FILEMANAGER: opening a file and mending it. Every road by which a file is found damaged (its
// first open, a read, a write, the frame's BUILD at start) comes here, so the user is told once
// and in the same words what was found and what was done:
//   - invalid key files: message 30, then the keys are rebuilt;
//   - a damaged data file (its header, its last record cut short): the file is mended, keeping
//     every whole record, and message 96 says how many records the header counted, how many are
//     readable, and where the broken bytes were put. It is not message 30: no key is to blame.
// A repair runs under the file's lock while other programs may have the file open; whoever waits
// for it uses the mended file and says nothing more.

#include <unistd.h>

#include <QFileInfo>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "filemanager.h"

namespace vx {

namespace detail {
QString driverText(const store::File& f);

void addRepairMessages(ErrorClass& e) {
    if (!e.Find(FileMsg::Repaired))
        e.AddMessage({FileMsg::Repaired, Level::Notify, QString::fromUtf8("Файл данных восстановлен"), QStringLiteral("%Message")});
    if (!e.Find(FileMsg::ReadOnly))
        e.AddMessage({FileMsg::ReadOnly, Level::Notify, QString::fromUtf8("Только для чтения"),
                      QString::fromUtf8("Файл %File открыт только для чтения: у вас нет права записи в этот файл или в его папку. "
                                        "Изменение не записано; просматривать, искать, печатать и выгружать записи можно.")});
    if (!e.Find(FileMsg::LayoutLost))
        e.AddMessage({FileMsg::LayoutLost, Level::Notify, QString::fromUtf8("Данные не прочитаны"), QStringLiteral("%Message")});
}
}  // namespace detail

namespace {

std::mutex g_mutex;
std::set<std::string> g_toldReadOnly;            // folders message 2 was shown for
std::map<std::string, std::uint32_t> g_lost;     // data file -> records its repairs could not keep

// A cascade journal in the folder of `file` (CASCADE.JNL) is not written by any version of the
// program and cannot be replayed: it is renamed to CASCADE.BAD so that it is looked at, not lost,
// and `notice` names it.
void setAsideCascadeJournal(const store::File& file, QString* notice) {
    std::string p = file.dataPath();
    auto slash = p.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    const std::string path = dir + "CASCADE.JNL";
    if (::access(path.c_str(), F_OK) != 0) return;
    const std::string bad = dir + "CASCADE.BAD";
    if (std::rename(path.c_str(), bad.c_str()) == 0 && notice) *notice = QString::fromStdString(path);
}

std::string fullPath(const store::File& f) { return QFileInfo(QString::fromStdString(f.dataPath())).absoluteFilePath().toStdString(); }

QString fileNameOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); }

// Russian numerals: 1 запись, 2 записи, 5 записей.
QString records(std::uint32_t n) {
    const std::uint32_t d = n % 10, h = n % 100;
    const char* w = (d == 1 && h != 11) ? "запись" : (d >= 2 && d <= 4 && (h < 12 || h > 14)) ? "записи" : "записей";
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(w);
}

QString repairText(const store::File& f, const store::Repair& r) {
    const QString name = fileNameOf(f.dataPath());
    QString t;
    if (r.headerDamaged) {
        t = QString::fromUtf8("Заголовок файла %1 был повреждён и составлен заново по самим записям. Прочитать удалось %2.")
                .arg(name, records(r.readable));
    } else {
        t = QString::fromUtf8("Файл %1 оказался короче, чем записано в его заголовке (копирование было прервано или диск повреждён). "
                              "По заголовку в нём %2, прочитать удалось %3.")
                .arg(name, records(r.counted), records(r.readable));
    }
    t += r.readable ? QString::fromUtf8(" Все целые записи сохранены, ключи построены заново.")
                    : QString::fromUtf8(" Целых записей в нём не осталось.");
    if (!r.badFile.empty())
        t += QString::fromUtf8("\nОбрывок повреждённой записи (%1 байт) перенесён в файл %2 в той же папке; сам файл данных его больше не содержит.")
                 .arg(QString::number(r.badBytes), fileNameOf(r.badFile));
    return t;
}

}  // namespace

int FileManager::TellRepair() {
    if (!File || !Errors) return Level::Benign;
    const store::Repair& r = File->lastRepair();
    if (!r.done) return Level::Benign;
    if (!r.headerDamaged && r.counted > r.readable) {
        std::lock_guard<std::mutex> g(g_mutex);
        g_lost[fullPath(*File)] += r.counted - r.readable;
    } else if (!r.badFile.empty()) {
        std::lock_guard<std::mutex> g(g_mutex);
        g_lost[fullPath(*File)] += 1;
    }
    Errors->SetFile(FileName);
    return Errors->ThrowMessage(FileMsg::Repaired, repairText(*File, r));
}

std::uint32_t FileManager::RecordsLost() const {
    if (!File) return 0;
    std::lock_guard<std::mutex> g(g_mutex);
    auto it = g_lost.find(fullPath(*File));
    return it == g_lost.end() ? 0 : it->second;
}

void FileManager::Build() {
    UseFile(UseType::Initialise);
    if (!File || File->isOpen()) return;
    if (File->build() == store::NoError) TellRepair();
}

int FileManager::tellReadOnly() {
    Errors->SetErrors(store::AccessDenied, detail::driverText(*File));
    return Errors->ThrowFile(FileMsg::ReadOnly, FileName);
}

// A file found needing a BUILD (46): message 30 when its key files are to blame, then the repair
// (on the open handle when it is open for writing, else shared under the file's lock), then what
// the repair did to the data file itself. Returns a level: benign when the file can be used.
int FileManager::mendFile(bool open) {
    if (!File->dataFileNeedsRepair()) {
        Errors->SetErrors(File->lastError(), detail::driverText(*File));
        int level = Errors->ThrowFile(Msg::RebuildKey, FileName);
        if (level != Level::Benign && level != Level::Notify) return level;
    }
    const int err = open && File->isWritable() ? File->build() : File->repair();
    if (err != store::NoError) {
        Errors->SetErrors(File->lastError(), detail::driverText(*File));
        return Errors->ThrowFile(Msg::RebuildFailed, FileName);
    }
    TellRepair();
    return Level::Benign;
}

// A read or write of an open file that found it needing a BUILD. A handle open for reading only
// mends it shared and opens it again.
bool FileManager::mendOpenFile() {
    if (!File || !Errors || !File->isOpen() || File->inTransaction()) return false;
    const bool writable = File->isWritable();
    const int mode = writable ? OpenMode : (OpenMode & 0xF0);
    if (mendFile(writable) != Level::Benign) return false;
    if (!File->isOpen() && File->open(mode) != store::NoError) return false;
    return true;
}

// At most two attempts; each failure that can be mended (a missing file, a lock, invalid keys)
// is mended once and the open tried again.
int FileManager::openFile() {
    int mode = OpenMode;
    // Message 2 is said once for a folder: its other files that may not be written either are
    // read as they are without another word (a write to one says why it cannot be made).
    const std::string folder = QFileInfo(QString::fromStdString(fullPath(*File))).absolutePath().toStdString();
    for (int attempt = 1;; ++attempt) {
        File->setQuickScan(quickScan_);
        int err = File->open(mode);
        if (err == store::NoError) {
            QString notice;
            setAsideCascadeJournal(*File, &notice);
            if (!notice.isEmpty()) Errors->ThrowFile(FileMsg::JournalSetAside, notice);
            return Level::Benign;
        }
        bool last = attempt >= 2;
        if (err == store::AccessDenied) {
            // A lock left by a dead holder goes with its process, so recovering is one more try.
            if (LockRecover > 0) err = File->open(mode);
            if (err == store::NoError) return Level::Benign;
            if (err == store::AccessDenied && (mode & 0x0F) != 0 && !last) {
                mode &= 0xF0;
                Errors->SetErrors(err, detail::driverText(*File));
                bool told = false;
                if (File->errorDetail().find("in use") == std::string::npos) {  // not writable, not merely busy
                    std::lock_guard<std::mutex> g(g_mutex);
                    told = !g_toldReadOnly.insert(folder).second;
                }
                if (told) continue;
                int level = Errors->ThrowFile(Msg::AccessDenied, FileName);
                if (level != Level::Benign && level != Level::Notify) return level;
                continue;
            }
        } else if (err == store::FileNotFound && Create && !last) {
            if (File->create() != store::NoError) {
                Errors->SetErrors(File->lastError(), detail::driverText(*File));
                return Errors->ThrowFile(Msg::CreateFailed, FileName);
            }
            continue;
        } else if (err == store::KeyFileRebuild && !last) {
            int level = mendFile(false);
            if (level != Level::Benign) return level;
            continue;
        }
        Errors->SetErrors(err, detail::driverText(*File));
        return Errors->ThrowFile(Msg::OpenFailed, FileName);
    }
}

}  // namespace vx
