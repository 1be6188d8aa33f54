// The keyed file driver: records on disk (checksums), adding, changing and removing them, and
// reading in key or file order with the quick scan's read-ahead.

#include "framework/store/store_impl.h"

namespace vx::store {

// Builds a slot image: the prefix, then a copy of the record. In OEM files the text fields are
// converted in that copy, so the caller's record is left as it was. A live slot's prefix is
// written a second time because its checksum covers the converted bytes, which exist only after
// the conversion.
void File::Impl::toDisk(const void* record, unsigned char* slot, std::uint32_t state, std::uint32_t next) const {
    fmt::SlotPrefix sp{state, next};
    std::memcpy(slot, &sp, sizeof sp);
    unsigned char* r = slot + sizeof sp;
    std::memcpy(r, record, recSize);
    if (desc.oem)
        for (auto [off, size] : texts) convertText(r + off, size, true);
    if (state == fmt::kLive) {  // a live slot's link field holds the checksum of its record
        // The CRC is taken over the record bytes as stored, so damagedSlot can check a slot
        // without converting it back.
        sp.next = fmt::crc32(r, recSize);
        std::memcpy(slot, &sp, sizeof sp);
    }
}

// A live slot whose record does not match its checksum (files that carry checksums).
bool File::Impl::damagedSlot(const unsigned char* slot) const {
    // Without the checksum flag no slot counts as damaged here. Free slots are never checked,
    // because their link field holds the next free position (see doRemove).
    if (!(h.flags & fmt::kSlotChecksums)) return false;
    auto sp = prefixOf(slot);
    return sp.state == fmt::kLive && sp.next != fmt::crc32(slot + sizeof sp, recSize);
}

// The reverse of toDisk: it copies the bytes after the prefix and converts the text back. It does
// not look at the slot's state; callers check that first.
void File::Impl::fromDisk(const unsigned char* slot, void* record) const {
    std::memcpy(record, slot + sizeof(fmt::SlotPrefix), recSize);
    if (desc.oem)
        for (auto [off, size] : texts) convertText(static_cast<unsigned char*>(record) + off, size, false);
}

// The prefix is copied out with memcpy, so the slot bytes need no particular alignment.
fmt::SlotPrefix File::Impl::prefixOf(const unsigned char* slot) {
    fmt::SlotPrefix sp;
    std::memcpy(&sp, slot, sizeof sp);
    return sp;
}

// The slot as this handle sees it (the transaction's change, else the disk).
void File::Impl::readSlot(Position p, std::vector<unsigned char>& out) {
    // Positions are 1-based. Position 0, or anything past slotCount, is no record.
    if (p == 0 || p > h.slotCount) fail(RecordNotFound, "no record at position " + std::to_string(p));
    // Inside a transaction the overlay's pending bytes win over both the read-ahead and the disk,
    // so a handle sees its own uncommitted changes. Those bytes skip the state and damage checks
    // below.
    if (inTxn) {
        auto it = overlay.find(p);
        if (it != overlay.end()) {
            out = it->second.now;
            return;
        }
    }
    out.resize(slotSize);
    // The read-ahead buffer is used only while aheadValid() holds. Otherwise one slot is read with
    // a single pread.
    auto a = aheadValid() ? ahead.find(p) : ahead.end();
    if (a != ahead.end()) std::memcpy(out.data(), aheadBuf.data() + a->second, slotSize);
    else if (preadFull(fd, out.data(), slotSize, slotOffset(p)) != slotSize)
        fail(DataFileDamaged, "data file truncated at record " + std::to_string(p));
    // A state other than live or free, or a live slot whose checksum fails, is reported as damage
    // instead of being returned.
    auto st = prefixOf(out.data()).state;
    if ((st != fmt::kLive && st != fmt::kFree) || damagedSlot(out.data()))
        fail(DataFileDamaged, "record " + std::to_string(p) + " damaged");
}

// A live record in memory form.
void File::Impl::readRecord(Position p, unsigned char* record) {
    // The slot goes into the shared slotBuf. doPut and doRemove later pass &slotBuf to change(),
    // so they rely on it still holding this slot.
    readSlot(p, slotBuf);
    if (prefixOf(slotBuf.data()).state != fmt::kLive) fail(RecordNotFound, "record " + std::to_string(p) + " deleted");
    fromDisk(slotBuf.data(), record);
}

// Records a slot's new bytes; `disk` is what readSlot just gave for it.
void File::Impl::change(Position p, std::vector<unsigned char> now, const std::vector<unsigned char>* disk) {
    // A slot changed earlier keeps the `before` of its first change, so the journal holds the
    // bytes as they were when the transaction started.
    auto it = overlay.find(p);
    if (it != overlay.end()) {
        it->second.now = std::move(now);
        return;
    }
    Change c{std::move(now), {}};
    // Slots past orig.slotCount were appended in this transaction and get an empty `before`.
    // writeJournal skips them; the journal's original file size covers them instead.
    if (p <= orig.slotCount) {
        if (disk) c.before = *disk;
        else {
            c.before.resize(slotSize);
            if (preadFull(fd, c.before.data(), slotSize, slotOffset(p)) != slotSize) fail(DataFileDamaged, "data file truncated");
        }
    }
    overlay.emplace(p, std::move(c));
}

// Keys are made from the text as it comes back from the disk: in an OEM file a character
// that 866 lacks is stored as a look-alike, and the key must match what BUILD sees.
bool File::Impl::encodeKey(const KeyTree& t, const unsigned char* record, unsigned char* out) const {
    // A file that is not OEM, or a key with no string part, is encoded straight from the record.
    if (!desc.oem) return t.codec().encode(record, out);
    bool text = false;
    for (const auto& part : t.codec().parts()) text = text || part.type == FieldType::String;
    if (!text) return t.codec().encode(record, out);
    // keyScratch is reused as scratch space through const_cast, even though this method is const.
    auto& v = const_cast<std::vector<unsigned char>&>(keyScratch);
    v.resize(recSize);
    // Only the key's parts are copied into the scratch record. Each string part is sent through
    // toOem and then fromOem to get its on-disk form.
    for (const auto& part : t.codec().parts()) {
        std::memcpy(v.data() + part.offset, record + part.offset, part.size);
        if (part.type == FieldType::String) {
            mapBytes(v.data() + part.offset, part.size, oem().toOem);
            mapBytes(v.data() + part.offset, part.size, oem().fromOem);
        }
    }
    return t.codec().encode(v.data(), out);
}

// Gives one entry per key, in the order of `keys`: the encoded key, then position p in the bytes
// from keyLen to entryLen. present[i] is false when encodeKey returns false, and such a record
// gets no entry in key i.
File::Impl::Keys File::Impl::encodeAll(const unsigned char* record, Position p) const {
    Keys k;
    for (auto& t : keys) {
        std::vector<unsigned char> e(t->entryLen());
        bool in = encodeKey(*t, record, e.data());
        KeyTree::putPos(e.data() + t->keyLen(), p);
        k.enc.push_back(std::move(e));
        k.present.push_back(in);
    }
    return k;
}

// Every check that can fail here (auto-numbering, duplicate keys, free-list sanity, a full file)
// runs before any key tree or header field is modified.
void File::Impl::doAdd(unsigned char* record) {
    std::vector<unsigned char> rec(record, record + recSize);
    for (auto& t : keys) {
        // Only auto-number keys whose field is zero are filled; a nonzero number is kept. The new
        // number is one past the number in the record that the key's last entry names. For
        // example, 41 gives 42, and an empty tree or a negative number gives 1.
        if (!t->desc().autoNumber || t->codec().number(rec.data()) != 0) continue;
        long long highest = 0;
        std::vector<unsigned char> e(t->entryLen()), other(recSize);
        if (t->lastEntry(e.data())) {
            readRecord(t->posOf(e.data()), other.data());
            highest = std::max(0LL, t->codec().number(other.data()));
        }
        if (!t->codec().setNumber(rec.data(), highest + 1))
            fail(AutoNumberFailed, "the number after " + std::to_string(highest) + " does not fit " + t->desc().name);
    }
    // Encoded with position 0, since no slot has been chosen yet. The real position is patched in
    // before the inserts.
    Keys k = encodeAll(rec.data(), 0);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (k.present[i] && keys[i]->desc().unique && keys[i]->hasKey(k.enc[i].data(), 0)) fail(DuplicateKey, keys[i]->desc().name);
    Position p;
    const std::vector<unsigned char>* disk = nullptr;
    // The head of the free list is reused first. Its link field names the next free slot, and the
    // check below guards against a broken chain.
    if (h.freeHead) {
        p = h.freeHead;
        readSlot(p, slotBuf);
        auto sp = prefixOf(slotBuf.data());
        if (sp.state != fmt::kFree || sp.next > h.slotCount) fail(DataFileDamaged, "list of free records damaged");
        h.freeHead = sp.next;
        // slotBuf still holds the free slot's bytes, which change() keeps as the slot's original.
        disk = &slotBuf;
    } else {
        if (h.slotCount == 0xFFFFFFF0u) fail(AccessDenied, "data file full");
        p = ++h.slotCount;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!k.present[i]) continue;
        KeyTree::putPos(k.enc[i].data() + keys[i]->keyLen(), p);
        keys[i]->insert(k.enc[i].data());
    }
    std::vector<unsigned char> slot(slotSize);
    // The link value passed in does not matter for a live slot, because toDisk replaces it with
    // the checksum.
    toDisk(rec.data(), slot.data(), fmt::kLive, 0);
    change(p, std::move(slot), disk);
    ++h.recordCount;
    std::memcpy(record, rec.data(), recSize);
    pos = p;
}

