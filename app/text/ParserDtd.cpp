// The declarations of a document type definition: ENTITY, ELEMENT and
// ATTLIST become declaration nodes, any other declaration a generic node;
// the declarations of a DOCTYPE's internal subset become its children.
#include "codemodel/ModelHelpers.h"
#include "text/ParserXml.h"
#include "text/TokenizeHTML.h"

using codemodel::asKind;

namespace ParserDtdLocal {
namespace {

// A token without a group fails for every group type, so callers may pass single words, operators
// or invalid tokens.
bool isGroupOf(const Token& token, uint8_t groupType) {
    TokenArray* array = token.getTokenGroup();
    return array && array->getType() == groupType;
}

// Keywords count as words because an attribute may be named like one, as in "id ID #IMPLIED".
bool isWord(const Token& token) { return token.isIdentifier() || token.isKeyword(); }

bool isEnd(const Token& token) { return token.isOperator(HtmlOp::kGreater); }

// Tokens of a value that are not comments: 1 for a single token.
int significantCount(const Token& value) {
    TokenArray* array = value.getTokenGroup();
    if (!array) return value.isValid() ? 1 : 0;
    int count = 0;
    for (int i = 0; i < array->size(); i++)
        if (!DtdTokenReader::isCommentToken(array->at(i))) count++;
    return count;
}

}  // namespace
}  // namespace ParserDtdLocal

// Gives each node the reader's dictionary along with its tokens, because a token is turned back
// into text through a dictionary.
template <class T>
SmartObject<T> ParserDtd::makeNode() {
    SmartObject<T> node = makeObject<T>();
    node->setDictionary(m_reader.dictionary());
    return node;
}

// The enumeration code also means "no built-in type": name groups, parameter-entity references and
// unknown words all end here. createAttributeDef then looks at the token's form to tell them
// apart.
uint8_t ParserDtd::attributeTypeOf(const Token& token) {
    if (!token.isKeyword()) return AttributeDef::kTypeEnumeration;
    switch (token.id()) {
    case HtmlId::kCdata: return AttributeDef::kTypeCdata;
    case HtmlId::kId: return AttributeDef::kTypeId;
    case HtmlId::kIdref: return AttributeDef::kTypeIdref;
    case HtmlId::kIdrefs: return AttributeDef::kTypeIdrefs;
    case HtmlId::kEntity: return AttributeDef::kTypeEntity;
    case HtmlId::kEntities: return AttributeDef::kTypeEntities;
    case HtmlId::kNmtoken: return AttributeDef::kTypeNmtoken;
    case HtmlId::kNmtokens: return AttributeDef::kTypeNmtokens;
    case HtmlId::kNotation: return AttributeDef::kTypeNotation;
    case HtmlId::kNumber: return AttributeDef::kTypeNumber;
    default: return AttributeDef::kTypeEnumeration;
    }
}

// kDefaultEmpty is the answer for any word that is not one of the three keywords. Callers then
// keep the word itself as the default value.
uint8_t ParserDtd::defaultKindOf(const Token& token) {
    if (token.isKeyword(HtmlId::kRequired)) return AttributeDef::kDefaultRequired;
    if (token.isKeyword(HtmlId::kImplied)) return AttributeDef::kDefaultImplied;
    if (token.isKeyword(HtmlId::kFixed)) return AttributeDef::kDefaultFixed;
    return AttributeDef::kDefaultEmpty;
}

// Searches direct children only, so an element declared in a DOCTYPE's subset is not found from
// the root. The first match wins.
ElementDef* ParserDtd::findElementDef(ObjectBlock* block, const Token& name) {
    for (int i = 0; i < block->getChildCount(); i++) {
        ElementDef* element = asKind<ElementDef>(block->getChild(i));
        if (element && element->m_name.equals(name)) return element;
    }
    return nullptr;
}

