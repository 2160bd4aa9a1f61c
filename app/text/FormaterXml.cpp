#include "text/FormaterXml.h"

#include <string>
#include <unordered_map>

#include "codemodel/ModelHelpers.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "lang/StringBuffer.h"
#include "text/ParserXml.h"
#include "text/TextParser.h"
#include "text/TokenizeHTML.h"
#include "text/XmlDocument.h"

using codemodel::asKind;

LARK_IMPLEMENT_CLASS(FormaterXml, Formater)

// ---------------------------------------------------------------------------
// Writing markup

namespace {

// Markup is written with the line ends of the system it is written on;
// an XML reader takes CR LF and LF alike.
const char kLineEnd[] = "\n";

// Groups that hold a run of the file's tokens as they stand, blanks and
// line ends included: their text is their parts one after the other.
bool isRawRun(const TokenArray* group) {
    return group->getType() == TextParser::kSourceTextGroup || group->getType() == tokenGroupComment;
}

// Raw runs nest (a quoted string inside a script, a source run of them).
constexpr int kMaxRunDepth = 64;

void appendWritten(StringBuffer& text, const Token& token, TokenDictionary* dictionary, int depth) {
    TokenArray* group = token.getTokenGroup();
    if (group && isRawRun(group) && depth < kMaxRunDepth) {
        for (int i = 0; i < group->size(); i++) appendWritten(text, group->at(i), dictionary, depth + 1);
    } else if (token.isNewLine()) {
        text.append(kLineEnd);
    } else {
        text.append(dictionary->toString(token));
    }
}

}  // namespace

bool FormaterXml::format(Object* object, OutputStream* output) {
    m_writer.setOutput(output);
    m_writer.setIndent(0);
    m_writer.setLineEnd(String::borrowConstant(kLineEnd));
    if (object) writeObject(object);
    return true;
}

void FormaterXml::writeObject(Object* object) {
    if (ObjectComment* comment = asKind<ObjectComment>(object)) {
        writeComment(comment);
        m_writer.newLine();
    } else if (HtmlDocument* document = asKind<HtmlDocument>(object)) {
        writeChildren(document->m_objects);
    } else if (XmlElement* element = asKind<XmlElement>(object);
               element && element->m_type == XmlElement::kElement && element->m_source.isValid()) {
        writeElementAsWritten(element);
    } else if (const Token* source = sourceOf(object)) {
        writeSource(*source, static_cast<ObjectTokenized*>(object)->getDictionary());
        m_writer.newLine();
    } else if (ObjectScript* script = asKind<ObjectScript>(object)) {
        // A script comes back as it was, its lines not indented.
        m_writer.writeRaw(sourceString(script->m_text, script->getDictionary()));
        m_writer.newLine();
    } else if (ObjectBlock* block = asKind<ObjectBlock>(object)) {
        writeElement(block);
    } else {
        writeObjectLine(object);
    }
}

const Token* FormaterXml::sourceOf(Object* object) {
    const Token* source = nullptr;
    if (BlockXml* block = asKind<BlockXml>(object)) source = &block->m_source;
    else if (ObjectXml* leaf = asKind<ObjectXml>(object)) source = &leaf->m_source;
    return source && source->isValid() ? source : nullptr;
}

// Characters as the file has them; a line end inside is written as one,
// with no indent after it, so a text keeps its lines.
void FormaterXml::writeSource(const Token& source, TokenDictionary* dictionary) {
    String text = sourceString(source, dictionary).trim();
    if (!text.isEmpty()) m_writer.writeRaw(text);
}

// The token's text as the file has it: raw runs part by part, each line
// end as one, with no indent after it.
String FormaterXml::sourceString(const Token& source, TokenDictionary* dictionary) {
    if (!dictionary) return String();
    StringBuffer text(128);
    appendWritten(text, source, dictionary, 0);
    return text.toString();
}

// A comment keeps its text: its line breaks stay line breaks.
void FormaterXml::writeComment(ObjectComment* comment) {
    for (int i = 0; i < comment->m_comments.getCount(); i++)
        m_writer.writeRaw(sourceString(comment->m_comments.get(i), comment->getDictionary()));
}

