/*
 * Models preprocessor lines as tree nodes: it writes their text, hands parents and dictionaries to
 * what they hold, and answers questions about blocks that cross conditional branches. A BlockPre
 * keeps its body or branch in m_defBlock and presents that block's children as its own. A
 * ConditionalPre also holds the directive with its condition in m_pre and takes its text from
 * there. Upward walks can step over the conditional layers to reach the enclosing code.
 * registerPreprocessorClasses registers the classes implemented here.
 */
#include "codemodel/Preprocessor.h"

#include "codemodel/CodeKeyword.h"
#include "codemodel/StatementHelpers.h"
#include "codemodel/Statements.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(PreprocessorC, StatementC)
LARK_IMPLEMENT_DATA_OBJECT(UnknownPre, PreprocessorC)
LARK_IMPLEMENT_DATA_OBJECT(IncludePre, PreprocessorC)
LARK_IMPLEMENT_CLASS(EndifPre, PreprocessorC)
LARK_IMPLEMENT_CLASS(ObjectBlockPre, UnnamedBlockC)
LARK_IMPLEMENT_CLASS(DefineBlockPre, ObjectBlockPre)
LARK_IMPLEMENT_CLASS(BlockIfPre, ObjectBlockPre)
LARK_IMPLEMENT_DATA_OBJECT(BlockPre, PreprocessorC)
LARK_IMPLEMENT_DATA_OBJECT(DefinePre, BlockPre)
LARK_IMPLEMENT_DATA_OBJECT(ConditionalPre, BlockPre)
LARK_IMPLEMENT_CLASS(IfPre, ConditionalPre)
LARK_IMPLEMENT_CLASS(ElsePre, ConditionalPre)

using codemodel::asKind;
using codemodel::tokenFieldType;

void PreprocessorC::getFields(ObjectFields* table) {
    FieldTable<PreprocessorC>(table).addField("m_preKeyword", tokenFieldType(), &PreprocessorC::m_preKeyword);
}

void UnknownPre::getFields(ObjectFields* table) {
    FieldTable<UnknownPre>(table).addField("m_tokens", tokenFieldType(), &UnknownPre::m_tokens);
}

void IncludePre::getFields(ObjectFields* table) {
    FieldTable<IncludePre>(table)
        .addField("m_fileName", tokenFieldType(), &IncludePre::m_fileName)
        .addBoolean("m_isSystem", &IncludePre::m_isSystem);
}

void BlockPre::getFields(ObjectFields* table) {
    FieldTable<BlockPre>(table).addObject("m_defBlock", "ObjectBlockPre", &BlockPre::m_defBlock);
}

// The base's references are checked before this class's own, and &= keeps checking after a
// failure.
bool BlockPre::keepLoadedKinds() {
    bool kept = PreprocessorC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_defBlock);
    return kept;
}

void DefinePre::getFields(ObjectFields* table) {
    FieldTable<DefinePre>(table)
        .addField("m_name", tokenFieldType(), &DefinePre::m_name)
        .addField("m_params", tokenFieldType(), &DefinePre::m_params);
}

void ConditionalPre::getFields(ObjectFields* table) {
    FieldTable<ConditionalPre>(table).addObject("m_pre", "UnknownPre", &ConditionalPre::m_pre);
}

bool ConditionalPre::keepLoadedKinds() {
    bool kept = BlockPre::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_pre);
    return kept;
}

// The enclosing code of a node inside conditional regions.
ObjectTokenized* ObjectTokenized::getParentOutsidePreprocessor() const {
    // Steps over conditional directives and every kind of ObjectBlockPre, so a statement in a
    // branch under a BlockIfPre in a method's block yields the method's block. A DefinePre is not
    // stepped over. The result is null when the chain ends or reaches an object that is not an
    // ObjectTokenized.
    Object* parent = m_parent;
    while (ObjectTokenized* node = asKind<ObjectTokenized>(parent)) {
        if (!ConditionalPre::s_class.isKindOf(node) && !ObjectBlockPre::s_class.isKindOf(node)) return node;
        parent = node->m_parent;
    }
    return nullptr;
}

// UnknownPre

String UnknownPre::toString() const {
    return codemodel::joinWithBlank(tokenToString(m_preKeyword), tokenToString(m_tokens));
}

// The dictionary is set even when there are no tokens; in that case m_tokens keeps its former
// value. A single token is stored as itself, without an array around it.
void UnknownPre::setTokens(TokenDictionary* dictionary, const TokenArray* tokens) {
    setDictionary(dictionary);
    int count = tokens ? tokens->size() : 0;
    if (count == 0) return;
    if (count == 1) {
        m_tokens = tokens->get(0);
        return;
    }
    // Several tokens go into a new array, so m_tokens does not wrap the caller's own.
    SmartObject<TokenArray> copy = makeObject<TokenArray>(count);
    copy->addAll(tokens);
    m_tokens = Token(copy.get());
}

// IncludePre

String IncludePre::toString() const {
    // The flag alone picks the delimiters: true gives <name>, false gives "name".
    bool angle = m_isSystem;
    StringBuffer text(128);
    text.append(CodeKeyword::getName(KeywordId::kPreInclude));
    text.append(' ');
    text.append(angle ? '<' : '"');
    text.append(getFileName());
    text.append(angle ? '>' : '"');
    return text.toString();
}

