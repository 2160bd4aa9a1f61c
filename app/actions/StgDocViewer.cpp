/*
 * Shows a compound file as a tree that fills on demand. StgDocViewer owns an aggregated tree
 * control and one StgDocTree for the open file; the control asks that document, as its listener,
 * for expand marks and children. The document reads storages and streams and puts StgDocNode
 * records into its aggregated tree model, and ItemDisplay turns those records into texts and
 * images. Only the root storage stays open between calls: each expansion opens the chain of
 * storages below it again and releases it before returning.
 */
#include "actions/StgDocViewer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "actions/DocViewerRegistry.h"
#include "actions/DocViewers.h"
#include "actions/FileActions.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "larkwin/Component.h"
#include "larkwin/ImageList.h"
#include "resources/ProgramModule.h"
#include "props/ObjectValue.h"
#include "lang/StringBuffer.h"
#include "lang/UnicodeString.h"

LARK_IMPLEMENT_CLASS(StgDocTree, CodeObject)
LARK_IMPLEMENT_CLASS(StgDocViewer, CodeObject)

namespace StgDocViewerLocal {
namespace {

constexpr int kImageBitmap = 1005;
// The last line of a dump may be shorter: 40 bytes give lines of 16, 16 and 8.
constexpr int kHexLineBytes = 16;

// 8-bit text to 16-bit code units, byte for byte.
std::u16string wideOf(const String& text) {
    std::u16string wide;
    // The cast to unsigned char prevents sign extension: the byte 0xE9 becomes the unit 0x00E9,
    // not 0xFFE9.
    for (int i = 0; i < text.length(); ++i) wide.push_back(static_cast<unsigned char>(text.c_str()[i]));
    return wide;
}

// The names an enumerator hands out come from the COM task allocator and belong to the caller, so
// each one must be given back here once nothing reads it any more.
void freeName(char16_t* name) {
    IMalloc* malloc = nullptr;
    if (CoGetMalloc(MEMCTX_TASK, &malloc) != S_OK) return;
    malloc->Free(name);
    malloc->Release();
}

// Leaves m_units empty and m_nCount at 0; callers that need the element's own name or its child
// count set them afterwards.
SmartObject<StgDocNode> makeNode(const String& name, uint8_t kind, uint8_t image, int32_t size) {
    SmartObject<StgDocNode> node = makeObject<StgDocNode>();
    node->m_strName = name;
    node->m_nKind = kind;
    node->m_nImage = image;
    node->m_nSize = size;
    return node;
}

// An element's name as the tree shows it: its characters in UTF-8, with
// control characters (the leading 5 of "\x05SummaryInformation") and lone
// surrogates written as escapes, so that no name shows blank.
String shownName(const std::u16string& units) {
    std::u16string plain;
    std::string shown;
    // Converts the run of plain units gathered so far and empties it. It has to run before each
    // escape is written, or the escape would land ahead of the characters that precede it.
    auto flush = [&] {
        String text = utf8OfText16(plain.data(), static_cast<int>(plain.size()));
        shown.append(text.c_str(), static_cast<size_t>(text.length()));
        plain.clear();
    };
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
        bool paired = high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (paired) {
            plain += unit;
            // Steps over the low half as well, so the next round does not take it for a lone
            // surrogate.
            plain += units[++i];
        } else if (unit < 0x20 || unit == 0x7F || high || low) {
            flush();
            char escape[8];
            std::snprintf(escape, sizeof escape, unit <= 0xFF ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(unit));
            shown += escape;
        } else {
            plain += unit;
        }
    }
    flush();
    return String(shown.data(), static_cast<int>(shown.size()));
}

// Kind and image of an element by its type.
SmartObject<StgDocNode> nodeOfElement(const STATSTG& element) {
    std::u16string units = element.pwcsName ? std::u16string(element.pwcsName) : std::u16string();
    int32_t size = static_cast<int32_t>(static_cast<uint32_t>(element.cbSize));
    // Element types other than storage and stream, such as lock bytes, become kOther.
    uint8_t kind = element.type == STGTY_STORAGE  ? StgDocNode::kStorage
                   : element.type == STGTY_STREAM ? StgDocNode::kStream
                                                  : StgDocNode::kOther;
    uint8_t image = kind == StgDocNode::kStorage  ? StgDocNode::kImageStorage
                    : kind == StgDocNode::kStream ? StgDocNode::kImageStream
                                                  : StgDocNode::kImageOther;
    SmartObject<StgDocNode> node = makeNode(shownName(units), kind, image, size);
    // The raw name is kept beside the shown one because only it opens the element: a leading unit
    // 5 is shown as the four characters \x05, and no element has that name.
    node->m_units = units;
    return node;
}

// A row is one line: control characters in the text column show as dots.
String withoutControls(const String& text) {
    std::string bytes(text.c_str(), static_cast<size_t>(text.length()));
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, so they
    // pass unchanged.
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '.';
    return String(bytes.c_str(), static_cast<int>(bytes.size()));
}

// Releases in reverse order of opening, so a child storage goes before its parent. The list is
// empty afterwards, and a second call does nothing.
void releaseAll(std::vector<IStorage*>& storages) {
    for (auto it = storages.rbegin(); it != storages.rend(); ++it) (*it)->Release();
    storages.clear();
}

}  // namespace
}  // namespace StgDocViewerLocal

