// A resource file in the tree viewer of the running program's dispatcher:
// its entries, a dialog's controls and a string table's texts open row by
// row with their resource icons (picture in test-output).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Registration.h"
#include "actions/ObjectActions.h"
#include "io/MemoryFile.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"
#include "viewers/ObjectTreeViewer.h"
#include "winbin/res/ParseRES.h"

namespace ResourceTreeViewTestLocal {

using larkwin::testing::drainEvents;

namespace {

// The low byte goes first, so numbers are little-endian as Windows resource data needs; put32
// builds on this with the low word first, and 0x80C80080 becomes the bytes 80 00 C8 80.
void put16(std::string& b, uint16_t v) { b.push_back(char(v)), b.push_back(char(v >> 8)); }
void put32(std::string& b, uint32_t v) { put16(b, uint16_t(v)), put16(b, uint16_t(v >> 16)); }
// Each char becomes one 16-bit unit, followed by a zero unit: "OK" gives 4F 00 4B 00 00 00. The
// uint8_t cast keeps a negative char from being sign-extended.
void putText(std::string& b, const char* text) {
    for (; *text; ++text) put16(b, uint8_t(*text));
    put16(b, 0);
}

std::string entry(uint16_t type, uint16_t name, const std::string& data) {
    std::string b;
    // The size field counts the data alone, without the padding added below; 32 is the length of
    // the header these puts write, 4+4+8+4+2+2+4+4 bytes.
    put32(b, static_cast<uint32_t>(data.size())), put32(b, 32);
    // 0xFFFF says that a number follows in place of a text, once for the type and once for the
    // name.
    put16(b, 0xFFFF), put16(b, type), put16(b, 0xFFFF), put16(b, name);
    put32(b, 0), put16(b, 0x30), put16(b, 0x409), put32(b, 0), put32(b, 0);
    b += data;
    while (b.size() % 4) b.push_back(0);
    return b;
}

std::string resFile() {
    std::string dialog;
    // The style lacks the DS_SETFONT bit (0x40), so no font size or face may follow the title. The
    // 1 is the number of controls and must match the items written after it.
    put32(dialog, 0x80C80080), put32(dialog, 0), put16(dialog, 1);
    for (int v : {0, 0, 120, 60}) put16(dialog, uint16_t(v));
    put16(dialog, 0), put16(dialog, 0), putText(dialog, "About");
    while (dialog.size() % 4) dialog.push_back(0);
    // A control must start on a 4-byte boundary: the part before it takes 34 bytes (18 + 2 + 2 +
    // 12), which the padding brings to 36.
    put32(dialog, 0x50010001), put32(dialog, 0);
    for (int v : {5, 40, 40, 14}) put16(dialog, uint16_t(v));
    // Control ID 1, then 0xFFFF and 0x80 for the predefined button class, the caption, and a zero
    // for no creation data.
    put16(dialog, 1), put16(dialog, 0xFFFF), put16(dialog, 0x80), putText(dialog, "OK"), put16(dialog, 0);
    std::string strings;
    // A string table block has exactly 16 slots, each a length and then its characters without a
    // terminator. An unused slot still writes its zero length, or the later texts would move to
    // other IDs.
    for (int i = 0; i < 16; ++i) {
        const char* text = i == 5 ? "Open" : i == 6 ? "Close" : "";
        put16(strings, uint16_t(std::strlen(text)));
        for (const char* c = text; *c; ++c) put16(strings, uint8_t(*c));
    }
    // The empty entry with type 0 and name 0 is the 32-byte header that opens a 32-bit resource
    // file. It is parsed as an entry too, and the test looks for its "0 - 0" row.
    return entry(0, 0, "") + entry(5, 300, dialog) + entry(6, 7, strings);
}

// The children of any collection, as the property-object handlers will
// give them; the resource handlers sit before it on the class chain.
class CollectionChildren : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext* ctx) override {
        // The kind is tested first, so the cast is reached just for collections; other objects
        // answer false.
        return ObjectCollection::s_class.isKindOf(ctx->m_pObject) &&
               static_cast<ObjectCollection*>(ctx->m_pObject)->hasChildren();
    }
    // There is no kind test here: the cast relies on the handler being registered for
    // ObjectCollection's class and asked about such objects.
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override {
        children = static_cast<ObjectCollection*>(ctx->m_pObject)->getChildren();
    }
};