// All duplicate checks run before any erase or insert, so a DuplicateKey failure leaves every key
// tree untouched.
void File::Impl::doPut(Position p, const unsigned char* record) {
    std::vector<unsigned char> old(recSize);
    readRecord(p, old.data());
    Keys ko = encodeAll(old.data(), p), kn = encodeAll(record, p);
    std::vector<bool> changed(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Both encodings carry the same position p, so a key counts as changed only when its
        // presence differs or its key bytes differ. A key absent in both versions is unchanged.
        changed[i] = ko.present[i] != kn.present[i] || (kn.present[i] && ko.enc[i] != kn.enc[i]);
        if (changed[i] && kn.present[i] && keys[i]->desc().unique && keys[i]->hasKey(kn.enc[i].data(), p))
            fail(DuplicateKey, keys[i]->desc().name);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!changed[i]) continue;
        if (ko.present[i]) keys[i]->erase(ko.enc[i].data());
        if (kn.present[i]) keys[i]->insert(kn.enc[i].data());
    }
    std::vector<unsigned char> slot(slotSize);
    toDisk(record, slot.data(), fmt::kLive, 0);
    // slotBuf still holds this slot from readRecord, because encodeAll reads no slots.
    change(p, std::move(slot), &slotBuf);
    pos = p;
}

