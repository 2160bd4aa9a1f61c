// The tree of a parsed markup file: elements with their attributes, text,
// script content, processing instructions, marked sections and the
// declarations of a document type definition. Every node keeps source
// tokens and renders them through the file's dictionary.
#pragma once

#include <vector>

#include "codemodel/ObjectTokenized.h"

class ObjectXml : public ObjectTokenized {
    LARK_DECLARE_DATA_OBJECT(ObjectXml)
public:
    ObjectXml() {}

    // The node's text as the file has it (line ends kept), which the
    // formatter writes back; none for a node not parsed from a file, nor
    // for one loaded from an archive stored before the text was kept.
    Token m_source;

    // The schema of every markup node class whose archived form holds the
    // source text after the fields.
    static constexpr uint32_t kSchemaWithSource = 1;

    void serialize(Archive& ar) override;
};

class XmlAttribute : public ObjectXml {
    LARK_DECLARE_DATA_OBJECT(XmlAttribute)
public:
    XmlAttribute() {}
    String toString() const override;

    Token m_name;   // empty for a value-only attribute
    Token m_value;  // a quoted string group, one token or a name group
};

class ObjectText : public ObjectXml {
    LARK_DECLARE_DATA_OBJECT(ObjectText)
public:
    ObjectText() {}
    String toString() const override { return tokenToString(m_text); }

    TokenGroup m_text;  // the significant tokens; one alone is held as itself
};

class ObjectScript : public ObjectText {
    LARK_DECLARE_DATA_OBJECT(ObjectScript)
public:
    ObjectScript() {}
};

class EntityDef : public ObjectXml {
    LARK_DECLARE_DATA_OBJECT(EntityDef)
public:
    EntityDef() {}
    String toString() const override;

    Token m_name;
    Token m_value;
    Token m_public;  // EntityPublicDef only
};

class EntityPublicDef : public EntityDef {
    LARK_DECLARE_DATA_OBJECT(EntityPublicDef)
public:
    String toString() const override;
};

class EntitySystemDef : public EntityDef {
    LARK_DECLARE_DATA_OBJECT(EntitySystemDef)
public:
    String toString() const override;
};

class EntityNameDef : public EntityDef {
    LARK_DECLARE_DATA_OBJECT(EntityNameDef)
};

class EntityValueDef : public EntityDef {
    LARK_DECLARE_DATA_OBJECT(EntityValueDef)
public:
    String toString() const override;
};

// A parameter entity whose value is a list of attribute definitions.
class EntityAttrListDef : public EntityDef {
    LARK_DECLARE_DATA_OBJECT(EntityAttrListDef)
public:
    EntityAttrListDef();
    String toString() const override { return tokenToString(m_name); }
    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;

    int addAttribute(Object* definition);
    int getAttributeCount() const;
    Object* getAttribute(int index) const;

    SmartObject<VectorObject> m_attrs;
};

class AttributeDef : public ObjectXml {
    LARK_DECLARE_DATA_OBJECT(AttributeDef)
public:
    // m_type codes.
    static constexpr uint8_t kTypeNone = 0, kTypeEntityRef = 1, kTypeCdata = 2, kTypeId = 3, kTypeIdref = 4,
                             kTypeIdrefs = 5, kTypeEntity = 6, kTypeEntities = 7, kTypeNmtoken = 8,
                             kTypeNmtokens = 9, kTypeNotation = 10, kTypeEnumeration = 11, kTypeNumber = 12;
    static constexpr int kTypeCount = 13;
    // m_defaultValue kinds.
    static constexpr uint8_t kDefaultPlain = 0, kDefaultEmpty = 1, kDefaultRequired = 2, kDefaultImplied = 3,
                             kDefaultFixed = 4;
    static constexpr int kDefaultCount = 5;

    static const char* const s_typeNames[kTypeCount];
    static const char* const s_defaultNames[kDefaultCount];

    AttributeDef() : m_type(0), m_defaultValue(0) {}
    String toString() const override;

    void setTypeToken(const Token& token, bool enumeration);
    void setDefaultValueToken(const Token& token, bool fixed);

    Token m_name;
    uint8_t m_type;
    uint8_t m_defaultValue;
    Token m_typeToken;
    Token m_defaultValueToken;
};

class ElementContentDef : public ObjectXml {
    LARK_DECLARE_DATA_OBJECT(ElementContentDef)
public:
    // Content kinds (bits 0-3).
    static constexpr uint32_t kAny = 0, kEmpty = 1, kModel = 3;
    // Occurrence marks (bits 4-7).
    static constexpr uint32_t kOnce = 0, kOptional = 1, kOneOrMore = 2, kZeroOrMore = 3;
    // Kinds of the exclusion group (bits 8-11).
    static constexpr int kUnmarked = 0, kInclusion = 1, kExclusion = 2;

    ElementContentDef() : m_bitField(kEmpty) {}
    String toString() const override;

    void setContent(const Token& content);
    void setExclusion(const Token& group, int kind);
    uint32_t getContentKind() const { return m_bitField & 0xF; }
    void setContentKind(uint32_t kind) { m_bitField = (m_bitField & ~0xFu) | (kind & 0xF); }
    uint32_t getOccurrence() const { return (m_bitField >> 4) & 0xF; }
    void setOccurrence(uint32_t occurrence) { m_bitField = (m_bitField & ~0xF0u) | ((occurrence & 0xF) << 4); }
    uint32_t getExclusionKind() const { return (m_bitField >> 8) & 0xF; }

    Token m_content;
    Token m_exclusion;
    uint32_t m_bitField;
};

class BlockXml : public ObjectBlock {
    LARK_DECLARE_DATA_OBJECT(BlockXml)
public:
    BlockXml() {}

    // As ObjectXml::m_source; an element with content keeps its start tag
    // only, a declaration all of its declarations' text.
    Token m_source;

    void serialize(Archive& ar) override;
};

class PropBlockXml : public BlockXml {
    LARK_DECLARE_DATA_OBJECT(PropBlockXml)
public:
    PropBlockXml() {}
    bool hasProperties() override { return m_props.size() > 0; }
    SmartObject<VectorObject> getProperties() override { return m_props.getChildren(); }

    void addProperty(Object* attribute) { m_props.add(attribute); }

    ObjectGroup m_props;
};

class XmlElement : public PropBlockXml {
    LARK_DECLARE_DATA_OBJECT(XmlElement)
public:
    // m_type values.
    static constexpr uint8_t kElement = 0, kProcessingInstruction = 1, kDeclaration = 2, kOrphanEnd = 3,
                             kEmptyElement = 4;

    XmlElement() : m_type(kElement) {}
    String toString() const override;

    Token m_tag;
    uint8_t m_type;
};

class HtmlDocument : public PropBlockXml {
    LARK_DECLARE_DATA_OBJECT(HtmlDocument)
public:
    HtmlDocument() {}
    explicit HtmlDocument(const String& document) : m_document(document) {}
    String toString() const override { return m_document; }

    String m_document;
};

class ElementDef : public BlockXml {
    LARK_DECLARE_DATA_OBJECT(ElementDef)
public:
    // m_flags bits.
    static constexpr uint8_t kStartOmissible = 1, kEndOmissible = 2;

    ElementDef() : m_flags(0) {}
    String toString() const override { return tokenToString(m_name); }

    void setMinimization(const Token& startTag, const Token& endTag);

    Token m_name;
    SmartObject<ElementContentDef> m_content;
    uint8_t m_flags;
};

// Every markup node class; each archives the source text of its nodes.
std::vector<ClassHelper*> markupNodeClasses();

void registerXmlDocumentClasses();
