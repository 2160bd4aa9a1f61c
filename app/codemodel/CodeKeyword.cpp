/*
 * Keeps one shared entry for each keyword and operator of the C family and finds it by id. The
 * first initTables call walks the static rows, makes an entry for each and puts it in the slot of
 * the row's id. The lookups only read those slots and build nothing, so before that call they
 * answer null or an empty String, and a flag set at the program's end makes them answer so again.
 * The macro names are turned into tokens of the dictionary the caller passes.
 */
#include "codemodel/CodeKeyword.h"

#include "core/Lifelong.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

LARK_IMPLEMENT_DATA_OBJECT(CodeKeyword, Keyword)
LARK_IMPLEMENT_CLASS(PreKeyword, CodeKeyword)
LARK_IMPLEMENT_DATA_OBJECT(CodeOperator, Keyword)

namespace {

// The counts of the shared entries, changed in atomic steps.
ULONG countUp(int32_t* count) { return static_cast<ULONG>(__atomic_add_fetch(count, 1, __ATOMIC_RELAXED)); }
// Only one thread sees the count reach 0, and this memory order makes the other threads' earlier
// writes visible to it before it deletes the entry. Counting up needs no such order, as the caller
// already holds a reference.
int32_t countDown(int32_t* count) { return __atomic_sub_fetch(count, 1, __ATOMIC_ACQ_REL); }

}  // namespace

ULONG CodeKeyword::AddRef() { return countUp(&m_nRefCount); }

ULONG CodeKeyword::Release() {
    int32_t count = countDown(&m_nRefCount);
    // The result comes from the local copy, because m_nRefCount is gone once the entry is deleted.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

ULONG CodeOperator::AddRef() { return countUp(&m_nRefCount); }

ULONG CodeOperator::Release() {
    int32_t count = countDown(&m_nRefCount);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

static const bool s_keywordPoolSizes = (CodeKeyword::s_class.setElementsPerBlock(80),
                                        PreKeyword::s_class.setElementsPerBlock(32),
                                        CodeOperator::s_class.setElementsPerBlock(64), true);

namespace {

// Owning slots, released when the program ends.
SmartObject<CodeKeyword> s_keywords[CodeKeyword::kTableSize];
SmartObject<CodeOperator> s_operators[CodeOperator::kTableSize];

// Set just before the slots above are released at the program's end, so
// objects that outlive them (leaked ones the leak report names by their
// text) find no entry instead of a released one.
bool s_bTablesReleased = false;
// Defined after both tables because static objects are destroyed in reverse order: this destructor
// runs while the slots still hold their entries.
struct TablesEnd {
    ~TablesEnd() { s_bTablesReleased = true; }
} s_tablesEnd;

// The id indexes the table unchecked, so a row's id must lie below the table's kTableSize.
template <class T>
void fillSlot(SmartObject<T>* table, T* entry, int id, const char* text) {
    table[id].attach(entry);
    entry->m_name = String(text);
    entry->m_id = id;
}

}  // namespace

void CodeKeyword::getFields(ObjectFields* table) {
    FieldTable<CodeKeyword>(table).addDword("m_flags", &CodeKeyword::m_flags);
}

void CodeOperator::getFields(ObjectFields* table) {
    FieldTable<CodeOperator>(table)
        .addWord("m_flags", &CodeOperator::m_flags)
        .addByte("m_precedence", &CodeOperator::m_precedence);
}

// Once, however many threads ask first at the same time.
void CodeKeyword::initTables() {
    if (s_bTablesReleased) return;
    // A local static is initialised once while other threads wait, so no caller returns with the
    // tables half filled.
    static const bool s_bBuilt = (buildTable(), CodeOperator::buildTable(), true);
    (void)s_bBuilt;
}

void CodeKeyword::buildTable() {
    int count = 0;
    const CodeKeywordRow* rows = codeKeywordRows(&count);
    for (int i = 0; i < count; i++) {
        const CodeKeywordRow& row = rows[i];
        CodeKeyword* entry = row.preprocessor ? new PreKeyword() : new CodeKeyword();
        fillSlot(s_keywords, entry, row.id, row.text);
        entry->m_flags = row.flags;
    }
}

// Ids outside the table answer like empty slots: a damaged token stream
// must not read past the table.
CodeKeyword* CodeKeyword::get(int id) {
    return !s_bTablesReleased && id >= 0 && id < kTableSize ? s_keywords[id].get() : nullptr;
}

String CodeKeyword::getName(int id) {
    CodeKeyword* entry = get(id);
    return entry ? entry->m_name : String();
}

void CodeOperator::buildTable() {
    int count = 0;
    const CodeOperatorRow* rows = codeOperatorRows(&count);
    for (int i = 0; i < count; i++) {
        const CodeOperatorRow& row = rows[i];
        CodeOperator* entry = new CodeOperator();
        fillSlot(s_operators, entry, row.id, row.text);
        entry->m_flags = row.flags;
        entry->m_precedence = row.precedence;
    }
}

CodeOperator* CodeOperator::get(int id) {
    return !s_bTablesReleased && id >= 0 && id < kTableSize ? s_operators[id].get() : nullptr;
}

String CodeOperator::getName(int id) {
    CodeOperator* entry = get(id);
    return entry ? entry->m_name : String();
}

// Negation turns both direction and equality: not (a < b) is a >= b, so kLess gives kGreaterEqual
// and not kGreater. The rows of && and || carry the comparison flag too, but they have no
// counterpart here and give 0, an id no operator row uses.
int CodeOperator::negateComparison(int id) {
    switch (id) {
        case OperatorId::kNotEqual: return OperatorId::kEqual;
        case OperatorId::kEqual: return OperatorId::kNotEqual;
        case OperatorId::kLess: return OperatorId::kGreaterEqual;
        case OperatorId::kGreaterEqual: return OperatorId::kLess;
        case OperatorId::kLessEqual: return OperatorId::kGreater;
        case OperatorId::kGreater: return OperatorId::kLessEqual;
        default: return 0;
    }
}

VectorString* getClassSystemMacroNames() {
    static LifelongObject<VectorString> s_names([](VectorString& names) {
        for (const char* name : g_classSystemMacroNames) names.add(String(name));
    });
    return s_names.get();
}

TokenArray* getClassSystemMacroTokens(TokenDictionary* dictionary) {
    VectorString* names = getClassSystemMacroNames();
    TokenArray* tokens = new TokenArray(names->size());
    for (int i = 0; i < names->size(); i++) tokens->add(dictionary->getToken(names->get(i)));
    return tokens;
}
