// The parsers of markup files. ParserXml builds an HtmlDocument from the
// tokens of an HTML, XML, DTD, entity, XSL or CSS file; it never rejects a
// file: leaf elements hold no content, end tags that match no open element
// are kept where they stand, and a small memory closes mis-nested elements.
// ParserDtd reads one "<!" declaration from the same token stream into the
// declaration nodes. Entities are never expanded and no external
// identifier is ever opened: references stay tokens.
#pragma once

#include <unordered_map>

#include "text/MarkupTokenReader.h"
#include "text/TextParser.h"
#include "text/XmlDocument.h"

// What end tags for enclosing elements left open, and which tags the
// elements being read carry. The memories are only asked whether they hold
// a tag, so they count tags: a file of many unmatched end tags, or of end
// tags deep inside nested elements, costs each of them one look-up, not a
// walk of all the tags before it or above it.
class XmlNesting {
public:
    XmlNesting() {}

    // The element's content is being read between the two calls: its tag
    // stands above everything read meanwhile.
    void enterElement(ObjectBlock* element);
    void leaveElement(ObjectBlock* element);
    // True when an element being read (other than the innermost one, whose
    // tag the caller has compared already) carries the tag.
    bool isOpenTag(const Token& name) const { return m_enclosingTags.count(name) > 0; }

    bool takePendingEnd(ObjectBlock* block);
    bool takeOpenElement(const Token& name);
    // Remembers an end tag that closes an ancestor of the block, and the
    // block it cut short (whose own end tag then stands alone).
    void addPendingEnd(const Token& name, ObjectBlock* block);
    static bool tagEquals(ObjectBlock* block, const Token& name);

private:
    // Tags hash alike when Token::equals holds (keywords by their id).
    struct TagHash {
        size_t operator()(const Token& tag) const;
    };
    struct TagEquals {
        bool operator()(const Token& a, const Token& b) const { return a.equals(b); }
    };
    typedef std::unordered_map<Token, int32_t, TagHash, TagEquals> TagCounts;
    static bool takeTag(TagCounts& counts, const Token& tag);

    TagCounts m_openElementTags;
    TagCounts m_pendingEndTags;
    TagCounts m_enclosingTags;
};

class ParserXml : public TextParser {
    LARK_DECLARE_CLASS(ParserXml)
public:
    ParserXml() {}
    ~ParserXml() override;

    SmartObject<Object> parse() override;
    // The next node, which keeps its text as written.
    SmartObject<Object> parseObject() override;
    // A text or a CDATA section: character content of its element.
    static bool isInlineText(Object* node);

    XmlTokenReader m_reader;
    XmlNesting m_nesting;
    SmartObject<ObjectComment> m_lastComment;
    // Where the node being read begins, blanks before it included.
    int32_t m_objectStart = 0;
    // The block the last end tag closed, and where that end tag begins.
    ObjectBlock* m_pClosed = nullptr;  // not counted: only compared
    int32_t m_closingTagStart = 0;

private:
    // Gives a new node the file's dictionary and adds it to the block.
    template <class T>
    SmartObject<T> addNode(ObjectBlock* block);
    // Reads the element's content, its tag counted as enclosing meanwhile.
    void parseElementContent(XmlElement* element);

    SmartObject<Object> readNextObject();
    // Gives the node the raw text from first to end; a declaration read
    // into a node that has text already adds its own after it.
    void keepSource(Object* node, int32_t first, int32_t end);
    static Token* textSlotBefore(ObjectBlock* block);

    SmartObject<Object> readStartTag(ObjectBlock* block);
    void keepBlankContent(XmlElement* element, int32_t first, int32_t tagEnd);
    bool readAttributes(XmlElement* element);
    SmartObject<XmlAttribute> readAttribute(const Token& name);
    SmartObject<Object> readEndTag(ObjectBlock* block);
    SmartObject<Object> readText(ObjectBlock* block, const Token& first);
    void readStyle(XmlElement* element);
    void readScript(XmlElement* element);
    SmartObject<Object> readProcessingInstruction(ObjectBlock* block, const Token& target);
    SmartObject<Object> readMarkedSection(ObjectBlock* block);
    void readCdataText(XmlElement* section);
    SmartObject<Object> addComment(ObjectBlock* block, const Token& comment);
    SmartObject<Object> makeOrphanEnd(ObjectBlock* block, const Token& name);
    bool isLeafElement(const Token& tag) const;
    bool isAtRoot(ObjectBlock* block) const;
    static bool isInMarkedSection(ObjectBlock* block);
};

class ParserDtd : public TextParser {
    LARK_DECLARE_CLASS(ParserDtd)
public:
    ParserDtd() : m_reader(XmlTokenReader()) {}
    explicit ParserDtd(const XmlTokenReader& reader) : m_reader(reader) {}

    SmartObject<Object> parseDeclaration(ObjectBlock* block);
    SmartObject<Object> parseEntity(ObjectBlock* block);
    SmartObject<Object> parseElement(ObjectBlock* block);
    SmartObject<Object> parseAttributeList(ObjectBlock* block);
    SmartObject<Object> parseOtherDeclaration(ObjectBlock* block, const Token& keyword);
    void readAttributeDefinitions(ElementDef* element);
    SmartObject<Object> readAttributeDefinition(ObjectBlock* block, const Token& first);
    SmartObject<EntityAttrListDef> parseAttributeGroup(const Token& value, ObjectBlock* block);
    SmartObject<AttributeDef> createAttributeDef(ObjectBlock* block, const Token& name, const Token& type);
    static ElementDef* findElementDef(ObjectBlock* block, const Token& name);
    static EntityDef* findEntityDef(Object* from, const Token& name);
    static uint8_t attributeTypeOf(const Token& token);
    static uint8_t defaultKindOf(const Token& token);

    DtdTokenReader m_reader;

private:
    template <class T>
    SmartObject<T> makeNode();
    SmartObject<EntityDef> readEntityValue(const Token& value, ObjectBlock* block);
    // Reads the default after "#"; false when nothing follows.
    bool readHashDefault(AttributeDef* definition, const Token* tokens, int count, int& index);
    void readContentOccurrence(ElementContentDef* content, bool& ended);
    void readInternalSubset(XmlElement* doctype);
    void skipSubsetComment(const Token& start);
    bool isSubsetEnd(const Token& token);
};

// Registers the document classes, then ParserDtd and ParserXml.
void registerParserXmlClasses();
