/*
 * Binds names that an expression parser could not resolve when it read them. A parsed name or call
 * is recorded in the file's pool with the block it stands in, and later with its parent expression
 * or statement. Binding turns that context into a scope, looks the name up outward from there, and
 * then sets the call's method or swaps the identifier for a field or namespace identifier. Records
 * that find nothing stay in the pool for a later pass. The parser and the helpers copied from it
 * share one pool and its worklist, which also indexes declared names, so new declarations must be
 * reported to it.
 */
#include <atomic>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "langs/c/ParserC.h"
#include "langs/c/ParserExpressionC.h"
#include "langs/c/ResolveWorklist.h"

LARK_IMPLEMENT_CLASS(ParserHelperC, ParserC)

namespace ParserHelperCLocal {
namespace {

// Compares the exact class, so a ClassC, though also a NamespaceC, gives false. Callers rely on
// that to tell a bare namespace, which may be given placeholder members, from a class the file
// defines.
bool isPlainNamespace(Object* o) { return o && o->getClass() == &NamespaceC::s_class; }

// A namespace the parsed file opens, not one the pool made for a name
// the file only uses.
bool declaredInFile(const NamespaceC* ns) { return ns->m_lineFirst >= 0; }

std::atomic<uint64_t> s_nStatementsScanned{0};

// Gives null for anything that is not an ObjectTokenized, which ends the outward walks below.
Object* parentOf(Object* o) {
    auto* node = asKind<ObjectTokenized>(o);
    return node ? node->m_parent : nullptr;
}

// The token comparison is tried first because it needs no text. Without a dictionary it is the
// only test, and two different tokens then count as different names.
bool sameName(const ObjectNamedBlock* block, const Token& name, TokenDictionary* d) {
    if (block->m_name.equals(name)) return true;
    // Nodes of the pool and of the tree may have been named through
    // different paths; their texts decide.
    return d && block->m_name.isValid() && block->getName(d).equals(d->toString(name));
}

}  // namespace
}  // namespace ParserHelperCLocal

// The pool comes from the file root, while the worklist can be taken over only when the parent is
// itself a ParserHelperC. Otherwise poolWorklist() fetches it on first use.
ParserHelperC::ParserHelperC(const ParserC& parent) : ParserC(parent) {
    if (auto* file = asKind<ObjectFileC>(m_root.get())) m_pool = file->getObjectPool();
    if (auto* helper = asKind<ParserHelperC>(const_cast<ParserC*>(&parent))) {
        m_worklist = helper->m_worklist;
        m_worklistPool = helper->m_worklistPool;
    }
}

// A helper over its own tokens, such as the words inside a parenthesis group. It reads from
// another array but keeps the parent's root, block, pool and worklist, so the names it records are
// bound together with the parent's.
ParserHelperC::ParserHelperC(const ParserHelperC& parent, TokenArray* tokens) : ParserC() {
    m_dictionary = parent.m_dictionary;
    m_tokenParser = makeObject<TokenParser>(tokens);
    createTokenParsers();
    m_root = parent.m_root;
    m_block = parent.m_block;
    m_statementLine = parent.m_statementLine;
    m_pool = parent.m_pool;
    m_worklist = parent.m_worklist;
    m_worklistPool = parent.m_worklistPool;
}

ParserHelperC::ParserHelperC(const ParserHelperC& other)
    : ParserC(other), m_pool(other.m_pool), m_worklist(other.m_worklist), m_worklistPool(other.m_worklistPool) {}

ParserHelperC::~ParserHelperC() { m_pool = nullptr; }

// A parser made without a file root still gets a pool of its own, so no
// lookup has to ask whether there is one.
ObjectPoolC* ParserHelperC::getPool() {
    if (!m_pool) {
        m_pool = makeObject<ObjectPoolC>();
        m_pool->setDictionary(m_dictionary);
    }
    return m_pool;
}