namespace ParserDtdLocal {
namespace {

// The earliest declaration of a name wins, which agrees with the XML rule that the first
// declaration of an entity is the binding one.
EntityDef* findEntityIn(ObjectBlock* block, const Token& name) {
    for (int i = 0; i < block->getChildCount(); i++) {
        EntityDef* entity = asKind<EntityDef>(block->getChild(i));
        if (entity && entity->m_name.equals(name)) return entity;
    }
    return nullptr;
}

// True for a DOCTYPE and for each other node that parseOtherDeclaration makes. findEntityDef uses
// it to find nodes to look into, and parseOtherDeclaration to notice that it is already inside a
// subset.
bool isDeclarationNode(Object* node) {
    XmlElement* element = asKind<XmlElement>(node);
    return element && element->m_type == XmlElement::kDeclaration;
}

}  // namespace
}  // namespace ParserDtdLocal

// The entities of the document's top level, those of a DOCTYPE's internal
// subset among them.
EntityDef* ParserDtd::findEntityDef(Object* from, const Token& name) {
    // Climbs parent links to the outermost node, so the search gives the same result from an
    // element, a subset or the root. A node must be in its block before a search starts from it,
    // or the climb stops too early.
    Object* top = from;
    while (ObjectTokenized* node = asKind<ObjectTokenized>(top)) {
        if (!node->getParent()) break;
        top = node->getParent();
    }
    ObjectBlock* root = asKind<ObjectBlock>(top);
    if (!root) return nullptr;
    // Entities directly under the root come before those in a subset. One level further down is
    // enough, since subsets do not nest.
    if (EntityDef* entity = ParserDtdLocal::findEntityIn(root, name)) return entity;
    for (int i = 0; i < root->getChildCount(); i++) {
        Object* child = root->getChild(i);
        if (!ParserDtdLocal::isDeclarationNode(child)) continue;
        if (EntityDef* entity = ParserDtdLocal::findEntityIn(static_cast<ObjectBlock*>(child), name)) return entity;
    }
    return nullptr;
}

// Expects the opening of the declaration to have been read, with the keyword next. The chosen
// method adds its node to the block itself, so a caller may ignore the result, as
// readInternalSubset does.
SmartObject<Object> ParserDtd::parseDeclaration(ObjectBlock* block) {
    if (!m_reader.hasMoreTokens()) return SmartObject<Object>();
    Token keyword = m_reader.nextToken();
    if (keyword.isKeyword(HtmlId::kEntity)) return parseEntity(block);
    if (keyword.isKeyword(HtmlId::kElement)) return parseElement(block);
    if (keyword.isKeyword(HtmlId::kAttlist)) return parseAttributeList(block);
    return parseOtherDeclaration(block, keyword);
}

// ---------------------------------------------------------------------------
// ENTITY

SmartObject<Object> ParserDtd::parseEntity(ObjectBlock* block) {
    // Takes the percent sign of a parameter entity, so that readName starts at the name.
    if (m_reader.peekSignificant().isOperator(HtmlOp::kPercent)) m_reader.nextRawSignificant();
    Token name = m_reader.readName();
    Token kind = m_reader.nextSignificantToken();
    SmartObject<EntityDef> entity;
    if (kind.isKeyword(HtmlId::kSystem)) {
        entity = makeNode<EntitySystemDef>().get();
        entity->m_value = m_reader.nextSignificantToken();
    } else if (kind.isKeyword(HtmlId::kPublic)) {
        entity = makeNode<EntityPublicDef>().get();
        // A PUBLIC entity has two literals in fixed order, the public identifier and then the
        // system identifier. The second goes to m_value, the same field a SYSTEM entity uses.
        entity->m_public = m_reader.nextSignificantToken();
        entity->m_value = m_reader.nextSignificantToken();
    } else {
        entity = readEntityValue(kind, block);
    }
    entity->m_name = name;
    // The entity joins the block only after its value is read, so a reference to its own name
    // inside the value cannot find the unfinished node.
    block->add(entity.get());
    m_reader.nextSignificantToken();
    return SmartObject<Object>(entity.get());
}