// ------------------------------------------------------------- StgDocTree

LARK_BEGIN_INTERFACE_MAP(StgDocTree, CodeObject)
    LARK_INTERFACE(StgDocTree, ITreeListener)
    LARK_AGGREGATE_MEMBER(StgDocTree, m_pTreeModel)
LARK_END_INTERFACE_MAP()

StgDocTree::StgDocTree() : m_pTreeModel(nullptr), m_pTree(nullptr), m_pRootStorage(nullptr) {
    // The model is created by class name and may be missing; m_pTree then stays null and open
    // answers false. m_pTreeModel takes over the one counted reference, while m_pTree only borrows
    // the same object.
    SmartObject<Object> model = globalRuntime()->createObject(String("Tree"));
    if (auto* code = model ? CodeObject::cast(model) : nullptr) code->setOuter(static_cast<ITreeListener*>(this));
    m_pTree = queryInterfaceOf<ITree>(model, IID_ITree);
    // The policy has to be in place before the first item goes in, since its drop is what releases
    // the node records.
    if (m_pTree) m_pTree->setItemPolicy(&m_itemDataHandler);
    m_pTreeModel = model.detach();
}

// The model goes in the destructor's body, while m_itemDataHandler still exists: dropping the
// items calls that member, which is destroyed only after the body ends.
StgDocTree::~StgDocTree() {
    // The model drops every item, and with it every node record.
    if (m_pTreeModel) m_pTreeModel->Release();
    if (m_pRootStorage) m_pRootStorage->Release();
}

// The cast holds because insertNode is the one place that adds items and it takes StgDocNode
// records only. The pointer is borrowed from the item.
StgDocNode* StgDocTree::nodeOf(TreeNode* item) const {
    return item && m_pTree ? static_cast<StgDocNode*>(m_pTree->getNodeObject(item)) : nullptr;
}

// Answers false and keeps the storage held before if the file does not open. On success the root
// item's children are only counted here; expand lists them later.
bool StgDocTree::open(const String& path) {
    if (!m_pTree) return false;
    std::u16string wide = StgDocViewerLocal::wideOf(path);
    IStorage* storage = nullptr;
    // No write flag is given, so the file opens for reading, and other openers are denied writing
    // while the root storage is held.
    if (StgOpenStorage(wide.c_str(), nullptr, STGM_SHARE_DENY_WRITE, nullptr, 0, &storage) != S_OK) return false;
    if (m_pRootStorage) m_pRootStorage->Release();
    m_pRootStorage = storage;
    m_strDamage = String(StgDamage(storage).c_str());
    // The root shows the file's path and keeps m_units empty, since openItemStorage starts from
    // m_pRootStorage and never opens the root by name.
    SmartObject<StgDocNode> root = StgDocViewerLocal::makeNode(path, StgDocNode::kStorage, StgDocNode::kImageRoot, 0);
    root->m_nCount = countElements(m_pRootStorage);
    insertNode(nullptr, nullptr, root.detach());
    return true;
}

// The model keeps the construction's reference; the policy drops it.
TreeNode* StgDocTree::insertNode(TreeNode* parent, TreeNode* after, StgDocNode* node) {
    TreeNode* item = after ? m_pTree->insertItem(node, parent, after) : m_pTree->insertItem(node, parent, nullptr);
    // Without an item the policy would never drop this record, so the reference passed in is
    // released here.
    if (!item) node->Release();
    return item;
}