void File::Impl::doRemove(Position p) {
    std::vector<unsigned char> old(recSize);
    readRecord(p, old.data());
    Keys ko = encodeAll(old.data(), p);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (ko.present[i]) keys[i]->erase(ko.enc[i].data());
    // The zeroed slot is marked free and linked to the old head, then becomes the new head. The
    // most recently removed slot is therefore the first one doAdd reuses.
    std::vector<unsigned char> slot(slotSize, 0);
    fmt::SlotPrefix sp{fmt::kFree, h.freeHead};
    std::memcpy(slot.data(), &sp, sizeof sp);
    change(p, std::move(slot), &slotBuf);
    h.freeHead = p;
    --h.recordCount;
    pos = p;
}

KeyTree& File::Impl::key(int k) {
    // Key numbers are 1-based; seqKey 0 stands for file order in step().
    if (k < 1 || std::size_t(k) > keys.size()) fail(RecordNotFound, "no key " + std::to_string(k));
    return *keys[std::size_t(k) - 1];
}

// The record an entry names, in memory form; it lies in slotBuf until the next slot read.
const unsigned char* File::Impl::fetchEntry(KeyTree& t, const unsigned char* e) {
    Position p = t.posOf(e);
    readSlot(p, slotBuf);
    // A key entry that names a slot which is not live means the key file and the data disagree.
    // That is reported as KeyFileRebuild, not RecordNotFound.
    if (prefixOf(slotBuf.data()).state != fmt::kLive) fail(KeyFileRebuild, "key " + t.desc().name + " names a deleted record");
    unsigned char* r = slotBuf.data() + sizeof(fmt::SlotPrefix);
    if (desc.oem)
        for (auto [off, size] : texts) convertText(r + off, size, false);
    return r;
}

// Quick scan: the slots of the records a sequence will read next, read ahead in a few large
// reads. Valid for the view (change counter) they were read under.
void File::Impl::prefetch(std::vector<Position> ps) {
    // Sorting and removing duplicates lets neighbouring positions share one read. For example,
    // {7,3,4,5} becomes 3,4,5,7: one read of three slots from slotOffset(3), then one of a single
    // slot from slotOffset(7). `ahead` then maps 3 to 0, 4 to slotSize, 5 to 2*slotSize and 7 to
    // 3*slotSize.
    std::sort(ps.begin(), ps.end());
    ps.erase(std::unique(ps.begin(), ps.end()), ps.end());
    ahead.clear();
    aheadBuf.resize(ps.size() * slotSize);
    std::size_t i = 0;
    while (i < ps.size()) {
        std::size_t j = i + 1;
        while (j < ps.size() && ps[j] == ps[j - 1] + 1) ++j;
        std::size_t bytes = (j - i) * slotSize;
        if (preadFull(fd, aheadBuf.data() + i * slotSize, bytes, slotOffset(ps[i])) != bytes)
            fail(DataFileDamaged, "data file truncated at record " + std::to_string(ps[i]));
        for (std::size_t k = i; k < j; ++k) ahead.emplace(ps[k], k * slotSize);
        i = j;
    }
    aheadCounter = h.counter;
}

void File::Impl::step(bool forward, void* record) {
    auto out = static_cast<unsigned char*>(record);
    // seqKey 0 means file order; any other value is a key number for key().
    if (seqKey == 0) stepFileOrder(forward, out);
    else stepKey(forward, out);
}