void IncludePre::setFileName(const Token& fileName, bool isSystem) {
    m_fileName = fileName;
    m_isSystem = isSystem;
}

// BlockIfPre

String BlockIfPre::toString() const {
    static const String s_if("#if");
    return s_if;
}

// True only if the first directive's branch starts with an ObjectBlock whose last child is not a
// BlockStartC; an empty block counts as true. If the directive, the branch or that block is
// absent, the answer is false.
bool BlockIfPre::firstBranchEndsWithoutBlockStart() const {
    BlockPre* directive = asKind<BlockPre>(getChildCount() > 0 ? getChild(0) : nullptr);
    ObjectBlockPre* branch = directive ? directive->m_defBlock : nullptr;
    if (!branch || !branch->hasChildren()) return false;
    ObjectBlock* block = asKind<ObjectBlock>(branch->getChild(0));
    if (!block) return false;
    int count = block->getChildCount();
    return !(count > 0 && BlockStartC::s_class.isKindOf(block->getChild(count - 1)));
}

// Follows last children downwards and lists the open blocks, outermost first, without the block
// passed in. If its last child A is open and A's last child B is open and ends in a plain
// statement, the result is A, B. A closed block or an ObjectBlockPre ends the search, whatever
// lies inside it. The pointers carry no references.
std::vector<ObjectBlock*> blocksOpenWithin(ObjectBlock* block) {
    std::vector<ObjectBlock*> opened;
    for (ObjectBlock* inner = block; inner;) {
        int count = inner->getChildCount();
        inner = count > 0 ? asKind<ObjectBlock>(inner->getChild(count - 1)) : nullptr;
        if (!inner || asKind<ObjectBlockPre>(inner) || inner->m_endState != ObjectBlock::kEndedOpen) break;
        opened.push_back(inner);
    }
    return opened;
}

// BlockPre

BlockPre::~BlockPre() {
    if (m_defBlock) m_defBlock->Release();
}

bool BlockPre::hasChildren() { return m_defBlock && m_defBlock->hasChildren(); }

// Without a block the result is a null object, not an empty vector.
SmartObject<VectorObject> BlockPre::getChildren() {
    return m_defBlock ? m_defBlock->getChildren() : SmartObject<VectorObject>();
}

void BlockPre::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    // The block gets the directive's own parent, not the directive, so a walk up from the branch
    // does not pass through this node.
    if (m_defBlock) m_defBlock->setParent(parent, dictionary);
}

// PreprocessorC

// A macro body means what its tokens say, blanks included ("F()" and
// "F ()" are different macros), so the line is written as it was read.
String PreprocessorC::getSourceText() const {
    TokenArray* tokens = m_source.getTokenGroup();
    if (!tokens || !m_d) return String();
    StringBuffer text(128);
    text.append(m_d->toString(m_preKeyword));
    // Starts true so that one blank parts the keyword from the first token.
    bool blank = true;
    for (int i = 0; i < tokens->size(); ++i) {
        const Token& token = tokens->at(i);
        // A line comment takes the rest of the line.
        if (token.isOperator(OperatorId::kLineComment)) break;
        if (token.isWhiteSpace() || token.isCommentType()) {
            blank = true;
            continue;
        }
        String piece = m_d->toString(token);
        // A token without text leaves a pending blank in force for the next one.
        if (piece.isEmpty()) continue;
        if (blank) text.append(' ');
        text.append(piece);
        blank = false;
    }
    return text.toString();
}

// DefinePre

String DefinePre::toString() const {
    StringBuffer text(128);
    text.append(CodeKeyword::getName(KeywordId::kPreDefine));
    text.append(' ');
    text.append(getName());
    if (m_params.isValid()) {
        text.append('(');
        text.append(tokenToString(m_params));
        text.append(')');
    }
    return text.toString();
}

// Compacts a copy, leaving the caller's token as it was, and appends it to m_params; toString
// writes parentheses only once m_params is valid.
void DefinePre::addParam(const Token& param) {
    Token compacted = param;
    compacted.compact();
    m_params.add(compacted);
}

// ConditionalPre

ConditionalPre::~ConditionalPre() {
    if (m_pre) m_pre->Release();
}

String ConditionalPre::toString() const { return m_pre ? m_pre->toString() : PreprocessorC::toString(); }

// The held directive takes the dictionary too, so that a tree read back
// from an archive renders its condition.
void ConditionalPre::setParent(Object* parent, TokenDictionary* dictionary) {
    BlockPre::setParent(parent, dictionary);
    // Here the parent is this node, unlike the branch block, which BlockPre::setParent places
    // beside it.
    if (m_pre) m_pre->setParent(this, dictionary);
}

void ConditionalPre::setPre(UnknownPre* pre) { codemodel::holdOperand(m_pre, pre, this); }

// Bases come before the classes derived from them, and each call matches the macro form used for
// the class at the top: registerDataObject for those with getFields, registerClass for the rest.
void registerPreprocessorClasses() {
    PreprocessorC::registerDataObject();
    UnknownPre::registerDataObject();
    IncludePre::registerDataObject();
    ObjectBlockPre::registerClass();
    DefineBlockPre::registerClass();
    BlockPre::registerDataObject();
    DefinePre::registerDataObject();
    ConditionalPre::registerDataObject();
    IfPre::registerClass();
    ElsePre::registerClass();
    EndifPre::registerClass();
    BlockIfPre::registerClass();
}
