/*
 * Implements the nodes of a markup tree: which fields each class archives, how a node is rendered
 * as text, and the setters that keep codes and tokens in step. Nodes derive from two separate
 * bases, ObjectXml for leaves and BlockXml for nodes with content, so the archiving of the source
 * text exists once for each. Rendering goes through tokenToString, and the type, default and
 * content codes decide which parts of a node appear. Registration sizes the pools, registers the
 * classes and then sets the schema by which archiving decides whether source text is present.
 */
#include "text/XmlDocument.h"

#include "archive/Archive.h"
#include "codemodel/ModelHelpers.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

using codemodel::tokenFieldType;

LARK_IMPLEMENT_DATA_OBJECT(ObjectXml, ObjectTokenized)
LARK_IMPLEMENT_DATA_OBJECT(XmlAttribute, ObjectXml)
LARK_IMPLEMENT_DATA_OBJECT(ObjectText, ObjectXml)
LARK_IMPLEMENT_DATA_OBJECT(ObjectScript, ObjectText)
LARK_IMPLEMENT_DATA_OBJECT(EntityDef, ObjectXml)
LARK_IMPLEMENT_DATA_OBJECT(EntityPublicDef, EntityDef)
LARK_IMPLEMENT_DATA_OBJECT(EntitySystemDef, EntityDef)
LARK_IMPLEMENT_DATA_OBJECT(EntityNameDef, EntityDef)
LARK_IMPLEMENT_DATA_OBJECT(EntityValueDef, EntityDef)
LARK_IMPLEMENT_DATA_OBJECT(EntityAttrListDef, EntityDef)
LARK_IMPLEMENT_DATA_OBJECT(AttributeDef, ObjectXml)
LARK_IMPLEMENT_DATA_OBJECT(ElementContentDef, ObjectXml)
LARK_IMPLEMENT_DATA_OBJECT(BlockXml, ObjectBlock)
LARK_IMPLEMENT_DATA_OBJECT(PropBlockXml, BlockXml)
LARK_IMPLEMENT_DATA_OBJECT(XmlElement, PropBlockXml)
LARK_IMPLEMENT_DATA_OBJECT(HtmlDocument, PropBlockXml)
LARK_IMPLEMENT_DATA_OBJECT(ElementDef, BlockXml)

// Plain character tables: safe to read even while statics are torn down.
const char* const AttributeDef::s_typeNames[kTypeCount] = {
    "", "", "cdata", "id", "idref", "idrefs", "entity", "entities", "nmtoken", "nmtokens", "notation", "enumeration",
    "number",
};

// Indexed by m_defaultValue. The first two kinds have no word, so kDefaultEmpty renders as a bare
// " : ", followed by the value if there is one.
const char* const AttributeDef::s_defaultNames[kDefaultCount] = {"", "", "required", "implied", "fixed"};

// ---------------------------------------------------------------------------
// Field tables

void ObjectXml::getFields(ObjectFields*) {}
// m_source is in none of these tables; serialize handles it separately, because older trees do not
// contain it.
void BlockXml::getFields(ObjectFields*) {}
void ObjectScript::getFields(ObjectFields*) {}
void EntityPublicDef::getFields(ObjectFields*) {}
void EntitySystemDef::getFields(ObjectFields*) {}
void EntityNameDef::getFields(ObjectFields*) {}
void EntityValueDef::getFields(ObjectFields*) {}

void XmlAttribute::getFields(ObjectFields* table) {
    FieldTable<XmlAttribute>(table)
        .addField("m_name", tokenFieldType(), &XmlAttribute::m_name)
        .addField("m_value", tokenFieldType(), &XmlAttribute::m_value);
}

void ObjectText::getFields(ObjectFields* table) {
    FieldTable<ObjectText>(table).addField("m_text", tokenFieldType(), &ObjectText::m_text);
}

// m_public is listed here for the whole entity family, which is why the table of EntityPublicDef
// stays empty.
void EntityDef::getFields(ObjectFields* table) {
    FieldTable<EntityDef>(table)
        .addField("m_name", tokenFieldType(), &EntityDef::m_name)
        .addField("m_value", tokenFieldType(), &EntityDef::m_value)
        .addField("m_public", tokenFieldType(), &EntityDef::m_public);
}

void EntityAttrListDef::getFields(ObjectFields* table) {
    FieldTable<EntityAttrListDef>(table).addVector("m_attrs", "Object", &EntityAttrListDef::m_attrs);
}

