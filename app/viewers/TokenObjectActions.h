// The object-browser handlers of tokenized text and of a source file's
// model: every source node gets its fixed-pitch font, its icon by kind, the
// source-node menu, the tree viewer of parsed sources and the formatted
// view and save commands; a tokenized file opens onto its token dictionary,
// a comment shows the leaf icon, and an object pool lists its categories
// (the groups of namespaces, data types, methods, fields and unresolved
// references that hold entries, and its five caches as hash-table nodes).
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectActions;
class ObjectPoolC;

// ObjectTokenized, the base of every source node. It is the last handler
// the class-chain walk asks for a parsed source object; a state of 0 leaves
// a command to the other handlers of the node and to the view's listeners.
class TokenObjectActions : public ObjectActionHandler {
public:
    // Command ids of the source-node menu.
    static constexpr int kCommandDelete = 1103;
    static constexpr int kCommandFind = 1104;
    static constexpr int kCommandReplace = 1105;
    static constexpr int kCommandGoTo = 1108;
    static constexpr int kCommandViewFormatted = 1110;
    static constexpr int kCommandViewFormattedJava = 1111;
    static constexpr int kCommandViewFormattedCpp = 1112;
    static constexpr int kCommandViewAsClass = 1113;
    static constexpr int kCommandConvertToTable = 1114;
    static constexpr int kCommandSaveFormatted = 1115;
    static constexpr int kCommandOptions = 58112;
    // The class made for viewing a source node.
    static constexpr const char* kViewerClass = "CppJavaTreeViewer";

    // Makes the handler's font: "Courier New", plain, 10 points.
    TokenObjectActions();
    ~TokenObjectActions() override;
    TokenObjectActions(const TokenObjectActions&) = delete;
    TokenObjectActions& operator=(const TokenObjectActions&) = delete;

    // The source-node menu for a block or an enumeration; none otherwise.
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    // 1 for the formatted view and save commands, 0 for everything else.
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void getFont(SmartObject<Font>& font, ObjectActionContext* ctx) override;
    // extra is the node's expanded state.
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;

    // The icon of a source node by its kind; a member access shows the icon
    // of its rightmost part.
    static int getNodeImage(Object* node, bool expanded);
    // Appends the source-node menu's items to an empty pop-up menu.
    static void addSourceNodeItems(Menu* menu);

private:
    Font* m_pFont;  // one reference
};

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

// Builds the handlers once, puts them for ObjectTokenized, ObjectComment
// and TokenizeObject, then registers the token-object classes.
void registerTokenObjectActions(ObjectActions* actions);
// Puts the object-pool handler; the source model's own handlers join it.
void registerObjectPoolActions(ObjectActions* actions);
