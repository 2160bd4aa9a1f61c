// The token-carrying nodes of the source code model. A node stores 32-bit
// tokens, never text, and keeps a reference to its file's dictionary so it
// can render itself; blocks hold their children and the source lines they
// cover. The file root writes the dictionary ahead of the tree so a saved
// tree can be read back and rendered.
#pragma once

#include <vector>

#include "props/ObjectCollection.h"
#include "token/TokenDictionary.h"
#include "util/ObjectGroup.h"

class StringBuffer;

class ObjectTokenized : public ObjectCollection {
    LARK_DECLARE_DATA_OBJECT(ObjectTokenized)
public:
    ObjectTokenized() : m_d(nullptr), m_parent(nullptr) {}
    ~ObjectTokenized() override;

    // The fields of every level; a loaded member holding a kind of object
    // it may not hold makes the archive damaged (EArchive).
    void serialize(Archive& ar) override;

    // Stores the parent (no reference) and exchanges the dictionary.
    virtual void setParent(Object* parent, TokenDictionary* dictionary);
    // Trims storage after parsing; nothing at this level.
    virtual void compact() {}

    // Gives the node (and, through setParent, what it holds) a dictionary.
    void setDictionary(TokenDictionary* dictionary) { setParent(m_parent, dictionary); }
    TokenDictionary* getDictionary() const { return m_d; }
    Object* getParent() const { return m_parent; }

    // Texts through the node's dictionary; empty without one.
    String tokenToString(const Token& token) const;
    // Tokens of the array joined by one blank.
    String tokensToString(const TokenArray* tokens) const;
    // A group token's tokens joined by one blank (a string's parts without
    // one), or a single token's text.
    String tokenGroupToString(const Token& token) const;

    // True when the node's parent is the owner it is a member of (a method
    // of its class): another block that also lists the node, as a
    // statement, passes the dictionary down without taking it over.
    virtual bool staysWithOwner() const { return false; }

    // Sets the child's parent to this node when it has none.
    void adoptChild(Object* child);
    // Clears the child's parent when it is this node.
    void releaseChild(Object* child);

    // The nearest ancestor outside conditional preprocessor regions: the
    // real enclosing block of code inside #if branches; null when none.
    ObjectTokenized* getParentOutsidePreprocessor() const;

    // Exchanges the counted dictionary and visits nothing: for nodes whose
    // setParent ignores dictionaries (shared constants, the file root).
    void exchangeDictionary(TokenDictionary* dictionary);

    TokenDictionary* m_d;  // one reference
    Object* m_parent;      // back-link, no reference

protected:
    // Drops every loaded member that holds a kind of object it may not
    // hold; false when one was dropped. A class checks its own members
    // after its base's, all of them, so none is left for the destructor.
    virtual bool keepLoadedKinds() { return true; }
    // While loading, refuses the archive when keepLoadedKinds drops one;
    // the end of every serialize that reads the fields itself.
    void refuseStrayMembers(Archive& ar);
};

// A run of tokens the readers do not analyse further.
class ObjectTokenArray : public ObjectTokenized {
    LARK_DECLARE_DATA_OBJECT(ObjectTokenArray)
public:
    ObjectTokenArray() {}

    String toString() const override;
    void compact() override { m_tokens.compact(); }

    void setToken(TokenDictionary* dictionary, const Token& token);
    Token getToken(int index) const { return m_tokens.get(index); }

    TokenGroup m_tokens;  // one token or a group
};

// A name and a value token, made by the text parsers (INI entries, project
// entries, mail headers); it is neither registered nor archived.
class ObjectTokenProp : public ObjectTokenized {
    LARK_DECLARE_CLASS(ObjectTokenProp)
public:
    ObjectTokenProp() {}

    String toString() const override;
    // Sets the dictionary and the name token.
    void setToken(TokenDictionary* dictionary, const Token& token);

    Token m_name;
    Token m_value;
};

class ObjectComment : public ObjectTokenized {
    LARK_DECLARE_DATA_OBJECT(ObjectComment)
public:
    ObjectComment() {}

    String toString() const override;
    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;
    void compact() override { m_comments.compact(); }

    Token getToken(int index) const { return m_comments.get(index); }
    bool isCommentMiddle() const { return getToken(0).isType(tokenCommentMiddle); }
    bool isCommentEnd() const { return getToken(0).isType(tokenCommentEnd); }

    TokenGroup m_comments;  // one token per source line
};

class ObjectBlock : public ObjectTokenized {
    LARK_DECLARE_DATA_OBJECT(ObjectBlock)
public:
    // Blocks with this many children keep their vector's spare room.
    static constexpr int kCompactLimit = 20;
    // m_endState of a block whose closing element never came.
    static constexpr int32_t kEndedOpen = 2;

    ObjectBlock() : m_lineFirst(-1), m_lineLast(-1), m_nUserData(0), m_endState(0) {}
    // Children that outlive the block (held elsewhere) lose their link to
    // it: a walk up from them stops instead of reaching freed memory.
    ~ObjectBlock() override;

    bool hasChildren() override { return m_objects.hasChildren(); }
    SmartObject<VectorObject> getChildren() override { return m_objects.getChildren(); }
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    void compact() override;

    virtual void insert(int index, Object* object);
    virtual void add(Object* object);
    virtual void remove(Object* object);

    // Adds every child of the other block through this block's add; with
    // detach set, each token-carrying child's parent is cleared first so
    // this block adopts it. The other block keeps its children too.
    void addAll(ObjectBlock* other, bool detach);
    void initObjects(VectorObject* objects) { m_objects.init(objects); }
    int getChildCount() const { return m_objects.size(); }
    Object* getChild(int index) const { return m_objects.get(index); }

    // The direct child block covering the line, or null.
    ObjectBlock* findChildBlockAtLine(int line) const;

    // For a block about to go whose children are to be freed later, one at
    // a time: each child loses its links to the block as the destructor
    // would take them; those only the block holds join parts (a reference
    // each), the rest are let go of. The block is left empty.
    void handOverChildren(std::vector<Object*>& parts);

    void setLineCount(int count) { m_lineLast = count - 1; }
    int getLineCount() const { return m_lineLast + 1; }

    ObjectGroup m_objects;  // the children, one reference each
    int32_t m_lineFirst;    // 0-based, -1 when unknown
    int32_t m_lineLast;
    int32_t m_nUserData;    // free for the readers; never archived
    int32_t m_endState;     // 2 when parsing ended the block without its closing element

protected:
    // Clears what links the child to this block, as the destructors do.
    virtual void unlinkChild(Object* child) { releaseChild(child); }
};

class ObjectNamedBlock : public ObjectBlock {
    LARK_DECLARE_DATA_OBJECT(ObjectNamedBlock)
public:
    ObjectNamedBlock() {}

    String toString() const override { return getName(); }
    virtual String getName() const { return tokenToString(m_name); }
    // The name through another node's dictionary.
    String getName(TokenDictionary* dictionary) const;
    // The dictionary's token for the text (an unknown word becomes an
    // identifier of the dictionary).
    void setName(const String& name);

    Token m_name;
};

// The root of a parsed text file.
class ObjectFileBlock : public ObjectNamedBlock {
    LARK_DECLARE_DATA_OBJECT(ObjectFileBlock)
public:
    ObjectFileBlock() : m_rowCount(0) { m_lineFirst = 0; }

    // The dictionary, then the field levels; loading hands the dictionary
    // down the whole tree.
    void serialize(Archive& ar) override;

    int32_t m_rowCount;
};

// Registers the token-carrying node classes with their field tables.
void registerTokenObjectClasses();
