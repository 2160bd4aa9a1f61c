/*
 * Turns the parsed model of a source file into formatted text in a cache file, and shows that text
 * on request. perform gets the model from the registry's "parse" action, picks a formatter by the
 * file's type code and has writeFormatted put the text in place, answering with an Integer code.
 * formatAndShow runs "format" through the dispatcher, reads that code and then opens the same
 * cache path for the text viewer.
 */
#include "FormatActions.h"

#include "ActionRegistry.h"
#include "ObjectActions.h"
#include "actions/LogItems.h"
#include "codemodel/Formatter.h"
#include "filesets/FileSet.h"
#include "io/ReplacementFile.h"
#include "lang/Number.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(CppFormatAction, FileActionImpl)
LARK_IMPLEMENT_CLASS(JavaFormatAction, CppFormatAction)

namespace FormatActionsLocal {
namespace {

// Zero means success, so a null answer has to be told apart from it: formatAndShow tests the
// pointer before it reads the number.
constexpr int kFormatWritten = 0;
constexpr int kFormatFailed = 1;

// Null for a missing context, a context without an object and an object of another class; the
// static_cast relies on the isKindOf test before it.
DataFile* dataFileOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && DataFile::s_class.isKindOf(object) ? static_cast<DataFile*>(object) : nullptr;
}

SmartObject<Object> answer(int code) { return SmartObject<Object>(makeObject<Integer>(code).get()); }

// Writes the model into the cache file: first beside it, then renamed over
// it, so a reader never sees half a file and a failure leaves none.
bool writeFormatted(Formater* formatter, Object* model, const String& path) {
    ReplacementFile file(path);
    OutputStreamPtr out;
    try {
        out = file.openOutputStream();
    } catch (Throwable* e) {
        // Exceptions are thrown as pointers here, so a handler that ends one must also delete it.
        Throwable::Delete(e);
        return false;
    }
    if (!out) return false;
    bool written = formatter->format(model, out.get());
    // A failed format skips the flush but still closes the stream. The close comes before the
    // commit, so the file is no longer open for writing when it is renamed.
    if (written) out->flush();
    out->close();
    if (!written) return false;
    try {
        file.commit();
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return false;
    }
    return true;
}

// A failure to delete is swallowed, so perform still answers 1 for the failed write.
void removeStale(const String& path) {
    try {
        if (globalFileSystem()->exists(path)) globalFileSystem()->deleteFile(path);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

}  // namespace
}  // namespace FormatActionsLocal

// Both actions write C and C++ files (codes 2 and 3) as C++ and Java files
// (code 5) as Java, into the same cache file.
CppFormatAction::CppFormatAction(IActionRegistry* registry) : FileActionImpl(registry) {
    m_name = "format";
    addClass({2, 3}, "FormaterCpp");
    addClass({5}, "FormaterJava");
}

// Goes through the base's default constructor, which sets no name and no table, so registry, name
// and classes are all filled in here.
JavaFormatAction::JavaFormatAction(IActionRegistry* registry) : CppFormatAction() {
    m_registry = registry;
    m_name = "formatJava";
    addClass({2, 3}, "FormaterCpp");
    addClass({5}, "FormaterJava");
}

// A type code outside the table, an empty table entry and a created object that is not a Formater
// all give null.
SmartObject<Formater> CppFormatAction::createFormater(int typeCode) const {
    auto found = m_classes.find(typeCode);
    if (found == m_classes.end() || !found->second) return SmartObject<Formater>();
    SmartObject<Object> object;
    object.attach(static_cast<Object*>(found->second->createObject()));
    return SmartObject<Formater>(dynamic_cast<Formater*>(object.get()));
}

void CppFormatAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    DataFile* file = FormatActionsLocal::dataFileOf(ctx);
    if (!file || !m_registry) return;
    // The parse runs under a context of its own, built from the caller's for this file.
    ObjectActionContext parseCtx(file, *ctx);
    SmartObject<Object> model;
    m_registry->performAction(model, "parse", &parseCtx);
    if (!model) {
        result = FormatActionsLocal::answer(FormatActionsLocal::kFormatFailed);
        return;
    }
    // The formatter comes first, so that a missing one opens no file.
    SmartObject<Formater> formatter = createFormater(file->getTypeCode());
    // The result is still null here, which tells a missing formatter from a failed write (1).
    if (!formatter) return;
    String path = getFormatCachePath(file, true);
    if (path.isEmpty()) {
        result = FormatActionsLocal::answer(FormatActionsLocal::kFormatFailed);
        return;
    }
    if (FormatActionsLocal::writeFormatted(formatter.get(), model.get(), path)) {
        result = FormatActionsLocal::answer(FormatActionsLocal::kFormatWritten);
        return;
    }
    // The text of an earlier run no longer matches the file.
    FormatActionsLocal::removeStale(path);
    result = FormatActionsLocal::answer(FormatActionsLocal::kFormatFailed);
}

void formatAndShow(ObjectActions* actions, DataFile* file, ObjectActionContext* ctx) {
    if (!actions || !file) return;
    SmartObject<Object> answer = actions->runAction(String("format"), file, false, nullptr);
    // A null answer, an object that is no Integer and the code 1 all count as not written.
    bool written = answer && Integer::s_class.isKindOf(answer.get()) &&
                   static_cast<Integer*>(answer.get())->intValue() == FormatActionsLocal::kFormatWritten;
    String path = getFormatCachePath(file, false);
    ProjectLog* log = actions->getProjectLog();
    if (!written || path.isEmpty()) {
        if (log) log->addText(String("Format of ") + file->getPath() + " wrote no text");
        return;
    }
    if (log) log->addText(String("Formatted text of ") + file->getPath() + " is in " + path);
    InputStreamPtr text;
    try {
        // If the file cannot be opened, text stays null and no viewer opens; the log line above
        // has already named the path.
        text = globalFileSystem()->openInputStream(path);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    if (text) actions->viewStream(ctx, text.get(), true);
}

void registerCppFormatAction(IActionRegistry* registry) {
    static CppFormatAction s_action(registry);
    registry->addAction(&s_action);
}

void registerJavaFormatAction(IActionRegistry* registry) {
    // The object is built once and keeps the registry of the first call, which is the one its
    // perform parses through.
    static JavaFormatAction s_action(registry);
    registry->addAction(&s_action);
}