// The type and default kind are archived as their raw bytes, so renumbering the constants would
// change the meaning of trees already stored.
void AttributeDef::getFields(ObjectFields* table) {
    FieldTable<AttributeDef>(table)
        .addField("m_name", tokenFieldType(), &AttributeDef::m_name)
        .addByte("m_type", &AttributeDef::m_type)
        .addByte("m_defaultValue", &AttributeDef::m_defaultValue)
        .addField("m_typeToken", tokenFieldType(), &AttributeDef::m_typeToken)
        .addField("m_defaultValueToken", tokenFieldType(), &AttributeDef::m_defaultValueToken);
}

// Content kind, occurrence and exclusion kind share one archived dword, so their bit positions are
// part of the stored format.
void ElementContentDef::getFields(ObjectFields* table) {
    FieldTable<ElementContentDef>(table)
        .addField("m_content", tokenFieldType(), &ElementContentDef::m_content)
        .addField("m_exclusion", tokenFieldType(), &ElementContentDef::m_exclusion)
        .addDword("m_bitField", &ElementContentDef::m_bitField);
}

void PropBlockXml::getFields(ObjectFields* table) {
    FieldTable<PropBlockXml>(table).addObject("m_props", "Object", &PropBlockXml::m_props);
}

void XmlElement::getFields(ObjectFields* table) {
    FieldTable<XmlElement>(table)
        .addField("m_tag", tokenFieldType(), &XmlElement::m_tag)
        .addByte("m_type", &XmlElement::m_type);
}

void HtmlDocument::getFields(ObjectFields* table) {
    FieldTable<HtmlDocument>(table).addString("m_document", &HtmlDocument::m_document);
}

void ElementDef::getFields(ObjectFields* table) {
    FieldTable<ElementDef>(table)
        .addField("m_name", tokenFieldType(), &ElementDef::m_name)
        .addObject("m_content", "ElementContentDef", &ElementDef::m_content)
        .addByte("m_flags", &ElementDef::m_flags);
}

// ---------------------------------------------------------------------------
// Archiving: the fields, then the source text where the stored schema of
// the node's class holds it (trees stored before have none).

namespace {

// Storing goes by the class's current schema with the accept-older flag masked off; loading goes
// by the schema the object was stored with. With the schema set to 1 plus the flag, the masked
// value 1 passes and the source is written, while an object stored under schema 0 loads without
// it. kNoSchema is ruled out separately so that it cannot pass as a high number.
bool archivesSource(Archive& ar, IClass* cls) {
    uint32_t schema = ar.IsStoring() ? (cls->getSchema() & ~kSchemaAcceptOlder) : ar.getObjectSchema();
    return schema != Archive::kNoSchema && schema >= ObjectXml::kSchemaWithSource;
}

}  // namespace

// Whether source text is present is settled before the fields go through the archive. The text
// comes after the fields in both directions, so changing this order would make stored trees
// unreadable.
void ObjectXml::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    bool withSource = archivesSource(ar, getClass());
    DataObject::serialize(ar, getClass());
    if (withSource) getTokenMethods()->serialize(&m_source, ar);
    refuseStrayMembers(ar);
    pass.finish();
}

// Repeats the steps of ObjectXml::serialize because BlockXml descends from ObjectBlock and does
// not inherit them. A change to the archived layout has to be made in both.
void BlockXml::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    bool withSource = archivesSource(ar, getClass());
    DataObject::serialize(ar, getClass());
    if (withSource) getTokenMethods()->serialize(&m_source, ar);
    refuseStrayMembers(ar);
    pass.finish();
}

// ---------------------------------------------------------------------------
// Node texts

String XmlAttribute::toString() const {
    StringBuffer text(64);
    text.append(tokenToString(m_name));
    // An attribute without a value renders as its name alone, with no equals sign.
    if (m_value.isValid()) {
        text.append(" = ");
        text.append(tokenToString(m_value));
    }
    return text.toString();
}

String EntityDef::toString() const {
    StringBuffer text(64);
    text.append(tokenToString(m_name));
    text.append(" = ");
    text.append(tokenToString(m_value));
    return text.toString();
}

String EntityPublicDef::toString() const {
    StringBuffer text(64);
    // Extends the base rendering: name n, value v and public token p give "n = v PUBLIC p".
    text.append(EntityDef::toString());
    text.append(" PUBLIC ");
    text.append(tokenToString(m_public));
    return text.toString();
}

String EntitySystemDef::toString() const {
    StringBuffer text(64);
    text.append(EntityDef::toString());
    text.append(" SYSTEM");
    return text.toString();
}