// The pool is made first, so that the worklist is always asked for with a real pool.
ResolveWorklist* ParserHelperC::worklist() {
    getPool();
    return poolWorklist();
}

// The cached pointer is cleared before the worklist is finished, so this parser cannot go on using
// it. A later call asks ResolveWorklist::of again.
void ParserHelperC::finishWorklist() {
    m_worklist = nullptr;
    m_worklistPool = nullptr;
    if (m_pool) ResolveWorklist::finish(m_pool.get());
}

ResolveWorklist* ParserHelperC::poolWorklist() const {
    ObjectPoolC* pool = m_pool.get();
    // The cache is good only for the pool it was fetched for. When m_pool has been set or replaced
    // since, as parse() does for each file, the worklist is fetched anew.
    if (pool != m_worklistPool) {
        m_worklist = ResolveWorklist::of(pool);
        m_worklistPool = pool;
    }
    return m_worklist;
}

// Does not return null: when no expression can be read, the result is an empty statement. A caller
// that must know whether anything was read has to compare buffer positions, as
// expressionStatementFrom does.
SmartObject<ObjectTokenized> ParserHelperC::parseExpressionStatement() {
    ParserExpressionC helper(*this);
    SmartObject<ExpressionC> expression = helper.parseExpression();
    if (expression) return SmartObject<ObjectTokenized>(expression.get());
    SmartObject<EmptyStatementC> empty = makeObject<EmptyStatementC>();
    empty->setDictionary(m_dictionary);
    return SmartObject<ObjectTokenized>(empty.get());
}

SmartObject<ObjectTokenized> ParserHelperC::parseExpressionStatement(TokenArray* tokens) {
    ParserExpressionC helper(*this, tokens);
    SmartObject<ExpressionC> expression = helper.parseExpression();
    if (expression) return SmartObject<ObjectTokenized>(expression.get());
    SmartObject<EmptyStatementC> empty = makeObject<EmptyStatementC>();
    empty->setDictionary(m_dictionary);
    return SmartObject<ObjectTokenized>(empty.get());
}

// ---------------------------------------------------------------------------
// Records and what they point at

void ParserHelperC::holdForRecords(Object* object) {
    // The file root owns the pool: holding it would make a cycle.
    if (!object || ObjectFileBlock::s_class.isKindOf(object)) return;
    worklist()->hold(object);
}

// The block is held as well as recorded, because the name is looked up from it later, when the
// parser may have replaced or dropped it. The worklist hears of the record only after the pool has
// made it.
UnresolvedObjectC* ParserHelperC::addUnresolved(ExpressionC* expression, ObjectBlock* block) {
    UnresolvedObjectC* record = getPool()->addUnresolved(expression, block);
    holdForRecords(block);
    worklist()->added(record, m_dictionary);
    return record;
}

// Only a StatementC is accepted as holder; for any other object the record is left as it was.
// resolveRecord tries the holder before the parent expression and the block, so setting it decides
// where the replacement goes.
void ParserHelperC::setRecordHolder(UnresolvedObjectC* record, Object* holder) {
    auto* statement = asKind<StatementC>(holder);
    if (!record || !statement) return;
    holdForRecords(statement);
    record->m_holder = statement;
}

// The parent decides the scope: in "a.b" the name b is looked up in what a stands for, not in the
// block. The worklist is therefore told, since the record's scope may have changed after it was
// added.
void ParserHelperC::setRecordParent(UnresolvedObjectC* record, ExpressionC* parent) {
    if (!record || !parent) return;
    holdForRecords(parent);
    record->m_expParent = parent;
    worklist()->parentSet(record, parent);
}

// Taken before an expression is tried and given to dropRecordsSince when the attempt read nothing,
// so that names from the abandoned attempt are not bound later.
size_t ParserHelperC::recordMark() { return worklist()->recordMark(); }