// The start tag as written, element-only content a level deeper, and the
// end tag named as the start tag names the element ("x:y", not "x : y").
// Content with characters of its own stays on the start tag's line as the
// file has it: indenting it would add blanks to the data.
void FormaterXml::writeElementAsWritten(XmlElement* element) {
    TokenDictionary* dictionary = element->getDictionary();
    // Blanks after the start tag are the content of an element that has no
    // other ("<t> </t>").
    m_writer.writeRaw(sourceString(element->m_source, dictionary).trimLeft());
    String end = String("</") + writtenTagName(element->m_source, dictionary) + ">";
    if (element->getChildCount() == 0 || hasTextContent(element->m_objects)) {
        writeInlineChildren(element->m_objects);
        m_writer.writeRaw(end);
        m_writer.newLine();
        return;
    }
    m_writer.newLine();
    m_writer.indent();
    writeChildren(element->m_objects);
    m_writer.unindent();
    m_writer.writeRaw(end);
    m_writer.newLine();
}

bool FormaterXml::hasTextContent(const ObjectGroup& children) {
    for (int i = 0; i < children.size(); i++) {
        Object* child = children.get(i);
        const Token* source = child && ParserXml::isInlineText(child) ? sourceOf(child) : nullptr;
        if (source && !sourceString(*source, static_cast<ObjectTokenized*>(child)->getDictionary()).trim().isEmpty())
            return true;
    }
    return false;
}

void FormaterXml::writeInlineChildren(const ObjectGroup& children) {
    for (int i = 0; i < children.size(); i++) {
        if (Object* child = children.get(i)) writeInline(child);
    }
}

void FormaterXml::writeInline(Object* object) {
    XmlElement* element = asKind<XmlElement>(object);
    if (element && element->m_type == XmlElement::kElement && element->m_source.isValid()) {
        TokenDictionary* dictionary = element->getDictionary();
        m_writer.writeRaw(sourceString(element->m_source, dictionary));
        writeInlineChildren(element->m_objects);
        m_writer.writeRaw(String("</") + writtenTagName(element->m_source, dictionary) + ">");
    } else if (const Token* source = sourceOf(object)) {
        m_writer.writeRaw(sourceString(*source, static_cast<ObjectTokenized*>(object)->getDictionary()));
    } else if (ObjectComment* comment = asKind<ObjectComment>(object)) {
        writeComment(comment);
    } else if (ObjectScript* script = asKind<ObjectScript>(object)) {
        m_writer.writeRaw(sourceString(script->m_text, script->getDictionary()));
    } else {
        m_writer.writeRaw(object->toString());
    }
}

String FormaterXml::writtenTagName(const Token& startTag, TokenDictionary* dictionary) {
    TokenArray* group = startTag.getTokenGroup();
    if (!group || !dictionary) return String();
    StringBuffer name(32);
    int i = 0;
    while (i < group->size() && (group->at(i).isWhiteSpace() || group->at(i).isNewLine())) i++;
    for (i++; i < group->size(); i++) {
        const Token& part = group->at(i);
        if (part.isWhiteSpace() || part.isNewLine() || part.isOperator(HtmlOp::kGreater) ||
            part.isOperator(HtmlOp::kSlash))
            break;
        name.append(dictionary->toString(part));
    }
    return name.toString();
}

void FormaterXml::writeTokens(const Token& token, TokenDictionary* dictionary) {
    TokenArray* list = token.getTokenGroup();
    if (list && list->getType() != 0) list = nullptr;
    int count = list ? list->size() : 1;
    for (int i = 0; i < count; i++) {
        const Token& part = list ? list->at(i) : token;
        if (part.isNewLine()) m_writer.newLine();
        else if (dictionary) m_writer.writeRaw(dictionary->toString(part));
    }
    m_writer.newLine();
}

void FormaterXml::writeObjectLine(Object* object) { m_writer.writeLineSpaced(object->toString()); }

