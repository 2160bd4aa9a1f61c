#include "TokenObjectActions.h"

#include "ObjectHashTable.h"
#include "actions/ObjectActions.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "props/ObjectCollection.h"
#include "text/TokenStatistics.h"
#include "token/Tokenizer.h"
#include "util/Vector.h"

namespace {

constexpr int kImageClosed = 0;
constexpr int kImageOpen = 1;

// A group node over the vector's elements, when it holds any.
void addGroup(VectorObject* categories, const char* title, VectorObject* members) {
    if (!members || members->size() == 0) return;
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(String(title));
    for (int i = 0; i < members->size(); ++i) group->addObject(static_cast<Object*>(members->get(i)));
    categories->add(group.get());
}

// A cache node whenever the cache exists, even empty.
void addCache(VectorObject* categories, const char* title, HashTableHelper* cache, bool checkKeys) {
    if (!cache) return;
    categories->add(makeObject<ObjectHashTable>(String(title), cache, checkKeys).get());
}

void addUnresolved(VectorObject* categories, const ObjectGroup& unresolved) {
    if (unresolved.size() == 0) return;
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(String("Unresolved"));
    for (int i = 0; i < unresolved.size(); ++i) group->addObject(unresolved.get(i));
    categories->add(group.get());
}

}  // namespace

void TokenizeObjectActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    SmartObject<TokenDictionaryNode> node = makeObject<TokenDictionaryNode>(static_cast<TokenizeObject*>(ctx->m_pObject));
    children = node->getChildren();
}

void TokenizeObjectActions::getImageIndex(int& index, ObjectActionContext*, int extra) {
    index = extra ? kImageOpen : kImageClosed;
}

SmartObject<VectorObject> ObjectPoolActions::getCategories(ObjectPoolC* pool) {
    SmartObject<VectorObject> categories = makeObject<VectorObject>();
    if (!pool) return categories;
    addGroup(categories, "Namespaces", pool->m_namespaces);
    addGroup(categories, "Data Types", pool->m_dataTypes);
    addGroup(categories, "Methods", pool->m_methods);
    addGroup(categories, "Fields", pool->m_fields);
    addCache(categories, "Identifiers", pool->m_identifiers, false);
    addCache(categories, "Constants", pool->m_constants, false);
    addCache(categories, "Integers", pool->m_constantsInt, true);
    addCache(categories, "Dwords", pool->m_constantsDword, true);
    addCache(categories, "Expressions", pool->m_expressions, false);
    addUnresolved(categories, pool->m_unresolved);
    return categories;
}

void ObjectPoolActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    children = getCategories(static_cast<ObjectPoolC*>(ctx->m_pObject));
}

void ObjectPoolActions::getImageIndex(int& index, ObjectActionContext*, int extra) {
    index = extra ? kImageOpen : kImageClosed;
}

void registerTokenObjectActions(ObjectActions* actions) {
    static CommentObjectActions s_comment;
    static TokenizeObjectActions s_tokenize;
    initObjectHashTableClass();
    if (actions) {
        actions->put(&ObjectComment::s_class, &s_comment);
        actions->put(&TokenizeObject::s_class, &s_tokenize);
    }
    registerTokenObjectClasses();
}

void registerObjectPoolActions(ObjectActions* actions) {
    static ObjectPoolActions s_pool;
    initObjectHashTableClass();
    if (actions) actions->put(&ObjectPoolC::s_class, &s_pool);
}
