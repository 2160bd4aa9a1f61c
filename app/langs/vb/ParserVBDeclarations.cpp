// The declarations of Visual Basic and the structure of its files:
// variables, constants, procedures, user-defined types and enumerations;
// the "Begin" blocks of forms and controls, which become classes whose
// property lines are the body of a generated "init" method; the header of
// a class module; and the "Attribute", "Option" and "Implements" lines,
// which go to the file's main class.
#include "codemodel/CodeTables.h"
#include "langs/vb/ParserVB.h"
#include "langs/vb/TokenizerVB.h"
#include "reflect/Type.h"

namespace {

// The answers of classifyControlType. makeFormClass turns each into a class of the model, and
// kControl is the answer for a type that fits neither of the other two.
constexpr int kControlForm = 1;
constexpr int kControl = 2;
constexpr int kUserControl = 3;

}  // namespace

// An invalid token stands for "no modifier" and counts as Public. Inside a method that means a
// local, elsewhere a public member. The method test comes from m_block, so the answer depends on
// the block open at the moment of the call. Modifiers other than Public and Private give
// scopeNone.
int ParserVB::scopeOf(const Token& modifier) const {
    if (!modifier.isValid() || isKw(modifier, VBKeywordId::kPublic))
        return MethodC::s_class.isKindOf(m_block.get()) ? scopeLocal : scopePublic;
    if (isKw(modifier, VBKeywordId::kPrivate)) return scopePrivate;
    return scopeNone;
}

// The statement handlers from here on serve declarations that start with their own keyword. They
// pass an empty token as modifier, which scopeOf reads like Public.
SmartObject<Object> ParserVB::parseDim() { return parseVariable(Token()); }
SmartObject<Object> ParserVB::parseConstStatement() { return parseConst(Token()); }
SmartObject<Object> ParserVB::parseWithEventsStatement() {
    // Goes back one token, so that parseVariable meets WithEvents itself and skips it before it
    // reads the name.
    backUp(1);
    return parseVariable(Token());
}
SmartObject<Object> ParserVB::parseSub() { return SmartObject<Object>(parseProcedure(Token(), false).get()); }
SmartObject<Object> ParserVB::parseFunction() { return SmartObject<Object>(parseProcedure(Token(), true).get()); }
SmartObject<Object> ParserVB::parsePropertyStatement() { return parseProperty(Token()); }
SmartObject<Object> ParserVB::parseEventStatement() { return parseEvent(Token()); }
SmartObject<Object> ParserVB::parseDeclareStatement() { return parseDeclare(Token()); }
SmartObject<Object> ParserVB::parseTypeStatement() { return parseType(Token()); }
SmartObject<Object> ParserVB::parseEnumStatement() { return parseEnum(Token()); }
// The null answer closes the block that is open, and no further token is read. parseEndHeader
// works the same way.
SmartObject<Object> ParserVB::parseEndProperty() { return SmartObject<Object>(); }
SmartObject<Object> ParserVB::parseEndHeader() { return SmartObject<Object>(); }

// ---------------------------------------------------------------------------
// Variables and constants