// Tries the readings from narrow to general: one parenthesised name list, a name or list the
// reader can resolve, a group of attribute definitions, and last the bare value. The kind of node
// made here matters later, because createAttributeDef and readAttributeDefinition decide by it
// what a reference stands for.
SmartObject<EntityDef> ParserDtd::readEntityValue(const Token& value, ObjectBlock* block) {
    TokenArray* array = value.getTokenGroup();
    if (array && array->size() == 1 && ParserDtdLocal::isGroupOf(array->at(0), tokenParenthesis)) {
        Token names = m_reader.readNameList(array->at(0).getTokenGroup());
        if (names.isValid()) {
            SmartObject<EntityDef> entity = makeNode<EntityValueDef>();
            entity->m_value = names;
            return entity;
        }
    }
    Token names = m_reader.resolveNameOrList(value);
    if (names.isValid()) {
        SmartObject<EntityDef> entity = makeNode<EntityNameDef>();
        entity->m_value = names;
        return entity;
    }
    if (SmartObject<EntityAttrListDef> list = parseAttributeGroup(value, block)) return SmartObject<EntityDef>(list.get());
    SmartObject<EntityDef> entity = makeNode<EntityDef>();
    entity->m_value = value;
    return entity;
}

// Reads the value as a run of name, type and default. With the tokens href CDATA # REQUIRED lang
// CDATA "en", the first definition takes indexes 0 to 3, i becomes 4, and the second ends at index
// 6. One misfit rejects the whole group, so readEntityValue keeps the value as plain tokens
// instead of half a list.
SmartObject<EntityAttrListDef> ParserDtd::parseAttributeGroup(const Token& value, ObjectBlock* block) {
    SmartObject<EntityAttrListDef> none;
    TokenArray* array = value.getTokenGroup();
    if (!array || array->size() == 0) return none;
    SmartObject<EntityAttrListDef> list = makeNode<EntityAttrListDef>();
    int count = array->size();
    for (int i = 0; i < count;) {
        Token name = array->get(i);
        Token reference = DtdTokenReader::parameterEntityName(name);
        if (reference.isValid()) {
            EntityDef* entity = findEntityDef(block, reference);
            // Without its declaration, a reference could stand for a name or for a whole list, so
            // the group is given up.
            if (!entity) return none;
            if (EntityAttrListDef* nested = asKind<EntityAttrListDef>(entity)) {
                // A reference to another attribute list takes one position and has no type or
                // default after it. A reference to any other entity stands for the attribute's
                // name.
                list->addAttribute(nested);
                i++;
                continue;
            }
            name = reference;
        } else if (name.isGroupType()) {
            if (!ParserDtdLocal::isGroupOf(name, tokenGroupIdentifier) && !ParserDtdLocal::isGroupOf(name, 0)) return none;
        } else if (!ParserDtdLocal::isWord(name)) {
            return none;
        }
        // The tokens may run out after any part of a definition, so each further index is checked
        // before it is read.
        if (i + 1 >= count) return none;
        SmartObject<AttributeDef> definition = createAttributeDef(block, name, array->get(i + 1));
        // Added before its default is known, then filled in through the same object. If a later
        // token does not fit, the whole list is dropped with it.
        list->addAttribute(definition.get());
        if (i + 2 >= count) return none;
        int last = i + 2;
        Token defaultValue = array->get(last);
        if (defaultValue.isOperator(HtmlOp::kHash)) {
            if (last + 1 >= count) return none;
            Token kindToken = array->get(++last);
            uint8_t kind = defaultKindOf(kindToken);
            // Only #FIXED is followed by a value, so it moves last one token further. #REQUIRED
            // and #IMPLIED set just the kind.
            if (kind == AttributeDef::kDefaultFixed) {
                if (last + 1 >= count) return none;
                definition->setDefaultValueToken(array->get(++last), true);
            } else if (kind == AttributeDef::kDefaultEmpty) {
                definition->setDefaultValueToken(kindToken, false);
            } else {
                definition->m_defaultValue = kind;
            }
        } else if (DtdTokenReader::isParameterEntityReference(defaultValue) ||
                   ParserDtdLocal::isGroupOf(defaultValue, tokenParenthesis) || defaultValue.isString() ||
                   ParserDtdLocal::isGroupOf(defaultValue, tokenGroupString)) {
            definition->setDefaultValueToken(defaultValue, false);
        } else {
            return none;
        }
        if (last + 1 >= count) break;
        // Steps over a comment after the default, which would otherwise be taken for the next
        // attribute's name.
        if (DtdTokenReader::isCommentToken(array->get(last + 1))) last++;
        i = last + 1;
    }
    return list->getAttributeCount() > 0 ? list : none;
}

