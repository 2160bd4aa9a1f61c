#include "text/ParserXml.h"

#include "codemodel/ModelHelpers.h"
#include "text/TokenizeHTML.h"

using codemodel::asKind;

LARK_IMPLEMENT_CLASS(ParserXml, TextParser)
LARK_IMPLEMENT_CLASS(ParserDtd, TextParser)

namespace ParserXmlLocal {
namespace {

bool isGroupOf(const Token& token, uint8_t groupType) {
    TokenArray* array = token.getTokenGroup();
    return array && array->getType() == groupType;
}

bool isStringValue(const Token& token) { return token.isString() || isGroupOf(token, tokenGroupString); }

bool isCommentUnit(const Token& token) { return DtdTokenReader::isCommentToken(token); }

bool isQuote(const Token& token) {
    return token.isOperator(HtmlOp::kQuote) || token.isOperator(HtmlOp::kApostrophe);
}

// The operators that begin markup and so end a run of text; a marked
// section ("<![CDATA[") is markup too.
bool endsText(const Token& token) {
    return token.isOperator(HtmlOp::kLess) || token.isOperator(HtmlOp::kDeclStart) ||
           token.isOperator(HtmlOp::kEndTagStart) || token.isOperator(HtmlOp::kCommentStart) ||
           token.isOperator(HtmlOp::kSectionStart) || token.isOperator(HtmlOp::kPiStart);
}

bool endsWithGreater(const Token& comment) {
    TokenArray* array = comment.getTokenGroup();
    return array && array->size() > 0 && array->at(array->size() - 1).isOperator(HtmlOp::kGreater);
}

const Token* tagOf(ObjectBlock* block) {
    if (XmlElement* element = asKind<XmlElement>(block)) return &element->m_tag;
    return nullptr;
}

}  // namespace
}  // namespace ParserXmlLocal

// ---------------------------------------------------------------------------
// XmlNesting

size_t XmlNesting::TagHash::operator()(const Token& tag) const {
    if (!tag.isImmediate()) {
        TokenArray* group = tag.getTokenGroup();
        return group ? static_cast<size_t>(group->size()) : 0;
    }
    return tag.isKeyword() ? (tag.fullId() & Token::kKeywordIdMask) : tag.fullId();
}

bool XmlNesting::tagEquals(ObjectBlock* block, const Token& name) {
    const Token* tag = ParserXmlLocal::tagOf(block);
    return tag && tag->isValid() && tag->equals(name);
}

bool XmlNesting::takeTag(TagCounts& counts, const Token& tag) {
    auto found = counts.find(tag);
    if (found == counts.end()) return false;
    if (--found->second == 0) counts.erase(found);
    return true;
}

bool XmlNesting::takePendingEnd(ObjectBlock* block) {
    const Token* tag = ParserXmlLocal::tagOf(block);
    if (!tag || !tag->isValid() || m_pendingEndTags.empty()) return false;
    return takeTag(m_pendingEndTags, *tag);
}

bool XmlNesting::takeOpenElement(const Token& name) { return takeTag(m_openElementTags, name); }

// A block without a tag (the document) can never match an end tag.
void XmlNesting::addPendingEnd(const Token& name, ObjectBlock* block) {
    ++m_pendingEndTags[name];
    const Token* tag = ParserXmlLocal::tagOf(block);
    if (tag && tag->isValid()) ++m_openElementTags[*tag];
}

void XmlNesting::enterElement(ObjectBlock* element) {
    const Token* tag = ParserXmlLocal::tagOf(element);
    if (tag && tag->isValid()) ++m_enclosingTags[*tag];
}

void XmlNesting::leaveElement(ObjectBlock* element) {
    const Token* tag = ParserXmlLocal::tagOf(element);
    if (tag && tag->isValid()) takeTag(m_enclosingTags, *tag);
}

// ---------------------------------------------------------------------------
// ParserXml

ParserXml::~ParserXml() { m_lastComment = nullptr; }

template <class T>
SmartObject<T> ParserXml::addNode(ObjectBlock* block) {
    SmartObject<T> node = makeObject<T>();
    node->setDictionary(m_dictionary);
    block->add(node.get());
    return node;
}

SmartObject<Object> ParserXml::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    m_reader.open(m_dictionary, m_tokenizeObject->getTokenArray());
    SmartObject<HtmlDocument> root = makeObject<HtmlDocument>(m_name);
    root->setDictionary(m_dictionary);
    parseDocument(root.get());
    return SmartObject<Object>(root.get());
}