SmartObject<Object> ParserVB::parseVariable(const Token& modifier) {
    Token name = nextToken();
    if (isKw(name, VBKeywordId::kWithEvents)) name = nextToken();
    SmartObject<VariableC> variable = makeObject<VariableC>();
    variable->m_name = m_dictionary->toString(name);
    // A Static variable gets the flag in place of a scope, and m_scope keeps the value it was
    // created with.
    if (isKw(modifier, VBKeywordId::kStatic)) variable->m_static = 1;
    else variable->m_scope = scopeOf(modifier) & 7;
    SmartObject<DataTypeC> declared = parseDeclaredType(name);
    if (declared) variable->setType(internType(declared));
    SmartObject<ExpressionC> initializer;
    // Without this test the first token of the next statement would be read as the operator of
    // this one.
    if (!isNextStatementLine()) {
        Token op = nextToken();
        if (isOp(op, OperatorId::kAssign)) {
            initializer = parseExpression(Token());
        } else if (isKw(op, VBKeywordId::kNew)) {
            // For "Dim c As New Thing" parseDeclaredType has already read Thing and pushed New
            // back, so New arrives here after the type. The type to create is therefore taken from
            // the variable. When no type was declared, m_dataType stays as it is.
            SmartObject<NewExpressionC> creation = node<NewExpressionC>();
            if (variable->m_type) {
                SmartObject<TypeBase> type = TypeBase::getBasicType(variable->m_type->toString());
                holdReference(creation->m_dataType, type.get());
            }
            initializer = SmartObject<ExpressionC>(creation.get());
        } else {
            // The token belongs to whatever follows, a comma for instance, and has to stay
            // readable for the caller.
            giveBack(op);
        }
    }
    // At file level the variable also becomes a member of the main class. The member is the bare
    // variable, while its initial value travels in the returned declaration.
    if (m_block.get() == m_root.get() && m_mainClass) m_mainClass->add(variable);
    if (!initializer) return SmartObject<Object>(variable.get());
    SmartObject<VariableInitializerC> declaration = node<VariableInitializerC>();
    declaration->setVariable(variable);
    declaration->setExpression(initializer);
    return SmartObject<Object>(declaration.get());
}

// Reads an optional array bound and an optional As clause behind a name. Null means that neither
// was there and that the name has no $ suffix, so callers must test the result before they intern
// it. The token that ends the search is given back.
SmartObject<DataTypeC> ParserVB::parseDeclaredType(const Token& name) {
    Token token = nextToken();
    SmartObject<DataTypeC> declared = makeObject<DataTypeC>();
    declared->setDictionary(m_dictionary);
    bool typed = false;
    if (isOp(token, OperatorId::kOpenParen)) {
        Token bound = nextToken();
        if (bound.isNumber()) {
            Token next = nextToken();
            // In "(1 To 5)" the bound kept is the upper one: 1 is replaced by 5 and the closing
            // parenthesis is read away. In "(5)" next is already that parenthesis, so 5 stays.
            if (isKw(next, VBKeywordId::kTo)) {
                bound = nextToken();
                nextToken();
            }
            declared->addArray(bound);
        } else {
            // For "()" the token in bound is the closing parenthesis, and the array gets one
            // dimension without a size.
            declared->addArrayDimensions(1);
        }
        typed = true;
        token = nextToken();
    }
    if (isKw(token, VBKeywordId::kAs)) {
        Token type = nextToken();
        if (isKw(type, VBKeywordId::kNew)) {
            type = nextToken();
            // New goes back only after the type has been read. Pushed back earlier, it would be
            // returned again in place of the type name.
            pushBackToken(keywordToken(VBKeywordId::kNew));
        } else if (isKw(type, VBKeywordId::kString) && !isNextStatementLine()) {
            // For "String * 20" the star and the length are read away and the type stays a plain
            // String. The line test above keeps the lookahead from taking a token of the next
            // statement.
            Token star = nextToken();
            if (isOp(star, OperatorId::kStar)) nextToken();
            else giveBack(star);
        }
        declared->m_type = type;
        return declared;
    }
    giveBack(token);
    // A name ending in $ is a String by Visual Basic's suffix rule. An As clause was handled above
    // and returns first, so the suffix counts only without one.
    if (m_dictionary->toString(name).endsWith("$")) {
        declared->m_type = keywordToken(VBKeywordId::kString);
        declared->m_pointer = 1;
        return declared;
    }
    // An array without an As clause still yields a type, one that has dimensions but no m_type.
    return typed ? declared : SmartObject<DataTypeC>();
}

