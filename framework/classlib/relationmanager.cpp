#include "relationmanager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "framework/engine/pace.h"
#include "framework/types/codepage.h"

namespace vx {

namespace {

constexpr int kLockTimeoutMs = 2000;
// A batch of DeleteEach never holds more records than this (nor runs longer than a slice).
constexpr std::size_t kBatchRecords = 1000;

std::function<void(int)>& commitHook() {
    static std::function<void(int)> h;
    return h;
}

bool isBlank(const VarRef& v) { return v.isText() ? v.text().empty() : v.number().isZero(); }

bool sameLink(const VarRef& child, const VarRef& parent) {
    if (child.isText() || parent.isText()) return cp::compareNoCase1251(child.text(), parent.text()) == 0;
    return child.number() == parent.number();
}

void copyLink(VarRef child, const VarRef& parent) {
    if (!child.isText() && !parent.isText()) child.setNumber(parent.number());
    else child.setText(parent.text());
}

}  // namespace

// One cascaded change. Every file it touches is opened first (any message of the opening is
// shown before a lock is taken), then locked in turn within one 2-second allowance; the parent
// and the children are read, checked and written under those locks, and the files are committed
// as one. A failure is told only after every lock is released.
struct RelationManager::Cascade {
    explicit Cascade(bool useTxn)
        : txn(useTxn), deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockTimeoutMs)) {}
    bool txn = false;
    std::chrono::steady_clock::time_point deadline;
    struct Touched {
        RelationManager* rm;
        bool begun;
    };
    std::vector<Touched> touched;
    std::vector<RelationManager*> opened;
    std::function<int()> report;  // the message of the step that stopped it
    int level = Level::Benign;    // of a message shown while opening (before any lock)
    std::map<FileManager*, FileManager::LeftOut> unreadable;  // children that could not be read

    bool failWith(std::function<int()> r) {
        if (!report) report = std::move(r);
        return false;
    }
    bool failWrite(FileManager& fm) {
        FileManager::Failure f = fm.LastFailure();
        return failWith([&fm, f] { return fm.ReportFailure(f); });
    }

    // Opens `rm` and every file its relations may reach, without locks.
    bool openAll(RelationManager* rm) {
        std::vector<RelationManager*> todo{rm};
        while (!todo.empty()) {
            RelationManager* r = todo.back();
            todo.pop_back();
            if (std::find(opened.begin(), opened.end(), r) != opened.end() || !r->Me) continue;
            FileManager& fm = *r->Me;
            fm.Open();
            if (int l = fm.UseFile(); l != Level::Benign) {
                fm.Close();
                level = l;
                return false;
            }
            opened.push_back(r);
            for (const Relation& rel : r->Relations())
                if (rel.child && rel.other) todo.push_back(rel.other);
        }
        return true;
    }

    bool touch(RelationManager* rm) {
        for (auto& t : touched)
            if (t.rm == rm) return true;
        FileManager& fm = *rm->Me;
        touched.push_back({rm, false});
        if (txn) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (fm.File->begin(int(std::max<long long>(0, left))) != store::NoError) return failWrite(fm);
            touched.back().begun = true;
        }
        return true;
    }

    // The record at `pos` as it is now (read under the lock), checked against what this program
    // last read there: when another program changed or deleted it meanwhile, nothing is written.
    bool readParent(FileManager& fm, store::Position pos, std::string& img) {
        int err = fm.File->get(pos, img.data());
        std::string seen;
        if (err == store::RecordNotFound && pos) return changedByOther(fm);
        if (err != store::NoError) return failWrite(fm);
        if (fm.Watched(pos, seen) && seen != img) return changedByOther(fm);
        return true;
    }
    bool changedByOther(FileManager& fm) {
        return failWith([&fm] { return fm.Errors->ThrowFile(FileMsg::ChangedByOther, fm.FileName); });
    }

    bool put(FileManager& fm, store::Position pos, const std::string& after) {
        if (fm.File->put(pos, after.data()) != store::NoError) return failWrite(fm);
        return true;
    }

    bool remove(FileManager& fm, store::Position pos) {
        if (fm.File->remove(pos) != store::NoError) return failWrite(fm);
        return true;
    }

    // The children of a parent record through one relation: positions and images.
    bool children(const Relation& rel, const std::string& parent, std::vector<std::pair<store::Position, std::string>>& out) {
        FileManager& cf = *rel.other->Me;
        const RecordDesc& cr = *cf.Record;
        std::string probe(cr.size, '\0');
        cr.clear(probe.data());
        bool any = false;
        for (auto& [pf, chf] : rel.links) {
            VarRef pv = VarRef::of(*pf, const_cast<char*>(parent.data()));
            if (!isBlank(pv)) any = true;
            copyLink(VarRef::of(*chf, probe.data()), pv);
        }
        if (!any) return true;
        if (!touch(rel.other)) return false;
        int err = cf.File->set(rel.key, probe.data());
        std::string rec(cr.size, '\0');
        // A damaged record in the key order before a child is a child too (its key lies between
        // the parent's link and that child's): it cannot be changed, and is left as it is and
        // told. One after the last child may belong to another parent: it is left to the reads
        // that meet it.
        std::vector<store::Position> damaged;
        while (err == store::NoError) {
            err = cf.File->next(rec.data());
            if (err == store::DataFileDamaged && cf.File->position() &&
                std::find(damaged.begin(), damaged.end(), cf.File->position()) == damaged.end()) {
                damaged.push_back(cf.File->position());
                err = store::NoError;
                continue;
            }
            if (err != store::NoError) break;
            bool match = true;
            for (auto& [pf, chf] : rel.links)
                match = match && sameLink(VarRef::of(*chf, rec.data()), VarRef::of(*pf, const_cast<char*>(parent.data())));
            if (!match) break;
            for (store::Position p : damaged) unreadable[&cf].positions.insert(p);
            damaged.clear();
            out.emplace_back(cf.File->position(), rec);
        }
        if (err != store::NoError && err != store::NoMoreRecords) return failWrite(cf);
        return true;
    }

    bool linksChanged(const Relation& rel, const std::string& before, const std::string& after) {
        for (auto& [pf, chf] : rel.links)
            if (std::memcmp(before.data() + pf->offset, after.data() + pf->offset, pf->size) != 0) return true;
        return false;
    }

    // The parent record of `rm` changed from `before` to `after`: carry it to the children.
    bool updateChildren(RelationManager* rm, const std::string& before, const std::string& after) {
        for (const Relation& rel : rm->Relations()) {
            if (!rel.child || rel.updateMode == RI::None || !linksChanged(rel, before, after)) continue;
            std::vector<std::pair<store::Position, std::string>> kids;
            if (!children(rel, before, kids)) return false;
            if (kids.empty()) continue;
            FileManager& cf = *rel.other->Me;
            if (rel.updateMode == RI::Restrict)
                return failWith([&cf] { return cf.Errors->ThrowFile(FileMsg::RestrictUpdate, cf.FileName); });
            for (auto& [pos, img] : kids) {
                std::string next = img;
                for (auto& [pf, chf] : rel.links) {
                    VarRef cv = VarRef::of(*chf, next.data());
                    if (rel.updateMode == RI::Clear) cv.clear();
                    else copyLink(cv, VarRef::of(*pf, const_cast<char*>(after.data())));
                }
                if (!put(cf, pos, next) || !updateChildren(rel.other, img, next)) return false;
            }
        }
        return true;
    }

    // Deletes one record of `rm` with what its relations ask for.
    bool deleteRecord(RelationManager* rm, store::Position pos, const std::string& img) {
        for (const Relation& rel : rm->Relations()) {
            if (!rel.child || rel.deleteMode == RI::None) continue;
            std::vector<std::pair<store::Position, std::string>> kids;
            if (!children(rel, img, kids)) return false;
            if (kids.empty()) continue;
            FileManager& cf = *rel.other->Me;
            if (rel.deleteMode == RI::Restrict)
                return failWith([&cf] { return cf.Errors->ThrowFile(Msg::RestrictDelete, cf.FileName); });
            for (auto& [kpos, kimg] : kids) {
                if (rel.deleteMode == RI::Cascade) {
                    if (!deleteRecord(rel.other, kpos, kimg)) return false;
                } else {
                    std::string next = kimg;
                    for (auto& [pf, chf] : rel.links) VarRef::of(*chf, next.data()).clear();
                    if (!put(cf, kpos, next) || !updateChildren(rel.other, kimg, next)) return false;
                }
            }
        }
        return remove(*rm->Me, pos);
    }

    // Commits (ok) or rolls back every transaction and releases the files; false when the
    // commit failed (its report is kept). `aside`: the commit runs off the GUI thread while this
    // thread waits (a batch's commit syncs megabytes; the program stays live meanwhile).
    bool settle(bool ok, bool aside = false) {
        if (txn) {
            std::vector<store::File*> begun;
            for (auto& t : touched)
                if (t.begun) begun.push_back(t.rm->Me->File);
            if (ok) {
                if (commitHook()) commitHook()(-1);
                store::File* bad = nullptr;
                int err = store::NoError;
                auto commit = [&] { err = store::File::commitAll(begun, &bad); };
                if (aside) eng::runAside(commit);
                else commit();
                if (err != store::NoError) {
                    for (auto& t : touched)
                        if (t.rm->Me->File == bad) failWrite(*t.rm->Me);
                    ok = false;
                }
            } else {
                for (store::File* f : begun) f->rollback();
            }
        }
        for (RelationManager* r : opened) r->Me->Close();
        touched.clear();
        opened.clear();
        return ok;
    }

    // Tells what a settled change leaves to be told: the children that could not be read, or
    // what stopped it. Returns the level.
    int tell(bool ok) {
        if (ok) {
            for (auto& [fm, left] : unreadable)
                fm->TellLeftOut(left, QString::fromUtf8("Связанные записи, которые не удалось прочитать, оставлены "
                                                        "как есть: %1.").arg(left.Count()));
            unreadable.clear();
            return Level::Benign;
        }
        if (report) return report();
        return level == Level::Benign ? Level::Notify : level;
    }

    int finish(bool ok) { return tell(settle(ok)); }
};