// Shared by attribute lists in entities and in ATTLIST, it sets name and type and leaves the
// default to the caller. A type that is no built-in keyword, group or reference leaves the
// definition's type as it was created.
SmartObject<AttributeDef> ParserDtd::createAttributeDef(ObjectBlock* block, const Token& name, const Token& type) {
    SmartObject<AttributeDef> definition = makeNode<AttributeDef>();
    definition->m_name = name;
    uint8_t code = attributeTypeOf(type);
    if (code != AttributeDef::kTypeEnumeration) {
        definition->m_type = code;
        return definition;
    }
    if (ParserDtdLocal::isGroupOf(type, tokenParenthesis)) {
        Token names = m_reader.readNameList(type.getTokenGroup());
        // If no plain name list can be read from the group, the group itself is kept as the type.
        definition->setTypeToken(names.isValid() ? names : type, true);
        return definition;
    }
    Token reference = DtdTokenReader::parameterEntityName(type);
    if (reference.isValid()) {
        EntityDef* entity = findEntityDef(block, reference);
        // The flag is true only if the reference leads to an EntityValueDef, the node
        // readEntityValue makes for a parenthesised name list. An undeclared entity gives false.
        definition->setTypeToken(type, entity && asKind<EntityValueDef>(entity));
    }
    return definition;
}

// ---------------------------------------------------------------------------
// ELEMENT

SmartObject<Object> ParserDtd::parseElement(ObjectBlock* block) {
    SmartObject<ElementDef> element = makeNode<ElementDef>();
    // Added first, so the element stays in the block even if its declaration breaks off, and a
    // later ATTLIST can find it by name.
    block->add(element.get());
    element->m_name = m_reader.nextNameToken();
    Token token = m_reader.nextSignificantToken();
    TokenDictionary* dictionary = m_reader.dictionary();
    // SGML tag minimization, as in "- O": one mark for the start tag and one for the end tag. The
    // letter O is an ordinary identifier and so is compared by its spelling. XML declarations have
    // no such marks, and the token is then already the content model.
    if (token.isOperator(HtmlOp::kMinus) || (token.isIdentifier() && dictionary->toString(token).equals(String("O")))) {
        Token endMarker = m_reader.nextSignificantToken();
        element->setMinimization(token, endMarker);
        token = m_reader.nextToken();
    }
    SmartObject<ElementContentDef> content = makeNode<ElementContentDef>();
    element->add(content.get());
    // The content node is both a child and m_content. It is made even when the model is not
    // recognised, unlike in the placeholder elements of parseAttributeList.
    element->m_content = content;
    if (token.isKeyword(HtmlId::kAny)) content->setContentKind(ElementContentDef::kAny);
    else if (token.isKeyword(HtmlId::kEmpty)) content->setContentKind(ElementContentDef::kEmpty);
    else if (ParserDtdLocal::isGroupOf(token, tokenParenthesis) || DtdTokenReader::isParameterEntityReference(token))
        content->setContent(token);
    bool ended = false;
    readContentOccurrence(content.get(), ended);
    // The ">" is already taken here; reading on would eat the start of the next declaration.
    if (ended) return SmartObject<Object>(element.get());
    Token next = m_reader.nextToken();
    if (ParserDtdLocal::isEnd(next) || !next.isValid()) return SmartObject<Object>(element.get());
    if (!DtdTokenReader::isCommentToken(next)) {
        // A marker right before the closing ">" has no group: the ">" still
        // ends the declaration, so nothing after it is lost.
        if (!m_reader.whiteSpaceBeforeNext() && !ParserDtdLocal::isEnd(m_reader.peekSignificant())) {
            // In "- - (%inline;)* -(A)>" the star was taken as the occurrence mark, next is the
            // minus, and the group (A) follows without a space, so (A) is stored as an exclusion.
            // A plus makes it an inclusion.
            int kind = next.isOperator(HtmlOp::kPlus) ? ElementContentDef::kInclusion : ElementContentDef::kExclusion;
            content->setExclusion(m_reader.nextToken(), kind);
        } else {
            content->setExclusion(next, ElementContentDef::kUnmarked);
        }
    }
    // Takes the closing ">" after the exclusion, inclusion or comment.
    m_reader.nextSignificantToken();
    return SmartObject<Object>(element.get());
}