// Constants are marked const and static alike. The type comes from the As clause if there is one,
// otherwise from the value.
SmartObject<Object> ParserVB::parseConst(const Token& modifier) {
    Token name = nextToken();
    SmartObject<VariableC> constant = makeObject<VariableC>();
    constant->m_name = m_dictionary->toString(name);
    if (!isKw(modifier, VBKeywordId::kStatic)) constant->m_scope = scopeOf(modifier) & 7;
    constant->m_const = 1;
    constant->m_static = 1;
    Token token = nextToken();
    if (isKw(token, VBKeywordId::kAs)) {
        constant->setType(makeDataType(nextToken(), 0));
        // Reads the equals sign behind the type. Without an As clause, token above was that sign
        // already, so both paths arrive at the first token of the value.
        nextToken();
    }
    // The first token is kept apart because the type may have to be judged from it after the
    // expression is parsed.
    Token first = nextToken();
    SmartObject<ExpressionC> value = parseExpression(first);
    if (!constant->m_type) {
        // A value that is a cast names its own type. The constant takes that type and keeps only
        // the inner expression, which is held in inner before value lets go of the cast that owns
        // it.
        if (auto* cast = dynamic_cast<CastExpressionC*>(value.get())) {
            constant->setType(cast->m_dataType);
            SmartObject<ExpressionC> inner(cast->m_expression);
            value = inner;
        } else {
            // Only the first token of the value decides: "Const N = 10" becomes Long, a number
            // made of a token group Double, a quoted text String, and other starts give Variant.
            int keyword = VBKeywordId::kVariant;
            if (first.isNumber()) keyword = VBKeywordId::kLong;
            else if (first.isGroupType(tokenGroupNumber)) keyword = VBKeywordId::kDouble;
            else if (first.isString()) keyword = VBKeywordId::kString;
            constant->setType(makeDataType(keywordToken(keyword), 0));
        }
    }
    if (m_block.get() == m_root.get() && m_mainClass) m_mainClass->add(constant);
    if (!value) return SmartObject<Object>(constant.get());
    SmartObject<VariableInitializerC> declaration = node<VariableInitializerC>();
    declaration->setVariable(constant);
    declaration->setExpression(value);
    return SmartObject<Object>(declaration.get());
}

// ---------------------------------------------------------------------------
// Procedures

SmartObject<MethodC> ParserVB::parseProcedure(const Token& modifier, bool isFunction) {
    SmartObject<MethodC> method = node<MethodC>();
    method->m_declarationOnly = 0;
    Token name = nextToken();
    String text = m_dictionary->toString(name);
    // The search starts at index 1 and a hit on the last character is refused, so that both the
    // owner and the method name have at least one character.
    int underscore = text.length() > 1 ? text.indexOf('_', 1) : -1;
    if (underscore > 0 && underscore < text.length() - 1) {
        // In "Command1_Click" the underscore is at 8: the owner is made of characters 0 to 7 and
        // the method name of 9 to 13. With several underscores the first one splits, so the rest
        // stay in the method name.
        method->m_name = m_dictionary->getToken(text.substring(underscore + 1, text.length() - 1));
        Token owner = m_dictionary->getToken(text.substring(0, underscore - 1));
        // These owners mean the module itself, so the method goes to the main class. Other owners
        // are taken as the name of a control, and the method hangs in the pool's namespace of that
        // name. parseBegin allows for such a namespace being there before its control.
        bool ownClass = owner.equals(m_wordForm) || owner.equals(m_wordUserControl) ||
                        m_dictionary->toString(owner).equals(String("Class"));
        if (ownClass) {
            if (m_mainClass) m_mainClass->add(method);
        } else {
            SmartObject<NamespaceC> space = m_file->getObjectPool()->getNamespace(owner);
            if (space) space->add(method);
        }
    } else {
        method->m_name = name;
        if (m_mainClass) m_mainClass->add(method);
    }
    method->m_scope = scopeOf(modifier) & 7;
    Token token = nextToken();
    // An ampersand behind the name is the suffix for Long. It is passed over so that the tests
    // below see what comes after it.
    if (isOp(token, OperatorId::kAnd)) token = nextToken();
    // The Lib and Alias clauses have no place of their own in the model and are kept as unknown
    // nodes inside the method. After each clause token moves on, because the test for the
    // parameter list works on it.
    if (isKw(token, VBKeywordId::kLib)) {
        TokenGroup library;
        library.add(token);
        Token file = nextToken();
        if (file.isValid()) library.add(file);
        method->add(makeUnknown(library).get());
        token = nextToken();
        if (isKw(token, VBKeywordId::kAlias)) {
            TokenGroup alias;
            alias.add(token);
            Token real = nextToken();
            if (real.isValid()) alias.add(real);
            method->add(makeUnknown(alias).get());
            token = nextToken();
        }
    }
    if (isOp(token, OperatorId::kOpenParen)) parseParameters(method);
    else giveBack(token);
    // Only a function has its return type read. For a Sub an As would stay in the input.
    if (isFunction) {
        Token as = nextToken();
        if (isKw(as, VBKeywordId::kAs)) method->setReturnType(makeDataType(nextToken(), 0));
        else giveBack(as);
    }
    return method;
}

