// libFuzzer target for the revision engine's readers of outside text. The
// first byte chooses the reader: 0 applies the rest as an edit script
// (script, a NUL, old text) and again with no old text only counting, and
// rebuilds the older text along a chain, which must give what the streams
// give; 1
// parses the rest as a date text and as a stamp; 2 expands the rest as a
// line in every mode and compares it with itself, which must be equal.
// Engine errors are clean exceptions; a crash, a sanitizer report or a
// broken invariant is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MemoryRevisionText.h"
#include "io/MemoryFile.h"
#include "revisions/engine/RcsDate.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsExpand.h"
#include "revisions/engine/RevisionTree.h"
#include "util/LinkedList.h"

namespace {

// The text and the error code of one way of applying the script.
struct Outcome {
    std::string text;
    int error = 0;
    bool operator==(const Outcome& other) const { return text == other.text && error == other.error; }
};

template <class Apply>
Outcome outcomeOf(Apply&& apply) {
    Outcome outcome;
    SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    try {
        apply(static_cast<OutputStream*>(out.get()));
        outcome.text.assign(reinterpret_cast<const char*>(out->getData()), static_cast<size_t>(out->getLength()));
    } catch (ERcs* e) {
        if (e->getMessage().isEmpty()) std::abort();
        outcome.error = e->getErrorCode();
        Throwable::Delete(e);
    }
    return outcome;
}

// The chain rebuild (a line list edited in place) against the streams, with
// and without keyword expansion: the same text or the same error.
void compareChainWithStreams(const std::string& script, const std::string& old) {
    static Delta* s_head = MainBranch::newDelta(String("1.2"));
    static Delta* s_older = MainBranch::newDelta(String("1.1"));
    // The old text stored as the head, the script against it.
    MemoryRevisionText* texts = new MemoryRevisionText();
    texts->put(s_head, old);
    texts->put(s_older, script);
    SmartObject<LinkedListObject> chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    chain->addLast(s_head);
    chain->addLast(s_older);
    for (unsigned char expand : {0, 1}) {
        RcsExpand rcs(String("dir/f.c,v"), nullptr, 0);
        const Outcome lines = outcomeOf([&](OutputStream* out) { rcs.buildRevision(texts, chain.get(), s_older, out, expand); });
        const Outcome streams = outcomeOf([&](OutputStream* out) {
            InputStreamPtr base = rcs.getRevision(texts, s_head, nullptr, nullptr);
            if (expand)
                rcs.expandRevision(texts, s_older, base.get(), out);
            else
                rcs.getRevision(texts, s_older, base.get(), out);
        });
        if (!(lines == streams)) std::abort();
    }
    texts->Release();
}

void applyScript(const std::string& input) {
    const size_t split = input.find('\0');
    const std::string script = input.substr(0, split);
    const std::string old = split == std::string::npos ? std::string() : input.substr(split + 1);
    compareChainWithStreams(script, old);
    for (bool withOld : {true, false}) {
        InputStreamPtr scriptIn = MemoryRevisionText::streamOf(script);
        InputStreamPtr oldIn = MemoryRevisionText::streamOf(old);
        StreamLineReader* scriptLines = new StreamLineReader(scriptIn.get());
        StreamLineReader* oldLines = new StreamLineReader(oldIn.get());
        StreamLineWriter* out = new StreamLineWriter();
        try {
            EditScriptApplier applier(scriptLines);
            applier.apply(withOld ? oldLines : nullptr, withOld ? out : nullptr);
            if (applier.getInsertedLines() < 0 || applier.getDeletedLines() < 0) std::abort();
        } catch (ERcs* e) {
            if (e->getMessage().isEmpty()) std::abort();
            Throwable::Delete(e);
        }
        scriptLines->Release();
        oldLines->Release();
        out->Release();
    }
}

void parseDate(const std::string& input) {
    const std::string text(input.c_str());  // a C text ends at its first NUL
    for (int form = 0; form < 2; ++form) {
        try {
            const int64_t time = form ? timeOfStamp(text.c_str()) : parseTimeText(text.c_str());
            if (time == -1) std::abort();
            char stamp[32];
            formatStamp(time, stamp);
        } catch (ERcsMisc* e) {
            const int code = e->getErrorCode();
            if (code != 6 && code != 7) std::abort();
            Throwable::Delete(e);
        }
    }
}

void expandLine(const std::string& input) {
    static Delta* s_delta = [] {
        Delta* delta = MainBranch::newDelta(String("1.4"));
        delta->m_strAuthor = String("ann");
        delta->m_strLockedBy = String("bob");
        return delta;
    }();
    const String line(input.data(), static_cast<int>(input.size()));
    for (int mode = 0; mode <= 4; ++mode) {
        RcsExpand expand(String("dir/file.c,v"), nullptr, 1);
        expand.setMode(mode);
        const String expanded = expand.expandLine(line, s_delta, mode % 2 == 0);
        if (RcsExpand::compareLines(expanded, expanded) != 0) std::abort();
    }
    if (RcsExpand::compareLines(line, line) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: applyScript(input); break;
        case 1: parseDate(input); break;
        default: expandLine(input); break;
    }
    return 0;
}
