#include "FileActions.h"

#include "filesets/FileType.h"
#include "filesets/FileSet.h"
#include "filesets/ObjectFileReader.h"
#include "filesets/ParserByteArray.h"
#include "io/FileSystem.h"
#include "lang/Throwable.h"
#include "text/ParseCut.h"
#include "text/ParseStop.h"
#include "text/TextParser.h"
#include "token/Tokenizer.h"
#include "LogItems.h"
#include "ObjectActions.h"

LARK_IMPLEMENT_CLASS(FileActionImpl, CodeObject)
LARK_BEGIN_INTERFACE_MAP(FileActionImpl, CodeObject)
LARK_INTERFACE(FileActionImpl, IObjectAction)
LARK_END_INTERFACE_MAP()
LARK_IMPLEMENT_CLASS(TextParseAction, FileActionImpl)
LARK_IMPLEMENT_CLASS(BinaryParseAction, FileActionImpl)
LARK_IMPLEMENT_CLASS(TokenizeAction, FileActionImpl)

namespace FileActionsLocal {
namespace {

DataFile* dataFileOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && DataFile::s_class.isKindOf(object) ? static_cast<DataFile*>(object) : nullptr;
}

// A new object of a class, typed; null when it is of another kind.
template <class T>
SmartObject<T> createAs(IClass* cls) {
    SmartObject<Object> object;
    if (cls) object.attach(static_cast<Object*>(cls->createObject()));
    if (!object || !T::s_class.isKindOf(object.get())) return SmartObject<T>();
    return SmartObject<T>(static_cast<T*>(object.get()));
}

}  // namespace
}  // namespace FileActionsLocal

InputStreamPtr openDataFile(DataFile* file) {
    if (!file) return InputStreamPtr();
    InputStreamPtr in = file->getInputStream();
    if (in) return in;
    String path = file->getPath();
    if (path.isEmpty()) return InputStreamPtr();
    try {
        return globalFileSystem()->openInputStream(path);
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return InputStreamPtr();
    }
}

// ---------------------------------------------------------------------------
// The base

void FileActionImpl::addClass(std::initializer_list<int> codes, const char* className) {
    IClass* cls = globalRuntime()->findClass(className);
    if (!cls) return;
    for (int code : codes) m_classes[code] = cls;
}

int32_t FileActionImpl::appliesTo(ObjectActionContext* ctx) {
    DataFile* file = FileActionsLocal::dataFileOf(ctx);
    return file && m_classes.count(file->getTypeCode()) ? 1 : 0;
}

SmartObject<Object> FileActionImpl::createWorker(ObjectActionContext* ctx) const {
    DataFile* file = FileActionsLocal::dataFileOf(ctx);
    if (!file) return SmartObject<Object>();
    auto found = m_classes.find(file->getTypeCode());
    if (found == m_classes.end()) return SmartObject<Object>();
    return FileActionsLocal::createAs<Object>(found->second);
}

void FileActionImpl::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    DataFile* file = FileActionsLocal::dataFileOf(ctx);
    InputStreamPtr in = file ? file->getInputStream() : InputStreamPtr();
    performStream(result, ctx, in.get());
}

// ---------------------------------------------------------------------------
// Text parse: tokens first (through the registry, so from the cache when
// valid and timed inside this run), then the language's parser.

TextParseAction::TextParseAction(IActionRegistry* registry) : FileActionImpl(registry) {
    m_name = "parse";
    addClass({2, 3, 5, 8}, "ParserMainC");
    addClass({1}, "ParserTavrel");
    addClass({19, 20, 21, 22, 23, 24}, "ParserXml");
    addClass({4}, "ParserRC");
    addClass({13}, "ParserDsp");
    addClass({12}, "ParserDsw");
    addClass({10}, "ParserCobol");
    addClass({9}, "ParserVB");
    addClass({14}, "ParserVbp");
    addClass({16}, "ParserIni");
    addClass({25}, "ParserEmail");
    addClass({17}, "ParserLog");
}

void TextParseAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    DataFile* file = FileActionsLocal::dataFileOf(ctx);
    if (!file || !m_registry) return;
    ObjectActionContext tokenCtx(file, *ctx);
    SmartObject<Object> tokens;
    m_registry->performAction(tokens, "tokenize", &tokenCtx);
    if (!tokens || !TokenizeObject::s_class.isKindOf(tokens.get())) return;
    SmartObject<Parser> parser = FileActionsLocal::createAs<Parser>(m_classes.count(file->getTypeCode())
                                                      ? m_classes[file->getTypeCode()]
                                                      : nullptr);
    if (!parser) return;
    parser->m_tokenizeObject = static_cast<TokenizeObject*>(tokens.get());
    parser->m_dataFile = file;
    parser->m_name = file->toString();
    ParseCut cut;
    try {
        result = parser->parse();
    } catch (Throwable* e) {
        parser->m_tokenizeObject = nullptr;
        // A stopped parse read its text as cut short: no failure of the file.
        // A heap that ran out is still told.
        if (ParseStop::isStopped() && !OutOfMemoryError::s_class.isKindOf(e)) {
            Throwable::Delete(e);
            return;
        }
        reportFailure(ctx, file, e);
        throw;
    }
    parser->m_tokenizeObject = nullptr;
    // A stopped parse made part of a tree: no model, so none is kept as the
    // file's.
    if (ParseStop::isStopped()) result = SmartObject<Object>();
    if (result && cut.bound() > 0) reportCut(ctx, file, cut.bound());
}

namespace FileActionsLocal {
namespace {

String pathOf(DataFile* file) {
    String path = file->getPath();
    return path.isEmpty() ? file->toString() : path;
}

}  // namespace
}  // namespace FileActionsLocal

// A parser that gives up (a file not in the format its type promises)
// throws, and the registry logs that where the run logs: for a run that
// asked for no log position, that is the registry's own log, which no pane
// shows. The log the user sees (the dispatcher's) then says which file and
// why, and the failure still goes on to the registry.
void TextParseAction::reportFailure(ObjectActionContext* ctx, DataFile* file, Throwable* failure) {
    ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr;
    if (!log || (ctx->m_pLog && ctx->m_pLog->getLog() == log)) return;
    log->addText(FileActionsLocal::pathOf(file) + String(" could not be parsed: ") + failure->toString());
}

// A file nested deeper than its reader goes has a tree that looks whole
// but is flat below the bound. The user is told where a run's lines go
// when they reach the log the user sees, else in that log.
void TextParseAction::reportCut(ObjectActionContext* ctx, DataFile* file, int bound) {
    String text = FileActionsLocal::pathOf(file) + String(": nested deeper than ") + String::valueOf(bound) +
                  String(" levels; the deeper levels are not parsed as nested");
    ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr;
    if (ctx->m_pLog && (!log || ctx->m_pLog->getLog() == log)) ctx->m_pLog->addText(text);
    else if (log) log->addText(text);
}

// ---------------------------------------------------------------------------
// Binary parse: a parser over the file's bytes in place.

BinaryParseAction::BinaryParseAction(IActionRegistry* registry) : FileActionImpl(registry) {
    m_name = "parse";
    addClass({41}, "ParserGif");
    addClass({40}, "ParserJpeg");
    addClass({42}, "ParserBmp");
    addClass({43}, "ParserPng");
    addClass({44}, "ParserTiff");
    addClass({45}, "ParserPsd");
    addClass({kClassFileTypeCode}, "ParserCLASS");
    addClass({51, 52}, "ParserZip");
    addClass({53}, "ParserCab");
    addClass({54, 55, 56, 57}, "ParserStg");
    addClass({61}, "ParserDbx");
    addClass({60}, "ParserTar");
    addClass({59}, "ParserGzip");
    addClass({46, 47}, "ParserRIFF");
}

void BinaryParseAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    InputStreamPtr in = openDataFile(FileActionsLocal::dataFileOf(ctx));
    if (!in) return;
    ByteArrayPtr bytes(static_cast<IUnknown*>(in.get()));
    if (!bytes) return;
    performBytes(result, ctx, bytes.get());
}

namespace FileActionsLocal {
namespace {

// The most bytes a parser may read of one file beside the one it parses.
constexpr size_t kSiblingLimit = 4u << 20;

// The files of the parsed file's folder, by plain name, read whole up to
// the limit (a longer one reads as none): what a format that names other
// files of its folder may read, and nothing else.
ParserByteArray::SiblingBytes siblingsOf(DataFile* file) {
    SmartObject<FileSet> folder(file ? file->getParent() : nullptr);
    if (!folder) return ParserByteArray::SiblingBytes();
    return [folder](const std::string& name) {
        std::vector<uint8_t> bytes;
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
            return bytes;
        SmartObject<DataFile> sibling(folder->findFile(String(name.c_str())));
        InputStreamPtr in = sibling ? openDataFile(sibling.get()) : InputStreamPtr();
        if (!in) return bytes;
        try {
            unsigned char block[8192];
            for (int got; (got = in->read(block, 0, sizeof block)) > 0;) {
                if (bytes.size() + static_cast<size_t>(got) > kSiblingLimit) return std::vector<uint8_t>();
                bytes.insert(bytes.end(), block, block + got);
            }
        } catch (Throwable* e) {
            Throwable::Delete(e);
            bytes.clear();
        }
        return bytes;
    };
}

}  // namespace
}  // namespace FileActionsLocal

bool parseReadsSiblings(DataFile* file) { return file && file->getTypeCode() == kClassFileTypeCode; }

void BinaryParseAction::performBytes(SmartObject<Object>& result, ObjectActionContext* ctx, IByteArray* bytes) {
    result = SmartObject<Object>();
    DataFile* file = FileActionsLocal::dataFileOf(ctx);
    auto found = file ? m_classes.find(file->getTypeCode()) : m_classes.end();
    if (found == m_classes.end()) return;
    SmartObject<ParserByteArray> parser = FileActionsLocal::createAs<ParserByteArray>(found->second);
    if (!parser) return;
    parser->setByteArray(bytes);
    if (parseReadsSiblings(file)) parser->setSiblings(FileActionsLocal::siblingsOf(file));
    result = parser->parse(file->toString());
    reportDamage(ctx, file, parser->getDamage());
}

// A file read only in part still shows what was read; the log the user
// sees (the dispatcher's, whatever position the run logs at) says once,
// when the file is parsed, which file is damaged and where.
void BinaryParseAction::reportDamage(ObjectActionContext* ctx, DataFile* file, const String& damage) {
    if (damage.isEmpty()) return;
    String path = file->getPath();
    if (path.isEmpty()) path = file->toString();
    String line = damageLine(path, damage);
    if (ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr) {
        log->addText(line);
    } else if (ctx->m_pLog) {
        ctx->m_pLog->addText(line);
    }
}

String damageLine(const String& path, const String& damage) { return path + String(" is damaged: ") + damage; }

