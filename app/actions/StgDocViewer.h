// The compound-document viewer: any file that structured storage opens,
// shown as a tree that fills as the user expands it. Storages list their
// elements, streams their bytes as hex-dump lines of 16 bytes. It reads
// through the structured-storage calls only, never through the workbench's
// own compound-file engine.
#pragma once

#include <string>
#include <vector>

#include "core/Uncounted.h"
#include "containers/StructuredStorage.h"
#include "memory/Memory.h"
#include "io/SaveInterfaces.h"
#include "larkwin/DocViewer.h"
#include "larkwin/Tree.h"

// The data of one tree item. Items hold it counted; the last reference frees
// it (from the global allocator, as every plain record).
struct StgDocNode : public ObjectRefCount {
    enum Kind : uint8_t { kOther = 0, kStream = 1, kStorage = 2, kHexLine = 3 };
    enum Image : uint8_t { kImageStorage = 0, kImageRoot = 2, kImageStream = 3, kImageOther = 0, kImageHexLine = 49 };

    String m_strName;       // shown: the element's name in UTF-8, controls escaped
    std::u16string m_units;  // the element's own name, by which it opens
    uint8_t m_nKind = kOther;
    uint8_t m_nImage = kImageOther;
    int32_t m_nSize = 0;
    int32_t m_nCount = 0;

    static void* operator new(size_t size) { return globalAlloc(size); }
    static void operator delete(void* p) { globalFree(p); }
};

class StgDocTree : public WithInterfaces<CodeObject, ITreeListener> {
    LARK_DECLARE_CLASS(StgDocTree)
    LARK_DECLARE_INTERFACE_MAP()
public:
    StgDocTree();
    ~StgDocTree() override;

    // True when the file opened as structured storage; adds its root item.
    bool open(const String& path);
    // What of the file could not be read ("the directory at offset 1536 is
    // cut short"); empty when it was read whole.
    const String& getDamage() const { return m_strDamage; }
    bool hasChildren(TreeNode* item);
    void expand(TreeNode* item);

    // The tree listener's side: asked for expand marks and told of opens.
    bool isExpandable(TreeNode* node) override { return hasChildren(node); }
    void expandNode(TreeNode* node) override { expand(node); }
    void collapseNode(TreeNode*) override {}
    void refillNode(TreeNode* node) override { expand(node); }

    ITree* getTree() const { return m_pTree; }
    StgDocNode* nodeOf(TreeNode* item) const;
    static int32_t countElements(IStorage* storage);

private:
    // Frees a node record when its item goes away; counting does nothing.
    class ItemDataHandler : public Uncounted<ITreeItemPolicy> {
    public:
        void take(Object*) override {}
        void drop(Object* object) override { object->Release(); }
    };

    IStorage* openItemStorage(TreeNode* item, std::vector<IStorage*>& opened);
    void listStorage(TreeNode* item, IStorage* storage);
    void showStream(TreeNode* item, IStream* stream);
    static bool readWhole(IStream* stream, uint32_t size, std::vector<uint8_t>& buffer);
    TreeNode* insertNode(TreeNode* parent, TreeNode* after, StgDocNode* node);

    ItemDataHandler m_itemDataHandler;
    // The "Tree" component, aggregated: its interfaces are answered here.
    Object* m_pTreeModel;
    ITree* m_pTree;  // not counted
    IStorage* m_pRootStorage;
    String m_strDamage;
};

class StgDocViewer : public WithInterfaces<CodeObject, ISaveFile> {
    LARK_DECLARE_CLASS(StgDocViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    StgDocViewer();
    ~StgDocViewer() override;

    bool saveFile(const String&) override { return false; }
    bool loadFile(const String& fileName) override { return openFile(fileName); }
    bool openFile(const String& path);

    ITreeControl* getTreeControl() const { return m_pTreeCtrl; }
    StgDocTree* getDocument() const { return m_pDocument; }
    String getDamage() const { return m_pDocument ? m_pDocument->getDamage() : String(); }

    // Item texts and images for the tree control.
    class ItemDisplay : public Uncounted<ITreeItemProvider> {
    public:
        String getItemText(TreeNode* node, Object* object) override;
        int getItemImageIndex(TreeNode* node, Object* object, int state) override;
        ::Image* getItemImage(TreeNode*, Object*, int) override { return nullptr; }
    };

private:
    void releaseDocument();

    ItemDisplay m_itemDisplay;
    // The "JTreeControl" component, aggregated.
    Object* m_pTreeControl;
    ITreeControl* m_pTreeCtrl;  // not counted
    StgDocTree* m_pDocument;
};

// Registers both classes and the viewer for files of any extension. A file
// cut short shows what can be read, and the dispatcher's log says once what
// could not, as the parse of a damaged file does.
void registerStgDocViewer(IDocViewerRegistryConfig* config);
