/*
 * Turns the tokens of a project file into an object tree. parseObject reads one line as a section
 * header, a setting or a plain run of tokens, and addObject files the result: a section is
 * attached and its body parsed at once through parseBlock, a setting goes through addProperty, and
 * anything else joins the current block. When a "[" turns up inside a section, parseObject puts it
 * back and returns null, so sections stay side by side under the root.
 */
#include "langs/vb/ParserVbp.h"

#include "codemodel/CodeTables.h"

LARK_IMPLEMENT_CLASS(ParserVbp, BufferedTextParser)

ParserVbp::~ParserVbp() {
    m_modules = nullptr;
    m_classes = nullptr;
    m_forms = nullptr;
    m_references = nullptr;
    m_objects = nullptr;
}

SmartObject<Object> ParserVbp::parseObject() {
    commitTokens();
    if (!hasMoreTokens()) return SmartObject<Object>();
    Token first = nextToken();
    if (first.isOperator(OperatorId::kOpenBracket)) {
        // A header ends the section being read; the root reads it again.
        if (m_block.get() != m_root.get()) {
            backUp(1);
            return SmartObject<Object>();
        }
        return parseSectionHeader();
    }
    Token second = nextToken();
    if (second.isOperator(OperatorId::kAssign)) {
        TokenGroup value;
        // With nothing after the "=" on the line, the value stays an empty group.
        readRestOfLine(value);
        SmartObject<ObjectTokenProp> property = makeObject<ObjectTokenProp>();
        property->setToken(m_dictionary, first);
        property->m_value = value;
        return SmartObject<Object>(property.get());
    }
    // The second token is taken even from the next line: a lone word joins
    // the line after it.
    TokenGroup tokens;
    tokens.add(first);
    // At the end of the input there is no second token, and the line is kept as the first one
    // alone.
    if (second.isValid()) {
        tokens.add(second);
        readRestOfLine(tokens);
    }
    SmartObject<ObjectTokenArray> line = makeObject<ObjectTokenArray>();
    line->setToken(m_dictionary, tokens);
    return SmartObject<Object>(line.get());
}

// The name is the tokens after "[" up to "]" or the line's end; tokens after
// the "]" are left for the next line object.
SmartObject<Object> ParserVbp::parseSectionHeader() {
    TokenGroup name;
    Token token = nextToken();
    if (token.isValid() && !token.isOperator(OperatorId::kCloseBracket)) {
        name.add(token);
        while (!isNextTokenFirstOnLine()) {
            token = nextToken();
            // The "]" is read but kept out of the name: [Extra Data] gives the tokens Extra and
            // Data.
            if (token.isOperator(OperatorId::kCloseBracket)) break;
            name.add(token);
        }
    }
    SmartObject<ObjectNamedBlock> section = makeObject<ObjectNamedBlock>();
    section->setDictionary(m_dictionary);
    section->m_name = name;
    section->m_lineFirst = m_statementLine;
    return SmartObject<Object>(section.get());
}

void ParserVbp::readRestOfLine(TokenGroup& group) {
    while (!isNextTokenFirstOnLine()) group.add(nextToken());
}

bool ParserVbp::addObject(Object* object) {
    if (!m_block || !object) return false;
    if (auto* section = dynamic_cast<ObjectNamedBlock*>(object)) {
        // A header gets here only while the root is the current block, since parseObject returns
        // null for one inside a section.
        m_block->add(section);
        parseBlock(section);
    } else if (auto* property = dynamic_cast<ObjectTokenProp*>(object)) {
        addProperty(property);
    } else {
        m_block->add(object);
    }
    return false;
}

void ParserVbp::addProperty(ObjectTokenProp* property) {
    createGroups();
    ObjectVector* group = nullptr;
    // The kind is checked first, because an id alone does not tell a keyword from another kind of
    // token.
    if (property->m_name.isKeyword()) {
        switch (static_cast<int>(property->m_name.id())) {
        case kObject: group = m_objects; break;
        case kReference: group = m_references; break;
        case kClass: group = m_classes; break;
        case kForm: group = m_forms; break;
        case kModule: group = m_modules; break;
        default: break;
        }
    }
    // Form=Main.frm goes to m_forms even inside a section; a setting with a name outside the five
    // stays in the current block.
    if (group) group->addObject(property);
    else m_block->add(property);
}

void ParserVbp::createGroups() {
    // The groups are made together, so m_objects stands for all five.
    if (m_objects) return;
    m_objects = makeObject<ObjectVector>(String("Objects"));
    m_references = makeObject<ObjectVector>(String("References"));
    m_forms = makeObject<ObjectVector>(String("Forms"));
    m_classes = makeObject<ObjectVector>(String("Classes"));
    m_modules = makeObject<ObjectVector>(String("Modules"));
    // The root gets the groups in this order, empty ones included, whatever the order of the
    // settings in the file.
    for (ObjectVector* group : {m_objects.get(), m_references.get(), m_forms.get(), m_classes.get(), m_modules.get()})
        if (m_root) m_root->add(group);
}

void registerParserVbpClass() {
    ParserVbp::s_class.setElementsPerBlock(0);
    ParserVbp::registerClass();
}
