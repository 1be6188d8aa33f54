// The keyed file driver: file names, the header and the view of the file, opening (with its
// format checks), closing and creating.

#include "framework/store/store_impl.h"

#include <dirent.h>

#include <csignal>
#include <cstdlib>

namespace vx::store {

std::string File::Impl::base() const {
    std::string n = desc.name;
    auto slash = n.rfind('/');
    auto dot = n.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) n = n.substr(0, dot);
    return prefix() + n;
}

std::string File::Impl::dataPath() const {
    std::string n = desc.name;
    auto slash = n.rfind('/');
    auto dot = n.rfind('.');
    bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return prefix() + (hasExt ? n : n + ".DAT");
}

DataHeader File::Impl::newHeader() const {
    DataHeader nh{};
    std::memcpy(nh.magic, fmt::kDataMagic, 8);
    nh.version = fmt::kVersion;
    nh.headerSize = kPage;
    nh.recordSize = recSize;
    nh.fieldSig = fieldSig;
    nh.flags = (desc.oem ? 1 : 0) | fmt::kSlotChecksums;
    nh.keyCount = std::uint32_t(keys.size());
    nh.crc = headerCrc(nh);
    return nh;
}

// Reads the header. A checksum failure is read again: a commit rewriting the header changes
// it between two reads, a damaged header reads the same every time and fails at once. Every
// failure here is final (seen stays unset), so a reader never waits on a damaged file.
//
// A damaged header of a file that is still plainly this declaration's data file (magic, format
// version, record size, field layout, code page and number of keys as declared) holds nothing
// that cannot be recomputed from the slots: it is "Key File Must Be Rebuilt", and the BUILD that
// follows makes it again (mendHeader). Anything else is the file's damage for good.
DataHeader File::Impl::readHeader() {
    DataHeader nh{}, prev{};
    seen = ~0ull;
    bool damaged = false;
    for (int attempt = 0;; ++attempt) {
        if (preadFull(fd, &nh, sizeof nh, 0) != sizeof nh) fail(DataFileDamaged, "data file shorter than its header");
        if (std::memcmp(nh.magic, fmt::kDataMagic, 8) != 0) fail(DataFileDamaged, "not a data file of this program");
        if (nh.crc == headerCrc(nh)) break;
        if ((attempt >= 3 && std::memcmp(&nh, &prev, sizeof nh) == 0) || attempt > 20) {
            damaged = true;
            break;
        }
        prev = nh;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (nh.version != fmt::kVersion || nh.headerSize != kPage) fail(DataFileDamaged, "data file of another format version");
    if (nh.recordSize != recSize) fail(BadDeclaration, "record size " + std::to_string(nh.recordSize) + " in the file, " + std::to_string(recSize) + " declared");
    if (nh.fieldSig != fieldSig) fail(BadDeclaration, "field layout differs from the file's");
    if ((nh.flags & 1) != (desc.oem ? 1u : 0u)) fail(BadDeclaration, "code page differs from the file's");
    if (nh.keyCount != keys.size()) fail(BadDeclaration, "number of keys differs from the file's");
    if (nh.recordCount > nh.slotCount || nh.freeHead > nh.slotCount) damaged = true;
    headerMended = false;
    if (damaged) {
        if (!mending) fail(KeyFileRebuild, "data file header damaged");
        nh = mendHeader(nh);
        headerMended = true;
    }
    seen = nh.counter;
    return nh;
}

// The header made again for a BUILD: what the declaration gives, the slots that the file holds
// whole, and a change counter above every counter the file and its keys have shown, so that
// every reader notices. The BUILD recounts the records and the free list and writes it.
DataHeader File::Impl::mendHeader(const DataHeader& damaged) {
    DataHeader nh = newHeader();
    const std::uint64_t size = fileSize(fd);
    nh.slotCount = size > kPage ? std::uint32_t((size - kPage) / slotSize) : 0;
    std::uint64_t counter = damaged.counter < (1ull << 62) ? damaged.counter : 0;  // a flipped high bit: not a count
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const int kfd = ::open(keyPath(int(k) + 1).c_str(), O_RDONLY | O_CLOEXEC);
        if (kfd < 0) continue;
        KeyHeader kh{};
        if (preadFull(kfd, &kh, sizeof kh, 0) == sizeof kh && kh.crc == headerCrc(kh)) counter = std::max(counter, kh.counter);
        ::close(kfd);
    }
    nh.counter = (counter | 1) + 1;
    nh.keyGen = damaged.keyGen;
    // Whether the slots carry checksums: the flag as it was, unless the slots say otherwise.
    std::uint32_t live = 0, summed = 0;
    std::vector<unsigned char> slot(slotSize);
    for (Position p = 1; p <= nh.slotCount && live < 64; ++p) {
        if (preadFull(fd, slot.data(), slotSize, slotOffset(p)) != slotSize) break;
        fmt::SlotPrefix sp = prefixOf(slot.data());
        if (sp.state != fmt::kLive) continue;
        ++live;
        if (sp.next == fmt::crc32(slot.data() + sizeof sp, recSize)) ++summed;
    }
    nh.flags = (desc.oem ? 1u : 0u) | (live ? (summed * 2 > live ? fmt::kSlotChecksums : 0u) : (damaged.flags & fmt::kSlotChecksums));
    nh.crc = headerCrc(nh);
    return nh;
}