// Starts behind the opening parenthesis and reads through the closing one. The comma and the
// parenthesis are terminators meanwhile, so that a default value ends before them and the loop can
// act on them itself. The terminators must be popped on every way out, which is why the loop
// leaves by break and not by return.
void ParserVB::parseParameters(MethodC* method) {
    TokenGroup set;
    set.add(operatorToken(OperatorId::kComma));
    set.add(operatorToken(OperatorId::kCloseParen));
    pushTerminators(set);
    while (hasMoreTokens()) {
        Token token = nextToken();
        if (isOp(token, OperatorId::kCloseParen)) break;
        if (isOp(token, OperatorId::kComma)) continue;
        // The modifiers are accepted in the order Optional, ByRef or ByVal, ParamArray. Each one
        // found is replaced by the token after it, until token holds the name.
        if (isKw(token, VBKeywordId::kOptional)) token = nextToken();
        bool byReference = isKw(token, VBKeywordId::kByRef);
        if (byReference || isKw(token, VBKeywordId::kByVal)) token = nextToken();
        if (isKw(token, VBKeywordId::kParamArray)) token = nextToken();
        if (!token.isValid()) break;
        SmartObject<VariableC> parameter = makeObject<VariableC>();
        parameter->m_name = m_dictionary->toString(token);
        SmartObject<DataTypeC> declared = parseDeclaredType(token);
        if (declared) {
            // Written in both cases, since parseDeclaredType sets m_pointer to 1 for a name with a
            // $ suffix and that mark must not pass for a ByRef.
            declared->m_pointer = byReference ? 1 : 0;
            parameter->setType(internType(declared));
        }
        method->addParameter(parameter);
        Token next = nextToken();
        // The default value is parsed only to get past it; the parameter does not keep it.
        if (isOp(next, OperatorId::kAssign)) parseExpression(Token());
        else giveBack(next);
    }
    popTerminators();
}

SmartObject<Object> ParserVB::parseDeclare(const Token& modifier) {
    Token word = nextToken();
    SmartObject<MethodC> method = parseProcedure(modifier, isKw(word, VBKeywordId::kFunction));
    // Must come after parseProcedure, which sets the flag to 0 for procedures with a body.
    // parseEvent does the same.
    method->m_declarationOnly = 1;
    return SmartObject<Object>(method.get());
}

SmartObject<Object> ParserVB::parseEvent(const Token& modifier) {
    SmartObject<MethodC> method = parseProcedure(modifier, false);
    method->m_declarationOnly = 1;
    return SmartObject<Object>(method.get());
}

SmartObject<Object> ParserVB::parseProperty(const Token& modifier) {
    Token word = nextToken();
    // A Property Get returns a value and is read like a function. The other kinds are read like a
    // Sub, without a return type.
    return SmartObject<Object>(parseProcedure(modifier, isKw(word, VBKeywordId::kGet)).get());
}