void ParserHelperC::dropRecordsSince(size_t mark) { worklist()->dropSince(getPool(), mark); }

// ---------------------------------------------------------------------------
// Scopes

ClassC* ParserHelperC::getEnclosingClass(Object* o) const {
    // The nearest method or class decides. A method answers with its own namespace, not its parent
    // in the tree, so the body of "void A::f() {}" written at file level still belongs to A. A
    // method whose namespace is no class ends the search with null. The step limit ends the walk
    // even if the parents form a loop.
    for (int steps = 0; o && steps < 100000; o = ParserHelperCLocal::parentOf(o), steps++) {
        if (auto* method = asKind<MethodC>(o)) return asKind<ClassC>(method->m_namespace);
        if (auto* cls = asKind<ClassC>(o)) return cls;
    }
    return nullptr;
}

// Null when there is no class around the object or the class names no base. The base is found by
// name through the pool, so it may be a namespace standing for a class outside the file.
NamespaceC* ParserHelperC::getBaseNamespace(Object* o) {
    ClassC* cls = getEnclosingClass(o);
    if (!cls || !cls->m_baseClass.isValid()) return nullptr;
    return getPool()->getNamespace(cls->m_baseClass);
}

NamespaceC* ParserHelperC::getTypeNamespace(TypeBase* type, Object* context) {
    if (!type || !m_dictionary) return nullptr;
    Token name;
    // Each kind of type gives its name differently, and a kind not listed leaves the name invalid
    // and so has no namespace. Outside C++ every array type shares the one name "Array[]", so the
    // members of int[] and String[] are looked up in the same place.
    if (auto* source = asKind<DataTypeC>(type)) {
        name = source->m_type;
    } else if (TypeReference::s_class.isKindOf(type) || TypeBasic::s_class.isKindOf(type)) {
        name = m_dictionary->getToken(type->m_name);
    } else if (TypeArray::s_class.isKindOf(type) && !isCppDialect()) {
        name = m_dictionary->getToken(String("Array[]"));
    }
    if (!name.isValid()) return nullptr;
    ClassC* cls = getEnclosingClass(context);
    // Inside class A a value of type A leads to the class being parsed, with its real members,
    // before the pool's namespace of that name is considered.
    if (cls && ParserHelperCLocal::sameName(cls, name, m_dictionary)) return cls;
    return getPool()->getNamespace(name);
}

Object* ParserHelperC::getExpressionScope(ExpressionC* parentReference, Object* block) {
    // A name with no parent expression, or whose parent is no reference with a left side, is
    // looked up from its block. Past this point the left side alone decides, and null means the
    // scope is not known yet.
    if (!parentReference) return block;
    if (ObjectBlock::s_class.isKindOf(parentReference)) return parentReference;
    auto* reference = asKind<ReferenceExpressionC>(parentReference);
    if (!reference || !reference->m_left) return block;
    ExpressionC* left = reference->m_left;
    if (auto* ns = asKind<NamespaceIdentifierC>(left)) return ns->m_ns;
    // The field's type names the scope: with "Point p", the x of "p.x" is looked up in the
    // namespace of Point.
    if (auto* field = asKind<FieldIdentifierC>(left)) return field->m_var ? getTypeNamespace(field->m_var->m_type, block) : nullptr;
    if (auto* keyword = asKind<ConstantKeywordC>(left)) {
        if (keyword->m_name.isKeyword(KeywordId::kThis)) return getEnclosingClass(block);
        if (keyword->m_name.isKeyword(KeywordId::kSuper) || keyword->m_name.isKeyword(KeywordId::kBase))
            return getBaseNamespace(block);
        return nullptr;
    }
    if (auto* cast = asKind<CastExpressionC>(left)) return getTypeNamespace(cast->m_dataType, block);
    // A call has a scope only once its own method is bound and has a return type. In "f().x" the
    // name x therefore has to wait until f is resolved.
    if (auto* call = asKind<CallExpressionC>(left)) {
        if (!call->m_method || !call->m_method->m_returnType) return nullptr;
        return getTypeNamespace(call->m_method->m_returnType, block);
    }
    // Only a string constant has members; a number or character gives null.
    if (auto* constant = asKind<ConstantIdentifierC>(left)) {
        if (!constant->m_name.isString()) return nullptr;
        SmartObject<TypeBase> string = TypeBase::getBasicType(TypeString::s_name);
        return getTypeNamespace(string, block);
    }
    // Any other left side, such as a plain name not bound yet, gives null. In "a.b.c" binding thus
    // moves from left to right, each bound name giving the next one its scope.
    return nullptr;
}

