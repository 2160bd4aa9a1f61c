// Two consumers of a parsed markup tree: FormaterXml writes it back as
// indented markup, changing only the layout between elements: content
// made of elements alone is indented, content with characters of its own
// is written as it stands. And
// dtdToClassSchemas turns the ELEMENT and ATTLIST declarations under a
// node into class schemas, one field table per declared element with one
// field per attribute.
#pragma once

#include "codemodel/Formatter.h"
#include "codemodel/ObjectTokenized.h"

class XmlElement;

class FormaterXml : public Formater {
    LARK_DECLARE_CLASS(FormaterXml)
public:
    FormaterXml() {}

    bool format(Object* object, OutputStream* output) override;

    void writeObject(Object* object);
    void writeElement(ObjectBlock* block);
    void writeAttributes(const ObjectGroup& attributes);
    void writeChildren(const ObjectGroup& children);
    void writeTokens(const Token& token, TokenDictionary* dictionary);
    void writeObjectLine(Object* object);

private:
    // A node parsed from a file is written as the file has it; only the
    // layout between elements changes.
    static const Token* sourceOf(Object* object);
    void writeSource(const Token& source, TokenDictionary* dictionary);
    static String sourceString(const Token& source, TokenDictionary* dictionary);
    void writeComment(ObjectComment* comment);
    void writeElementAsWritten(XmlElement* element);
    // True when the children hold characters of their own (mixed or text
    // content): there every blank and line break is data.
    static bool hasTextContent(const ObjectGroup& children);
    // Writes the node as the file has it, adding no blank and no line.
    void writeInline(Object* object);
    void writeInlineChildren(const ObjectGroup& children);
    static String writtenTagName(const Token& startTag, TokenDictionary* dictionary);
};

void registerFormaterXmlClass();

// The schemas of the ELEMENT declarations under the object, or none.
SmartObject<ObjectBlock> dtdToClassSchemas(Object* object);
