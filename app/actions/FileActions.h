// The built-in file actions that turn a data file into an object: "tokenize"
// (a token stream), and "parse" for program text (through the file's tokens),
// for binary formats (a parser over the file's bytes) and for the program's
// own saved files. Each action picks its worker class by the file's type
// code from a table built when the action is made; a worker class that is
// not registered then gives no row, so a missing parser only narrows what
// the action applies to. The actions run only through the registry, which
// times, logs and caches them.
#pragma once

#include <unordered_map>

#include "IObjectAction.h"
#include "core/Uncounted.h"
#include "ObjectActionContext.h"
#include "io/ByteArray.h"
#include "io/Stream.h"

class DataFile;
class ProjectLog;
class Throwable;

// Actions are static objects: references change nothing.
class FileActionImpl : public UncountedObject<CodeObject, IObjectAction> {
    LARK_DECLARE_CLASS(FileActionImpl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    FileActionImpl() : m_registry(nullptr) {}
    explicit FileActionImpl(IActionRegistry* registry) : m_registry(registry), m_name("generic") {}

    String getName() override { return m_name; }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    // 1 when the table has a worker for the file's type code.
    int32_t appliesTo(ObjectActionContext* ctx) override;
    virtual void performBytes(SmartObject<Object>& result, ObjectActionContext*, IByteArray*) {
        result = SmartObject<Object>();
    }
    virtual void performStream(SmartObject<Object>& result, ObjectActionContext*, InputStream*) {
        result = SmartObject<Object>();
    }
    // Opens the file and hands the stream (null when it cannot be opened)
    // to performStream.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;

    // Enters the classes registered under the names for the type codes.
    void addClass(std::initializer_list<int> codes, const char* className);
    // A new worker for the context's file, or null.
    SmartObject<Object> createWorker(ObjectActionContext* ctx) const;

    IActionRegistry* m_registry;  // not counted
    std::unordered_map<int, IClass*> m_classes;
    String m_name;
};

class TextParseAction : public FileActionImpl {
    LARK_DECLARE_CLASS(TextParseAction)
public:
    TextParseAction() {}
    explicit TextParseAction(IActionRegistry* registry);
    bool isCacheable(ObjectActionContext*) override { return true; }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;

private:
    static void reportFailure(ObjectActionContext* ctx, DataFile* file, Throwable* failure);
    static void reportCut(ObjectActionContext* ctx, DataFile* file, int bound);
};

class BinaryParseAction : public FileActionImpl {
    LARK_DECLARE_CLASS(BinaryParseAction)
public:
    BinaryParseAction() {}
    explicit BinaryParseAction(IActionRegistry* registry);
    bool isCacheable(ObjectActionContext*) override { return true; }
    // Reads the file's bytes and hands them to performBytes.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    void performBytes(SmartObject<Object>& result, ObjectActionContext* ctx, IByteArray* bytes) override;

private:
    static void reportDamage(ObjectActionContext* ctx, DataFile* file, const String& damage);
};

class TokenizeAction : public FileActionImpl {
    LARK_DECLARE_CLASS(TokenizeAction)
public:
    TokenizeAction() {}
    explicit TokenizeAction(IActionRegistry* registry);
    bool isCacheable(ObjectActionContext*) override { return true; }
    // Every text file, whether or not the table has its tokenizer.
    int32_t appliesTo(ObjectActionContext* ctx) override;
    void performStream(SmartObject<Object>& result, ObjectActionContext* ctx, InputStream* in) override;

private:
    static void reportUntokenized(ObjectActionContext* ctx, DataFile* file, Throwable* failure);
};

// The line that tells the user what of a file could not be read:
// "<path> is damaged: <what>".
String damageLine(const String& path, const String& damage);
// True when a line of the log already tells that the file is damaged.
bool logTellsDamageOf(ProjectLog* log, const String& path);

// The stream of a data file: its own, else the file opened by its full
// path; null when neither opens.
InputStreamPtr openDataFile(DataFile* file);

// The type codes that the object-file "parse" takes: the program's own
// project and workspace files, and files of unknown type.
constexpr int kObjectFileTypeCode = 63;
constexpr int kUnknownFileTypeCode = 64;
constexpr int kClassFileTypeCode = 6;

// Whether the file's parse reads other files of its folder (a class file
// reads those of the classes nested in it, tens of megabytes whatever its
// own size): only such a parse is given them, so the work of any other is
// bounded by the file's own bytes.
bool parseReadsSiblings(DataFile* file);

// Each builds its static action on the first call and files it.
void registerObjectFileParseAction(IActionRegistry* registry);
void registerTokenizeAction(IActionRegistry* registry);
void registerTextParseAction(IActionRegistry* registry);
void registerBinaryParseAction(IActionRegistry* registry);