RelationManager::~RelationManager() = default;

void RelationManager::SetCommitHook(std::function<void(int)> hook) {
    commitHook() = std::move(hook);
    // The driver's commit point of a group is "the journal written" (0), its first finished file
    // "the first file committed" (1).
    if (!commitHook()) return store::setGroupHook(nullptr);
    store::setGroupHook([](int stage) {
        if (commitHook() && stage >= 3) commitHook()(stage - 3);
    });
}

void RelationManager::Init(FileManager& file, bool useTransaction) {
    Me = &file;
    UseTransaction = useTransaction;
    relations_.clear();
    added_ = false;
    openedWith_.clear();
}

void RelationManager::Kill() {
    relations_.clear();
    openedWith_.clear();
    added_ = false;
    Me = nullptr;
}

void RelationManager::ensureRelations() {
    if (added_) return;
    added_ = true;
    DeferedAddRelations();
}

const std::vector<RelationManager::Relation>& RelationManager::Relations() {
    ensureRelations();
    return relations_;
}

void RelationManager::AddRelation(RelationManager& child, int updateMode, int deleteMode, int childKey) {
    relations_.push_back({&child, true, updateMode, deleteMode, childKey, {}});
}

void RelationManager::AddRelation(RelationManager& parent) { relations_.push_back({&parent, false, RI::None, RI::None, 0, {}}); }