bool logTellsDamageOf(ProjectLog* log, const String& path) {
    const String start = damageLine(path, String());
    for (int i = 0, n = log ? log->getCount() : 0; i < n; ++i)
        if (SmartObject<LogItem> item = log->getItem(i); item && item->toString().startsWith(start)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Tokenize

TokenizeAction::TokenizeAction(IActionRegistry* registry) : FileActionImpl(registry) {
    m_name = "tokenize";
    addClass({2}, "LineTokenizerC");
    addClass({3}, "LineTokenizerCpp");
    addClass({5}, "LineTokenizerJava");
    addClass({1}, "LineTokenizerTavrel");
    addClass({8}, "LineTokenizerCSharp");
    addClass({4}, "NestedTokenizerRC");
    addClass({10}, "TokenizerCobol");
    addClass({9}, "TokenizerVB");
    addClass({14}, "TokenizerVbp");
    addClass({15, 16}, "TokenizerText");
    addClass({17}, "TokenizerLog");
    addClass({19, 20, 21, 22, 23, 24}, "TokenizeHTML");
    addClass({25}, "TokenizerEmail");
    addClass({18}, "TokenizerSQL");
    addClass({12, 13}, "TokenizeDspDsw");
}

int32_t TokenizeAction::appliesTo(ObjectActionContext* ctx) {
    DataFile* file = FileActionsLocal::dataFileOf(ctx);
    return file && (getFileType(file)->getFlags() & 1) ? 1 : 0;
}

void TokenizeAction::performStream(SmartObject<Object>& result, ObjectActionContext* ctx, InputStream* in) {
    result = SmartObject<Object>();
    if (!in) return;
    DataFile* file = FileActionsLocal::dataFileOf(ctx);
    auto found = file ? m_classes.find(file->getTypeCode()) : m_classes.end();
    if (found == m_classes.end()) return;
    SmartObject<Tokenizer> tokenizer = FileActionsLocal::createAs<Tokenizer>(found->second);
    if (!tokenizer) return;
    SmartObject<TokenizeObject> tokens = makeObject<TokenizeObject>();
    try {
        if (tokens->tokenizeFile(in, tokenizer.get()) == -1) return;
    } catch (Exception* e) {
        reportUntokenized(ctx, file, e);
        Throwable::Delete(e);
        return;
    }
    result.attach(tokens.detach());
}

// A file the tokenizer gives up on (more tokens than an array holds) has no
// tokens, so every action built on them gives nothing: the log says why,
// where the run logs or else in the project log.
void TokenizeAction::reportUntokenized(ObjectActionContext* ctx, DataFile* file, Throwable* failure) {
    String path = file->getPath();
    if (path.isEmpty()) path = file->toString();
    String line = path + String(" could not be tokenized: ") + failure->getMessage();
    if (ctx->m_pLog) ctx->m_pLog->addText(line);
    else if (ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr) log->addText(line);
}

// ---------------------------------------------------------------------------
// Object files: the program's own archives, and files of unknown type that
// may be one.

namespace FileActionsLocal {
namespace {

class ObjectFileParseAction final : public StaticUncounted<IObjectAction> {
public:
    String getName() override { return "parse"; }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return true; }
    int32_t appliesTo(ObjectActionContext* ctx) override {
        DataFile* file = dataFileOf(ctx);
        if (!file) return 0;
        int code = file->getTypeCode();
        return code == kObjectFileTypeCode || code == kUnknownFileTypeCode ? 1 : 0;
    }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        result = SmartObject<Object>();
        DataFile* file = dataFileOf(ctx);
        InputStreamPtr in = openDataFile(file);
        if (!in) return;
        try {
            result = loadObjectFile(in.get(), file->getPath(), file);
        } catch (Throwable* e) {
            if (ctx->m_pLog) ctx->m_pLog->addText(e->toString());
            Throwable::Delete(e);
            result = SmartObject<Object>();
        }
    }
};

}  // namespace
}  // namespace FileActionsLocal

void registerObjectFileParseAction(IActionRegistry* registry) {
    FileActionImpl::s_class.setElementsPerBlock(4);
    static FileActionsLocal::ObjectFileParseAction s_action;
    registry->addAction(&s_action);
}

void registerTokenizeAction(IActionRegistry* registry) {
    static TokenizeAction s_action(registry);
    registry->addAction(&s_action);
}

void registerTextParseAction(IActionRegistry* registry) {
    static TextParseAction s_action(registry);
    registry->addAction(&s_action);
}

void registerBinaryParseAction(IActionRegistry* registry) {
    static BinaryParseAction s_action(registry);
    registry->addAction(&s_action);
}