bool ParserXml::isInMarkedSection(ObjectBlock* block) {
    for (Object* node = block; node;) {
        XmlElement* element = asKind<XmlElement>(node);
        if (!element) return false;
        if (element->m_type == XmlElement::kDeclaration) return true;
        node = element->getParent();
    }
    return false;
}

bool ParserXml::isAtRoot(ObjectBlock* block) const { return asKind<HtmlDocument>(block) != nullptr; }

bool ParserXml::isLeafElement(const Token& tag) const { return isHtmlLeafTag(m_dictionary, tag); }

SmartObject<Object> ParserXml::parseObject() {
    TokenParser* raw = m_reader.tokenParser();
    int32_t first = raw ? raw->m_position : 0;
    m_objectStart = first;
    SmartObject<Object> object = readNextObject();
    if (!object || !raw) return object;
    // A text runs up to the markup after it: the blanks before that markup
    // belong to the text, not to the layout nor to the next node.
    if (asKind<ObjectText>(object.get())) {
        int32_t next = m_reader.findSignificant(nullptr);
        m_reader.seek(next < 0 ? raw->getTokens()->size() : next);
    }
    keepSource(object.get(), first, raw->m_position);
    return object;
}

// An element keeps its start tag (readStartTag); comments and scripts are
// written from their tokens, which hold them whole.
void ParserXml::keepSource(Object* node, int32_t first, int32_t end) {
    Token* source = nullptr;
    if (XmlElement* element = asKind<XmlElement>(node)) {
        if (element->m_type == XmlElement::kElement || element->m_type == XmlElement::kEmptyElement) return;
        source = &element->m_source;
    } else if (BlockXml* block = asKind<BlockXml>(node)) {
        source = &block->m_source;
    } else if (ObjectXml* leaf = asKind<ObjectXml>(node)) {
        source = &leaf->m_source;
    }
    if (!source) return;
    // Text and CDATA keep the blanks at their ends: in mixed content they
    // are part of the text ("as <![CDATA[<Alt>]]> or").
    Token text = sharedSourceText(first, end, !isInlineText(node));
    if (!source->isValid() || !text.isValid()) {
        *source = text;
        return;
    }
    // An ATTLIST read into the ELEMENT declared before it makes no node of
    // its own: its text goes with the last node before it, so that the
    // declarations come back in the file's order (a parameter entity the
    // ATTLIST uses may be declared between the two).
    if (Token* before = textSlotBefore(m_block.get())) source = before;
    SmartObject<TokenArray> joined = makeObject<TokenArray>();
    for (const Token& part : {*source, TokenDictionary::makeNewLineToken(), text}) {
        TokenArray* group = part.getTokenGroup();
        if (!group || group->getType() != kSourceTextGroup) joined->add(part);
        else for (int i = 0; i < group->size(); i++) joined->add(group->at(i));
    }
    *source = m_dictionary->addTokenGroup(joined, kSourceTextGroup);
}

// The text of the block's last node that keeps text of its own, comments
// passed over; none when that is an element, whose text is its start tag.
Token* ParserXml::textSlotBefore(ObjectBlock* block) {
    for (int i = block ? block->getChildCount() - 1 : -1; i >= 0; i--) {
        Object* node = block->getChild(i);
        if (asKind<ObjectComment>(node)) continue;
        XmlElement* element = asKind<XmlElement>(node);
        if (element && element->m_type == XmlElement::kElement) return nullptr;
        Token* text = nullptr;
        if (BlockXml* declaration = asKind<BlockXml>(node)) text = &declaration->m_source;
        else if (ObjectXml* leaf = asKind<ObjectXml>(node)) text = &leaf->m_source;
        return text && text->isValid() ? text : nullptr;
    }
    return nullptr;
}

bool ParserXml::isInlineText(Object* node) {
    if (asKind<ObjectText>(node)) return true;
    XmlElement* section = asKind<XmlElement>(node);
    return section && section->m_type == XmlElement::kDeclaration && section->m_tag.isKeyword(HtmlId::kCdata);
}