// Walks the enumeration just to count it, for the expand marks. A null storage or a failed
// enumeration counts as 0.
int32_t StgDocTree::countElements(IStorage* storage) {
    IEnumSTATSTG* elements = nullptr;
    if (!storage || storage->EnumElements(0, nullptr, 0, &elements) != S_OK) return 0;
    int32_t count = 0;
    STATSTG element;
    // The fetched count may be null only because one element is asked for at a time; the end of
    // the list answers S_FALSE and stops the loop.
    while (elements->Next(1, &element, nullptr) == S_OK) {
        ++count;
        StgDocViewerLocal::freeName(element.pwcsName);
    }
    elements->Release();
    return count;
}

bool StgDocTree::hasChildren(TreeNode* item) {
    StgDocNode* node = nodeOf(item);
    // Hex lines must be turned away first, because the test below answers true for every kind
    // except storages.
    if (!node || node->m_nImage == StgDocNode::kImageHexLine) return false;
    if (node->m_nKind != StgDocNode::kStorage) return true;  // a stream opens even when empty
    // The count was taken when the item was made, so drawing an expand mark opens nothing.
    return node->m_nCount > 0;
}

void StgDocTree::expand(TreeNode* item) {
    StgDocNode* node = nodeOf(item);
    // expandNode and refillNode both end here, and an item that already has children is left
    // alone; listing it again would double them. An item that stayed empty is read again each
    // time.
    if (!node || m_pTree->getFirstChild(item)) return;
    // Holds the storages opened on the way down. They must stay open until the listing or the
    // stream's bytes have been read.
    std::vector<IStorage*> opened;
    IStorage* storage = openItemStorage(item, opened);
    // On failure openItemStorage has already released what it opened.
    if (!storage) return;
    if (node->m_nKind == StgDocNode::kStorage) {
        listStorage(item, storage);
    } else {
        IStream* stream = nullptr;
        // For a stream, the storage is its parent. Structured storage requires exclusive sharing
        // for elements opened inside a storage.
        if (storage->OpenStream(node->m_units.c_str(), nullptr, STGM_SHARE_EXCLUSIVE, 0, &stream) == S_OK) {
            showStream(item, stream);
            stream->Release();
        }
    }
    StgDocViewerLocal::releaseAll(opened);
}

// The storage of a storage item itself, or the parent storage of any other
// item; the root item stands for the root storage.
IStorage* StgDocTree::openItemStorage(TreeNode* item, std::vector<IStorage*>& opened) {
    // Collects the names from below the root down to the wanted storage. For a stream S in storage
    // B in storage A they are A, B; for the item B itself they are A, B too.
    std::vector<std::u16string> names;
    StgDocNode* node = nodeOf(item);
    if (node->m_nKind == StgDocNode::kStorage && m_pTree->getParentNode(item)) names.push_back(node->m_units);
    // Climbs until it meets the item without a parent, the root, whose name is left out. Inserting
    // at the front turns the climb into top-down order.
    for (TreeNode* up = m_pTree->getParentNode(item); up && m_pTree->getParentNode(up); up = m_pTree->getParentNode(up))
        names.insert(names.begin(), nodeOf(up)->m_units);
    // The root storage is never put into opened, so the caller's releaseAll does not release it,
    // even when the root item itself is asked for.
    IStorage* current = m_pRootStorage;
    for (const std::u16string& name : names) {
        IStorage* next = nullptr;
        // One level that fails ends the walk, and the levels already opened are released before
        // null is returned.
        if (current->OpenStorage(name.c_str(), nullptr, STGM_SHARE_EXCLUSIVE, nullptr, 0, &next) != S_OK) {
            StgDocViewerLocal::releaseAll(opened);
            return nullptr;
        }
        opened.push_back(next);
        current = next;
    }
    return current;
}

void StgDocTree::listStorage(TreeNode* item, IStorage* storage) {
    IEnumSTATSTG* elements = nullptr;
    if (storage->EnumElements(0, nullptr, 0, &elements) != S_OK) return;
    // Each new item goes after the one added last, which keeps the order of the enumeration.
    TreeNode* previous = nullptr;
    STATSTG element;
    while (elements->Next(1, &element, nullptr) == S_OK) {
        SmartObject<StgDocNode> node = StgDocViewerLocal::nodeOfElement(element);
        if (element.type == STGTY_STORAGE && element.pwcsName) {
            IStorage* child = nullptr;
            // Opened briefly to count its elements for the expand mark; if that fails, the count
            // stays 0 and the item shows as having no children.
            if (storage->OpenStorage(element.pwcsName, nullptr, STGM_SHARE_EXCLUSIVE, nullptr, 0, &child) == S_OK) {
                node->m_nCount = countElements(child);
                // The child must be closed at once, since it was opened exclusively and a later
                // expand opens the same storage again.
                child->Release();
            }
        }
        if (TreeNode* added = insertNode(item, previous, node.detach())) previous = added;
        // Freed last, as both nodeOfElement and OpenStorage above read the name; the node has its
        // own copy by now.
        StgDocViewerLocal::freeName(element.pwcsName);
    }
    elements->Release();
}