// ---------------------------------------------------------------------------
// Lookups

VariableC* ParserHelperC::findChildVariable(const String& name, ObjectBlock* block) {
    // Looks at bare VariableC children only, while findDeclaredVariable also looks inside variable
    // statements.
    if (!block) return nullptr;
    for (int i = 0; i < block->getChildCount(); i++) {
        auto* variable = asKind<VariableC>(block->getChild(i));
        if (variable && variable->m_name.equals(name)) return variable;
    }
    return nullptr;
}

// A generic record's name keeps its type parameters ("G<T>").
bool ParserHelperC::isRecordConstructorName(const Token& name) const {
    // While a Java record's body is parsed, the current block is a MethodC, so the record is
    // recognised by isJavaRecord() and not as a class.
    auto* record = asKind<MethodC>(m_block.get());
    if (!record || isCppDialect() || !name.isIdentifier() || !record->isJavaRecord()) return false;
    String recordName = m_dictionary->toString(record->m_name);
    int generic = recordName.indexOf('<');
    if (generic > 0) recordName = recordName.substring(0, generic - 1).trim();
    return m_dictionary->toString(name).equals(recordName);
}

MethodC* ParserHelperC::findChildMethod(const Token& name, ObjectBlock* block) {
    if (!block) return nullptr;
    for (int i = 0; i < block->getChildCount(); i++) {
        auto* method = asKind<MethodC>(block->getChild(i));
        if (method && method->m_name.equals(name)) return method;
    }
    return nullptr;
}

// Through the file's index of block names where the file has a pool.
MethodC* ParserHelperC::childMethod(const Token& name, ObjectBlock* block) const {
    if (!block) return nullptr;
    if (!m_pool) return findChildMethod(name, block);
    return poolWorklist()->declaredMethod(block, name);
}

// A variable declared among the block's own children.
static VariableC* findDeclaredVariable(const String& name, ObjectBlock* block) {
    // A class answers from its field table alone; its children are not searched. A class without a
    // table has no fields to find.
    if (auto* cls = asKind<ClassC>(block)) {
        if (!cls->m_fields) return nullptr;
        return asKind<VariableC>(cls->m_fields->getField(name));
    }
    for (int i = 0; i < block->getChildCount(); i++) {
        Object* child = block->getChild(i);
        // A declaration may stand in the block directly or wrapped in a statement, and both forms
        // count. The first match in source order wins.
        if (auto* variable = asKind<VariableC>(child)) {
            if (variable->m_name.equals(name)) return variable;
        } else if (auto* statement = asKind<VariableStatementC>(child)) {
            if (statement->m_var && statement->m_var->m_name.equals(name)) return statement->m_var;
        }
    }
    return nullptr;
}

// Through the file's index of block names where the file has a pool; a
// class's own field table is its index.
VariableC* ParserHelperC::declaredIn(const String& name, ObjectBlock* block) const {
    if (!m_pool || asKind<ClassC>(block)) return findDeclaredVariable(name, block);
    return poolWorklist()->declaredVariable(block, name);
}