// The mark right after the model; a ">" there ends the declaration.
void ParserDtd::readContentOccurrence(ElementContentDef* content, bool& ended) {
    // White space decides what a plus means: in "(a)+" it repeats the model, in "(a) +(b)" it
    // starts an inclusion, so it is left for parseElement.
    if (m_reader.whiteSpaceBeforeNext() || !m_reader.hasMoreTokens()) return;
    Token mark = m_reader.nextToken();
    if (ParserDtdLocal::isEnd(mark)) ended = true;
    else if (mark.isOperator(HtmlOp::kStar)) content->setOccurrence(ElementContentDef::kZeroOrMore);
    else if (mark.isOperator(HtmlOp::kQuestion)) content->setOccurrence(ElementContentDef::kOptional);
    else if (mark.isOperator(HtmlOp::kPlus)) content->setOccurrence(ElementContentDef::kOneOrMore);
}

// ---------------------------------------------------------------------------
// ATTLIST

SmartObject<Object> ParserDtd::parseAttributeList(ObjectBlock* block) {
    Token name = m_reader.nextNameToken();
    SmartObject<ElementDef> element;
    // Several ATTLISTs for one element in the same block add to the same node. If the element is
    // not declared yet, one with only a name is made to hold the attributes.
    if (ElementDef* declared = findElementDef(block, name)) element = declared;
    if (!element) {
        element = makeNode<ElementDef>();
        element->m_name = name;
        // Must come before the definitions are read, because findEntityDef climbs from this
        // element to the root to resolve their references.
        block->add(element.get());
    }
    readAttributeDefinitions(element.get());
    return SmartObject<Object>(element.get());
}

void ParserDtd::readAttributeDefinitions(ElementDef* element) {
    while (m_reader.hasMoreTokens()) {
        Token token = m_reader.nextSignificantToken();
        if (ParserDtdLocal::isEnd(token) || !token.isValid()) break;
        SmartObject<Object> definition = readAttributeDefinition(element, token);
        // Nothing comes back only when the ">" or the end of the text was met inside a definition,
        // so the declaration is over and its unfinished definition is dropped.
        if (!definition) break;
        element->add(definition.get());
    }
}

// The result is either a new attribute or, for a reference that stands for more than a name and
// type, the entity itself. count is the number of tokens the reference covers: 1 for a name, 2 for
// a name with its type. An undeclared entity counts as 1.
SmartObject<Object> ParserDtd::readAttributeDefinition(ObjectBlock* block, const Token& first) {
    int count = 1;
    Token name = first;
    Token reference = DtdTokenReader::parameterEntityName(first);
    if (reference.isValid()) {
        EntityDef* entity = findEntityDef(block, reference);
        if (asKind<EntityAttrListDef>(entity)) return SmartObject<Object>(entity);
        if (entity) {
            count = ParserDtdLocal::significantCount(entity->m_value);
            if (count == 0 || count > 2) return SmartObject<Object>(entity);
        }
        name = reference;
    }
    Token type = m_reader.nextSignificantToken();
    if (ParserDtdLocal::isEnd(type) || !type.isValid()) return SmartObject<Object>();
    SmartObject<AttributeDef> definition = createAttributeDef(block, name, type);
    Token defaultValue = type;
    // If the entity covers name and type, the token just read is already the default. For "%align;
    // #IMPLIED" with the entity value "align CDATA", count is 2, the "#" serves as defaultValue,
    // and IMPLIED is read next.
    if (count == 1) {
        defaultValue = m_reader.nextSignificantToken();
        if (ParserDtdLocal::isEnd(defaultValue) || !defaultValue.isValid()) return SmartObject<Object>();
    }
    if (defaultValue.isOperator(HtmlOp::kHash)) {
        Token kindToken = m_reader.nextSignificantToken();
        uint8_t kind = defaultKindOf(kindToken);
        if (kind == AttributeDef::kDefaultFixed) definition->setDefaultValueToken(m_reader.nextSignificantToken(), true);
        else if (kind == AttributeDef::kDefaultEmpty) definition->setDefaultValueToken(kindToken, false);
        else definition->m_defaultValue = kind;
    } else {
        definition->setDefaultValueToken(defaultValue, false);
    }
    return SmartObject<Object>(definition.get());
}