// Reads the stream in blocks, so the buffer grows with the bytes that are
// there rather than with the size a damaged directory claims.
bool StgDocTree::readWhole(IStream* stream, uint32_t size, std::vector<uint8_t>& buffer) {
    constexpr uint32_t kBlock = 65536;
    while (buffer.size() < size) {
        // A size of 100000 is read as 65536 and then 34464 bytes.
        uint32_t want = std::min<uint32_t>(kBlock, size - static_cast<uint32_t>(buffer.size()));
        size_t at = buffer.size();
        buffer.resize(at + want);
        uint32_t read = 0;
        // Any answer but S_OK makes the whole read fail, and showStream then shows none of the
        // bytes already read.
        if (stream->Read(buffer.data() + at, want, &read) != S_OK) return false;
        // Cuts the block to what arrived, so the zeros that resize filled in are not shown as
        // data.
        buffer.resize(at + read);
        // A short block means the stream has ended before its claimed size. This still counts as
        // success, and leaving here also keeps a read of 0 bytes from looping forever.
        if (read < want) break;
    }
    return true;
}

void StgDocTree::showStream(TreeNode* item, IStream* stream) {
    STATSTG stat;
    // Without the name there is nothing to free afterwards.
    if (stream->Stat(&stat, STATFLAG_NONAME) != S_OK) return;
    uint32_t size = static_cast<uint32_t>(stat.cbSize);
    if (size == 0) return;
    std::vector<uint8_t> buffer;
    if (!readWhole(stream, size, buffer)) {
        globalCodeModule().messageBox(String("Unable to read from stream."), MB_ICONINFORMATION);
        return;
    }
    TreeNode* previous = nullptr;
    // The lines follow the bytes actually read, which can be fewer than the size the stream
    // states.
    uint32_t read = static_cast<uint32_t>(buffer.size());
    for (uint32_t offset = 0; offset < read; offset += StgDocViewerLocal::kHexLineBytes) {
        int32_t count = static_cast<int32_t>(read - offset < StgDocViewerLocal::kHexLineBytes ? read - offset : StgDocViewerLocal::kHexLineBytes);
        StringBuffer text(128);
        ObjectBinary::format(text, buffer.data() + offset, static_cast<int32_t>(offset), count);
        SmartObject<StgDocNode> line = StgDocViewerLocal::makeNode(StgDocViewerLocal::withoutControls(text.toString()), StgDocNode::kHexLine, StgDocNode::kImageHexLine, 0);
        if (TreeNode* added = insertNode(item, previous, line.detach())) previous = added;
    }
}

// ----------------------------------------------------------- StgDocViewer

LARK_BEGIN_INTERFACE_MAP(StgDocViewer, CodeObject)
    LARK_INTERFACE(StgDocViewer, ISaveFile)
    LARK_AGGREGATE_MEMBER(StgDocViewer, m_pTreeControl)
LARK_END_INTERFACE_MAP()

StgDocViewer::StgDocViewer() : m_pTreeControl(nullptr), m_pTreeCtrl(nullptr), m_pDocument(nullptr) {
    // As in StgDocTree, m_pTreeControl keeps the counted reference and m_pTreeCtrl borrows it; if
    // the component is missing, openFile answers false.
    SmartObject<Object> control = globalRuntime()->createObject(String("JTreeControl"));
    if (auto* code = control ? CodeObject::cast(control) : nullptr) code->setOuter(static_cast<ISaveFile*>(this));
    m_pTreeCtrl = queryInterfaceOf<ITreeControl>(control, IID_ITreeControl);
    if (m_pTreeCtrl) {
        m_pTreeCtrl->setItemProvider(&m_itemDisplay);
        if (Component* component = queryInterfaceOf<Component>(control, IID_Component)) {
            // A fixed-width font keeps the columns of the hex lines aligned.
            SmartObject<Font> font = makeObject<Font>(String("Courier New"), Font::PLAIN, 10);
            component->setFont(font);
        }
        SmartObject<ImageList> images = newImageList();
        images->setMaskColor(Color::white);
        images->load(StgDocViewerLocal::kImageBitmap, 17, 16);
        m_pTreeCtrl->setImageList(images);
    }
    m_pTreeControl = control.detach();
}

