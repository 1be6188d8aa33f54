/*
 * Wraps one store::File for the class library: opens it lazily on first use, turns the driver's
 * result codes into message levels through an ErrorClass, and remembers the last record read or
 * written so a later change can be checked against it. Open and Close count users, and every
 * operation first passes UseFile, which opens the file when needed. Try* methods return raw driver
 * codes, while Fetch, Next and the Set* methods turn them into levels with readLevel. A key file
 * found damaged is mended and the operation made once more. Sequential reads step past damaged
 * records and file them under a chain of ReadOperation scopes, so each is told once or counted for
 * a later report.
 */
#include "filemanager.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "framework/engine/threads.h"

namespace vx {

namespace {

// The calling thread's managers: Init adds a manager once, and Kill or the destructor removes it.
// threadFileManagers hands out this list.
vx::eng::PerThread<std::vector<FileManager*>> g_managers;

// The messages of writes that fail for another reason than a duplicate key.
void addFileMessages(ErrorClass& e) {
    // Each message is added only when the ErrorClass lacks it, so many files sharing one
    // ErrorClass add it once, and a text the program defined itself is kept.
    if (!e.Find(FileMsg::WriteFailed))
        e.AddMessage({FileMsg::WriteFailed, Level::Notify, "File Write Error",
                      "Error: (%ErrorText) writing %File. No change was made."});
    if (!e.Find(FileMsg::RestrictUpdate))
        e.AddMessage({FileMsg::RestrictUpdate, Level::Notify, "Referential Integrity Update Error",
                      "This record is referenced from the file %File. Its linking fields cannot be changed while these references exist."});
    if (!e.Find(FileMsg::ChangedByOther))
        e.AddMessage({FileMsg::ChangedByOther, Level::Notify, QString::fromUtf8("Запись изменена"),
                      QString::fromUtf8("Пока запись была открыта, её изменила или удалила другая программа (или другое окно). "
                                        "Ваши изменения не записаны: файл %File оставлен таким, каким его сделала та программа.")});
    if (!e.Find(FileMsg::ReadFailed))
        e.AddMessage({FileMsg::ReadFailed, Level::Notify, QString::fromUtf8("Ошибка чтения"),
                      QString::fromUtf8("Не удалось прочитать файл %File: %ErrorText. Остальные записи доступны.")});
    if (!e.Find(FileMsg::LeftOut))
        e.AddMessage({FileMsg::LeftOut, Level::Notify, QString::fromUtf8("Не все записи прочитаны"),
                      QString::fromUtf8("%Message|Не удалось прочитать файл %File: %ErrorText. Остальные записи доступны.")});
    if (!e.Find(FileMsg::Gone))
        e.AddMessage({FileMsg::Gone, Level::Notify, QString::fromUtf8("Запись удалена"),
                      QString::fromUtf8("Этой записи больше нет: её удалила другая программа (или другое окно). "
                                        "Список показан заново.")});
    if (!e.Find(FileMsg::JournalSetAside))
        e.AddMessage({FileMsg::JournalSetAside, Level::Notify, QString::fromUtf8("Повреждён журнал изменений"),
                      QString::fromUtf8("Журнал незавершённого изменения %File повреждён и не может быть применён. "
                                        "Он переименован в CASCADE.BAD; данные оставлены как есть.")});
}

}  // namespace

namespace detail {
// The driver's error for %ErrorText: its name and what failed, without the directories.
QString shortText(int code, const std::string& detail) {
    // Every run of directory parts ending in a slash is removed: a detail of "cannot open
    // /data/app/FRM.DAT" becomes "cannot open FRM.DAT". The result is "<driver text> (<detail>)",
    // or the driver text alone when the detail is empty.
    QString d = QString::fromStdString(detail);
    static const QRegularExpression dirs(QStringLiteral("(/[^/ :]*)*/"));
    d.replace(dirs, QString());
    QString t = QString::fromLatin1(store::errorText(code));
    return d.isEmpty() ? t : t + QStringLiteral(" (") + d + QStringLiteral(")");
}
QString driverText(const store::File& f) { return shortText(f.lastError(), f.errorDetail()); }
void addRepairMessages(ErrorClass& e);
}  // namespace detail
using detail::driverText;
using detail::shortText;

namespace {
// What a failed read found, in the words of this program's own (Russian) messages about reads;
// the class library's English messages keep the driver's text.
QString readText(int code, const std::string& detail) {
    // The exact patterns are tried before the loose substring tests, so "data file truncated at
    // record 5" keeps its record number instead of becoming just "файл обрезан". For example,
    // "record 17 damaged" gives "запись 17 повреждена".
    static const QRegularExpression record(QStringLiteral("^record (\\d+) damaged$"));
    static const QRegularExpression cut(QStringLiteral("^data file truncated at record (\\d+)$"));
    const QString d = QString::fromStdString(detail);
    switch (code) {
    case store::DataFileDamaged:
        if (const auto m = record.match(d); m.hasMatch()) return QStringLiteral("запись %1 повреждена").arg(m.captured(1));
        if (const auto m = cut.match(d); m.hasMatch()) return QStringLiteral("файл обрывается на записи %1").arg(m.captured(1));
        if (d.contains(QLatin1String("truncated")) || d.contains(QLatin1String("shorter"))) return QStringLiteral("файл обрезан");
        if (d.contains(QLatin1String("format version"))) return QStringLiteral("файл записан другой версией программы");
        if (d.contains(QLatin1String("not a data file"))) return QStringLiteral("это не файл данных программы");
        if (d.contains(QLatin1String("free records"))) return QStringLiteral("повреждён список свободных записей");
        return QStringLiteral("файл повреждён");
    case store::KeyFileRebuild: return QStringLiteral("повреждён ключевой файл");
    case store::FileNotFound: return QStringLiteral("файл не найден");
    case store::AccessDenied: return QStringLiteral("нет доступа к файлу");
    case store::FileLocked: return QStringLiteral("файл занят другой программой");
    case store::FileNotOpen: return QStringLiteral("файл не открыт");
    case store::BadDeclaration: return QStringLiteral("устройство записей в файле не то, что ожидает программа");
    case store::FileSystemError: return QStringLiteral("операционная система не дала прочитать файл");
    default: return QStringLiteral("ошибка %1").arg(code);
    }
}

// Throws one of the messages about reads with the reason in Russian; the status keeps the
// driver's text for whatever asks after it.
int throwRead(ErrorClass& e, int id, int code, const QString& reason, const QString& file) {
    // The status is expected to hold the driver's text already (the callers set it just before).
    // It is swapped for the Russian reason only while the message is thrown, then put back.
    const QString driver = e.Status().ErrorText();
    e.SetErrors(code, reason);
    const int level = e.ThrowFile(id, file);
    e.SetErrors(code, driver);
    return level;
}

}  // namespace

const std::vector<FileManager*>& threadFileManagers() { return *g_managers; }

FileManager::~FileManager() {
    // Only a registered manager is in the list, so an object never passed to Init() leaves the
    // list alone.
    if (registered_) std::erase(*g_managers, this);
}

// Registers once, however often it is called. It resets the use count, and with LazyOpen the file
// is opened only by the first UseFile after Open.
void FileManager::Init() {
    if (!registered_) {
        g_managers->push_back(this);
        registered_ = true;
    }
    LazyOpen = true;
    opened_ = 0;
}

// Sets the defaults for read-write use and adds the file and repair messages to the given
// ErrorClass.
void FileManager::Init(store::File& file, ErrorClass& errors) {
    File = &file;
    Errors = &errors;
    OpenMode = store::mode::ReadWrite;
    Create = 1;
    LockRecover = 10;
    FileName = QString::fromStdString(file.desc().name);
    addFileMessages(errors);
    detail::addRepairMessages(errors);
}

// Closes the file whatever the use count, unregisters the manager and forgets the added keys, so
// Init must run again before use.
void FileManager::Kill() {
    if (File && File->isOpen()) File->close();
    opened_ = 0;
    if (registered_) {
        std::erase(*g_managers, this);
        registered_ = false;
    }
    keys_.clear();
    Initialized = false;
}

int FileManager::UseFile(int useType) {
    // Open calls this before it has counted itself, so Initialise checks nothing.
    if (useType == UseType::Initialise) return Level::Benign;
    // Use without a matching Open is a program error: it is told when there is an ErrorClass, else
    // only returned as Level::Program.
    if (!File || opened_ < 1) {
        if (Errors) return Errors->ThrowFile(Msg::UseClosedFile, FileName);
        return Level::Program;
    }
    if (File->isOpen()) return Level::Benign;
    // Opening must not change what the record buffer holds.
    std::string saved = SaveBuffer();
    int level = openFile();
    // The buffer is put back even when opening failed.
    RestoreBuffer(saved);
    return level;
}

// A key number added again replaces its display name and auto-number flag in place, so each key
// has one entry.
void FileManager::AddKey(int key, const QString& displayName, bool autoNumber) {
    for (auto& k : keys_)
        if (k.key == key) {
            k.display = displayName;
            k.autoNumber = autoNumber;
            return;
        }
    keys_.push_back({key, displayName, autoNumber});
}

const FileManager::KeyEntry* FileManager::keyEntry(int key) const {
    for (auto& k : keys_)
        if (k.key == key) return &k;
    return nullptr;
}

QString FileManager::KeyDisplayName(int key) const {
    auto* k = keyEntry(key);
    return k ? k->display : QString();
}

QString FileManager::KeyName(int key) const {
    // Keys are numbered from 1 in the descriptor's order; 0 or a number past the last key gives an
    // empty name.
    if (!File || key < 1 || key > static_cast<int>(File->desc().keys.size())) return {};
    return QString::fromStdString(File->desc().keys[key - 1].name);
}

// Only keys added with AddKey are searched. A name matches a key's display name or its descriptor
// name, case-blind, and 0 means no match.
int FileManager::FindKey(const QString& name) const {
    for (auto& k : keys_)
        if (k.display.compare(name, Qt::CaseInsensitive) == 0 || KeyName(k.key).compare(name, Qt::CaseInsensitive) == 0)
            return k.key;
    return 0;
}

// The first added key marked auto-number; 0 when none, since key numbers start at 1.
int FileManager::autoNumberKey() const {
    for (auto& k : keys_)
        if (k.autoNumber) return k.key;
    return 0;
}

// With LazyOpen the call only counts a user. An eager open that fails takes its count back, so
// Close stays balanced.
int FileManager::Open() {
    UseFile(UseType::Initialise);
    ++opened_;
    if (!LazyOpen) {
        int level = UseFile(UseType::Use);
        if (level != Level::Benign) {
            --opened_;
            return level;
        }
    }
    return Level::Benign;
}

int FileManager::Close() {
    // Only the Close that takes the count to zero closes the file; a Close beyond the Opens does
    // nothing.
    if (opened_ > 0 && --opened_ == 0 && File && File->isOpen()) File->close();
    return Level::Benign;
}

// --- writes ------------------------------------------------------------------------------------

int FileManager::TryInsert() {
    // Returns a driver code rather than a level; FileNotOpen stands for any UseFile failure, which
    // UseFile has already told.
    if (UseFile() != Level::Benign) return store::FileNotOpen;
    int err = File->add(Buffer);
    // Another writer took the primed number in the meantime: the driver gives the next one.
    if (err == store::DuplicateKey) {
        int k = autoNumberKey();
        // Only a duplicate the driver reports on the auto-number key itself is retried, and only
        // once; a duplicate on any other key is returned as it is.
        if (k && File->errorDetail() == File->desc().keys[k - 1].name) {
            VarRef::of(*File->desc().keys[k - 1].components[0].field, Buffer).clear();
            err = File->add(Buffer);
        }
    }
    return err;
}

int FileManager::TryUpdate() {
    if (UseFile() != Level::Benign) return store::FileNotOpen;
    return File->put(Buffer);
}

int FileManager::duplicateKey() { return ReportFailure(LastFailure()); }

int FileManager::writeFailed() { return ReportFailure(LastFailure()); }

// Each pass starts again from UseFile. A damaged key file is mended and the insert tried again at
// most once. An auto-number failure asks the user, and a Benign answer goes round the loop for
// another attempt.
int FileManager::Insert() {
    for (bool mended = false;;) {
        if (int l = UseFile(); l != Level::Benign) return l;
        int err = TryInsert();
        if (err == store::KeyFileRebuild && !mended && mendOpenFile()) {
            mended = true;
            continue;
        }
        if (err == store::NoError) {
            // The record is read back, so a later change is checked against what the file holds.
            WatchWritten();
            return Level::Benign;
        }
        if (err == store::DuplicateKey) return duplicateKey();
        if (err == store::AutoNumberFailed) {
            int k = autoNumberKey();
            Errors->SetErrors(err, driverText(*File));
            Errors->SetKey(k ? KeyDisplayName(k) : QString());
            int level = Errors->ThrowFile(Msg::RetryAutoInc, FileName);
            if (level == Level::Benign) continue;
            return level;
        }
        return writeFailed();
    }
}

int FileManager::Update() {
    if (int l = UseFile(); l != Level::Benign) return l;
    int err = File->put(Buffer);
    // As in Insert, a damaged key file is mended and the write tried once more. There is no
    // auto-number retry for an update.
    if (err == store::KeyFileRebuild && mendOpenFile()) err = File->put(Buffer);
    if (err == store::NoError) {
        WatchWritten();
        return Level::Benign;
    }
    if (err == store::DuplicateKey) return duplicateKey();
    return writeFailed();
}

int FileManager::Delete() {
    if (int l = UseFile(); l != Level::Benign) return l;
    // A successful delete refreshes no watched image.
    int err = File->remove();
    if (err == store::KeyFileRebuild && mendOpenFile()) err = File->remove();
    if (err == store::NoError) return Level::Benign;
    return writeFailed();
}

// --- reads -------------------------------------------------------------------------------------

// "Not found" and "end of file" are answers, not failures: no message. A damaged record read by
// its position or key, a file that cannot be read or stays locked is told, once per read. (The
// damaged records a sequence passes over are told by its read operation, see stepPast.)
int FileManager::readLevel(int code) {
    if (code == store::NoError) return Level::Benign;
    if (Errors) Errors->SetErrors(code, driverText(*File));
    // The not-found and end-of-file codes still leave their code and driver text in the status for
    // whoever asks, but give no message. The level is Notify whatever the user answers.
    if (code == store::NoMoreRecords || code == store::RecordNotFound || !Errors) return Level::Notify;
    throwRead(*Errors, FileMsg::ReadFailed, code, readText(code, File->errorDetail()), FileName);
    return Level::Notify;
}

// A successful read is what a later change is checked against. A key file found damaged on the
// way is rebuilt (message 30) and the read made again, so a list never stops silently half-way.
int FileManager::noteRead(int code) {
    if (code == store::NoError) Watch();
    return code;
}

// Only a KeyFileRebuild is mended, and only when there is an ErrorClass to tell the rebuild.
// NoError tells the caller to make its read again; any other result is the code unchanged.
int FileManager::readFailed(int code) {
    if (code != store::KeyFileRebuild || !Errors) return code;
    return mendOpenFile() ? store::NoError : code;
}

// One step of a sequence, past every damaged record. The driver has moved past a damaged record
// when it reports it, so the next step goes on; a step that finds the same record damaged again
// has not moved, and the failure is the file's own.
int FileManager::stepPast(bool forward, void* into) {
    // Positions already reported damaged in this step. For example, damage at 17 and then at 18
    // goes on, but 17 reported a second time stops with DataFileDamaged.
    std::set<store::Position> seen;
    for (;;) {
        int err = forward ? File->next(into) : File->previous(into);
        if (err == store::KeyFileRebuild && readFailed(err) == store::NoError)
            err = forward ? File->next(into) : File->previous(into);
        if (err != store::DataFileDamaged) return err;
        const store::Position p = File->position();
        // Position 0 gives nothing to tell or track, so the failure is returned.
        if (!p || !seen.insert(p).second) return err;
        passedDamage(p);
    }
}

// The operation whose record of damage a step belongs to: the nearest counting one (a report
// counts what it left out even when a list's event started it), else the outermost.
FileManager::ReadOperation* FileManager::ReadOperation::scope() {
    // Walks outward until an operation in Count mode, and stops at the outermost one when none
    // counts.
    ReadOperation* op = this;
    while (op->mode_ != Count && op->outer_) op = op->outer_;
    return op;
}

// A damaged record passed over: kept by a counting operation, told by any other at most once.
void FileManager::passedDamage(store::Position pos) {
    // The position is filed under the scope even when it is not told, so Passed shows it.
    ReadOperation* op = op_ ? op_->scope() : nullptr;
    if (op) op->passed_.positions.insert(pos);
    if (op && op->mode_ == ReadOperation::Count) return;
    // A position is told at most once per manager, and at most one message goes out per operation
    // scope. Without an operation only the per-position check applies.
    if ((op && op->told_) || told_.count(pos) || !Errors) return;
    if (op) op->told_ = true;
    told_.insert(pos);
    Errors->SetErrors(store::DataFileDamaged, driverText(*File));
    throwRead(*Errors, FileMsg::ReadFailed, store::DataFileDamaged,
              readText(store::DataFileDamaged, "record " + std::to_string(pos) + " damaged"), FileName);
}

// The new operation becomes the innermost; the one that was innermost becomes its outer.
FileManager::ReadOperation::ReadOperation(FileManager& f, Mode mode) : f_(f), mode_(mode), outer_(f.op_) { f.op_ = this; }

FileManager::ReadOperation::~ReadOperation() {
    // Normally the innermost; one ended out of turn is taken out of the chain where it is.
    if (f_.op_ == this) {
        f_.op_ = outer_;
        return;
    }
    // An operation ended out of turn is found by walking from the innermost and cut out, keeping
    // the chain linked.
    for (ReadOperation* o = f_.op_; o; o = o->outer_)
        if (o->outer_ == this) {
            o->outer_ = outer_;
            return;
        }
}

const FileManager::LeftOut& FileManager::ReadOperation::Passed() const {
    // Shows the counting scope's record, so an inner operation reports the damage its counting
    // outer operation gathered. scope() is not const, hence the cast.
    return const_cast<ReadOperation*>(this)->scope()->passed_;
}

// Adds a position found by other means to the scope's record of damage.
void FileManager::ReadOperation::Note(store::Position pos) { scope()->passed_.positions.insert(pos); }

// Like readLevel, but told at most once per operation scope. It returns the code unchanged, not a
// level.
int FileManager::TellReadFailure(int code) {
    if (code == store::NoError || code == store::NoMoreRecords || code == store::RecordNotFound || !Errors || !File) return code;
    ReadOperation* op = op_ ? op_->scope() : nullptr;
    if (op && op->told_) return code;
    if (op) op->told_ = true;
    Errors->SetErrors(code, driverText(*File));
    throwRead(*Errors, FileMsg::ReadFailed, code, readText(code, File->errorDetail()), FileName);
    return code;
}

int FileManager::TellGone() {
    if (!Errors) return Level::Notify;
    Errors->SetFile(FileName);
    return Errors->Throw(FileMsg::Gone);
}

// Lists at most 10 positions, then "...". For positions 3 and 7 the detail is "records 3, 7
// damaged" and the reason "повреждены записи 3, 7". For position 5 alone the reason is "запись 5
// повреждена". An empty record is Benign and tells nothing.
int FileManager::TellLeftOut(const LeftOut& left, const QString& sentence) {
    if (left.positions.empty() || !Errors) return Level::Benign;
    QStringList at;
    for (store::Position p : left.positions) {
        if (at.size() == 10) {
            at << QStringLiteral("...");
            break;
        }
        at << QString::number(p);
    }
    const QString detail = (left.positions.size() == 1 ? QStringLiteral("record ") : QStringLiteral("records ")) +
                           at.join(QStringLiteral(", ")) + QStringLiteral(" damaged");
    const QString driver = shortText(store::DataFileDamaged, detail.toStdString());
    const QString reason = left.positions.size() == 1 ? QStringLiteral("запись %1 повреждена").arg(at.front())
                                                      : QStringLiteral("повреждены записи ") + at.join(QStringLiteral(", "));
    Errors->SetErrors(store::DataFileDamaged, reason);
    Errors->SetFile(FileName);
    const int level = Errors->ThrowMessage(FileMsg::LeftOut, sentence);
    // As in throwRead, the driver's wording is left in the status after the Russian reason was
    // shown.
    Errors->SetErrors(store::DataFileDamaged, driver);
    return level;
}

// Reads into the caller's memory, not Buffer, and sets no watched image, unlike TryNext.
int FileManager::ScanNext(void* into) {
    if (UseFile() != Level::Benign) return store::FileNotOpen;
    return stepPast(true, into);
}
int FileManager::ScanPrevious(void* into) {
    if (UseFile() != Level::Benign) return store::FileNotOpen;
    return stepPast(false, into);
}

// Declares err and returns, so it must be the last statement of a function. The read is repeated
// once after a mended key file, and a success is watched.
#define VX_READ(call)                                                          \
    int err = File->call;                                                      \
    if (err == store::KeyFileRebuild && readFailed(err) == store::NoError) err = File->call; \
    return noteRead(err)

int FileManager::TryFetch(int key) {
    if (UseFile() != Level::Benign) return store::FileNotOpen;
    VX_READ(get(key, Buffer));
}
int FileManager::TryNext() {
    if (UseFile() != Level::Benign) return store::FileNotOpen;
    return noteRead(stepPast(true, Buffer));
}
int FileManager::TryPrevious() {
    if (UseFile() != Level::Benign) return store::FileNotOpen;
    return noteRead(stepPast(false, Buffer));
}
int FileManager::TryReget(store::Position pos) {
    if (UseFile() != Level::Benign) return store::FileNotOpen;
    VX_READ(get(pos, Buffer));
}
#undef VX_READ

int FileManager::Fetch(int key) {
    // UseFile is checked here as well so that its own level, not FileNotOpen, is returned.
    if (int l = UseFile(); l != Level::Benign) return l;
    return readLevel(TryFetch(key));
}
int FileManager::Next() {
    if (int l = UseFile(); l != Level::Benign) return l;
    return readLevel(TryNext());
}

// Kept for later and passed on at once when a file is attached.
void FileManager::SetQuickScan(bool on) {
    quickScan_ = on;
    if (File) File->setQuickScan(on);
}

// The image is the buffer as just read, with its position, for a later check against a change made
// by someone else.
void FileManager::Watch() {
    if (!File || !Buffer || !Record) return;
    watchPos_ = File->position();
    watchImage_.assign(static_cast<const char*>(Buffer), Record->size);
}

void FileManager::WatchWritten() {
    if (!File || !Record) return;
    // The written record is read again into a separate image, so the buffer is left as it is. If
    // that read fails, watchPos_ stays 0 and Watched finds nothing.
    std::string img(Record->size, '\0');
    store::Position pos = File->position();
    watchPos_ = 0;
    if (File->get(pos, img.data()) != store::NoError) return;
    watchPos_ = pos;
    watchImage_ = std::move(img);
}

bool FileManager::Watched(store::Position pos, std::string& image) const {
    // Gives an image only for the same non-zero position as the last read or write.
    if (pos == 0 || pos != watchPos_ || watchImage_.empty()) return false;
    image = watchImage_;
    return true;
}

FileManager::Failure FileManager::LastFailure() const {
    // Without a file the failure is FileNotOpen with its standard text and no detail.
    if (!File) return {store::FileNotOpen, QString::fromLatin1(store::errorText(store::FileNotOpen)), {}};
    return {File->lastError(), driverText(*File), File->errorDetail()};
}

int FileManager::ReportFailure(const Failure& f) {
    // Access denied on a file open only for reading gets the read-only message instead of a write
    // failure.
    if (f.code == store::AccessDenied && File && File->isOpen() && !File->isWritable()) return tellReadOnly();
    // Keys found damaged by a write that could not be made again here (inside a cascade): they
    // are mended now, so that the user's next attempt can succeed; this one is told as failed.
    if (f.code == store::KeyFileRebuild && File && File->isOpen() && !File->inTransaction()) mendOpenFile();
    Errors->SetErrors(f.code, f.text);
    if (f.code != store::DuplicateKey) return Errors->ThrowFile(FileMsg::WriteFailed, FileName);
    QString name;
    for (std::size_t k = 0; File && k < File->desc().keys.size(); ++k) {
        const std::string& kn = File->desc().keys[k].name;
        // The first key, in descriptor order, whose name begins the driver's detail is named in
        // the message. Its display name wins, else the descriptor name.
        if (f.detail.compare(0, kn.size(), kn) == 0) {
            name = KeyDisplayName(int(k) + 1);
            if (name.isEmpty()) name = QString::fromStdString(kn);
            break;
        }
    }
    Errors->SetFile(FileName);
    return Errors->ThrowMessage(Msg::DuplicateKey, name);
}

// Positioning calls; readLevel turns the driver code into a level and tells real failures.
int FileManager::SetStart(int key) {
    if (int l = UseFile(); l != Level::Benign) return l;
    return readLevel(File->setStart(key));
}
int FileManager::SetFrom(int key) {
    if (int l = UseFile(); l != Level::Benign) return l;
    return readLevel(File->set(key, Buffer));
}
int FileManager::SetAt(int key, store::Position pos) {
    if (int l = UseFile(); l != Level::Benign) return l;
    return readLevel(File->set(key, pos));
}

std::uint32_t FileManager::Records() {
    // 0 also when the file cannot be used, which looks the same as an empty file.
    if (UseFile() != Level::Benign) return 0;
    return File->records();
}

// --- new records -------------------------------------------------------------------------------

int FileManager::PrimeRecord(bool suppressClear) {
    // Fields are primed after clearing, then the auto-number is set, so a primed value there is
    // replaced.
    if (int l = UseFile(); l != Level::Benign) return l;
    if (!suppressClear && Record) Record->clear(Buffer);
    PrimeFields();
    return PrimeAutoInc();
}

int FileManager::PrimeAutoInc() {
    int k = autoNumberKey();
    if (!k) return Level::Benign;
    if (int l = UseFile(); l != Level::Benign) return l;
    const FieldDesc& field = *File->desc().keys[k - 1].components[0].field;
    VarRef target = VarRef::of(field, Buffer);
    for (;;) {
        // A separate record per attempt, so looking up the highest value leaves Buffer untouched.
        std::string rec(Record->size, '\0');
        // Goes to the end of the auto-number key and reads backwards once to get the highest
        // value. For a last value of 41 the next is 42; an empty file (NoMoreRecords) gives 1.
        int err = File->setEnd(k);
        if (err == store::NoError) err = File->previous(rec.data());
        Decimal next = 1;
        if (err == store::NoError) next = VarRef::of(field, rec.data()).number() + Decimal(1);
        else if (err == store::NoMoreRecords) err = store::NoError;
        QString text = err == store::NoError ? QString() : driverText(*File);
        // A next value the field cannot hold is an AutoNumberFailed, with the number and key named
        // in the detail.
        if (err == store::NoError && !target.canHold(next)) {
            err = store::AutoNumberFailed;
            text = shortText(err, "the number " + next.toString() + " does not fit " + File->desc().keys[k - 1].name);
        }
        if (err == store::NoError) {
            target.setNumber(next);
            return Level::Benign;
        }
        Errors->SetErrors(err, text);
        Errors->SetKey(KeyDisplayName(k));
        // A Benign answer to the retry message starts a new attempt; any other level is returned.
        int level = Errors->ThrowFile(Msg::RetryAutoInc, FileName);
        if (level != Level::Benign) return level;
    }
}

std::string FileManager::SaveBuffer() const {
    if (!Buffer || !Record) return {};
    return std::string(static_cast<const char*>(Buffer), Record->size);
}

void FileManager::RestoreBuffer(const std::string& saved) {
    // Restores only an image of the record's exact size, so the empty text SaveBuffer gives
    // without a buffer leaves the buffer alone.
    if (Buffer && Record && saved.size() == Record->size) std::memcpy(Buffer, saved.data(), saved.size());
}

void installStoreWaitHook() {
    // Only the thread that runs the fibers may switch them; other OS threads only sleep.
    std::thread::id gui = std::this_thread::get_id();
    store::setWaitHook([gui] {
        // Also does nothing when the thread is not inside a fiber, since there is no scheduler
        // state to yield from.
        if (std::this_thread::get_id() != gui || !vx::eng::detail::currentState()) return;
        bool turned = false;
        vx::eng::detail::schedule();
        // The predicate is false on its first call and true on the next, so the wait gives other
        // fibers one turn before the store tries again.
        vx::eng::detail::waitUntil([&turned] {
            if (turned) return true;
            turned = true;
            return false;
        });
    });
}

}  // namespace vx