// Walks outward from o and returns the nearest declaration. At a method the order is the body's
// own variables, then the parameters, then the members of its namespace, so a local hides a
// parameter and a parameter hides a field. An object that is no block ends the search with null.
VariableC* ParserHelperC::findVariableInScope(const Token& token, Object* o) const {
    if (!m_dictionary) return nullptr;
    String name = m_dictionary->toString(token);
    ResolveWorklist* worklist = m_pool ? poolWorklist() : nullptr;
    // With a worklist the walk may jump over blocks that have nothing to offer. Without one, each
    // parent is visited.
    auto next = [&](Object* at) { return worklist ? worklist->pastEmptyBlocks(at) : at; };
    for (int steps = 0; (o = next(o)) && steps < 100000; o = ParserHelperCLocal::parentOf(o), steps++) {
        auto* block = asKind<ObjectBlock>(o);
        if (!block) return nullptr;
        if (worklist) worklist->countWalked(1);
        if (VariableC* found = declaredIn(name, block)) return found;
        if (auto* method = asKind<MethodC>(block)) {
            if (method->m_params)
                if (VariableC* parameter = method->m_params->findParameter(name)) return parameter;
            // The members are reached through the method's namespace because a method defined
            // outside its class does not have the class among its parents.
            if (method->m_namespace)
                if (VariableC* member = declaredIn(name, method->m_namespace)) return member;
        } else if (auto* loop = asKind<ForLoopC>(block)) {
            // A variable declared in the loop's head is not among the loop's children, so it is
            // compared separately.
            auto* init = asKind<VariableStatementC>(loop->m_initStatement);
            if (init && init->m_var && init->m_var->m_name.equals(name)) return init->m_var;
        }
    }
    return nullptr;
}

// Only method namespaces, classes, files and namespaces are searched; other blocks on the way out
// are passed over.
MethodC* ParserHelperC::findMethod(const Token& name, Object* o) const {
    for (int steps = 0; o && steps < 100000; o = ParserHelperCLocal::parentOf(o), steps++) {
        if (auto* method = asKind<MethodC>(o)) {
            if (method->m_namespace)
                if (MethodC* found = childMethod(name, method->m_namespace)) return found;
            // Goes on to the method's parent, so an unmatched name is next looked for in what
            // surrounds the method.
            continue;
        }
        if (asKind<ClassC>(o) || asKind<ObjectFileBlock>(o) || asKind<NamespaceC>(o)) {
            if (MethodC* found = childMethod(name, static_cast<ObjectBlock*>(o))) return found;
        }
    }
    return nullptr;
}