// A run of texts and CDATA sections is one character content: it is
// written on one line as the file has it, only its ends trimmed.
void FormaterXml::writeChildren(const ObjectGroup& children) {
    for (int i = 0; i < children.size();) {
        Object* child = children.get(i);
        if (!child || !ParserXml::isInlineText(child) || !sourceOf(child)) {
            if (child) writeObject(child);
            i++;
            continue;
        }
        StringBuffer run(128);
        for (; i < children.size() && ParserXml::isInlineText(children.get(i)) && sourceOf(children.get(i)); i++) {
            auto* node = static_cast<ObjectTokenized*>(children.get(i));
            run.append(sourceString(*sourceOf(node), node->getDictionary()));
        }
        String text = run.toString().trim();
        if (text.isEmpty()) continue;
        m_writer.writeRaw(text);
        m_writer.newLine();
    }
}

void FormaterXml::writeAttributes(const ObjectGroup& attributes) {
    for (int i = 0; i < attributes.size(); i++) {
        Object* object = attributes.get(i);
        if (!object) continue;
        m_writer.writeRaw(" ");
        XmlAttribute* attribute = asKind<XmlAttribute>(object);
        if (!attribute) {
            m_writer.writeRaw(object->toString());
            continue;
        }
        TokenDictionary* dictionary = attribute->getDictionary();
        m_writer.writeRaw(sourceString(attribute->m_name, dictionary));
        if (attribute->m_value.isValid()) {
            m_writer.writeRaw("=");
            m_writer.writeRaw(sourceString(attribute->m_value, dictionary));
        }
    }
}

// An element with content is its start tag, the children one level deeper
// and the end tag; an empty one closes itself, except the HTML leaf
// elements, which are written as plain start tags.
void FormaterXml::writeElement(ObjectBlock* block) {
    String text = block->toString();
    m_writer.write(String("<") + text);
    const char* closing = "/";
    if (XmlElement* element = asKind<XmlElement>(block)) {
        writeAttributes(element->m_props);
        switch (element->m_type) {
        case XmlElement::kElement:
            break;
        case XmlElement::kProcessingInstruction:
            closing = "?";
            break;
        case XmlElement::kEmptyElement:
            if (isHtmlLeafTag(element->getDictionary(), element->m_tag)) closing = nullptr;
            break;
        default:
            closing = nullptr;
            break;
        }
    }
    if (block->getChildCount() > 0) {
        m_writer.writeRaw(">");
        m_writer.newLine();
        m_writer.indent();
        writeChildren(block->m_objects);
        m_writer.unindent();
        m_writer.write(String("</") + text);
    } else if (closing) {
        m_writer.writeRaw(closing);
    }
    m_writer.writeRaw(">");
    m_writer.newLine();
}

void registerFormaterXmlClass() { FormaterXml::registerClass(); }

// ---------------------------------------------------------------------------
// Class schemas

namespace {

// Attribute-list entities nest through references; deeper ones add nothing.
constexpr int kMaxEntityDepth = 256;
constexpr int kMaxWalkDepth = 4096;

class SchemaBuilder {
public:
    SchemaBuilder() : m_result(makeObject<ObjectBlock>()) {}

    void walk(Object* object, int depth);
    SmartObject<ObjectBlock> m_result;

private:
    void addSchema(ElementDef* element);
    void addFieldsFrom(ObjectFields* table, Object* child, int depth);
    ObjectFields* entityTable(EntityAttrListDef* entity, int depth);
    static void addField(ObjectFields* table, AttributeDef* attribute);