SmartObject<Object> ParserXml::readNextObject() {
    ObjectBlock* block = m_block.get();
    if (!block || m_nesting.takePendingEnd(block)) return SmartObject<Object>();
    if (!m_reader.hasMoreTokens()) return SmartObject<Object>();
    // Read as it stands: a quote or "(" starting a text must not be grouped
    // across the markup that follows it.
    Token token = m_reader.nextRawSignificant();
    if (token.isOperator(HtmlOp::kCommentStart)) token = m_reader.readComment(token, HtmlOp::kGreater);
    if (token.isOperator(HtmlOp::kLess)) return readStartTag(block);
    if (token.isOperator(HtmlOp::kEndTagStart)) return readEndTag(block);
    if (ParserXmlLocal::isCommentUnit(token)) {
        SmartObject<Object> comment = addComment(block, token);
        // The ">" that ended the comment is read once more; drop it.
        if (ParserXmlLocal::endsWithGreater(token)) m_reader.nextRawSignificant();
        return comment;
    }
    if (token.isOperator(HtmlOp::kPiStart)) return readProcessingInstruction(block, m_reader.nextToken());
    if (token.isOperator(HtmlOp::kDeclStart)) {
        SmartObject<ParserDtd> declaration = makeObject<ParserDtd>(m_reader);
        return declaration->parseDeclaration(block);
    }
    if (token.isOperator(HtmlOp::kSectionStart)) return readMarkedSection(block);
    // A stray section end at the top closes nothing: it is kept as text.
    if (token.isOperator(HtmlOp::kSectionEnd) && !isAtRoot(block)) return SmartObject<Object>();
    return readText(block, token);
}

SmartObject<Object> ParserXml::readStartTag(ObjectBlock* block) {
    SmartObject<XmlElement> element = addNode<XmlElement>(block);
    // The start tag keeps the blanks before it: between two elements of
    // mixed content they are characters of the content.
    int32_t first = m_objectStart;
    Token name = m_reader.readName();
    if (!name.isValid()) return SmartObject<Object>();
    element->m_tag = name;
    bool content = readAttributes(element.get());
    int32_t tagEnd = m_reader.tokenParser()->m_position;
    element->m_source = sharedSourceText(first, tagEnd, false);
    if (name.isKeyword(HtmlId::kStyle)) {
        readStyle(element.get());
    } else if (content) {
        if (name.isKeyword(HtmlId::kScript)) {
            readScript(element.get());
        } else {
            m_pClosed = nullptr;
            parseElementContent(element.get());
            keepBlankContent(element.get(), first, tagEnd);
        }
    }
    return SmartObject<Object>(element.get());
}

// Blanks that are an element's whole content are its text ("<t> </t>"):
// they go with its start tag, which is all the element keeps of the file.
void ParserXml::keepBlankContent(XmlElement* element, int32_t first, int32_t tagEnd) {
    if (m_pClosed != element || element->getChildCount() > 0 || m_closingTagStart <= tagEnd) return;
    TokenArray* raw = m_reader.tokenParser()->getTokens();
    if (!raw || m_closingTagStart > raw->size()) return;
    for (int32_t i = tagEnd; i < m_closingTagStart; i++)
        if (!raw->at(i).isWhiteSpace() && !raw->at(i).isNewLine()) return;
    element->m_source = sharedSourceText(first, m_closingTagStart, false);
}

// The elements whose content is being read are the block and its
// ancestors, so their tags answer an end tag without a walk up the tree.
void ParserXml::parseElementContent(XmlElement* element) {
    // A throw abandons the parse, but leaves the counts as they were.
    struct Enclosing {
        XmlNesting& nesting;
        XmlElement* element;
        ~Enclosing() { nesting.leaveElement(element); }
    } enclosing{m_nesting, element};
    m_nesting.enterElement(element);
    parseBlock(element);
}

bool ParserXml::readAttributes(XmlElement* element) {
    while (m_reader.hasMoreTokens()) {
        Token token = m_reader.nextToken();
        if (token.isOperator(HtmlOp::kGreater)) {
            if (!isLeafElement(element->m_tag)) return true;
            element->m_type = XmlElement::kEmptyElement;
            return false;
        }
        if (token.isOperator(HtmlOp::kSlash)) {
            token = m_reader.nextToken();
            if (token.isOperator(HtmlOp::kGreater)) {
                element->m_type = XmlElement::kEmptyElement;
                return false;
            }
            if (!token.isValid()) break;
        } else if (token.isIdentifier() || token.isKeyword()) {
            token = m_reader.readCompoundName(token);
        }
        element->addProperty(readAttribute(token).get());
    }
    return false;
}

SmartObject<XmlAttribute> ParserXml::readAttribute(const Token& name) {
    SmartObject<XmlAttribute> attribute = makeObject<XmlAttribute>();
    attribute->setDictionary(m_dictionary);
    attribute->m_name = name;
    if (!m_reader.hasMoreTokens()) return attribute;
    Token token = m_reader.nextToken();
    if (!token.isOperator(HtmlOp::kEquals)) {
        m_reader.unreadSignificant();
        return attribute;
    }
    Token value = m_reader.nextToken();
    if (!ParserXmlLocal::isStringValue(value)) {
        value = m_reader.readBareValue(value, HtmlOp::kGreater);
        if (TokenArray* group = value.getTokenGroup()) group->setType(tokenGroupName);
    }
    attribute->m_value = value;
    return attribute;
}

