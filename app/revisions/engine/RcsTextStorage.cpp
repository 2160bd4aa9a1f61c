#include "revisions/engine/RcsTextStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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

void RcsTextStorage::writeOut() {
    StreamByteArray* bytes = newFile();
    if (!m_pTarget || !bytes) return;
    OutputStream* target = m_pTarget;
    m_pTarget = nullptr;
    SmartObject<OutputStream> held = SmartObject<OutputStream>::adopt(target);
    target->write(bytes->getData(), 0, bytes->getLength());
    target->flush();
    target->close();
}

RcsTextStorage::~RcsTextStorage() {
    try {
        finish();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    if (m_pText) m_pText->Release();
    m_pFile.reset();
    dropOutput();
    if (m_pTarget) {
        try {
            m_pTarget->close();
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
        m_pTarget->Release();
    }
    if (m_pInput) m_pInput->Release();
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
        m_pFile->writeAdmin();
        m_pFile->writeBranch(m_pFile->getArchive()->getTree());
        m_pFile->writeDescription();
        const bool newHead = m_bAdded && m_pNoticed == m_pFile->getArchive()->getTree()->getHeadDelta();
        if (!newHead) m_pText->setEcho(m_pOutput);
        m_bWritten = true;
    }
    m_pText->AddRef();
    return m_pText;
}

void RcsTextStorage::finish() {
    if (m_pOutput) {
        if (m_pFile) {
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
            if (SmartObject<StreamByteArray> renewed = m_pFile->withChangedLogs(m_pOutput)) {
                dropOutput();
                holdReference(m_pOutput, static_cast<OutputStream*>(renewed.get()));
            }
        }
        writeOut();
        dropOutput();
    }
    if (m_pInput) {
        m_pInput->close();
        m_pInput->Release();
        m_pInput = nullptr;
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

RcsFileStorage::RcsFileStorage(const String& name, const String& path, InputStream* in, int lockFd)
    : RcsTextStorage(name, path, in, nullptr), m_strPath(path), m_nLockFd(lockFd) {
    if (lockFd >= 0) startOutput();
}

RcsFileStorage::~RcsFileStorage() {
    if (m_bEnded) return;
    try {
        finish();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    closeLock();
}

String RcsFileStorage::getLockPath() const { return m_strPath + String("_lock"); }

// The new file is built in memory and written to the lock file whole.
void RcsFileStorage::writeOut() {
    StreamByteArray* bytes = newFile();
    if (m_nLockFd < 0 || !bytes) return;
    const unsigned char* data = bytes->getData();
    size_t length = static_cast<size_t>(bytes->getLength());
    while (length > 0) {
        const ssize_t written = ::write(m_nLockFd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) FileException::ThrowErrno(errno ? errno : EIO, getLockPath());
        data += written;
        length -= static_cast<size_t>(written);
    }
    closeLock();
}

void RcsFileStorage::closeLock() {
    if (m_nLockFd >= 0) ::close(m_nLockFd);
    m_nLockFd = -1;
}

void RcsFileStorage::commit() {
    finish();
    closeLock();
    m_bEnded = true;
    const std::string lock = toOsPath(getLockPath());
    const std::string path = toOsPath(m_strPath);
    if (::rename(lock.c_str(), path.c_str()) != 0) FileException::ThrowErrno(errno, m_strPath);
    ::chmod(path.c_str(), 0444);
}

void RcsFileStorage::discard() {
    dropOutput();
    closeLock();
    m_bEnded = true;
    ::unlink(toOsPath(getLockPath()).c_str());
    if (m_pInput) {
        m_pInput->close();
        m_pInput->Release();
        m_pInput = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Opening

RevisionStorage* openRcsArchiveFile(const String& name, const String& workName, InputStream* in, OutputStream* out) {
    return new RcsTextStorage(name, workName, in, out);
}

namespace {

bool isHead(const char start[4]) { return strncasecmp(start, "head", 4) == 0; }

bool beginsWithHead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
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

// Modes 1, 2 and 3 write the new archive into the lock file, made new so
// that an existing one is never truncated; 1 and 3 make a new archive and
// refuse to replace the history of one that exists.
RevisionStorage* makeStorage(const String& name, const String& path, InputStream* in, int mode) {
    if (mode < 1 || mode > 3) return new RcsTextStorage(name, path, in, nullptr);
    const std::string osPath = toOsPath(path);
    if (mode != 2 && holdsBytes(osPath)) throw new ERcsArchive(String("Archive already exists: ") + path);
    const std::string lock = osPath + "_lock";
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(lock).parent_path(), ignored);
    const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) throw new ERcsArchive(String("Archive is locked: ") + String(lock.c_str()));
    if (fd < 0) throw new ERcsArchive(8);
    return new RcsFileStorage(name, path, in, fd);
}

}  // namespace

RevisionStorage* openRcsArchiveFile(const String& name, const String& path, int mode) {
    const std::string osPath = toOsPath(path);
    SmartObject<InputStream> in;
    if (mode == 0 || mode == 2) {
        if (!beginsWithHead(osPath)) return nullptr;
        try {
            in = SmartObject<InputStream>::adopt(static_cast<InputStream*>(new FileInputStream(path)));
        } catch (Throwable* e) {
            Throwable::Delete(e);
            throw new ERcsArchive(8);
        }
    }
    return makeStorage(name, path, in.get(), mode);
}

RevisionStorage* openRcsArchiveFile(const String& name, DataFile* file, int mode, InputStream* in) {
    if (!file) throw new ERcsArchive(8);
    SmartObject<InputStream> input(in);
    if (input && !input->markSupported()) {
        SmartObject<StreamByteArray> copy = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        RcsExpand::copyStream(in, copy.get());
        copy->reset();
        input = SmartObject<InputStream>(static_cast<InputStream*>(copy.get()));
    }
    if (input && !streamBeginsWithHead(input.get())) return nullptr;
    return makeStorage(name, file->getPath(), input.get(), mode);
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

RevisionStorage* openRcsArchiveFile(const String& name, DataFile* file, int mode) {
    InputStreamPtr in = archiveInputOf(file, mode);
    return openRcsArchiveFile(name, file, mode, in.get());
}