// ---------------------------------------------------------------------------
// Other declarations

// A DOCTYPE's internal subset ("[" declarations "]") is read into the
// DOCTYPE node as its children; one inside a subset stays a plain word, so
// subsets never nest.
SmartObject<Object> ParserDtd::parseOtherDeclaration(ObjectBlock* block, const Token& keyword) {
    // Keeps the declaration as its keyword plus one nameless attribute for each remaining token: a
    // DOCTYPE with note SYSTEM "note.dtd" gives three.
    SmartObject<XmlElement> element = makeNode<XmlElement>();
    element->m_type = XmlElement::kDeclaration;
    element->m_tag = keyword;
    // Must be in the block before its subset is read, so that entity searches started inside the
    // subset reach the root.
    block->add(element.get());
    const bool mayHoldSubset = keyword.isKeyword(HtmlId::kDoctype) && !ParserDtdLocal::isDeclarationNode(block);
    for (Token token = m_reader.nextSignificantToken(); token.isValid() && !ParserDtdLocal::isEnd(token);
         token = m_reader.nextSignificantToken()) {
        if (mayHoldSubset && token.isOperator(HtmlOp::kOpenBracket)) {
            readInternalSubset(element.get());
            // Tokens between the "]" and the ">" are still read as attributes of the DOCTYPE.
            continue;
        }
        SmartObject<XmlAttribute> attribute = makeNode<XmlAttribute>();
        attribute->m_value = token;
        element->addProperty(attribute.get());
    }
    return SmartObject<Object>(element.get());
}

// Declarations up to the "]" that closes the subset; comments, processing
// instructions and parameter-entity references between them are passed
// over, as in any declaration.
void ParserDtd::readInternalSubset(XmlElement* doctype) {
    while (m_reader.hasMoreTokens()) {
        Token token = m_reader.nextRawToken();
        if (isSubsetEnd(token)) return;
        if (token.isOperator(HtmlOp::kDeclStart)) {
            // The result is not needed, since the declaration has been added to the DOCTYPE
            // already.
            parseDeclaration(doctype);
        } else if (token.isOperator(HtmlOp::kCommentStart)) {
            skipSubsetComment(token);
        } else if (token.isOperator(HtmlOp::kPiStart)) {
            // Runs to the closing mark of the instruction, so a lone ">" or "]" inside it ends
            // nothing. The validity test stops the loop at the end of the text.
            for (Token part = m_reader.nextRawToken(); part.isValid() && !part.isOperator(HtmlOp::kPiEnd);
                 part = m_reader.nextRawToken()) {
            }
        }
    }
}

// A comment's closing ">" is read once more after it; it goes too.
void ParserDtd::skipSubsetComment(const Token& start) {
    Token comment = m_reader.readComment(start, HtmlOp::kGreater);
    TokenArray* parts = comment.getTokenGroup();
    // The extra ">" is dropped only if the comment's own last part is a ">"; otherwise the next
    // one is left in place.
    if (parts && parts->size() > 0 && ParserDtdLocal::isEnd(parts->at(parts->size() - 1)) && m_reader.peekSignificant().isValid() &&
        ParserDtdLocal::isEnd(m_reader.peekSignificant()))
        m_reader.nextRawToken();
}

// Recognises the bracket by its spelling. Group tokens are ruled out first, so a group is never
// compared as text.
bool ParserDtd::isSubsetEnd(const Token& token) {
    TokenDictionary* dictionary = m_reader.dictionary();
    return token.isValid() && !token.getTokenGroup() && dictionary && dictionary->toString(token).equals("]");
}

void registerParserXmlClasses() {
    registerXmlDocumentClasses();
    ParserDtd::s_class.setElementsPerBlock(4);
    ParserXml::s_class.setElementsPerBlock(4);
    ParserDtd::registerClass();
    ParserXml::registerClass();
}
