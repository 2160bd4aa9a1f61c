// The object-browser handlers of tokenized text and of a source file's
// object pool: a tokenized file opens onto its token dictionary, a comment
// shows the leaf icon, and an object pool lists its categories (the groups
// of namespaces, data types, methods, fields and unresolved references
// that hold entries, and its five caches as hash-table nodes).
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectActions;
class ObjectPoolC;

// TokenizeObject: the groups of the token dictionary, then its tokens.
class TokenizeObjectActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

// ObjectComment: the leaf icon.
class CommentObjectActions : public ObjectActionHandler {
public:
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 49; }
};

// ObjectPoolC: its categories.
class ObjectPoolActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;

    // "Namespaces", "Data Types", "Methods", "Fields" (when they hold
    // entries), the caches "Identifiers", "Constants", "Integers", "Dwords"
    // and "Expressions" (whenever they exist), then "Unresolved".
    static SmartObject<VectorObject> getCategories(ObjectPoolC* pool);
};

// Builds the handlers once, puts them for TokenizeObject and ObjectComment,
// then registers the token-object classes.
void registerTokenObjectActions(ObjectActions* actions);
// Puts the object-pool handler; the source model's own handlers join it.
void registerObjectPoolActions(ObjectActions* actions);
