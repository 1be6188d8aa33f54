/*
 * Opens compiled HTML help archives through chmlib and reads their topics and table of contents.
 * ChmArchive::open first checks the raw file bytes with headerIsSound before chm_open sees them,
 * then checks the opened archive's unit list and reset table with structureIsSound, and only then
 * builds the archive. The constructor lists the archive's files and reads /#SYSTEM for the
 * contents file, default topic and title. read finds an object through resolve, exactly or
 * case-insensitively. contents reads the contents file and hands it to parseSitemap, which reads
 * tags with readTag and nests entries by their ul depth with buildTree.
 */
#include "chm.h"

#include "framework/types/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <chm_lib.h>

#include <span>

namespace vx::platform {
namespace {

// A damaged archive may claim objects of any length; nothing in a help file is this large.
constexpr LONGUINT64 kMaxObjectSize = 64u << 20;

// Replaces the named entities amp, lt, gt, quot, apos and nbsp and the numeric ones; anything it
// does not recognise stays as literal text, and text without '&' is returned unchanged.
QString decodeEntities(QStringView s) {
    if (!s.contains(u'&')) return s.toString();
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'&') {
            out += s[i];
            continue;
        }
        const qsizetype semi = s.indexOf(u';', i);
        // Only a ';' at most 10 characters after the '&' can end an entity; otherwise the '&' is
        // copied and scanning goes on at the next character.
        if (semi < 0 || semi - i > 10) {
            out += s[i];
            continue;
        }
        const QStringView name = s.mid(i + 1, semi - i - 1);
        char32_t c = 0;
        if (name == u"amp") c = '&';
        else if (name == u"lt") c = '<';
        else if (name == u"gt") c = '>';
        else if (name == u"quot") c = '"';
        else if (name == u"apos") c = '\'';
        else if (name == u"nbsp") c = 0xA0;
        else if (name.startsWith(u'#')) {
            bool ok = false;
            // "&#x41;" gives the name "#x41", so "41" is read in base 16 as 0x41; "&#65;" reads
            // "65" in base 10 and gives the same character.
            const uint v = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                   : name.mid(1).toUInt(&ok, 10);
            // A zero, unparsable or out-of-range number leaves c at 0, so the entity is kept as
            // text.
            if (ok && v > 0 && v <= 0x10FFFF) c = v;
        }
        if (!c) {
            out += s[i];
            continue;
        }
        out += QString::fromUcs4(&c, 1);
        // The loop's ++i then moves past the ';'.
        i = semi;
    }
    return out;
}

struct Tag {
    QString name;  // lower case, "/ul" for a closing tag
    QList<std::pair<QString, QString>> attributes;  // names lower case
    // Returns the first attribute of that name; a missing attribute and an empty value both give
    // an empty string.
    QString attribute(const QString& n) const {
        for (const auto& a : attributes)
            if (a.first == n) return a.second;
        return {};
    }
};