StgDocViewer::~StgDocViewer() {
    // The control may be held elsewhere and outlive the viewer, so it must let go of
    // m_itemDisplay, a member of this object, before that member is destroyed.
    if (m_pTreeCtrl) {
        m_pTreeCtrl->setTree(nullptr);
        m_pTreeCtrl->setItemProvider(nullptr);
    }
    releaseDocument();
    if (m_pTreeControl) m_pTreeControl->Release();
}

// Detaches the control from the document before giving up the viewer's reference, which may be the
// last. It does nothing without a document, so openFile and the destructor can call it at any
// time.
void StgDocViewer::releaseDocument() {
    if (!m_pDocument) return;
    if (m_pTreeCtrl) {
        m_pTreeCtrl->setTree(nullptr);
        m_pTreeCtrl->removeTreeListener(m_pDocument);
    }
    m_pDocument->Release();
    m_pDocument = nullptr;
}

bool StgDocViewer::openFile(const String& path) {
    // The old document goes first, so a failed open leaves the viewer empty rather than showing
    // the previous file.
    releaseDocument();
    if (!m_pTreeCtrl) return false;
    m_pDocument = makeObject<StgDocTree>().detach();
    if (!m_pDocument->open(path)) {
        releaseDocument();
        return false;
    }
    // The document's model as the tree to show; it asks the document for
    // expand marks and children.
    m_pTreeCtrl->addTreeListener(m_pDocument);
    // The query on the document reaches the ITree of its aggregated model. The listener was added
    // first, so anything the control asks while taking the tree already finds it.
    m_pTreeCtrl->setTree(queryInterfaceOf<ITree>(static_cast<ITreeListener*>(m_pDocument), IID_ITree));
    return true;
}

String StgDocViewer::ItemDisplay::getItemText(TreeNode*, Object* object) {
    auto* node = static_cast<StgDocNode*>(object);
    if (!node) return String();
    // Hex lines and other elements show their name alone; a stream of 120 bytes named Data reads
    // "Data (120 bytes)".
    if (node->m_nKind != StgDocNode::kStream && node->m_nKind != StgDocNode::kStorage) return node->m_strName;
    StringBuffer text(64);
    text.append(node->m_strName).append(" (").append(String::valueOf(node->m_nSize)).append(" bytes)");
    return text.toString();
}

int StgDocViewer::ItemDisplay::getItemImageIndex(TreeNode*, Object* object, int state) {
    auto* node = static_cast<StgDocNode*>(object);
    if (!node) return -1;
    // State 1 selects the image after the node's own: a storage, at 0, then shows image 1.
    return node->m_nImage + (state == 1 ? 1 : 0);
}

// ------------------------------------------------------------ registration

namespace StgDocViewerLocal {
namespace {

// The entry of the viewer: a file it opens but could not read whole is
// named in the log of the dispatcher the registry reports to, unless a line
// there already tells it (the parse of the same file, an earlier showing).
class StgDocViewerEntry : public ClassDocViewer {
public:
    StgDocViewerEntry() : ClassDocViewer(String("StgDocViewer")) {}

    void openFile(SmartObject<Object>& component, const String& path, IDocViewerRegistry* registry) override {
        ClassDocViewer::openFile(component, path, registry);
        // The base class fills the component; if that is no StgDocViewer, or has no open document,
        // the damage stays empty and nothing is logged.
        auto* viewer = dynamic_cast<StgDocViewer*>(component.get());
        String damage = viewer ? viewer->getDamage() : String();
        if (damage.isEmpty()) return;
        auto* registryImpl = dynamic_cast<DocViewerRegistryImpl*>(registry);
        // A registry of another class has no dispatcher to ask, so the global one is used.
        ObjectActions* actions = registryImpl ? registryImpl->getObjectActions() : globalObjectActions();
        ProjectLog* log = actions ? actions->getProjectLog() : nullptr;
        if (log && !logTellsDamageOf(log, path)) log->addText(damageLine(path, damage));
    }
};

}  // namespace
}  // namespace StgDocViewerLocal

void registerStgDocViewer(IDocViewerRegistryConfig* config) {
    StgDocTree::initClass();
    StgDocTree::s_class.setElementsPerBlock(4);
    StgDocTree::registerCodeObject();
    StgDocViewer::initClass();
    StgDocViewer::s_class.setElementsPerBlock(4);
    StgDocViewer::registerCodeObject();
    // The registry is given a plain pointer, so the entry is static and lasts until the process
    // ends.
    static StgDocViewerLocal::StgDocViewerEntry s_entry;
    if (config) config->registerExtension(String(), &s_entry);
}
