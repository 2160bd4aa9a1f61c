// Visual Basic project files (".vbp"): lines of three kinds. A "[" starts a
// section header whose name is the tokens up to "]"; a line whose second
// token is "=" is a setting (name and value); any other line is kept as its
// tokens. Settings named "Object", "Reference", "Form", "Class" or "Module"
// list the project's members and go to five groups of the root, made at
// the first setting, whatever section they stand in.
#pragma once

#include "props/ObjectCollection.h"
#include "text/TextParser.h"

class ObjectTokenProp;

class ParserVbp : public BufferedTextParser {
    LARK_DECLARE_CLASS(ParserVbp)
public:
    // The keyword ids of the project-file dictionary.
    enum { kObject = 0, kForm = 1, kClass = 2, kModule = 3, kReference = 4 };

    ParserVbp() {}
    ~ParserVbp() override;

    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;

    // Puts a setting into the group of its name, or into the current block.
    void addProperty(ObjectTokenProp* property);
    // The five groups, made once and added to the root.
    void createGroups();

    SmartObject<ObjectVector> m_objects;
    SmartObject<ObjectVector> m_references;
    SmartObject<ObjectVector> m_forms;
    SmartObject<ObjectVector> m_classes;
    SmartObject<ObjectVector> m_modules;

private:
    SmartObject<Object> parseSectionHeader();
    // Every further token on the line of the last one read, appended.
    void readRestOfLine(TokenGroup& group);
};

void registerParserVbpClass();