void RelationManager::AddRelationLink(const FieldDesc& parentField, const FieldDesc& childField) {
    if (!relations_.empty()) relations_.back().links.emplace_back(&parentField, &childField);
}

void RelationManager::collectRelated(std::vector<RelationManager*>& out) {
    std::vector<RelationManager*> todo{this};
    std::vector<RelationManager*> seen{this};
    while (!todo.empty()) {
        RelationManager* r = todo.back();
        todo.pop_back();
        for (const Relation& rel : r->Relations()) {
            if (!rel.other || std::find(seen.begin(), seen.end(), rel.other) != seen.end()) continue;
            seen.push_back(rel.other);
            out.push_back(rel.other);
            todo.push_back(rel.other);
        }
    }
}

int RelationManager::Open() {
    ensureRelations();
    if (!Me) return Level::Program;
    if (int l = Me->Open(); l != Level::Benign) return l;
    std::vector<RelationManager*> related;
    if (openRelated_) collectRelated(related);
    std::vector<RelationManager*> opened;
    for (RelationManager* r : related) {
        if (!r->Me) continue;
        if (int l = r->Me->Open(); l != Level::Benign) {
            for (RelationManager* o : opened) o->Me->Close();
            Me->Close();
            return l;
        }
        opened.push_back(r);
    }
    openedWith_.push_back(std::move(opened));
    return Level::Benign;
}

int RelationManager::Close() {
    if (!Me) return Level::Benign;
    if (!openedWith_.empty()) {
        for (RelationManager* r : openedWith_.back())
            if (r->Me) r->Me->Close();
        openedWith_.pop_back();
    }
    return Me->Close();
}