// The next or previous live slot in file order. A damaged slot is reported by its position and
// the next step goes on past it.
void File::Impl::stepFileOrder(bool forward, unsigned char* out) {
    // Once past the end, a forward step fails at once. A backward step from there starts at the
    // last slot.
    if (forward && fileEnd) fail(NoMoreRecords);
    Position found = 0, bad = 0;
    std::vector<unsigned char> rec(recSize);
    readOp([&] {
        found = bad = 0;
        std::vector<unsigned char> s;
        // look returns true to stop the scan, on a damaged slot or a live one. Free slots return
        // false and the scan goes on.
        auto look = [&](Position p) {
            try {
                readSlot(p, s);
            } catch (const Fail& f) {
                if (f.code != DataFileDamaged) throw;
                bad = p;  // reported by its position; the next step goes on past it
                return true;
            }
            if (prefixOf(s.data()).state == fmt::kLive) found = p;
            return found != 0;
        };
        if (forward) {
            Position p = filePos + 1;
            // Read-ahead runs only on forward quick scans, and only when the next slot is not
            // already in a valid buffer. It covers up to aheadCount() consecutive positions from
            // p, capped at slotCount.
            if (quick && p <= h.slotCount && !(aheadValid() && ahead.count(p))) {
                std::vector<Position> ps;
                for (Position q = p; q <= h.slotCount && ps.size() < aheadCount(); ++q) ps.push_back(q);
                prefetch(std::move(ps));
            }
            for (; p <= h.slotCount; ++p)
                if (look(p)) break;
        } else {
            // From the end the scan starts at the last slot; otherwise it starts at the slot
            // before filePos. A filePos of 0 gives 0, the loop never runs, and the step ends in
            // NoMoreRecords.
            for (Position p = fileEnd ? h.slotCount : (filePos ? filePos - 1 : 0); p >= 1; --p)
                if (look(p)) break;
        }
        if (found) fromDisk(s.data(), rec.data());
    });
    // Damage takes precedence over a found record. filePos moves to the damaged position, so the
    // next forward step starts one past it and a backward step one before it.
    if (bad) {
        filePos = pos = bad;
        fileEnd = false;
        fail(DataFileDamaged, "record " + std::to_string(bad) + " damaged");
    }
    if (!found) {
        if (forward) fileEnd = true;
        else filePos = 0, fileEnd = false;
        fail(NoMoreRecords);
    }
    std::memcpy(out, rec.data(), recSize);
    filePos = pos = found;
    fileEnd = false;
}

// The next or previous entry of the sequence's key, and its record.
void File::Impl::stepKey(bool forward, unsigned char* out) {
    KeyTree& t = key(seqKey);
    // cur holds the last entry returned, key and position together. With curInclusive false, the
    // next forward step wants an entry strictly after it.
    if (forward && curEnd) fail(NoMoreRecords);
    std::vector<unsigned char>& e = entryBuf;
    e.resize(t.entryLen());
    bool found = false;
    const unsigned char* rec = nullptr;
    try {
        readOp([&] {
            if (forward) found = t.firstAtLeast(cur.data(), !curInclusive, e.data());
            else found = curEnd ? t.lastEntry(e.data()) : t.lastBelow(cur.data(), e.data());
            // The positions come from walking successive entries in key order. prefetch sorts
            // them, so records scattered across the file are read in a few reads.
            if (found && forward && quick && !(aheadValid() && ahead.count(t.posOf(e.data())))) {
                std::vector<Position> ps{t.posOf(e.data())};
                std::vector<unsigned char> x(e), y(e.size());
                while (ps.size() < aheadCount() && t.firstAtLeast(x.data(), true, y.data())) {
                    ps.push_back(t.posOf(y.data()));
                    x.swap(y);
                }
                prefetch(std::move(ps));
            }
            if (found) rec = fetchEntry(t, e.data());
        });
    } catch (const Fail& f) {
        // found is true here only if the failure came while reading the located record. The cursor
        // moves onto that entry, so the next step goes past it; otherwise the cursor stays
        // unchanged.
        if (f.code == DataFileDamaged && found) {  // the next step goes on past the damaged record
            cur.assign(e.begin(), e.end());
            curInclusive = false;
            curEnd = false;
            pos = t.posOf(e.data());
        }
        throw;
    }
    if (!found) {
        if (forward) curEnd = true;
        else cur.assign(t.entryLen(), 0), curInclusive = true, curEnd = false;
        fail(NoMoreRecords);
    }
    // rec points into slotBuf, so it is copied out before any further slot read overwrites it.
    std::memcpy(out, rec, recSize);
    cur.assign(e.begin(), e.end());
    curInclusive = false;
    curEnd = false;
    pos = t.posOf(e.data());
}

}  // namespace vx::store