// Searches the direct children of the current block only and passes over forward declarations, so
// "class A;" does not hide the later definition of A.
ClassC* ParserHelperC::findClass(const Token& name) const {
    if (!m_block) return nullptr;
    for (int i = 0; i < m_block->getChildCount(); i++) {
        auto* cls = asKind<ClassC>(m_block->getChild(i));
        if (cls && !cls->m_declarationOnly && ParserHelperCLocal::sameName(cls, name, m_dictionary)) return cls;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Placeholders for members of outside classes

VariableC* ParserHelperC::createField(const String& name, NamespaceC* ns) {
    // A class of the file gets no invented fields: its members are those the source declares.
    if (!ns || asKind<ClassC>(ns)) return nullptr;
    SmartObject<VariableC> field = makeObject<VariableC>();
    field->m_name = name;
    field->m_namespace = ns;
    ns->add(field);
    getPool()->addField(field);
    // Lookups in a namespace go through the worklist's index, so the index has to learn of the new
    // name; without a dictionary no name is reported. The returned pointer carries no reference of
    // its own.
    if (m_dictionary) worklist()->declared(name, ns);
    return field;
}

// The same steps as createField, except that a ClassC is not refused here. resolveMethod calls it
// for plain namespaces only.
MethodC* ParserHelperC::createMethod(const Token& name, NamespaceC* ns) {
    if (!ns) return nullptr;
    SmartObject<MethodC> method = makeObject<MethodC>();
    method->setDictionary(m_dictionary);
    method->m_name = name;
    method->setNamespace(ns);
    ns->add(method);
    getPool()->addMethod(method);
    if (m_dictionary) worklist()->declared(m_dictionary->toString(name), ns);
    return method;
}

// In a plain namespace an unknown name becomes a new placeholder field, so the result there is
// null only for a C++ namespace the file opens. In any other scope nothing is invented, and the
// name must be declared somewhere outward.
VariableC* ParserHelperC::resolveField(const Token& token, Object* scope) {
    if (!m_dictionary || !scope) return nullptr;
    if (ParserHelperCLocal::isPlainNamespace(scope)) {
        auto* ns = static_cast<NamespaceC*>(scope);
        String name = m_dictionary->toString(token);
        // Through the file's index of the namespace's names: a header that
        // names thousands of members of one namespace never rescans it.
        if (VariableC* existing = declaredIn(name, ns)) return existing;
        // A C++ namespace the file opens holds only what the file declares
        // in it: a name it merely uses (a macro alone on its line) is no
        // member to write back.
        if (isCppDialect() && ParserHelperCLocal::declaredInFile(ns)) return nullptr;
        return createField(name, ns);
    }
    Token name = token;
    // The keywords are no variable names, so the name of the enclosing class or of its base is
    // looked up in their place.
    if (token.isKeyword(KeywordId::kThis)) {
        ClassC* cls = getEnclosingClass(scope);
        if (!cls) return nullptr;
        name = cls->m_name;
    } else if (token.isKeyword(KeywordId::kSuper) || token.isKeyword(KeywordId::kBase)) {
        NamespaceC* base = getBaseNamespace(scope);
        if (!base) return nullptr;
        name = base->m_name;
    }
    VariableC* found = findVariableInScope(name, scope);
    if (found && asKind<ClassC>(found->m_namespace)) {
        // The pool may hold a separate namespace with the class's name, made when the class was
        // used by name. The found field is added there too, so that a lookup through the type's
        // name also finds it. Nothing is added when both are the same object or the name is
        // already there.
        SmartObject<NamespaceC> outside = getPool()->getNamespace(found->m_namespace->m_name);
        VariableC* known = outside && ParserHelperCLocal::isPlainNamespace(outside.get()) ? declaredIn(found->m_name, outside)
                                                                       : findChildVariable(found->m_name, outside);
        if (outside && outside.get() != found->m_namespace && !known)
            outside->add(found);
    }
    return found;
}

MethodC* ParserHelperC::resolveMethod(const Token& name, const Token&, Object* scope) {
    if (!scope) return nullptr;
    // Each round either settles the call in a plain namespace or, for "super" and "base", climbs
    // one class. A base outside the file ends the climb, and a class without a base gives null.
    // The limit ends a chain of bases that leads back to itself.
    for (int steps = 0; steps < 1000; steps++) {
        if (ParserHelperCLocal::isPlainNamespace(scope)) {
            auto* ns = static_cast<NamespaceC*>(scope);
            if (MethodC* existing = childMethod(name, ns)) return existing;
            if (isCppDialect() && ParserHelperCLocal::declaredInFile(ns)) return nullptr;
            return createMethod(name, ns);
        }
        if (name.isKeyword(KeywordId::kSuper) || name.isKeyword(KeywordId::kBase)) {
            NamespaceC* base = getBaseNamespace(scope);
            if (!base || base == scope) return nullptr;
            scope = base;
            if (ParserHelperCLocal::isPlainNamespace(scope)) continue;
            // A class of this file: its own base is asked next.
            continue;
        }
        break;
    }
    Token method = name;
    // A call written "this(1)" means a constructor of the same class, so the method looked for
    // bears the class's name.
    if (name.isKeyword(KeywordId::kThis)) {
        ClassC* cls = getEnclosingClass(scope);
        if (!cls) return nullptr;
        method = cls->m_name;
    }
    MethodC* found = findMethod(method, scope);
    if (found && asKind<ClassC>(found->m_namespace)) {
        SmartObject<NamespaceC> outside = getPool()->getNamespace(found->m_namespace->m_name);
        // As in resolveField, the method is also put in the pool's namespace of the same name
        // unless that one already has it.
        if (outside && outside.get() != found->m_namespace && !childMethod(found->m_name, outside))
            outside->add(found);
    }
    return found;
}

// ---------------------------------------------------------------------------
// Binding recorded names

namespace ParserHelperCLocal {
namespace {

// The slot owns a reference. The new expression is referenced before the old one is released,
// because the old one may hold the last reference to it. The cast is unchecked, so the slot's type
// must accept whatever expression is passed.
template <class T>
void exchange(T*& slot, ExpressionC* replacement) {
    T* old = slot;
    slot = static_cast<T*>(replacement);
    if (replacement) replacement->AddRef();
    if (old) old->Release();
}

}  // namespace
}  // namespace ParserHelperCLocal

// Searches from the holder for the operand to replace, going down left operands. In "a + b + c",
// read as (a + b) + c, looking for a misses both sides of the outer sum, steps into "a + b" and
// swaps its left side. True means the record needs no further attempt, which includes a walk that
// ended without meeting the name; false keeps the record.
bool ParserHelperC::replaceOperand(Object* holder, ExpressionC* old, ExpressionC* replacement) {
    for (int steps = 0; holder && steps < 100000; steps++) {
        if (auto* binary = asKind<BinaryExpressionC>(holder)) {
            if (binary->m_left == old) ParserHelperCLocal::exchange(binary->m_left, replacement);
            else if (binary->m_right == old) ParserHelperCLocal::exchange(binary->m_right, replacement);
            else {
                holder = binary->m_left;
                continue;
            }
            return true;
        }
        if (auto* unary = asKind<UnaryExpressionC>(holder)) {
            if (unary->m_expression != old) {
                holder = unary->m_expression;
                continue;
            }
            ParserHelperCLocal::exchange(unary->m_expression, replacement);
            return true;
        }
        if (auto* element = asKind<ArrayElementC>(holder)) {
            if (element->m_object != old) {
                holder = element->m_object;
                continue;
            }
            ParserHelperCLocal::exchange(element->m_object, replacement);
            return true;
        }
        if (auto* call = asKind<CallExpressionC>(holder)) {
            // Only a name that is itself an argument matches here. Names deeper inside an argument
            // are not searched for, and the record stays.
            int index = call->m_params.indexOf(old);
            if (index < 0) return false;
            call->m_params.set(index, replacement);
            return true;
        }
        if (auto* initializer = asKind<VariableInitializerC>(holder)) {
            if (initializer->m_exp != old) {
                holder = initializer->m_exp;
                continue;
            }
            ParserHelperCLocal::exchange(initializer->m_exp, replacement);
            return true;
        }
        if (auto* synchronized = asKind<SynchronizedBlockC>(holder)) {
            if (synchronized->m_exp != old) return false;
            ParserHelperCLocal::exchange(synchronized->m_exp, replacement);
            return true;
        }
        return true;
    }
    return true;
}

// Step 3 of the pass: the replacement of a recorded name, or null.
static ExpressionC* replacementFor(ParserHelperC& parser, IdentifierExpressionC* identifier, Object* scope,
                                   SmartObject<ExpressionC>& held) {
    ObjectPoolC* pool = parser.getPool();
    // A variable is preferred to a namespace of the same name. The held reference keeps the new
    // identifier alive, so the caller must not let it go before the replacement is in its place.
    if (VariableC* field = parser.resolveField(identifier->m_name, scope)) {
        held = pool->getFieldIdentifier(field).get();
        return held;
    }
    NamespaceC* ns = pool->findNamespace(identifier->m_name);
    SmartObject<NamespaceC> made;
    // Outside C++ a name that is no variable is taken for a class or package, so "Math" gets a
    // namespace even if the file never declares it. In C++ the pool must already know the
    // namespace; otherwise the record waits.
    if (!ns && !parser.isCppDialect()) {
        made = pool->getNamespace(identifier->m_name);
        ns = made;
    }
    if (!ns) return nullptr;
    held = pool->getNamespaceIdentifier(ns).get();
    return held;
}

// Relaxed order is enough because the value is a plain count that no other data depends on.
uint64_t ParserHelperC::statementsScannedCount() { return ParserHelperCLocal::s_nStatementsScanned.load(std::memory_order_relaxed); }

// True when the record is done with (bound or passed over).
bool ParserHelperC::resolveRecord(UnresolvedObjectC* record, Object** scopeOut) {
    // Works out the scope afresh on each attempt, since names bound in between can give the parent
    // a type it lacked before. The scope is reported even when the attempt fails.
    Object* scope = getExpressionScope(record->m_expParent, record->m_block);
    if (scopeOut) *scopeOut = scope;
    if (!scope) return false;
    if (auto* call = asKind<CallExpressionC>(record->m_exp)) {
        // A call stays where it is and only gets its method, so no operand is replaced. A failed
        // lookup leaves it null and the record is tried again.
        call->m_method = resolveMethod(call->m_name, Token(), scope);
        return call->m_method != nullptr;
    }
    auto* identifier = asKind<IdentifierExpressionC>(record->m_exp);
    if (!identifier) return true;
    SmartObject<ExpressionC> held;
    ExpressionC* replacement = replacementFor(*this, identifier, scope, held);
    if (!replacement) return false;
    // The places are tried from the most exact to the least: the statement set as holder, the
    // parent expression, then the block's own list of objects.
    if (record->m_holder) return replaceOperand(record->m_holder, record->m_exp, replacement);
    if (record->m_expParent) return replaceOperand(record->m_expParent, record->m_exp, replacement);
    // A block adopts what it is given: a name no block holds (a
    // condition, an operand) is looked for in none, which in a block of
    // thousands of statements would cost each of them a scan.
    if (!record->m_exp->m_parent) return false;
    ObjectBlock* block = record->m_block;
    int index = block ? block->m_objects.indexOf(record->m_exp) : -1;
    // Counts the entries the search looked at: a name found at index 4 adds 5, and one not found
    // among 300 objects adds 300.
    if (block) ParserHelperCLocal::s_nStatementsScanned.fetch_add(uint64_t(index < 0 ? block->m_objects.size() : index + 1), std::memory_order_relaxed);
    if (index < 0) return false;
    block->m_objects.set(index, replacement);
    return true;
}

void ParserHelperC::resolveUnresolvedFully() {
    ObjectPoolC* pool = getPool();
    // The records that failed are collected in a new list that replaces the pool's after the loop,
    // so their order is kept and the list is not changed by removals while it is walked.
    ObjectGroup kept;
    for (int i = 0; i < pool->m_unresolved.size(); i++) {
        auto* record = asKind<UnresolvedObjectC>(pool->m_unresolved.get(i));
        if (record && !resolveRecord(record)) kept.add(record);
        else holdForRecords(record);  // a parser may still hold it, as in the worklist's pass
    }
    pool->m_unresolved = kept;
}

// One setting for all parsers. parse() reads it as well, to leave out the worklist's own steps
// around binding, so it should not change while a file is being parsed.
bool ParserHelperC::s_bTryEveryRecord = false;

// Called after each class is placed and once more at the end of the file, so it must cope with
// records whose names are still undeclared: they remain for the next call.
void ParserHelperC::resolveUnresolved() {
    if (s_bTryEveryRecord) {
        resolveUnresolvedFully();
        return;
    }
    worklist()->run(*this);
}