std::uint64_t File::Impl::diskCounter() {
    if (hdrMap) return __atomic_load_n(reinterpret_cast<const std::uint64_t*>(static_cast<const char*>(hdrMap) + offsetof(DataHeader, counter)), __ATOMIC_ACQUIRE);
    std::uint64_t c = 0;
    if (preadFull(fd, &c, sizeof c, offsetof(DataHeader, counter)) != sizeof c) fail(DataFileDamaged, "data file shorter than its header");
    return c;
}

// A data file shorter than its slots: the last one was cut short (a disk that filled up, a copy
// broken off). The whole slots before it are intact; a BUILD sets the short one aside.
void File::Impl::checkSize(const DataHeader& nh) {
    if (fileSize(fd) < kPage + std::uint64_t(nh.slotCount) * slotSize && !mending) fail(KeyFileRebuild, "data file truncated");
}

// Under the write lock of a BUILD: a slot cut short at the end of the file is copied into
// NAME.BAD (kept beside the file, never overwritten) and cut off; the header counts the whole
// slots only. Done again after a crash, since the copy is made before anything is cut.
void File::Impl::setAsideTail(DataHeader& nh) {
    const std::uint64_t size = fileSize(fd);
    const std::uint32_t whole = size > kPage ? std::uint32_t((size - kPage) / slotSize) : 0;
    if (nh.slotCount > whole) {
        nh.slotCount = whole;
        if (nh.freeHead > whole) nh.freeHead = 0;
        if (nh.recordCount > whole) nh.recordCount = whole;
    }
    const std::uint64_t end = kPage + std::uint64_t(nh.slotCount) * slotSize;
    if (size <= end || (size - kPage) % slotSize == 0) return;
    std::vector<unsigned char> tail(std::size_t(size - end));
    if (preadFull(fd, tail.data(), tail.size(), end) != tail.size()) failErrno("read " + dataPath());
    // A copy that an interrupted BUILD already made of these very bytes is kept, not made twice.
    auto sameBytes = [&](const std::string& path) {
        const int bfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (bfd < 0) return false;
        std::vector<unsigned char> had(tail.size());
        const bool same = fileSize(bfd) == tail.size() && preadFull(bfd, had.data(), had.size(), 0) == had.size() && had == tail;
        ::close(bfd);
        return same;
    };
    std::string bad = base() + ".BAD";
    bool have = false;
    for (int n = 2; ::access(bad.c_str(), F_OK) == 0; ++n) {
        if ((have = sameBytes(bad))) break;
        bad = base() + "." + std::to_string(n) + ".BAD";
    }
    if (!have) {
        writeFileAtomically(bad, tail.data(), tail.size());
        syncDir(bad);
    }
    repaired.badFile = bad;
    repaired.badBytes = tail.size();
    if (::ftruncate(fd, off_t(end)) != 0) failErrno("truncate " + dataPath());
    syncFd(fd);
}