SmartObject<Object> ParserXml::makeOrphanEnd(ObjectBlock* block, const Token& name) {
    SmartObject<XmlElement> end = addNode<XmlElement>(block);
    end->m_tag = name;
    end->m_type = XmlElement::kOrphanEnd;
    return SmartObject<Object>(end.get());
}

// Called with the "</" just read.
SmartObject<Object> ParserXml::readEndTag(ObjectBlock* block) {
    int32_t start = m_reader.tokenParser()->m_position - 1;
    Token name = m_reader.readName();
    if (!name.isValid() || !m_reader.hasMoreTokens()) return SmartObject<Object>();
    m_reader.nextRawSignificant();
    if (isLeafElement(name)) return makeOrphanEnd(block, name);
    if (XmlNesting::tagEquals(block, name)) {
        m_pClosed = block;
        m_closingTagStart = start;
        return SmartObject<Object>();
    }
    if (m_nesting.takeOpenElement(name)) return makeOrphanEnd(block, name);
    m_nesting.addPendingEnd(name, block);
    if (m_nesting.isOpenTag(name)) return SmartObject<Object>();
    return makeOrphanEnd(block, name);
}

SmartObject<Object> ParserXml::readText(ObjectBlock* block, const Token& first) {
    SmartObject<ObjectText> text = addNode<ObjectText>(block);
    std::vector<Token> parts;
    if (first.isOperator(HtmlOp::kAmpersand)) m_reader.unreadSignificant();
    else parts.push_back(first);
    // Inside a marked section its end also ends the text, so that a CDATA
    // section holding text closes where it ends.
    bool inSection = isInMarkedSection(block);
    while (m_reader.hasMoreTokens()) {
        Token token = m_reader.nextRawSignificant();
        if (ParserXmlLocal::endsText(token) || (inSection && token.isOperator(HtmlOp::kSectionEnd))) {
            m_reader.unreadSignificant();
            break;
        }
        if (!token.isOperator(HtmlOp::kAmpersand)) {
            parts.push_back(token);
            continue;
        }
        if (!m_reader.hasMoreTokens()) {
            parts.push_back(token);
            break;
        }
        // A reference is "&", a name and ";". Markup after a lone "&" is
        // left to be read as markup.
        Token name = m_reader.nextRawSignificant();
        if (ParserXmlLocal::endsText(name)) {
            parts.push_back(token);
            m_reader.unreadSignificant();
            break;
        }
        Token end = m_reader.nextRawSignificant();
        if (end.isOperator(HtmlOp::kSemicolon)) {
            parts.push_back(m_reader.makeGroup({token, name, end}, tokenGroupNumber, true));
            continue;
        }
        parts.push_back(token);
        parts.push_back(name);
        if (ParserXmlLocal::endsText(end)) {
            m_reader.unreadSignificant();
            break;
        }
        if (end.isValid()) parts.push_back(end);
    }
    text->m_text = m_reader.makeGroup(parts, 0);
    return SmartObject<Object>(text.get());
}

// A style sheet's text runs from the start tag to the markup that ends it,
// its blanks and line ends included.
void ParserXml::readStyle(XmlElement* element) {
    SmartObject<ObjectText> text = addNode<ObjectText>(element);
    std::vector<Token> parts;
    TokenParser* raw = m_reader.tokenParser();
    int32_t first = raw->m_position;
    int32_t end = first;
    while (m_reader.hasMoreTokens()) {
        Token token = m_reader.nextRawSignificant();
        if (token.isOperator(HtmlOp::kLess) || token.isOperator(HtmlOp::kEndTagStart)) {
            end = raw->m_position - 1;
            break;
        }
        // A quote in a style sheet runs to its line end at most, so an
        // apostrophe in a comment cannot swallow the rest of the file.
        if (ParserXmlLocal::isQuote(token)) token = m_reader.readDelimited(token, token, true);
        else token = m_reader.groupToken(token);
        parts.push_back(token);
        end = raw->m_position;
    }
    text->m_text = m_reader.makeGroup(parts, 0);
    text->m_source = sharedSourceText(first, end, false);
    readEndTag(element);
}