// Reads the tag that starts at s[i] == '<'; i ends after its '>'.
Tag readTag(const QString& s, qsizetype& i) {
    Tag t;
    const qsizetype n = s.size();
    ++i;
    auto skipBlanks = [&] {
        while (i < n && s[i].isSpace()) ++i;
    };
    skipBlanks();
    // The name stops at '/' only after its first character, so "</ul>" reads as "/ul" while
    // "<br/>" reads as "br".
    const qsizetype nameStart = i;
    while (i < n && !s[i].isSpace() && s[i] != u'>' && !(s[i] == u'/' && i > nameStart)) ++i;
    t.name = s.mid(nameStart, i - nameStart).toLower();
    while (i < n && s[i] != u'>') {
        skipBlanks();
        // A '/' among the attributes, as in a self-closing "<param .../>", is stepped over.
        if (i < n && s[i] == u'/') {
            ++i;
            continue;
        }
        const qsizetype an = i;
        while (i < n && !s[i].isSpace() && s[i] != u'=' && s[i] != u'>') ++i;
        QString attr = s.mid(an, i - an).toLower();
        skipBlanks();
        QString value;
        // An attribute without '=' is kept with an empty value.
        if (i < n && s[i] == u'=') {
            ++i;
            skipBlanks();
            // A quoted value runs to the matching quote and may hold blanks and '>'; an
            // unterminated one runs to the end of the text.
            if (i < n && (s[i] == u'"' || s[i] == u'\'')) {
                const QChar q = s[i++];
                const qsizetype vs = i;
                while (i < n && s[i] != q) ++i;
                value = decodeEntities(QStringView(s).mid(vs, i - vs));
                if (i < n) ++i;
            } else {
                // An unquoted value ends at a blank or '>'.
                const qsizetype vs = i;
                while (i < n && !s[i].isSpace() && s[i] != u'>') ++i;
                value = decodeEntities(QStringView(s).mid(vs, i - vs));
            }
        }
        if (!attr.isEmpty()) t.attributes.append({attr, value});
        else if (i < n && s[i] != u'>') ++i;  // a stray character: step over it
    }
    // Steps past the '>', so the caller's next search starts after this tag; at the end of the
    // text i stays at n.
    if (i < n) ++i;
    return t;
}

// One contents entry with the ul depth at which its object closed.
struct Flat {
    int depth;
    HelpContentsEntry entry;
};

// Takes entries from pos while they are at least depth deep; a deeper entry and those after it
// become children of the last entry taken at this level. For depths 0,1,1,0 it returns two
// entries, the first with two children. It stops at a shallower entry and leaves pos there for the
// caller.
std::vector<HelpContentsEntry> buildTree(const std::vector<Flat>& flat, std::size_t& pos, int depth) {
    std::vector<HelpContentsEntry> out;
    while (pos < flat.size() && flat[pos].depth >= depth) {
        if (flat[pos].depth > depth && !out.empty()) {
            std::vector<HelpContentsEntry> kids = buildTree(flat, pos, depth + 1);
            for (auto& k : kids) out.back().children.push_back(std::move(k));
            continue;
        }
        out.push_back(flat[pos].entry);  // a deeper entry with no parent joins this level
        ++pos;
    }
    return out;
}

// Archive paths are decoded as UTF-8.
QString fromArchivePath(const char* p) { return QString::fromUtf8(p); }

// chm_enumerate callback: context is the QStringList being filled, and enumeration goes on for
// every unit.
int collectFiles(chmFile*, chmUnitInfo* ui, void* context) {
    const QString path = fromArchivePath(ui->path);
    // Internal objects: "::DataSpace/...", "/#SYSTEM", "/$OBJINST", and directories.
    if (path.startsWith(u'/') && !path.startsWith(u"/#") && !path.startsWith(u"/$") && !path.endsWith(u'/'))
        static_cast<QStringList*>(context)->append(path);
    return CHM_ENUMERATOR_CONTINUE;
}

struct Unit {
    LONGUINT64 start, length;
    int space;
};

// Records start, length and space of every unit, internal ones included, for structureIsSound.
int collectUnits(chmFile*, chmUnitInfo* ui, void* context) {
    static_cast<std::vector<Unit>*>(context)->push_back({ui->start, ui->length, ui->space});
    return CHM_ENUMERATOR_CONTINUE;
}

// Gives only objects stored uncompressed and no longer than maxLength; a zero-length object is
// returned without a read, and a short read gives nullopt.
std::optional<QByteArray> readUncompressed(chmFile* h, const char* path, LONGUINT64 maxLength) {
    ::chmUnitInfo ui{};
    if (::chm_resolve_object(h, path, &ui) != CHM_RESOLVE_SUCCESS || ui.space != CHM_UNCOMPRESSED ||
        ui.length > maxLength)
        return std::nullopt;
    QByteArray data(static_cast<qsizetype>(ui.length), '\0');
    if (ui.length && ::chm_retrieve_object(h, &ui, reinterpret_cast<unsigned char*>(data.data()), 0,
                                           static_cast<LONGINT64>(ui.length)) != static_cast<LONGINT64>(ui.length))
        return std::nullopt;
    return data;
}