void File::Impl::openKeyFiles() {
    for (std::size_t k = 0; k < keys.size(); ++k) {
        KeyTree& t = *keys[k];
        if (t.fd >= 0) ::close(t.fd);
        t.fd = ::open(keyPath(int(k) + 1).c_str(), (fdWritable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (t.fd < 0) {
            if (errno == ENOENT) fail(KeyFileRebuild, keyPath(int(k) + 1) + " missing");
            failErrno("open " + keyPath(int(k) + 1));
        }
        t.dropCache();
    }
}

void File::Impl::closeKeyFiles() {
    for (auto& t : keys) {
        if (t->fd >= 0) ::close(t->fd);
        t->fd = -1;
        t->dropCache();
    }
}

// Re-reads every key file header and checks that it matches the data header `nh`.
void File::Impl::loadKeyHeaders(const DataHeader& nh) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
        KeyTree& t = *keys[k];
        KeyHeader kh{};
        if (preadFull(t.fd, &kh, sizeof kh, 0) != sizeof kh) fail(KeyFileRebuild, keyPath(int(k) + 1) + ": key file truncated");
        std::string why = t.checkHeader(kh, fileSize(t.fd));
        if (why.empty() && (kh.counter != nh.counter || kh.keyGen != nh.keyGen)) why = "key file does not match its data file";
        if (!why.empty()) fail(KeyFileRebuild, keyPath(int(k) + 1) + ": " + why);
        t.h = t.orig = kh;
        t.dropCache();
    }
}

// Brings the view up to the file's current state. Called without the write lock at the start
// of every read attempt, and with it at the start of a transaction.
void File::Impl::refresh() {
    DataHeader nh = readHeader();
    if (nh.counter & 1) {
        waitForCommit();
        nh = readHeader();
        if (nh.counter & 1) fail(FileLocked, "a commit is in progress");
    }
    if (viewValid && nh.counter == h.counter && nh.keyGen == h.keyGen) {
        h = nh;
        for (auto& t : keys) t->trimCache();
        return;
    }
    checkSize(nh);
    if (!viewValid || nh.keyGen != h.keyGen) openKeyFiles();
    loadKeyHeaders(nh);
    h = nh;
    viewValid = true;
}

// The counter is odd: a commit is writing, or its writer died. Wait for the write lock; whoever
// gets it with the counter still odd undoes the interrupted commit from the journal.
void File::Impl::waitForCommit() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    Backoff b;
    for (;;) {
        if ((diskCounter() & 1) == 0) return;
        if (holdsWrite) {
            recoverLocked();
            return;
        }
        if (fdWritable && tryLock(fd, F_WRLCK, kLockWrite)) {
            recoverUnderWriteLock();
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) fail(FileLocked, "a commit did not finish in time");
        b.wait();
    }
}

void File::Impl::openFiles(int openMode, bool checkKeys) {
    try {
        openFilesOrThrow(openMode, checkKeys);
    } catch (...) {
        closeFiles();
        throw;
    }
}