int RelationManager::Update() {
    if (!Me) return Level::Program;
    if (int l = Me->UseFile(); l != Level::Benign) return l;
    ensureRelations();
    const std::uint32_t size = Me->Record->size;
    const store::Position pos = Me->Position();
    const std::string after(static_cast<const char*>(Me->Buffer), size);
    std::string before(size, '\0');
    Cascade c(UseTransaction);
    bool ok = c.openAll(this) && c.touch(this) && c.readParent(*Me, pos, before) && c.put(*Me, pos, after) &&
              c.updateChildren(this, before, after);
    int level = c.finish(ok);
    if (level == Level::Benign) Me->WatchWritten();
    return level;
}

int RelationManager::Delete() {
    if (!Me) return Level::Program;
    if (int l = Me->UseFile(); l != Level::Benign) return l;
    ensureRelations();
    const store::Position pos = Me->Position();
    std::string img(Me->Record->size, '\0');
    Cascade c(UseTransaction);
    bool ok = c.openAll(this) && c.touch(this) && c.readParent(*Me, pos, img) && c.deleteRecord(this, pos, img);
    return c.finish(ok);
}

// One batch of DeleteEach: from positions[i] on, the wanted records are deleted under one set of
// locks until the batch is full or the slice is used; committed as one. A record whose deletion
// fails undoes the batch: the records before it are deleted again without it, and it is left.
RelationManager::Outcome RelationManager::deleteBatch(const std::vector<store::Position>& positions, std::size_t& i,
                                                      const std::function<bool()>& wanted, eng::Pace& work,
                                                      std::function<int()>& failure) {
    Outcome out;
    std::vector<std::size_t> taken;  // the records of this batch, by index into positions
    std::size_t failedAt = positions.size();
    Cascade c(UseTransaction);
    bool ok = c.openAll(this);
    if (!ok) {  // the opening told why; nothing of the rest can be deleted
        out.failed = int(positions.size() - i);
        i = positions.size();
        c.settle(false);
        return out;
    }
    const std::uint32_t size = Me->Record->size;
    std::string img(size, '\0');
    for (; i < positions.size(); ++i) {
        if (!taken.empty() && (taken.size() >= kBatchRecords || work.SliceUsed())) break;
        if (Me->TryReget(positions[i]) != store::NoError) continue;  // gone meanwhile, or unreadable
        if (wanted && !wanted()) continue;
        Me->Watch();
        c.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockTimeoutMs);
        if (c.touch(this) && c.readParent(*Me, positions[i], img) && c.deleteRecord(this, positions[i], img)) {
            taken.push_back(i);
            continue;
        }
        failedAt = i++;
        break;
    }
    if (failedAt == positions.size()) {
        if (c.settle(true, true)) {
            c.tell(true);
            out.deleted = int(taken.size());
        } else {  // the commit failed: every record of the batch stays as it was
            out.failed = int(taken.size());
            if (!failure) failure = c.report;
        }
        return out;
    }
    // The failed record is left; the others of the batch are deleted without it.
    c.settle(false);
    if (!failure) failure = c.report ? c.report : [level = c.level] { return level == Level::Benign ? Level::Notify : level; };
    out.failed = 1;
    std::vector<store::Position> again;
    for (std::size_t k : taken) again.push_back(positions[k]);
    for (std::size_t k = 0; k < again.size();) {
        Outcome o = deleteBatch(again, k, wanted, work, failure);
        out.deleted += o.deleted;
        out.failed += o.failed;
    }
    return out;
}

RelationManager::Outcome RelationManager::DeleteEach(const std::vector<store::Position>& positions,
                                                     const std::function<bool()>& wanted, eng::Pace& work) {
    Outcome out;
    if (!Me || positions.empty()) return out;
    if (int l = Me->UseFile(); l != Level::Benign) {
        out.failed = int(positions.size());
        return out;
    }
    ensureRelations();
    work.SetTotal(int(positions.size()));
    std::function<int()> failure;
    bool told = false;
    std::size_t i = 0;
    while (i < positions.size()) {
        const Outcome o = deleteBatch(positions, i, wanted, work, failure);
        out.deleted += o.deleted;
        out.failed += o.failed;
        // The locks are free now: the first failure is told, once.
        if (failure && !told) {
            told = true;
            failure();
        }
        if (i < positions.size() && !work.Pause(int(i))) {
            out.stopped = true;
            break;
        }
    }
    return out;
}

}  // namespace vx
