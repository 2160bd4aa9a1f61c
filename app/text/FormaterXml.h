// Two consumers of a parsed markup tree: FormaterXml writes it back as
// indented markup, and dtdToClassSchemas turns the ELEMENT and ATTLIST
// declarations under a node into class schemas, one field table per
// declared element with one field per attribute.
#pragma once

#include "codemodel/Formatter.h"
#include "codemodel/ObjectTokenized.h"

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
};

void registerFormaterXmlClass();

// The schemas of the ELEMENT declarations under the object, or none.
SmartObject<ObjectBlock> dtdToClassSchemas(Object* object);