// Little-endian value of bytes bytes at at: bytes 0x34 0x12 with bytes 2 give 0x1234. The callers
// check beforehand that these bytes lie inside d.
LONGUINT64 le(const QByteArray& d, qsizetype at, int bytes) {
    LONGUINT64 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
    return v;
}

// Zero is not a power of two here.
bool powerOfTwo(LONGUINT64 v) { return v && !(v & (v - 1)); }

// ENCINT of the directory: 7 bits a byte, most significant first, high bit set on all but the last.
bool encint(const QByteArray& d, qsizetype& pos, qsizetype end, LONGUINT64& out) {
    out = 0;
    // At most 9 bytes are taken; no ending byte within them or before end fails. Bytes 0x81 0x00
    // give 1 << 7 | 0 = 128.
    for (int i = 0; i < 9 && pos < end; ++i) {
        const auto b = static_cast<unsigned char>(d[pos++]);
        out = out << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

// A directory entry chm_open looks up when the archive is compressed.
struct CompressedEntry {
    const char* name;
    LONGUINT64 space = 2, start = 0, length = 0;
    // Set once a listing entry with this name has been found; until then the other fields mean
    // nothing.
    bool seen = false;
};

// Walks the listing chunks of the directory and notes where each wanted entry lies; false when a
// chunk is damaged or an entry is listed twice with different places.
bool findEntries(const QByteArray& f, LONGUINT64 listingOffset, LONGUINT64 chunkLength, LONGUINT64 chunks,
                 std::span<CompressedEntry> found) {
    for (LONGUINT64 c = 0; c < chunks; ++c) {
        const auto at = static_cast<qsizetype>(listingOffset + c * chunkLength);
        // Chunks that do not start with "PMGL" are skipped.
        if (f.mid(at, 4) != "PMGL") continue;
        const LONGUINT64 freeSpace = le(f, at + 4, 4);
        // The free space lies at the chunk's end and must leave the 20-byte chunk header, so
        // entries occupy [at + 20, at + chunkLength - freeSpace).
        if (freeSpace > chunkLength - 20) return false;
        const qsizetype end = at + static_cast<qsizetype>(chunkLength - freeSpace);
        qsizetype pos = at + 20;
        while (pos < end) {
            LONGUINT64 nameLength = 0, space = 0, start = 0, length = 0;
            // Each entry is an ENCINT name length, the name, then ENCINT space, start and length;
            // a name longer than what is left of the chunk fails.
            if (!encint(f, pos, end, nameLength) || nameLength > static_cast<LONGUINT64>(end - pos)) return false;
            const QByteArray name = f.mid(pos, static_cast<qsizetype>(nameLength));
            pos += static_cast<qsizetype>(nameLength);
            if (!encint(f, pos, end, space) || !encint(f, pos, end, start) || !encint(f, pos, end, length)) return false;
            for (CompressedEntry& x : found) {
                // Names are matched without regard to case.
                if (name.compare(x.name, Qt::CaseInsensitive) != 0) continue;
                if (x.seen && (x.space != space || x.start != start || x.length != length)) return false;  // which one would chmlib take?
                x = {x.name, space, start, length, true};
            }
        }
    }
    return true;
}

// The LZX parameters of the compressed stream: a window chm_open can divide by and a reset
// interval that is a whole number of half windows.
bool lzxParametersAreSound(const QByteArray& control) {
    // The 24 bytes cover the "LZXC" mark at offset 4 and the fields read at 8, 12 and 16.
    if (control.size() < 24 || control.mid(4, 4) != "LZXC") return false;
    const LONGUINT64 lzxVersion = le(control, 8, 4);
    LONGUINT64 resetInterval = le(control, 12, 4), windowSize = le(control, 16, 4);
    // Version 2 counts both values in units of 0x8000 bytes, version 1 in bytes. Version 2 with
    // window 2 and interval 2 gives 0x10000 each, a multiple of the half window 0x8000, and
    // passes.
    if (lzxVersion == 2) {
        resetInterval *= 0x8000;
        windowSize *= 0x8000;
    } else if (lzxVersion != 1) {
        return false;
    }
    // The window must be a power of two from 32 KiB to 2 MiB.
    return powerOfTwo(windowSize) && windowSize >= 0x8000 && windowSize <= 0x200000 && resetInterval != 0 &&
           resetInterval % (windowSize / 2) == 0;
}

// chm_open itself reads the compression parameters and divides by the window size it finds
// there, and reads them as compressed data when the directory says so. Check, in the raw
// file and before chmlib sees it, the directory entries it reads and the parameters.
bool headerIsSound(const QByteArray& f) {
    // 0x60 bytes hold the fixed header fields read below, the last ending at offset 96.
    if (f.size() < 0x60 || f.left(4) != "ITSF") return false;
    const LONGUINT64 size = static_cast<LONGUINT64>(f.size());
    const LONGUINT64 version = le(f, 4, 4);
    if (version != 2 && version != 3) return false;
    const LONGUINT64 dirOffset = le(f, 72, 8), dirLength = le(f, 80, 8);
    // The subtraction form keeps dirOffset + dirLength from overflowing; 0x54 is the least room
    // for the directory header.
    if (dirOffset > size || dirLength > size - dirOffset || dirLength < 0x54) return false;
    // Version 3 states where the content area starts, at offset 88; version 2 starts it right
    // after the directory.
    const LONGUINT64 dataOffset = version == 3 ? le(f, 88, 8) : dirOffset + dirLength;
    if (dataOffset > size) return false;
    const auto dir = static_cast<qsizetype>(dirOffset);
    if (f.mid(dir, 4) != "ITSP") return false;
    const LONGUINT64 headerLength = le(f, dir + 8, 4), chunkLength = le(f, dir + 16, 4), chunks = le(f, dir + 44, 4);
    // chunks and chunkLength are read from 4 bytes, and chunkLength is at most 1 MiB, so their
    // product stays below 2^52 and cannot overflow.
    if (headerLength != 0x54 || chunkLength < 32 || chunkLength > (1u << 20) ||
        chunks * chunkLength > dirLength - headerLength)
        return false;
    // The three entries chm_open looks up when the archive is compressed.
    CompressedEntry found[] = {{"::DataSpace/Storage/MSCompressed/ControlData"},
                               {"::DataSpace/Storage/MSCompressed/Content"},
                               {"::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable"}};
    if (!findEntries(f, dirOffset + headerLength, chunkLength, chunks, found)) return false;
    if (!found[0].seen && !found[1].seen && !found[2].seen) return true;  // nothing compressed
    // Once any of them is listed, all three must be present, stored uncompressed and lie inside
    // the area after dataOffset, again in subtraction form.
    for (const CompressedEntry& x : found)
        if (!x.seen || x.space != CHM_UNCOMPRESSED || x.start > size - dataOffset || x.length > size - dataOffset - x.start)
            return false;
    // found[0] is the control data that holds the LZX parameters.
    return lzxParametersAreSound(
        f.mid(static_cast<qsizetype>(dataOffset + found[0].start), static_cast<qsizetype>(found[0].length)));
}

// chmlib trusts the archive's own tables when it decompresses, and a damaged table makes it read
// and write outside its buffers. Check them before any compressed object is read: the
// compression parameters, the reset table of the compressed stream and the place of every
// object in it.
bool structureIsSound(chmFile* h, LONGUINT64 fileSize) {
    std::vector<Unit> units;
    ::chm_enumerate(h, CHM_ENUMERATE_ALL, collectUnits, &units);
    bool anyCompressed = false;
    for (const Unit& u : units) {
        // Start and length of an uncompressed unit are each bounded by the file size.
        if (u.space == CHM_UNCOMPRESSED && (u.start > fileSize || u.length > fileSize)) return false;
        anyCompressed = anyCompressed || (u.space == CHM_COMPRESSED && u.length > 0);
        // A unit in any other space rejects the archive.
        if (u.space != CHM_COMPRESSED && u.space != CHM_UNCOMPRESSED) return false;
    }
    // Without a non-empty compressed unit nothing is decompressed, so the reset table is not
    // needed.
    if (!anyCompressed) return true;

    const auto reset = readUncompressed(h,
        "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable",
        1u << 24);
    ::chmUnitInfo content{};
    if (!reset || reset->size() < 0x28 ||
        ::chm_resolve_object(h, "::DataSpace/Storage/MSCompressed/Content", &content) != CHM_RESOLVE_SUCCESS)
        return false;
    // The reset table holds its version at 0, the block count at 4, the table offset at 12 and the
    // uncompressed, compressed and block lengths at 16, 24 and 32.
    const LONGUINT64 blocks = le(*reset, 4, 4), tableOffset = le(*reset, 12, 4);
    const LONGUINT64 uncompressed = le(*reset, 16, 8), compressed = le(*reset, 24, 8), blockLength = le(*reset, 32, 8);
    if (le(*reset, 0, 4) != 2 || blockLength != 0x8000 || tableOffset < 0x28) return false;
    if (compressed > content.length || content.start > fileSize || content.length > fileSize) return false;
    // Blocks needed, rounded up: 0x10001 uncompressed bytes in 0x8000-byte blocks need 3, and the
    // table may list 3 or 4.
    const LONGUINT64 needed = (uncompressed + blockLength - 1) / blockLength;
    if (blocks < needed || blocks > needed + 1 || tableOffset + blocks * 8 > static_cast<LONGUINT64>(reset->size()))
        return false;
    LONGUINT64 previous = 0;
    // Block offsets start at 0, never decrease and never pass the compressed length.
    for (LONGUINT64 b = 0; b < blocks; ++b) {
        const LONGUINT64 at = le(*reset, static_cast<qsizetype>(tableOffset + b * 8), 8);
        if ((b == 0 && at != 0) || at < previous || at > compressed) return false;
        previous = at;
    }
    // Every compressed unit must lie inside the uncompressed stream.
    for (const Unit& u : units)
        if (u.space == CHM_COMPRESSED && (u.start > uncompressed || u.length > uncompressed - u.start)) return false;
    return true;
}

}  // namespace

// Text that is valid UTF-8 is returned with a leading byte-order mark removed; any other bytes are
// decoded whole by cp::fromCp1251.
QString decodeHelpText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    return cp::fromCp1251(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::vector<HelpContentsEntry> parseSitemap(const QByteArray& bytes) {
    const QString s = decodeHelpText(bytes);
    std::vector<Flat> flat;
    // Starts at -1 so the outermost ul gives depth 0; entries outside any ul are put at depth 0.
    int depth = -1;
    bool inObject = false;
    HelpContentsEntry current;
    qsizetype i = 0;
    while (true) {
        i = s.indexOf(u'<', i);
        if (i < 0) break;
        // Comments are skipped whole, and an unterminated comment ends parsing.
        if (QStringView(s).mid(i, 4) == u"<!--") {
            const qsizetype end = s.indexOf(u"-->", i + 4);
            if (end < 0) break;
            i = end + 3;
            continue;
        }
        const Tag t = readTag(s, i);
        if (t.name == u"ul") {
            ++depth;
        } else if (t.name == u"/ul") {
            if (depth >= 0) --depth;
        } else if (t.name == u"object") {
            // Only objects of type text/sitemap collect params; a new object drops an unclosed
            // previous one.
            inObject = t.attribute(QStringLiteral("type")).compare(u"text/sitemap", Qt::CaseInsensitive) == 0;
            current = {};
        } else if (t.name == u"param" && inObject) {
            const QString n = t.attribute(QStringLiteral("name")).toLower();
            const QString v = t.attribute(QStringLiteral("value"));
            // The first Name and the first Local param win; later ones are ignored.
            if (n == u"name" && current.name.isEmpty()) current.name = v;
            else if (n == u"local" && current.local.isEmpty()) current.local = v;
        } else if (t.name == u"/object" && inObject) {
            inObject = false;
            // An entry with neither name nor local is dropped.
            if (!current.name.isEmpty() || !current.local.isEmpty())
                flat.push_back({depth < 0 ? 0 : depth, std::move(current)});
            current = {};
        }
    }
    std::size_t pos = 0;
    std::vector<HelpContentsEntry> out;
    // buildTree stops at an entry shallower than the first one, and the loop resumes at that
    // depth, so no entry is lost: depths 1,1,0 give three top-level entries.
    while (pos < flat.size()) {
        auto level = buildTree(flat, pos, flat[pos].depth);
        for (auto& e : level) out.push_back(std::move(e));
    }
    return out;
}

// "x.chm::./html\a.htm#s" becomes "./html\a.htm#s", then "./html\a.htm", "./html/a.htm",
// "html/a.htm" and "/html/a.htm".
QString normalizeHelpPath(const QString& topic) {
    QString p = topic.trimmed();
    if (const qsizetype sep = p.indexOf(u"::"); sep >= 0) p = p.mid(sep + 2);
    if (const qsizetype hash = p.indexOf(u'#'); hash >= 0) p.truncate(hash);
    p.replace(u'\\', u'/');
    while (p.startsWith(u"./")) p.remove(0, 2);
    if (!p.startsWith(u'/')) p.prepend(u'/');
    return p;
}

std::shared_ptr<ChmArchive> ChmArchive::open(const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::shared_ptr<ChmArchive>();
    };
    QFile file(path);
    if (!file.exists()) return fail(QStringLiteral("Файл справки «%1» не найден.").arg(path));
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Файл справки «%1» не открывается.").arg(path));
    // The whole file is read into memory for the raw check, so its size is capped at 64 MiB, and
    // the check runs before chm_open sees the file.
    if (file.size() > static_cast<qint64>(kMaxObjectSize) || !headerIsSound(file.readAll()))
        return fail(QStringLiteral("Файл «%1» повреждён или не является файлом справки.").arg(path));
    file.close();
    ::chmFile* h = ::chm_open(QFile::encodeName(path).constData());
    // The structure check needs the opened handle, and the handle is closed again when the check
    // fails.
    if (!h || !structureIsSound(h, static_cast<LONGUINT64>(QFileInfo(path).size()))) {
        if (h) ::chm_close(h);
        return fail(QStringLiteral("Файл «%1» повреждён или не является файлом справки.").arg(path));
    }
    std::shared_ptr<ChmArchive> a(new ChmArchive(h, path));
    // An archive that lists no files is rejected; dropping the shared pointer runs the destructor,
    // which closes the handle.
    if (a->files_.isEmpty()) return fail(QStringLiteral("Файл справки «%1» пуст или повреждён.").arg(path));
    return a;
}

// The contents file named in /#SYSTEM is used when the archive holds it; otherwise the first
// listed .hhc file is, if any.
ChmArchive::ChmArchive(::chmFile* h, QString fileName) : h_(h), fileName_(std::move(fileName)) {
    ::chm_enumerate(h_, CHM_ENUMERATE_ALL, collectFiles, &files_);
    readSystem();
    if (contentsFile_.isEmpty() || !contains(contentsFile_)) {
        contentsFile_.clear();
        for (const QString& f : files_)
            if (f.endsWith(u".hhc", Qt::CaseInsensitive)) {
                contentsFile_ = f;
                break;
            }
    }
}

ChmArchive::~ChmArchive() { ::chm_close(h_); }

// After a 4-byte version, /#SYSTEM holds records of a 2-byte code, a 2-byte length and the value.
// Codes 0, 2 and 3 set the contents file, default topic and title, and a record that runs past the
// data ends reading.
void ChmArchive::readSystem() {
    ::chmUnitInfo ui{};
    // A missing /#SYSTEM, or one over 64 MiB, leaves all three fields empty.
    if (::chm_resolve_object(h_, "/#SYSTEM", &ui) != CHM_RESOLVE_SUCCESS || ui.length > kMaxObjectSize) return;
    QByteArray data(static_cast<qsizetype>(ui.length), '\0');
    const LONGINT64 got = ::chm_retrieve_object(h_, &ui, reinterpret_cast<unsigned char*>(data.data()), 0,
                                                static_cast<LONGINT64>(ui.length));
    if (got < 4) return;
    data.truncate(static_cast<qsizetype>(got));
    auto u16 = [&](qsizetype at) {
        return static_cast<unsigned>(static_cast<unsigned char>(data[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(data[at + 1])) << 8;
    };
    qsizetype pos = 4;  // after the version number
    while (pos + 4 <= data.size()) {
        const unsigned code = u16(pos), len = u16(pos + 2);
        pos += 4;
        if (pos + len > data.size()) break;
        QByteArray value = data.mid(pos, len);
        pos += len;
        // Values are cut at their first NUL byte.
        if (const qsizetype nul = value.indexOf('\0'); nul >= 0) value.truncate(nul);
        const QString text = decodeHelpText(value);
        switch (code) {
            case 0: contentsFile_ = text.isEmpty() ? QString() : normalizeHelpPath(text); break;
            case 2: defaultTopic_ = text.isEmpty() ? QString() : normalizeHelpPath(text); break;
            case 3: title_ = text; break;
            default: break;
        }
    }
}

// Looks the path up exactly through chmlib first, then case-insensitively among the listed files;
// a path ending in '/' is never returned by the exact lookup, and an empty string means not found.
QString ChmArchive::resolve(const QString& path) const {
    const QString p = path.startsWith(u'/') ? path : u'/' + path;
    ::chmUnitInfo ui{};
    if (::chm_resolve_object(h_, p.toUtf8().constData(), &ui) == CHM_RESOLVE_SUCCESS && !p.endsWith(u'/')) return p;
    for (const QString& f : files_)
        if (f.compare(p, Qt::CaseInsensitive) == 0) return f;
    return {};
}

std::optional<QByteArray> ChmArchive::read(const QString& path) const {
    const QString p = resolve(path);
    if (p.isEmpty()) return std::nullopt;
    ::chmUnitInfo ui{};
    // Unresolved or oversized objects give nullopt.
    if (::chm_resolve_object(h_, p.toUtf8().constData(), &ui) != CHM_RESOLVE_SUCCESS || ui.length > kMaxObjectSize)
        return std::nullopt;
    QByteArray data(static_cast<qsizetype>(ui.length), '\0');
    // An empty object is returned as present but empty.
    if (ui.length == 0) return data;
    const LONGINT64 got = ::chm_retrieve_object(h_, &ui, reinterpret_cast<unsigned char*>(data.data()), 0,
                                                static_cast<LONGINT64>(ui.length));
    if (got <= 0) return std::nullopt;
    // A shorter read gives just the bytes that were read.
    data.truncate(static_cast<qsizetype>(got));
    return data;
}

QStringList ChmArchive::files() const { return files_; }

std::vector<HelpContentsEntry> ChmArchive::contents() const {
    // Without a contents file, or when it cannot be read, the contents are empty.
    if (contentsFile_.isEmpty()) return {};
    const auto bytes = read(contentsFile_);
    return bytes ? parseSitemap(*bytes) : std::vector<HelpContentsEntry>{};
}

}  // namespace vx::platform
