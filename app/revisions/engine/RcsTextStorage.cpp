#include "revisions/engine/RcsTextStorage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "io/FileException.h"
#include "io/FileStream.h"
#include "io/MemoryFile.h"
#include "io/OsLayer.h"
#include "filesets/FileSet.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsExpand.h"

using rcs::Branch;

// ---------------------------------------------------------------------------
// RcsStringLineReader

RcsStringLineReader::~RcsStringLineReader() {
    if (m_bDone) return;
    try {
        m_pLexer->skipString();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

void RcsStringLineReader::readLine(String& line) {
    if (m_bDone) {
        line = String();
        return;
    }
    m_bDone = m_pLexer->readStringLine(line);
}

int RcsStringLineReader::copyTo(OutputStream* out) {
    if (m_bDone) return 0;
    m_bDone = true;
    return m_pLexer->copyString(out);
}

// ---------------------------------------------------------------------------
// RcsRevisionText

LineInputStream* RcsRevisionText::getText(Delta* target, Delta* logKeeper) { return scan(target, true, logKeeper); }

LineInputStream* RcsRevisionText::getText(Delta* target, unsigned char readLog) {
    return scan(target, readLog != 0, nullptr);
}

LineInputStream* RcsRevisionText::nextText() { return scan(nullptr, true, nullptr); }

void RcsRevisionText::writeText(Delta* delta, InputStream* text, unsigned char asScript) {
    m_pFile->writeText(delta, text, asScript != 0);
}

// Texts changed in the model lose their old header and body: the echo
// stays off for them and the caller writes a replacement.
LineInputStream* RcsRevisionText::scan(Delta* target, bool readLog, Delta* logKeeper) {
    RcsLexer& lexer = m_pFile->getLexer();
    SmartObject<OutputStream> echo(m_pEcho);
    const String keptLog = logKeeper ? logKeeper->m_strLog : String();
    for (;;) {
        lexer.setEcho(nullptr);
        Delta* delta = nullptr;
        try {
            delta = m_pFile->readTextHeader(readLog);
        } catch (ERcsLex* e) {
            if (target || e->getErrorCode() != 2) throw;
            Throwable::Delete(e);
        }
        if (!delta) {
            if (target) throw new ERcsLex(9, target->getNumber().toString());
            return nullptr;
        }
        if (logKeeper && delta == logKeeper) delta->m_strLog = keptLog;
        if (!delta->isTextChanged() && echo) {
            lexer.setEcho(echo.get());
            m_pFile->writeTextHeader(delta);
        }
        if (!target || delta == target) {
            m_pCurrent = delta;
            return new RcsStringLineReader(&lexer);
        }
        lexer.skipString();
    }
}

void RcsRevisionText::setEcho(OutputStream* echo) { holdReference(m_pEcho, echo); }

RcsRevisionText::~RcsRevisionText() {
    if (m_pEcho) m_pEcho->Release();
}

// ---------------------------------------------------------------------------
// RcsTextStorage

RcsTextStorage::RcsTextStorage(const String& name, const String& workName, InputStream* in, OutputStream* out)
    : m_strName(name), m_strWorkName(workName) {
    holdReference(m_pInput, in);
    if (!out) return;
    holdReference(m_pTarget, out);
    startOutput();
}

void RcsTextStorage::startOutput() {
    SmartObject<StreamByteArray> bytes = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    holdReference(m_pOutput, static_cast<OutputStream*>(bytes.get()));
}

StreamByteArray* RcsTextStorage::newFile() const {
    return m_pOutput ? dynamic_cast<StreamByteArray*>(CodeObject::cast(m_pOutput)) : nullptr;
}

// The head goes last into memory but first into the file: written from the
// model as it stands at the end, it holds a lock or symbol set after the
// texts were written.
void RcsTextStorage::writeOut() {
    StreamByteArray* texts = newFile();
    if (!texts) return;
    const RcsTextFile::ByteSink emit = [this](const unsigned char* data, size_t length) { put(data, length); };
    if (m_pFile && m_bWritten) {
        SmartObject<StreamByteArray> head = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        m_pFile->writeHead(static_cast<OutputStream*>(head.get()));
        emit(head->getData(), static_cast<size_t>(head->getLength()));
        m_pFile->emitTexts(texts, emit);
    } else {
        emit(texts->getData(), static_cast<size_t>(texts->getLength()));
    }
    endOut();
}

void RcsTextStorage::put(const unsigned char* data, size_t length) {
    if (m_pTarget) m_pTarget->write(data, 0, static_cast<int>(length));
}

void RcsTextStorage::endOut() {
    if (!m_pTarget) return;
    OutputStream* target = m_pTarget;
    m_pTarget = nullptr;
    SmartObject<OutputStream> held = SmartObject<OutputStream>::adopt(target);
    target->flush();
    target->close();
}

// A storage released without commit or discard is taken as discarded: a
// read or a change that failed half-way must not hand on a new archive
// (an empty or shortened one), so the caller's stream receives nothing.
RcsTextStorage::~RcsTextStorage() {
    abandonOutput();
    if (m_pText) m_pText->Release();
    m_pFile.reset();
    closeInput();
}

// The stream form writes the new archive to the caller's stream here, so
// a refused write (a name that would corrupt the file, a damaged old file)
// reaches the caller; the stream then has received nothing.
void RcsTextStorage::commit() { finish(); }

// The new archive is dropped and the caller's stream receives nothing.
void RcsTextStorage::discard() {
    abandonOutput();
    closeInput();
}

void RcsTextStorage::makeFile(DeltaArchive* archive) {
    m_pFile = std::make_unique<RcsTextFile>(archive);
    m_pText = new RcsRevisionText(m_pFile.get());
}

void RcsTextStorage::load(DeltaArchive* archive) {
    if (!m_pInput) throw new ERcsArchive(8);
    if (!m_pFile) makeFile(archive);
    m_pFile->open(m_pInput);
}

void RcsTextStorage::revisionAdded(Delta* delta) {
    m_pNoticed = delta;
    m_bAdded = true;
    if (m_pFile) {
        m_pFile->enter(delta);
        return;
    }
    Branch* trunk = delta->getMainBranch();
    DeltaArchive* archive = trunk ? static_cast<MainBranch*>(trunk)->getArchive() : nullptr;
    if (archive) makeFile(archive);
}

RevisionText* RcsTextStorage::openRevisionText() {
    if (!m_pFile) throw new ERcsArchive(8);
    if (m_pOutput && !m_bWritten) {
        m_pFile->setOutput(m_pOutput);
        const bool newHead = m_bAdded && m_pNoticed == m_pFile->getArchive()->getTree()->getHeadDelta();
        if (!newHead) m_pText->setEcho(m_pOutput);
        m_bWritten = true;
    }
    m_pText->AddRef();
    return m_pText;
}

// Every failure comes before the first byte is handed on (the head is
// written from the model, the only place a bad name is met, before the
// texts go); a storage that failed to finish is done and writes nothing.
void RcsTextStorage::finish() {
    if (m_pOutput) {
        try {
            completeNewFile();
            writeOut();
        } catch (...) {
            abandonOutput();
            closeInput();
            throw;
        }
        dropOutput();
    }
    closeInput();
}

void RcsTextStorage::completeNewFile() {
    if (!m_pFile) return;
    if (!m_bWritten) {
        RevisionText* text = openRevisionText();
        try {
            while (LineInputStream* next = text->nextText()) next->Release();
        } catch (...) {
            text->Release();
            throw;
        }
        text->Release();
    }
    m_pFile->copyRest();
    m_pText->setEcho(nullptr);
}

// Lets go of the new file and of the caller's stream without writing to it
// or closing it.
void RcsTextStorage::abandonOutput() {
    if (m_pFile) {
        m_pFile->setOutput(nullptr);
        m_pFile->getLexer().setEcho(nullptr);
    }
    if (m_pText) m_pText->setEcho(nullptr);
    if (m_pOutput) {
        m_pOutput->Release();
        m_pOutput = nullptr;
    }
    if (m_pTarget) {
        m_pTarget->Release();
        m_pTarget = nullptr;
    }
}

void RcsTextStorage::closeInput() {
    if (!m_pInput) return;
    InputStream* input = m_pInput;
    m_pInput = nullptr;
    SmartObject<InputStream> held = SmartObject<InputStream>::adopt(input);
    try {
        input->close();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

void RcsTextStorage::dropOutput() {
    if (!m_pOutput) return;
    m_pOutput->flush();
    m_pOutput->close();
    m_pOutput->Release();
    m_pOutput = nullptr;
}

// ---------------------------------------------------------------------------
// RcsFileStorage

RcsFileStorage::RcsFileStorage(const String& name, const String& workPath, const String& archivePath, InputStream* in,
                               int lockFd, unsigned mode)
    : RcsTextStorage(name, workPath, in, nullptr), m_strPath(archivePath), m_nLockFd(lockFd), m_nMode(mode) {
    if (lockFd >= 0) startOutput();
}

// Released without commit or discard, a writer writes nothing and removes
// its lock file: the archive stays as it was, and no lock left behind
// stops every later writer, ours or GNU's.
RcsFileStorage::~RcsFileStorage() {
    if (!m_bEnded) discardLock();
}

String RcsFileStorage::getLockPath() const { return rcsLockPath(m_strPath); }

String rcsLockPath(const String& archive) {
    const std::string path(archive.c_str(), static_cast<size_t>(archive.length()));
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder = path.substr(0, nameStart);
    const std::string name = path.substr(nameStart);
    const std::string shorter = name.empty() ? name : name.substr(0, name.size() - 1);
    const bool commaV = name.size() >= 2 && name.compare(name.size() - 2, 2, ",v") == 0;
    const std::string lock = folder + (commaV ? "," + shorter : shorter + "_");
    return String(lock.data(), static_cast<int>(lock.size()));
}

// The new file is built in memory and written to the lock file at the
// end; the lock file stays open (and held) until it has replaced the
// archive.
void RcsFileStorage::put(const unsigned char* data, size_t length) {
    if (m_nLockFd < 0) return;
    while (length > 0) {
        const ssize_t written = ::write(m_nLockFd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) FileException::ThrowErrno(errno ? errno : EIO, getLockPath());
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void RcsFileStorage::closeLock() {
    if (m_nLockFd >= 0) ::close(m_nLockFd);
    m_nLockFd = -1;
}

// The new archive reaches the disk with its mode before it takes the old
// one's name, so a crash leaves either the old archive or the whole new
// one. The rename happens while the lock is still held.
void RcsFileStorage::commit() {
    finish();
    m_bEnded = true;
    if (m_nLockFd < 0) return;
    if (::fchmod(m_nLockFd, m_nMode) != 0 || ::fsync(m_nLockFd) != 0) {
        const int error = errno;
        discardLock();
        FileException::ThrowErrno(error, getLockPath());
    }
    const std::string lock = toOsPath(getLockPath());
    const std::string path = toOsPath(m_strPath);
    if (::rename(lock.c_str(), path.c_str()) != 0) {
        const int error = errno;
        closeLock();
        FileException::ThrowErrno(error, m_strPath);
    }
    closeLock();
}

void RcsFileStorage::discardLock() {
    if (m_nLockFd >= 0) ::unlink(toOsPath(getLockPath()).c_str());
    closeLock();
}

void RcsFileStorage::discard() {
    dropOutput();
    m_bEnded = true;
    discardLock();
    closeInput();
}

// ---------------------------------------------------------------------------
// Opening

RevisionStorage* openRcsArchiveFile(const String& name, const String& workName, InputStream* in, OutputStream* out) {
    return new RcsTextStorage(name, workName, in, out);
}

namespace RcsTextStorageLocal {
namespace {

bool isHead(const char start[4]) { return strncasecmp(start, "head", 4) == 0; }

// Only a plain file is an archive; anything else (a named pipe, a device)
// is refused before a read could wait on it.
bool beginsWithHead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    char start[4] = {};
    const ssize_t n = ::read(fd, start, sizeof start);
    ::close(fd);
    return n == 4 && isHead(start);
}

// Looks at the first four bytes and puts them back.
bool streamBeginsWithHead(InputStream* in) {
    in->mark(4);
    unsigned char start[4] = {};
    int got = 0;
    for (int n; got < 4 && (n = in->read(start, got, 4 - got)) > 0;) got += n;
    in->reset();
    return got == 4 && isHead(reinterpret_cast<const char*>(start));
}

bool holdsBytes(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// The lock file is the one GNU RCS takes, so that its ci, co -l and rcs
// and this program never change one archive at the same time: made
// exclusively before the archive is read, written with the new archive and
// renamed over the old one. GNU RCS gives up at once when the file exists;
// we wait up to kLockWaitMillis for it to go. Ours is also held with flock
// for the writer's whole life, so that an empty one whose writer died
// (however it died) can be told apart and taken over. GNU's lock file has
// no write bit, ours has the owner's, so GNU's is never taken: it is
// waited for and then named with how to clear it.
constexpr int kLockWaitMillis = 3000;
constexpr int kLockPollMillis = 20;

[[noreturn]] void throwLockBusy(const std::string& lock) {
    throw new ERcsArchive(String("Archive is locked: ") + String(lock.c_str()) +
                          String(" is held by another program changing the archive; try again when it has finished."));
}

[[noreturn]] void throwLockLeft(const std::string& lock) {
    throw new ERcsArchive(String("Archive is locked: ") + String(lock.c_str()) +
                          String(" is in use by another program, or was left by an operation that did not finish. If "
                                 "no other program is changing the archive, delete that file and try again."));
}

// The lock file still bears this name (a writer that finished renamed it
// over the archive; one that gave up removed it).
bool stillNamed(int fd, const std::string& lock) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(lock.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

enum class Held { kYes, kBusy, kGone };

Held holdLock(int fd, const std::string& lock) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Held::kBusy : Held::kGone;
    return stillNamed(fd, lock) ? Held::kYes : Held::kGone;
}

// What an existing lock file is to a writer that wants it.
enum class Found { kTaken, kGone, kBusy, kLeft };

// An empty lock file of ours that no living writer holds is taken over
// (the descriptor goes to `fd`); one a writer of ours holds is busy; any
// other (GNU's, or one with half a new archive in it) is left alone.
Found takeOverLock(const std::string& lock, int& fd) {
    fd = ::open(lock.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Found::kGone : Found::kLeft;
    struct stat info {};
    const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                      info.st_uid == ::geteuid() && (info.st_mode & S_IWUSR) != 0;
    const Held held = ours ? holdLock(fd, lock) : Held::kBusy;
    if (held == Held::kYes && info.st_size == 0) return Found::kTaken;
    ::close(fd);
    fd = -1;
    if (held == Held::kGone) return Found::kGone;
    return ours && held == Held::kBusy ? Found::kBusy : Found::kLeft;
}

// Takes the lock file, waiting while another writer holds it.
int takeLock(const std::string& lock, bool makeFolder) {
    std::error_code ignored;
    if (makeFolder) std::filesystem::create_directories(std::filesystem::path(lock).parent_path(), ignored);
    Found last = Found::kBusy;
    for (int waited = 0;;) {
        const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Between the making and the flock another writer may have
            // taken this empty file over: then it is theirs.
            if (holdLock(fd, lock) == Held::kYes) return fd;
            ::close(fd);
            last = Found::kBusy;
        } else if (errno != EEXIST) {
            throw new ERcsArchive(8);
        } else {
            int taken = -1;
            last = takeOverLock(lock, taken);
            if (last == Found::kTaken) return taken;
            if (last == Found::kGone) continue;
        }
        if (waited >= kLockWaitMillis) break;
        const int pause = std::min(kLockPollMillis, 1 + waited / 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        waited += pause;
    }
    if (last == Found::kLeft) throwLockLeft(lock);
    throwLockBusy(lock);
}

// A link to an archive stays a link: the lock and the new archive go
// beside the file it leads to.
std::string archiveBehind(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string target(real);
    std::free(real);
    return target;
}

// The archive stays read-only with the rest of its mode; a new one is
// readable by all.
unsigned archiveMode(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0444;
    return info.st_mode & 07555;
}

// Modes 1, 2 and 3 write the new archive into the lock file, taken before
// the archive is read so that no other writer's change can come between;
// 1 and 3 make a new archive and refuse to replace the history of one that
// exists. The input is opened once the lock is held.
// `openInput` fills in the archive's input (none for the modes that do not
// read) and answers false when the file is no text archive.
template <class OpenInput>
RevisionStorage* makeStorage(const String& name, const String& path, int mode, OpenInput&& openInput) {
    InputStreamPtr in;
    if (mode < 1 || mode > 3) return openInput(in) ? new RcsTextStorage(name, path, in.get(), nullptr) : nullptr;
    const std::string archive = archiveBehind(toOsPath(path));
    if (mode != 2 && holdsBytes(archive)) throw new ERcsArchive(String("Archive already exists: ") + path);
    const std::string lock = toOsPath(rcsLockPath(String(archive.c_str())));
    const int fd = takeLock(lock, mode != 2);
    bool isText = false;
    try {
        isText = openInput(in);
    } catch (...) {
        ::unlink(lock.c_str());
        ::close(fd);
        throw;
    }
    if (!isText) {
        ::unlink(lock.c_str());
        ::close(fd);
        return nullptr;
    }
    return new RcsFileStorage(name, path, String(archive.c_str()), in.get(), fd, archiveMode(archive));
}

// A stream that cannot be marked is read into memory first.
bool headCheckedInput(InputStream* given, InputStreamPtr& in) {
    if (!given) return true;
    SmartObject<InputStream> input(given);
    if (!input->markSupported()) {
        SmartObject<StreamByteArray> copy = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        RcsExpand::copyStream(given, copy.get());
        copy->reset();
        input = SmartObject<InputStream>(static_cast<InputStream*>(copy.get()));
    }
    if (!streamBeginsWithHead(input.get())) return false;
    in = InputStreamPtr(input.get());
    return true;
}

}  // namespace
}  // namespace RcsTextStorageLocal

RevisionStorage* openRcsArchiveFile(const String& name, const String& path, int mode) {
    return RcsTextStorageLocal::makeStorage(name, path, mode, [&](InputStreamPtr& in) {
        if (mode != 0 && mode != 2) return true;
        if (!RcsTextStorageLocal::beginsWithHead(toOsPath(path))) return false;
        try {
            SmartObject<InputStream> file =
                SmartObject<InputStream>::adopt(static_cast<InputStream*>(new FileInputStream(path)));
            in = InputStreamPtr(file.get());
        } catch (Throwable* e) {
            Throwable::Delete(e);
            throw new ERcsArchive(8);
        }
        return true;
    });
}

RevisionStorage* openRcsArchiveFile(const String& name, DataFile* file, int mode, InputStream* in) {
    if (!file) throw new ERcsArchive(8);
    return RcsTextStorageLocal::makeStorage(name, file->getPath(), mode, [&](InputStreamPtr& input) { return RcsTextStorageLocal::headCheckedInput(in, input); });
}

InputStreamPtr archiveInputOf(DataFile* file, int mode) {
    if (!file) throw new ERcsArchive(8);
    InputStreamPtr in;
    if (mode == 0 || mode == 2) {
        try {
            in = file->getInputStream();
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
        if (!in) throw new ERcsArchive(8);
    }
    return in;
}

// The archive is read only once its lock is held.
RevisionStorage* openRcsArchiveFile(const String& name, DataFile* file, int mode) {
    if (!file) throw new ERcsArchive(8);
    return RcsTextStorageLocal::makeStorage(name, file->getPath(), mode, [&](InputStreamPtr& input) {
        InputStreamPtr in = archiveInputOf(file, mode);
        return RcsTextStorageLocal::headCheckedInput(in.get(), input);
    });
}