void File::Impl::openFilesOrThrow(int openMode, bool checkKeys) {
    closeFiles();
    if (!declError.empty()) fail(BadDeclaration, declError);
    int access = openMode & 0x0F;
    share = openMode & 0xF0;
    bool wantWrite = access != 0;
    std::string dp = dataPath();
    fd = ::open(dp.c_str(), O_RDWR | O_CLOEXEC);
    fdWritable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM) && !wantWrite) fd = ::open(dp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) fail(FileNotFound, dp);
        if (errno == EACCES || errno == EROFS || errno == EPERM) fail(AccessDenied, dp);
        failErrno("open " + dp);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) fail(DataFileDamaged, dp + " is not a regular file");
    if (st.st_size >= off_t(kPage)) {  // the driver never makes a data file shorter than its header page
        hdrMap = ::mmap(nullptr, kPage, PROT_READ, MAP_SHARED, fd, 0);
        if (hdrMap == MAP_FAILED) hdrMap = nullptr;
    }
    // A BUILD says so before it takes the file for itself: an opener refused meanwhile waits.
    // A handle refused the file holds no build lock while it waits.
    auto attempt = [&] {
        bool building = mending && tryLock(fd, F_WRLCK, kLockBuild);
        const bool got = takeOpenLocks(wantWrite);
        if (!got && building) unlock(fd, kLockBuild);
        // A repairer that had it closed the file in between: no other can hold it now.
        if (got && mending && !building && share != 0x40) tryLock(fd, F_WRLCK, kLockBuild);
        return got;
    };
    bool ok = attempt();
    if (!ok) {
        // Refused while another handle rebuilds the file: that is over soon, and the file is
        // then usable as it is, so wait for it rather than report the file as in use. A build
        // takes its lock a moment after the file: "no build" is believed when seen twice.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBuildWaitMs);
        Backoff b;
        for (int idle = 0; !(ok = attempt()) && idle < 2 && std::chrono::steady_clock::now() < deadline; b.wait(deadline))
            idle = buildRunning() ? 0 : idle + 1;
    }
    if (!ok) fail(AccessDenied, dp + " is in use by another program");
    writable = wantWrite;
    if (wantWrite && fdWritable) clearDeadTemps();
    if (fdWritable && journalValid() && tryLock(fd, F_WRLCK, kLockWrite)) {
        recoverUnderWriteLock();
    }
    if (wantWrite && fdWritable) addChecksums();
    viewValid = false;
    if (checkKeys) {
        opened = true;  // readOp needs it; cleared again by the caller on failure
        readOp([&] {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                try {
                    keys[k]->checkAll();
                } catch (const Fail& e) {
                    if (e.code != KeyFileRebuild) throw;
                    fail(KeyFileRebuild, keyPath(int(k) + 1) + ": " + e.detail);
                }
            }
        });
    } else {
        h = readHeader();
        checkSize(h);
        if (h.counter & 1) {
            waitForCommit();
            h = readHeader();
        }
    }
    opened = true;
    pos = 0;
    seqKey = 0;
    filePos = 0;
    fileEnd = false;
}

// A data file written before records carried checksums gets them on its first open for
// writing: each live slot's link field (unused in a live slot) takes its record's checksum,
// then the header says so. Cut short, it is simply done again; until then nothing is checked.
// Opened for reading only, such a file is read as it is.
void File::Impl::addChecksums() {
    if (mending) return;  // the BUILD decides from the slots themselves
    DataHeader nh = readHeader();
    if (nh.flags & fmt::kSlotChecksums) return;
    if (!lockWriter(fd, kWriteTimeoutMs)) return;  // busy: the next open does it
    holdsWrite = true;
    try {
        nh = readHeader();
        if (!(nh.flags & fmt::kSlotChecksums) && !(nh.counter & 1)) {
            checkSize(nh);
            std::vector<unsigned char> buf;
            const Position chunk = std::max<Position>(1, (1u << 20) / slotSize);
            for (Position from = 1; from <= nh.slotCount; from += chunk) {
                Position cnt = std::min<Position>(chunk, nh.slotCount - from + 1);
                buf.resize(std::size_t(cnt) * slotSize);
                if (preadFull(fd, buf.data(), buf.size(), slotOffset(from)) != buf.size()) fail(DataFileDamaged, "data file truncated");
                for (Position i = 0; i < cnt; ++i) {
                    unsigned char* sl = buf.data() + std::size_t(i) * slotSize;
                    fmt::SlotPrefix sp = prefixOf(sl);
                    if (sp.state != fmt::kLive) continue;
                    sp.next = fmt::crc32(sl + sizeof sp, recSize);
                    std::memcpy(sl, &sp, sizeof sp);
                }
                pwriteFull(fd, buf.data(), buf.size(), slotOffset(from));
            }
            syncFd(fd);
            nh.flags |= fmt::kSlotChecksums;
            nh.crc = headerCrc(nh);
            pwriteFull(fd, &nh, sizeof nh, 0);
            syncFd(fd);
        }
    } catch (...) {
        releaseWrite();
        throw;
    }
    releaseWrite();
}

bool File::Impl::takeOpenLocks(bool wantWrite) {
    if (share == 0x10 || share == 0x30) return tryLock(fd, F_WRLCK, kLockOpen) && tryLock(fd, F_WRLCK, kLockWriters);
    if (share == 0x20) return tryLock(fd, F_RDLCK, kLockOpen) && tryLock(fd, F_WRLCK, kLockWriters);
    return tryLock(fd, F_RDLCK, kLockOpen) && (!wantWrite || tryLock(fd, F_RDLCK, kLockWriters));
}

// Another handle, of this program or another, is rebuilding the file now.
bool File::Impl::buildRunning() {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kLockBuild);
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;  // held by another handle (this one's own lock is no conflict)
}