// The image index and image are required out-parameters and are dropped here. A null text becomes
// "", since a std::string can't be made from a null pointer.
std::string rowText(JTreeControl* control, int row) {
    int index = -1;
    Image* image = nullptr;
    String text = control->rowText(row, &index, &image);
    return text.c_str() ? text.c_str() : "";
}

}  // namespace

TEST(ResourceTreeViewTest, ResourceFileOpensRowByRow) {
    registerAll();
    // Declared outside the block because the parser reads the bytes after the stream variable and
    // the source string are gone.
    SmartInterface<IByteArray, &IID_IByteArray> bytes;
    {
        std::string data = resFile();
        OutputStreamPtr stream = newByteArrayStream();
        stream->write(reinterpret_cast<const uint8_t*>(data.data()), 0, static_cast<int>(data.size()));
        bytes = SmartInterface<IByteArray, &IID_IByteArray>(stream.get());
    }
    ParseRES parser;
    parser.setByteArray(bytes.get());
    SmartObject<ObjectByteArray> root = parser.parseResFile(String("app.res"));
    ASSERT_TRUE(root);

    // The action table gets this local's address, so it is declared before the table and the view
    // and is destroyed after both.
    CollectionChildren collections;
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>();
    actions->copyGlobalActions();
    actions->put(&ObjectCollection::s_class, &collections);
    SmartObject<ObjectTreeViewer> view = makeObject<ObjectTreeViewer>();
    view->setObjectActions(actions.get());
    view->setObject(root.get());
    ITreeControl* tree = view->getTreeControl();
    SmartObject<Object> frame = globalRuntime()->createObject(String("JFrameAutoClose"));
    // This raw pointer is good only while frame holds the object.
    Frame* shown = queryInterfaceOf<Frame>(frame, IID_Frame);
    ASSERT_TRUE(shown);
    shown->setBounds(0, 0, 360, 640);
    shown->add(view->getComponent(), "Center");
    shown->show();
    drainEvents();

    // Reads the visible rows afresh at each call, because opening a row renumbers those below it.
    // Two spaces per level show the nesting in failure messages.
    auto rows = [&] {
        std::vector<std::string> texts;
        JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
        for (int row = 0; row < tree->getRowCount(); ++row)
            texts.push_back(std::string(tree->getRowLevel(row) * 2, ' ') + rowText(control, row));
        return texts;
    };
    // Opens the first row that contains the text. True means that such a row was found, not that
    // it had children to show.
    auto expandText = [&](const std::string& text) {
        std::vector<std::string> now = rows();
        for (size_t row = 0; row < now.size(); ++row)
            if (now[row].find(text) != std::string::npos) {
                tree->expandRow(static_cast<int>(row));
                return true;
            }
        return false;
    };
    if (!tree->isRowExpanded(0)) tree->expandRow(0);
    // The order matters: a row can be found only once its parent is open, so the type and name row
    // "5 - 300" comes before the dialog "About" inside it.
    EXPECT_TRUE(expandText("5 - 300"));
    EXPECT_TRUE(expandText("About"));
    EXPECT_TRUE(expandText("6 - 7"));
    tree->expandRow(tree->getRowCount() - 1);  // the string table, the last row
    // The row count is asked again after the expansion, so the selection lands on the last of the
    // rows now shown, not on the row just opened.
    tree->selectRow(tree->getRowCount() - 1);
    // A snapshot for the checks below, taken after the last expansion; rows opened later would not
    // be in it.
    std::vector<std::string> all = rows();
    auto has = [&](const std::string& text) {
        for (const std::string& row : all)
            if (row.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("0 - 0")) << ::testing::PrintToString(all);
    EXPECT_TRUE(has("About - ")) << ::testing::PrintToString(all);
    // Block 7 starts at string ID (7 - 1) * 16 = 96, so slot 5 is 101 and slot 6 is 102.
    EXPECT_TRUE(has("101 = Open")) << ::testing::PrintToString(all);
    EXPECT_TRUE(has("102 = Close")) << ::testing::PrintToString(all);
    // The picture is taken before the frame closes, while the view is still shown in it.
    larkwin::testing::grab(view->getComponent(), "resource-tree");
    queryInterfaceOf<Frame>(frame, IID_Frame)->close();
    drainEvents();
}

}  // namespace ResourceTreeViewTestLocal
