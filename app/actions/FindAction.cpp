#include "FindAction.h"

#include <atomic>

#include "LogItems.h"
#include "ObjectActions.h"
#include "filesets/FileSet.h"
#include "larkwin/Dialogs.h"
#include "token/TokenDictionary.h"
#include "token/Tokenizer.h"

LARK_IMPLEMENT_CLASS(FindAction, ActionOptions)

namespace {

constexpr int kDialogOk = 1;

bool isDataFile(Object* object) { return object && DataFile::s_class.isKindOf(object); }
bool isFileSet(Object* object) { return object && FileSet::s_class.isKindOf(object); }

}  // namespace

FindAction::FindAction() : m_firstOption(1), m_secondOption(1), m_count(0) {
    m_flags = kRecursive | kNoNestedDialog | kTimed | kBackground;
}

bool FindAction::showDialog() {
    SmartObject<DlgFind> dialog = makeObject<DlgFind>(1);
    dialog->setText(m_strText);
    dialog->setOption(1, m_secondOption != 0);
    dialog->setOption(2, m_firstOption != 0);
    dialog->setOption(3, (m_flags & kRecursive) != 0);
    if (dialog->doModal() != kDialogOk) return false;
    m_strText = dialog->getText();
    m_secondOption = dialog->getOption(1) ? 1 : 0;
    m_firstOption = dialog->getOption(2) ? 1 : 0;
    m_flags = dialog->getOption(3) ? (m_flags | kRecursive) : (m_flags & ~kRecursive);
    m_count = 0;
    return true;
}

void FindAction::describe(String& text, Object* target) {
    text = "Searching for '" + m_strText + "' in " + (target ? target->toString() : String()) + "...";
}

int32_t FindAction::appliesTo(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return isFileSet(object) || isDataFile(object) ? 1 : 0;
}

String FindAction::searchKey(Tokenizer* tokenizer, const String& text) {
    if (!tokenizer || text.isEmpty()) return text;
    tokenizer->setNextRowString(text);
    tokenizer->parseToken();
    int length = tokenizer->getTokenLength();
    if (length <= 0 || length >= text.length()) return text;
    // The scan may take the blank after a word with it.
    return text.substring(0, length).trimRight();
}

int FindAction::performOn(ObjectActionContext* ctx) {
    Object* object = ctx->m_pObject;
    if (!isDataFile(object) || !ctx->m_pActions) return 1;
    DataFile* file = static_cast<DataFile*>(object);
    // The result holds the tokens (and through them the dictionary) for as
    // long as the search reads them.
    SmartObject<Object> result = ctx->m_pActions->runAction(String("tokenize"), file, false, ctx->m_pLog);
    TokenizeObject* tokens = dynamic_cast<TokenizeObject*>(result.get());
    if (!tokens || !tokens->getDictionary()) {
        ctx->setConsumed();
        return 1;
    }
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokens(tokens);
    String key = searchKey(tokens->getTokenizer(), m_strText);
    TokenGroup group = tokens->getDictionary()->findTokens(key, m_secondOption == 0, m_firstOption != 0);
    if (group.getCount() > 0) {
        RowTokenizer::Pos pos{0, -1};
        String path = file->getPath();
        while (rows->findNext(group, &pos)) {
            SmartObject<FileLocationLogItem> hit = makeObject<FileLocationLogItem>(
                path, pos.m_rowIndex + 1, pos.m_tokenIndex, rows->getRowString(pos.m_rowIndex));
            if (ctx->m_pLog) ctx->m_pLog->add(hit.get());
            __atomic_add_fetch(&m_count, 1, __ATOMIC_RELAXED);
        }
    }
    ctx->setConsumed();
    return 1;
}

void FindAction::finished(ObjectActionContext* ctx) {
    if (!ctx->m_pLog) return;
    int32_t count = __atomic_load_n(&m_count, __ATOMIC_RELAXED);
    ctx->m_pLog->addText(String::valueOf(count) + " occurrence" + (count == 1 ? " has" : "s have") + " been found");
}

void registerFindAction(ObjectActions* actions) {
    static FindAction* s_action = nullptr;  // kept until exit: the dispatcher files it unowned
    if (!s_action) {
        FindAction::initClass();
        FindAction::s_class.setElementsPerBlock(4);
        s_action = makeObject<FindAction>().detach();
    }
    if (actions) actions->putAction(s_action->getObjectAction(), String::valueOf(kCommandFindInFiles));
}