// ---------------------------------------------------------------------------
// Types and enumerations

SmartObject<Object> ParserVB::parseType(const Token& modifier) {
    SmartObject<ClassC> type = node<ClassC>();
    type->m_name = nextToken();
    type->m_declarationOnly = 0;
    type->m_scope = scopeOf(modifier) & 7;
    if (m_mainClass) m_mainClass->add(type);
    m_file->getObjectPool()->addNamespace(type);
    return SmartObject<Object>(type.get());
}

SmartObject<Object> ParserVB::parseEnum(const Token&) {
    SmartObject<EnumC> enumeration = node<EnumC>();
    enumeration->m_name = nextToken();
    TokenGroup set;
    // A value expression has to stop before End or a comma, or it would run on into the end of the
    // block.
    set.add(keywordToken(VBKeywordId::kEnd));
    set.add(operatorToken(OperatorId::kComma));
    pushTerminators(set);
    // A member is recorded with its value, or alone when the next member
    // or the end follows.
    Token pending;
    while (hasMoreTokens()) {
        Token token = nextToken();
        if (token.isIdentifier()) {
            // For the members A = 5 and B, A waits in pending until the equals sign adds it with 5
            // and clears it. B then waits until the end and is added without a value.
            if (pending.isValid()) enumeration->addValue(pending, nullptr);
            pending = token;
        } else if (isKw(token, VBKeywordId::kEnd)) {
            Token next = nextToken();
            // Only the Enum of "End Enum" is read away; another word behind End goes back to the
            // input.
            if (!isKw(next, VBKeywordId::kEnum)) giveBack(next);
            break;
        } else if (isOp(token, OperatorId::kComma)) {
            continue;
        } else if (isOp(token, OperatorId::kAssign)) {
            SmartObject<ExpressionC> value = parseExpression(Token());
            if (pending.isValid()) enumeration->addValue(pending, value);
            pending = Token();
        } else {
            // A token that fits no member ends the enumeration and is left for the next statement.
            giveBack(token);
            break;
        }
    }
    if (pending.isValid()) enumeration->addValue(pending, nullptr);
    popTerminators();
    return SmartObject<Object>(enumeration.get());
}

// ---------------------------------------------------------------------------
// Forms and controls

// A second block of a name that is a field: the field becomes an array of
// one more element.
void ParserVB::growControlArray(VariableC* field) {
    SmartObject<DataTypeC> array = makeObject<DataTypeC>();
    array->setDictionary(m_dictionary);
    auto* old = dynamic_cast<DataTypeC*>(field->m_type);
    auto* oldArray = dynamic_cast<TypeArray*>(field->m_type);
    // Two elements, for a field that is not an array yet: the one it stood for and the one of the
    // second block.
    Token bound = numberToken("2");
    if (old) {
        array->m_type = old->m_type;
        if (old->getArrayCount() > 0) {
            Token count = old->m_arrays.get(0);
            // A numeric bound grows by one, so 3 becomes 4. A bound that is no number cannot be
            // counted up here and is kept.
            bound = count.isNumber() ? m_dictionary->getNumberToken(m_dictionary->getIntValue(count) + 1) : count;
        }
    } else if (oldArray) {
        // The array the second block made: one more element.
        array->m_type = m_dictionary->getToken(oldArray->m_baseType ? oldArray->m_baseType->toString() : String());
        bound = m_dictionary->getNumberToken(oldArray->m_arraySize + 1);
    } else {
        array->m_type = m_dictionary->getToken(field->m_type ? field->m_type->toString() : String());
    }
    array->addArray(bound);
    // The interned type is what the next call meets. A third block of the name therefore finds the
    // size 2 and makes it 3.
    field->setType(internType(array));
}

