/*
 * Writes a model object as C++ or Java text, either into memory for the text viewer or into a file
 * the user picks. The general commands choose the language with isJavaObject; the Cpp and Java
 * variants create the formatter by class name and do nothing when there is none. Viewing and
 * saveViewedCpp go through formatTree and so through the virtual visit, while saveFormattedTo
 * hands the object straight to the formatter.
 */
#include "FormatVisitor.h"

#include "ObjectActions.h"
#include "resources/ProgramModule.h"
#include "codemodel/Formatter.h"
#include "codemodel/ObjectTokenized.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "io/ReplacementFile.h"
#include "lang/Throwable.h"
#include "larkwin/Larkwin.h"
#include "larkwin/Prompts.h"
#include "props/ObjectCollection.h"
#include "token/TokenDictionary.h"

namespace {

// "volatile": only the C keyword set has it.
constexpr int32_t kKeywordVolatile = 78;

// Null when the created object is missing or is not a Formater; the callers test for that before
// they open anything.
SmartObject<Formater> createFormater(const char* className) {
    SmartObject<Object> created = globalRuntime()->createObject(String(className));
    return SmartObject<Formater>(dynamic_cast<Formater*>(created.get()));
}

}  // namespace

bool FormatVisitor::visit(Formater* formatter, Object* object, OutputStream* out) {
    return formatter->format(object, out);
}

// A null object or one that is not tokenized counts as C++. A tokenized one counts as Java when it
// has no dictionary, no keyword set, or a set without the probed keyword.
bool FormatVisitor::isJavaObject(Object* object) {
    if (!object || !ObjectTokenized::s_class.isKindOf(object)) return false;
    TokenDictionary* dictionary = static_cast<ObjectTokenized*>(object)->getDictionary();
    KeywordDictionary* keywords = dictionary ? dictionary->getKeywords() : nullptr;
    return !keywords || !keywords->getKeyword(kKeywordVolatile);
}

void FormatVisitor::viewFormatted(ObjectActionContext* ctx) {
    if (isJavaObject(ctx->m_pObject))
        viewFormattedJava(ctx);
    else
        viewFormattedCpp(ctx);
}

void FormatVisitor::viewFormattedCpp(ObjectActionContext* ctx) {
    if (SmartObject<Formater> formatter = createFormater("FormaterCpp")) formatToViewer(ctx, formatter.get());
}

void FormatVisitor::viewFormattedJava(ObjectActionContext* ctx) {
    if (SmartObject<Formater> formatter = createFormater("FormaterJava")) formatToViewer(ctx, formatter.get());
}

bool FormatVisitor::formatTree(Formater* formatter, Object* object, OutputStream* out) {
    // Blocks are tested before collections, so a block that is also a collection is still written
    // in one piece.
    if (object && ObjectBlock::s_class.isKindOf(object)) {
        CursorHelper wait = globalCodeModule().setWaitCursor();
        return visit(formatter, object, out);
    }
    if (object && ObjectCollection::s_class.isKindOf(object)) {
        CursorHelper wait = globalCodeModule().setWaitCursor();
        SmartObject<VectorObject> children = static_cast<ObjectCollection*>(object)->getChildren();
        // The children's answers are not combined: a collection answers true even when it is
        // empty.
        for (int i = 0; children && i < children->size(); ++i)
            visit(formatter, static_cast<Object*>(children->get(i)), out);
        return true;
    }
    return visit(formatter, object, out);
}

void FormatVisitor::formatToViewer(ObjectActionContext* ctx, Formater* formatter) {
    OutputStreamPtr out = newByteArrayStream();
    if (!out || !formatTree(formatter, ctx->m_pObject, out.get())) return;
    // The memory stream just written is asked for its reading interface, and the viewer gets that.
    InputStreamPtr text(static_cast<IUnknown*>(out.get()));
    if (!text) return;
    ctx->actions()->viewStream(ctx, text.get(), true);
}

void FormatVisitor::saveFormatted(ObjectActionContext* ctx) {
    if (isJavaObject(ctx->m_pObject))
        saveFormattedJava(ctx);
    else
        saveFormattedCpp(ctx);
}

void FormatVisitor::saveFormattedCpp(ObjectActionContext* ctx) {
    if (SmartObject<Formater> formatter = createFormater("FormaterCpp")) saveFormattedTo(ctx, formatter.get());
}

void FormatVisitor::saveFormattedJava(ObjectActionContext* ctx) {
    if (SmartObject<Formater> formatter = createFormater("FormaterJava")) saveFormattedTo(ctx, formatter.get());
}

void FormatVisitor::saveFormattedTo(ObjectActionContext* ctx, Formater* formatter) {
    // Calls the formatter directly, so a subclass's visit has no part in this text. Capturing by
    // reference works because write runs before saveToChosenFile returns.
    saveToChosenFile([&](OutputStream* out) { return formatter->format(ctx->m_pObject, out); });
}

void FormatVisitor::saveViewedCpp(ObjectActionContext* ctx) {
    SmartObject<Formater> formatter = createFormater("FormaterCpp");
    if (!formatter) return;
    // Uses formatTree as the viewer does, so a collection is saved child by child through visit.
    saveToChosenFile([&](OutputStream* out) { return formatTree(formatter.get(), ctx->m_pObject, out); });
}

void FormatVisitor::saveToChosenFile(const std::function<bool(OutputStream*)>& write) {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    if (!prompt) return;
    prompt->setMode(FileDialog::SAVE);
    prompt->show();
    String path = prompt->getPath();
    // An empty path means no file was chosen, and nothing has been opened yet.
    if (path.isEmpty()) return;
    // Written beside the chosen file, which it replaces only when complete:
    // a formatter that fails leaves what was there.
    ReplacementFile file(path);
    try {
        OutputStreamPtr out = file.openOutputStream();
        if (!out) return;
        // Only a true answer leads to flush and commit. A false one, or an exception from any step
        // before the commit, leaves the replacement uncommitted; the stream is closed before the
        // commit.
        bool written = write(out.get());
        if (written) out->flush();
        out->close();
        if (written) file.commit();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}