// A script's text, like a style sheet's, keeps every blank and line end up
// to the end tag; a script hidden in a comment keeps the comment whole.
void ParserXml::readScript(XmlElement* element) {
    TokenParser* raw = m_reader.tokenParser();
    int32_t first = raw->m_position;
    Token token = m_reader.nextRawSignificant();
    if (token.isOperator(HtmlOp::kCommentStart)) {
        token = m_reader.readComment(token, HtmlOp::kGreater);
        SmartObject<ObjectScript> hidden = addNode<ObjectScript>(element);
        hidden->m_text = token;
        if (ParserXmlLocal::endsWithGreater(token)) m_reader.nextRawSignificant();
        int32_t afterComment = raw->m_position;
        token = m_reader.nextRawSignificant();
        bool ends = token.isOperator(HtmlOp::kEndTagStart);
        hidden->m_source = sharedSourceText(first, ends ? raw->m_position - 1 : afterComment, false);
        first = afterComment;
    }
    if (token.isOperator(HtmlOp::kEndTagStart)) {
        readEndTag(element);
        return;
    }
    if (!token.isValid()) return;
    SmartObject<ObjectScript> script = addNode<ObjectScript>(element);
    std::vector<Token> parts;
    if (ParserXmlLocal::isQuote(token)) token = m_reader.readDelimited(token, token, true);
    parts.push_back(token);
    int32_t end = raw->m_position;
    bool closed = false;
    while (raw->hasMoreTokens() && !closed) {
        Token next = raw->nextToken();
        if (next.isOperator(HtmlOp::kEndTagStart)) {
            end = raw->m_position - 1;
            readEndTag(element);
            closed = true;
            continue;
        }
        // A string literal ends at its quote or its line end.
        if (ParserXmlLocal::isQuote(next)) next = m_reader.readDelimited(next, next, true);
        parts.push_back(next);
        end = raw->m_position;
    }
    script->m_text = m_reader.makeGroup(parts, tokenGroupComment, true);
    script->m_source = sharedSourceText(first, end, false);
}

SmartObject<Object> ParserXml::readProcessingInstruction(ObjectBlock* block, const Token& target) {
    SmartObject<XmlElement> element = addNode<XmlElement>(block);
    element->m_type = XmlElement::kProcessingInstruction;
    element->m_tag = target;
    while (m_reader.hasMoreTokens()) {
        Token token = m_reader.nextToken();
        if (token.isOperator(HtmlOp::kGreater) || token.isOperator(HtmlOp::kPiEnd)) break;
        SmartObject<XmlAttribute> attribute = makeObject<XmlAttribute>();
        attribute->setDictionary(m_dictionary);
        Token next = m_reader.nextToken();
        if (next.isOperator(HtmlOp::kEquals)) {
            attribute->m_name = token;
            attribute->m_value = m_reader.nextToken();
        } else {
            if (next.isValid()) m_reader.unreadSignificant();
            attribute->m_value = token;
        }
        element->addProperty(attribute.get());
    }
    return SmartObject<Object>(element.get());
}

SmartObject<Object> ParserXml::readMarkedSection(ObjectBlock* block) {
    SmartObject<XmlElement> element = addNode<XmlElement>(block);
    element->m_type = XmlElement::kDeclaration;
    DtdTokenReader keywordReader(m_reader);
    element->m_tag = keywordReader.nextToken();
    m_reader.nextRawSignificant();
    if (element->m_tag.isKeyword(HtmlId::kCdata)) readCdataText(element.get());
    else parseElementContent(element.get());
    return SmartObject<Object>(element.get());
}

// A CDATA section holds text only: "<" and "&" in it are characters, and
// the first "]]>" ends it.
void ParserXml::readCdataText(XmlElement* section) {
    TokenParser* raw = m_reader.tokenParser();
    int32_t first = raw->m_position;
    int32_t end = first;
    std::vector<Token> parts;
    while (raw->hasMoreTokens()) {
        Token token = raw->nextToken();
        if (token.isOperator(HtmlOp::kSectionEnd)) break;
        end = raw->m_position;
        if (!token.isWhiteSpace() && !token.isNewLine()) parts.push_back(token);
    }
    if (parts.empty()) return;
    SmartObject<ObjectText> text = addNode<ObjectText>(section);
    text->m_text = m_reader.makeGroup(parts, 0);
    text->m_source = sharedSourceText(first, end);
}

SmartObject<Object> ParserXml::addComment(ObjectBlock* block, const Token& comment) {
    m_lastComment = makeObject<ObjectComment>();
    m_lastComment->setDictionary(m_dictionary);
    m_lastComment->m_comments.add(comment);
    if (!m_lastComment->getParent()) block->add(m_lastComment.get());
    return SmartObject<Object>(m_lastComment.get());
}