// Temporary files of this data file (NAME.K01.tmp<pid>_<n>, NAME.BAD.tmp<pid>_<n> and their
// like) that a process left behind when it was killed half-way: they are ours by name, and a
// process that no longer runs will never finish them.
void File::Impl::clearDeadTemps() {
    const std::string dp = dataPath();
    const std::string dirPath = dirOf(dp);
    const std::string b = base();
    auto nameOf = [](const std::string& p) {
        auto s = p.rfind('/');
        return s == std::string::npos ? p : p.substr(s + 1);
    };
    const std::string stem = nameOf(b) + ".";
    std::vector<std::string> ours{nameOf(dp), nameOf(b) + ".BAD"};
    for (std::size_t k = 0; k < keys.size(); ++k) ours.push_back(nameOf(keyPath(int(k) + 1)));
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return;
    std::vector<std::string> dead;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n.compare(0, stem.size(), stem) != 0) continue;
        const auto t = n.rfind(".tmp");
        if (t == std::string::npos) continue;
        const std::string owner = n.substr(0, t), tag = n.substr(t + 4);
        const auto us = tag.find('_');
        if (us == std::string::npos || us == 0 || us + 1 == tag.size()) continue;
        if (tag.find_first_not_of("0123456789_") != std::string::npos || tag.find('_', us + 1) != std::string::npos) continue;
        bool named = std::find(ours.begin(), ours.end(), owner) != ours.end();
        // NAME.2.BAD, NAME.3.BAD ...
        if (!named && owner.size() > stem.size() + 4 && owner.compare(owner.size() - 4, 4, ".BAD") == 0) {
            const std::string mid = owner.substr(stem.size(), owner.size() - 4 - stem.size());
            named = !mid.empty() && mid.find_first_not_of("0123456789") == std::string::npos;
        }
        if (!named) continue;
        const long pid = std::strtol(tag.substr(0, us).c_str(), nullptr, 10);
        if (pid <= 0 || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        dead.push_back(dirPath + "/" + n);
    }
    ::closedir(dir);
    for (const std::string& p : dead) ::unlink(p.c_str());
}

void File::Impl::closeFiles() {
    if (inTxn) rollbackTxn();
    releaseWrite();
    closeKeyFiles();
    if (jfd >= 0) ::close(jfd);
    if (hdrMap) ::munmap(hdrMap, kPage);
    hdrMap = nullptr;
    if (fd >= 0) ::close(fd);  // drops every lock of this handle
    jfd = fd = -1;
    opened = writable = fdWritable = viewValid = false;
    overlay.clear();
}

void File::Impl::doCreate() {
    if (!declError.empty()) fail(BadDeclaration, declError);
    std::string dp = dataPath();
    struct stat st {};
    if (::stat(dp.c_str(), &st) == 0) return;
    // Creators of one directory take turns, so two first users do not both create.
    int dfd = ::open(dirOf(dp).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        if (errno == ENOENT) fail(FileNotFound, dirOf(dp));
        failErrno("open " + dirOf(dp));
    }
    struct Unlock {
        int fd;
        ~Unlock() { ::flock(fd, LOCK_UN), ::close(fd); }
    } guard{dfd};
    while (::flock(dfd, LOCK_EX) != 0)
        if (errno != EINTR) failErrno("lock " + dirOf(dp));
    if (::stat(dp.c_str(), &st) == 0) return;
    // Key files first: a data file is never seen without them.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        std::vector<unsigned char> img(2 * kPage, 0);
        KeyHeader kh = keys[k]->emptyHeader(0, 0);
        kh.crc = headerCrc(kh);
        std::memcpy(img.data(), &kh, sizeof kh);
        Page& leaf = *reinterpret_cast<Page*>(img.data() + kPage);
        leaf.b[4] = fmt::kLeaf;
        keys[k]->sealPage(leaf);
        writeFileAtomically(keyPath(int(k) + 1), img.data(), img.size());
    }
    std::vector<unsigned char> img(kPage, 0);
    DataHeader nh = newHeader();
    std::memcpy(img.data(), &nh, sizeof nh);
    writeFileAtomically(dp, img.data(), img.size());
    syncDir(dp);
}

}  // namespace vx::store