String EntityValueDef::toString() const {
    StringBuffer text(64);
    text.append(tokenToString(m_name));
    text.append(" = ( ");
    text.append(tokenToString(m_value));
    text.append(" )");
    return text.toString();
}

// Builds "name = type : default", leaving out the type part for kTypeNone and the default part for
// kDefaultPlain. A cdata attribute that is required gives "name = cdata : required"; an
// enumeration with token t gives "name = enumeration ( t )".
String AttributeDef::toString() const {
    StringBuffer text(64);
    text.append(tokenToString(m_name));
    if (m_type != kTypeNone) {
        text.append(" = ");
        // m_type can be loaded from an archive as any byte, so a code of 13 or more adds no word
        // instead of reading past the table.
        if (m_type < kTypeCount) text.append(s_typeNames[m_type]);
        if (m_typeToken.isValid()) {
            bool enumeration = m_type == kTypeEnumeration;
            if (enumeration) text.append(" (");
            text.append(" ");
            text.append(tokenToString(m_typeToken));
            if (enumeration) text.append(" )");
        }
    }
    if (m_defaultValue != kDefaultPlain) {
        text.append(" : ");
        if (m_defaultValue < kDefaultCount) text.append(s_defaultNames[m_defaultValue]);
        if (m_defaultValueToken.isValid()) {
            text.append(" ");
            text.append(tokenToString(m_defaultValueToken));
        }
    }
    return text.toString();
}

String ElementContentDef::toString() const {
    static const char* const s_marks[] = {"", "?", "+", "*"};
    StringBuffer text(64);
    text.append("Content = ");
    switch (getContentKind()) {
    case kAny:
        text.append("ANY");
        break;
    case kEmpty:
        text.append("EMPTY");
        break;
    // Every kind other than kAny and kEmpty is rendered as a content model, including values that
    // have no constant.
    default:
        text.append(tokenToString(m_content));
        // The occurrence field can hold 0 to 15 but only four marks exist; higher values add none.
        if (getOccurrence() < 4) text.append(s_marks[getOccurrence()]);
        break;
    }
    if (m_exclusion.isValid()) {
        int kind = static_cast<int>(getExclusionKind());
        text.append(kind == kInclusion ? " +" : kind == kExclusion ? " -" : " ???");
        text.append(tokenToString(m_exclusion));
    }
    return text.toString();
}

// The prefix tells apart nodes that share a tag name: tag p gives "p" as an element, empty or not,
// and "/p" as an orphan end tag. A type byte outside the known values gives "Error".
String XmlElement::toString() const {
    String tag = tokenToString(m_tag);
    switch (m_type) {
    case kElement:
    case kEmptyElement:
        return tag;
    case kProcessingInstruction:
        return String("?") + tag;
    case kDeclaration:
        return String("!") + tag;
    case kOrphanEnd:
        return String("/") + tag;
    default:
        return String("Error");
    }
}

// ---------------------------------------------------------------------------
// Setters

EntityAttrListDef::EntityAttrListDef() : m_attrs(SmartObject<VectorObject>::adopt(new VectorObject())) {}

bool EntityAttrListDef::hasChildren() { return m_attrs && m_attrs->size() > 0; }

// The caller gets a new vector holding the same attribute objects, so adding to it or removing
// from it leaves m_attrs unchanged. A null m_attrs counts as zero attributes and yields an empty
// vector.
SmartObject<VectorObject> EntityAttrListDef::getChildren() {
    SmartObject<VectorObject> copy = SmartObject<VectorObject>::adopt(new VectorObject());
    for (int i = 0; i < getAttributeCount(); i++) copy->add(getAttribute(i));
    return copy;
}

// Appends the definition and returns its index. A definition that already has a parent keeps it,
// so one listed in several places still points to its first owner; an object that is not an
// ObjectTokenized is stored without a parent link.
int EntityAttrListDef::addAttribute(Object* definition) {
    m_attrs->add(definition);
    if (ObjectTokenized* node = codemodel::asKind<ObjectTokenized>(definition)) {
        if (!node->getParent()) node->m_parent = this;
    }
    return m_attrs->size() - 1;
}

int EntityAttrListDef::getAttributeCount() const { return m_attrs ? m_attrs->size() : 0; }

// Unlike getAttributeCount, this does not check m_attrs for null; callers pass an index below that
// count, which is 0 when the vector is missing.
Object* EntityAttrListDef::getAttribute(int index) const { return static_cast<Object*>(m_attrs->get(index)); }