SmartObject<Object> ParserVB::parseBegin() {
    ObjectBlock* parent = m_block;
    bool nested = false;
    // Inside another Begin block the current block is that block's init method. The new control
    // belongs to the class around it, so the parent moves up one level and nested records that
    // there is an enclosing class.
    if (auto* init = dynamic_cast<MethodC*>(m_block.get())) {
        if (auto* owner = dynamic_cast<ObjectBlock*>(init->getParent())) {
            parent = owner;
            nested = true;
        }
    }
    Token type = nextToken();
    Token name = nextToken();
    ObjectPoolC* pool = m_file->getObjectPool();
    // The lookup must come before addNamespace below, otherwise the new class itself would be
    // found and each control would look like a repeated one.
    NamespaceC* existing = pool->findNamespace(name);
    auto* owner = dynamic_cast<ClassVB*>(parent);
    auto* field = existing && owner ? dynamic_cast<VariableC*>(owner->findField(name)) : nullptr;
    if (field) growControlArray(field);
    // Every block is a control of its own, another element of a control
    // array included. The pool keeps a namespace it has: the array's first
    // element, or the namespace an event procedure made, which its methods
    // hang in.
    SmartObject<ClassC> cls = makeFormClass(type, name);
    cls->m_name = name;
    if (!existing) pool->addNamespace(cls);
    parent->add(cls);
    // The first block of the file, its outermost, gives the main class; the blocks inside it leave
    // it alone.
    if (!m_mainClass) m_mainClass = cls;
    // A nested control becomes a field of its parent once. Later elements of an array find that
    // field, and a name that already belongs to a class gets none. A namespace made by an event
    // procedure is no class and does not stand in the way.
    if (nested && !field && !dynamic_cast<ClassC*>(existing)) {
        SmartObject<VariableC> member = makeObject<VariableC>();
        member->m_name = m_dictionary->toString(name);
        member->setType(makeDataType(type, 0));
        parent->add(member);
    }
    SmartObject<MethodC> init = node<MethodC>();
    init->m_name = m_wordInit;
    init->m_scope = scopePublic;
    init->m_static = 0;
    init->m_declarationOnly = 0;
    cls->add(init);
    // The method is returned and not the class, so that the lines of the block are added to init.
    // The test at the top of this function depends on that.
    return SmartObject<Object>(init.get());
}

SmartObject<ClassC> ParserVB::makeFormClass(const Token& type, const Token&) {
    SmartObject<ClassC> cls;
    switch (classifyControlType(type)) {
    case kControlForm: cls = node<FormVB>().get(); break;
    case kUserControl: cls = node<UserControlVB>().get(); break;
    default: cls = node<ControlVB>().get(); break;
    }
    cls->m_baseClass = type;
    cls->m_declarationOnly = 0;
    return cls;
}

// Accepts a plain word or a group of exactly three tokens. In VB.Form the first token must equal
// m_wordVB and the third is the word compared. With another prefix the type is an ordinary
// control, whatever its last word.
int ParserVB::classifyControlType(const Token& type) const {
    Token word;
    if (type.isIdentifier()) {
        word = type;
    } else if (type.isGroupType(tokenGroupIdentifier) && type.getTokenGroup() && type.getTokenGroup()->size() == 3) {
        TokenArray* parts = type.getTokenGroup();
        if (parts->get(0).equals(m_wordVB) && parts->get(2).isIdentifier()) word = parts->get(2);
    }
    if (!word.isValid()) return kControl;
    if (word.equals(m_wordForm)) return kControlForm;
    if (word.equals(m_wordUserControl)) return kUserControl;
    return kControl;
}

SmartObject<Object> ParserVB::parseBeginProperty() {
    Token property = nextToken();
    SmartObject<MethodC> init = node<MethodC>();
    init->m_name = m_wordInit;
    init->m_scope = scopePublic;
    init->m_static = 0;
    init->m_declarationOnly = 0;
    SmartObject<NamespaceC> space = m_file->getObjectPool()->getNamespace(property);
    // The method is not added to a class here. It is tied to its property through the namespace
    // the pool gives for the property's name.
    init->setNamespace(space);
    return SmartObject<Object>(init.get());
}