    std::unordered_map<std::string, SmartObject<ObjectFields>> m_entities;
};

bool hasField(ObjectFields* table, const String& name) {
    for (int i = 0; i < table->getFieldCount(); i++)
        if (table->getField(i)->m_name.equals(name)) return true;
    return false;
}

// Each name once: entities that reach the same definitions twice must not
// multiply the fields.
void addFieldsOnce(ObjectFields* table, ObjectFields* from) {
    for (int i = 0; i < from->getFieldCount(); i++) {
        ClassFieldInfo* field = from->getField(i);
        if (hasField(table, field->m_name)) continue;
        SmartObject<ClassFieldInfo> copy = SmartObject<ClassFieldInfo>::adopt(new ClassFieldInfo());
        copy->m_name = field->m_name;
        copy->setType(field->m_type);
        copy->m_flags = field->m_flags;
        table->addField(copy.get());
    }
}

SmartObject<ObjectFields> makeTable(const String& name) {
    SmartObject<ObjectFields> table = SmartObject<ObjectFields>::adopt(new ObjectFields());
    table->m_name = name;
    return table;
}

void SchemaBuilder::walk(Object* object, int depth) {
    if (!object || depth > kMaxWalkDepth) return;
    if (ElementDef* element = asKind<ElementDef>(object)) {
        addSchema(element);
    } else if (ObjectBlock* block = asKind<ObjectBlock>(object)) {
        for (int i = 0; i < block->getChildCount(); i++) walk(block->getChild(i), depth + 1);
    } else if (VectorObject::s_class.isKindOf(object)) {
        VectorObject* vector = static_cast<VectorObject*>(object);
        for (int i = 0; i < vector->size(); i++) walk(static_cast<Object*>(vector->get(i)), depth + 1);
    }
}

void SchemaBuilder::addSchema(ElementDef* element) {
    SmartObject<ObjectFields> table = makeTable(element->tokenToString(element->m_name));
    for (int i = 0; i < element->getChildCount(); i++) addFieldsFrom(table.get(), element->getChild(i), 0);
    m_result->add(table.get());
    TokenArray* names = element->m_name.getTokenGroup();
    if (!names || names->getType() != 0 || names->size() == 0) return;
    table->m_name = element->tokenToString(names->at(0));
    for (int i = 1; i < names->size(); i++) {
        SmartObject<ObjectFields> copy = makeTable(element->tokenToString(names->at(i)));
        addFieldsOnce(copy.get(), table.get());
        m_result->add(copy.get());
    }
}

void SchemaBuilder::addFieldsFrom(ObjectFields* table, Object* child, int depth) {
    if (AttributeDef* attribute = asKind<AttributeDef>(child)) {
        if (!hasField(table, attribute->tokenToString(attribute->m_name))) addField(table, attribute);
    } else if (EntityAttrListDef* entity = asKind<EntityAttrListDef>(child)) {
        if (ObjectFields* shared = entityTable(entity, depth + 1)) addFieldsOnce(table, shared);
    }
}

// The table kept for the entity's name, made on first use. It is entered
// before it is filled, so an entity that reaches itself adds nothing more.
ObjectFields* SchemaBuilder::entityTable(EntityAttrListDef* entity, int depth) {
    std::string key = entity->toString().c_str();
    auto found = m_entities.find(key);
    if (found != m_entities.end()) return found->second.get();
    if (depth > kMaxEntityDepth) return nullptr;
    SmartObject<ObjectFields> table = makeTable(entity->toString());
    m_entities[key] = table;
    for (int i = 0; i < entity->getAttributeCount(); i++) addFieldsFrom(table.get(), entity->getAttribute(i), depth);
    return table.get();
}

void SchemaBuilder::addField(ObjectFields* table, AttributeDef* attribute) {
    SmartObject<ClassFieldInfo> field = SmartObject<ClassFieldInfo>::adopt(new ClassFieldInfo());
    field->m_name = attribute->tokenToString(attribute->m_name);
    switch (attribute->m_type) {
    case AttributeDef::kTypeId:
        field->setType(TypeBase::getBasicType(String("String")).get());
        field->setFlag(ClassFieldInfo::kPrimaryKey, true);
        break;
    case AttributeDef::kTypeIdref:
    case AttributeDef::kTypeEntity:
        field->setType(SmartObject<TypeBase>::adopt(new TypeObject()).get());
        break;
    case AttributeDef::kTypeIdrefs:
    case AttributeDef::kTypeEntities:
        field->setType(SmartObject<TypeBase>::adopt(new TypeVector()).get());
        break;
    default:
        field->setType(TypeBase::getBasicType(String("String")).get());
        break;
    }
    if (attribute->m_defaultValue == AttributeDef::kDefaultRequired) field->setFlag(ClassFieldInfo::kNotNull, true);
    else if (attribute->m_defaultValue == AttributeDef::kDefaultImplied) field->setFlag(ClassFieldInfo::kNotNull, false);
    table->addField(field.get());
}

}  // namespace

SmartObject<ObjectBlock> dtdToClassSchemas(Object* object) {
    SchemaBuilder builder;
    builder.walk(object, 0);
    if (builder.m_result->getChildCount() == 0) return SmartObject<ObjectBlock>();
    return builder.m_result;
}
