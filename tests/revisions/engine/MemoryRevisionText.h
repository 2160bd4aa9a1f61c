// Stored texts of revisions held in memory, for driving RcsExpand without
// an archive file: each revision's text is a full text or an edit script.
#pragma once

#include <map>
#include <string>

#include "io/MemoryFile.h"
#include "revisions/engine/RcsExpand.h"

// Maps each delta to its bytes and hands them out as line readers, so RcsExpand gets its input
// from memory. put() or writeText() must store a delta's text before getText() asks for it, and
// nextText() has nothing to walk, so texts are fetched by delta. The keys are bare pointers: no
// reference is taken on a delta.
class MemoryRevisionText : public RefCountedInterface<RevisionText> {
public:
    void put(Delta* delta, const std::string& text) { m_texts[delta] = text; }

    LineInputStream* getText(Delta* target, Delta*) override { return open(target); }
    LineInputStream* getText(Delta* target, unsigned char) override { return open(target); }
    LineInputStream* nextText() override { return nullptr; }
    Delta* currentRevision() override { return m_pCurrent; }
    // The stream is read until it gives no more bytes; the result then replaces any text stored
    // before.
    void writeText(Delta* delta, InputStream* text, unsigned char) override {
        std::string bytes;
        unsigned char block[4096];
        for (int n; (n = text->read(block, 0, sizeof block)) > 0;) bytes.append(reinterpret_cast<char*>(block), n);
        m_texts[delta] = bytes;
    }

    static InputStreamPtr streamOf(const std::string& bytes) {
        OutputStreamPtr out = newByteArrayStream();
        if (!bytes.empty()) out->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
        InputStreamPtr in(static_cast<IUnknown*>(out.get()));
        // Goes back from the end of the write to the first byte, where the reader has to start.
        in->reset();
        return in;
    }
    static std::string bytesOf(InputStream* in) {
        std::string bytes;
        unsigned char block[4096];
        for (int n; (n = in->read(block, 0, sizeof block)) > 0;) bytes.append(reinterpret_cast<char*>(block), n);
        return bytes;
    }

private:
    LineInputStream* open(Delta* target) {
        m_pCurrent = target;
        // at() throws for a delta whose text was never stored, instead of handing out an empty
        // one.
        InputStreamPtr in = streamOf(m_texts.at(target));
        return new StreamLineReader(in.get());
    }

    std::map<Delta*, std::string> m_texts;
    Delta* m_pCurrent = nullptr;
};