// The type code is set together with the token, so an earlier code such as kTypeCdata is replaced.
// kTypeEntityRef has an empty name in the table, so only the token is shown for it.
void AttributeDef::setTypeToken(const Token& token, bool enumeration) {
    m_typeToken = token;
    m_type = enumeration ? kTypeEnumeration : kTypeEntityRef;
}

// Without fixed, the default kind stays as it was; toString shows the token only when that kind is
// not kDefaultPlain.
void AttributeDef::setDefaultValueToken(const Token& token, bool fixed) {
    m_defaultValueToken = token;
    if (fixed) m_defaultValue = kDefaultFixed;
}

// A new definition starts as kEmpty, so the kind must change along with the token, or toString
// would go on printing "EMPTY".
void ElementContentDef::setContent(const Token& content) {
    m_content = content;
    setContentKind(kModel);
}

void ElementContentDef::setExclusion(const Token& group, int kind) {
    m_exclusion = group;
    // Only bits 8 to 11 are replaced. With m_bitField at 0x33, a model that occurs zero or more
    // times, kind kExclusion gives 0x233.
    m_bitField = (m_bitField & ~0xF00u) | ((static_cast<uint32_t>(kind) & 0xF) << 8);
}

// Compares each token's text with "O" in either case. Flags are only added, never cleared, and
// both stay as they are while m_d is null.
void ElementDef::setMinimization(const Token& startTag, const Token& endTag) {
    if (m_d && m_d->toString(startTag).equalsIgnoreCase(String("O"))) m_flags |= kStartOmissible;
    if (m_d && m_d->toString(endTag).equalsIgnoreCase(String("O"))) m_flags |= kEndOmissible;
}

// ---------------------------------------------------------------------------

// The token node bases come first; registering them again changes nothing.
void registerXmlDocumentClasses() {
    registerTokenObjectClasses();
    // A document has an element, an attribute or a text for nearly every
    // tag: their pools' blocks fill the heap room a block of 32 takes (an
    // element block of 32 left 1.5 of its 4 KB empty). A pool made already
    // keeps its blocks when the classes are registered again.
    for (ClassHelper* cls : {&ObjectXml::s_class, &BlockXml::s_class, &EntityDef::s_class, &EntityPublicDef::s_class,
                             &EntitySystemDef::s_class, &EntityNameDef::s_class, &EntityValueDef::s_class,
                             &EntityAttrListDef::s_class, &AttributeDef::s_class, &ElementContentDef::s_class,
                             &ElementDef::s_class, &ObjectText::s_class, &ObjectScript::s_class,
                             &XmlAttribute::s_class, &PropBlockXml::s_class, &XmlElement::s_class,
                             &HtmlDocument::s_class})
        if (!cls->getAllocator()) cls->setElementsPerBlock(codemodel::fittedBlockCount(cls->getObjectSize()));
    // Each base is registered ahead of the classes derived from it; a new class belongs below its
    // base in this list.
    ObjectXml::registerDataObject();
    BlockXml::registerDataObject();
    EntityDef::registerDataObject();
    EntityPublicDef::registerDataObject();
    EntitySystemDef::registerDataObject();
    EntityNameDef::registerDataObject();
    EntityValueDef::registerDataObject();
    EntityAttrListDef::registerDataObject();
    AttributeDef::registerDataObject();
    ElementContentDef::registerDataObject();
    ElementDef::registerDataObject();
    ObjectText::registerDataObject();
    ObjectScript::registerDataObject();
    XmlAttribute::registerDataObject();
    PropBlockXml::registerDataObject();
    XmlElement::registerDataObject();
    HtmlDocument::registerDataObject();
    // Trees stored before the source text was kept still load, without it.
    for (ClassHelper* cls : markupNodeClasses()) cls->setSchema(ObjectXml::kSchemaWithSource | kSchemaAcceptOlder);
}

// The registration sets the archive schema on exactly the classes listed here, and archivesSource
// relies on it. A new markup node class therefore has to be added here as well as to the
// registration calls.
std::vector<ClassHelper*> markupNodeClasses() {
    return {&ObjectXml::s_class,         &BlockXml::s_class,        &EntityDef::s_class,       &EntityPublicDef::s_class,
            &EntitySystemDef::s_class,   &EntityNameDef::s_class,   &EntityValueDef::s_class,  &EntityAttrListDef::s_class,
            &AttributeDef::s_class,      &ElementContentDef::s_class, &ElementDef::s_class,    &ObjectText::s_class,
            &ObjectScript::s_class,      &XmlAttribute::s_class,    &PropBlockXml::s_class,    &XmlElement::s_class,
            &HtmlDocument::s_class};
}