// ---------------------------------------------------------------------------
// Class modules and module settings

SmartObject<Object> ParserVB::parseClassHeader() {
    SmartObject<ClassVB> cls = node<ClassVB>();
    cls->m_declarationOnly = 0;
    m_mainClass = cls.get();
    // The class has no name at this point. parseAttribute registers it again once the VB_Name line
    // supplies one.
    m_file->getObjectPool()->addNamespace(cls);
    getStaticInit();
    return SmartObject<Object>(cls.get());
}

// Finds or creates the one static method of the main class that collects module settings. The
// result is null without a main class, so callers test it. The pointer is a plain one, and the
// class the method was added to keeps it alive.
MethodC* ParserVB::getStaticInit() {
    if (!m_mainClass) return nullptr;
    if (MethodC* found = m_mainClass->findMethod(m_wordInitStatic)) return found;
    SmartObject<MethodC> init = node<MethodC>();
    init->m_name = m_wordInitStatic;
    init->m_scope = scopePublic;
    init->m_static = 1;
    init->m_declarationOnly = 0;
    m_mainClass->add(init);
    return init.get();
}

SmartObject<Object> ParserVB::parseAttribute() {
    Token name = nextToken();
    if (!m_mainClass) {
        // Without a class to hold the setting, the line is read again from its start and kept as
        // an unknown statement.
        resetToStatementStart();
        return SmartObject<Object>(parseUnknownStatement(Token()).get());
    }
    // Reads the equals sign, because parseAssignment expects to start at the value.
    nextToken();
    SmartObject<ExpressionC> setting = parseAssignment(name);
    // Attributes are inserted at the front, so the last one read stands first. parseOption
    // appends, which leaves its settings behind them.
    if (MethodC* init = getStaticInit()) init->insert(0, setting);
    auto* assignment = dynamic_cast<AssignmentExpressionC*>(setting.get());
    auto* value = assignment ? dynamic_cast<ConstantIdentifierC*>(assignment->m_right) : nullptr;
    // The name is taken only from a text constant and only while the class has none. A form named
    // by its Begin line therefore keeps that name. The class has to enter the pool after the name
    // is set, to be found by it.
    if (name.equals(m_wordVBName) && value && value->m_name.isString() && !m_mainClass->m_name.isValid()) {
        m_mainClass->m_name = m_dictionary->stringToIdentifier(value->m_name);
        m_file->getObjectPool()->addNamespace(m_mainClass);
    }
    // The setting is already stored, but a null answer would end the current block, so an empty
    // statement is returned instead.
    return SmartObject<Object>(m_emptyStatement.get());
}

SmartObject<Object> ParserVB::parseOption() {
    if (!m_mainClass) return SmartObject<Object>(parseUnknownStatement(keywordToken(VBKeywordId::kOption)).get());
    Token word = nextToken();
    SmartObject<AssignmentExpressionC> setting = node<AssignmentExpressionC>();
    // "Option Explicit" is stored as the assignment Explicit = True in the static init method.
    setting->setLeft(makeIdentifier(word));
    setting->m_operator = operatorToken(OperatorId::kAssign);
    setting->setRight(makeConstant(keywordToken(VBKeywordId::kTrue)));
    if (MethodC* init = getStaticInit()) init->add(setting);
    return SmartObject<Object>(m_emptyStatement.get());
}

SmartObject<Object> ParserVB::parseImplements() {
    if (!m_mainClass) return SmartObject<Object>(parseUnknownStatement(keywordToken(VBKeywordId::kImplements)).get());
    SmartObject<ClassInterfaceC> entry = node<ClassInterfaceC>();
    entry->m_name = nextToken();
    m_mainClass->m_interfaces.add(entry.get());
    return SmartObject<Object>(m_emptyStatement.get());
}
