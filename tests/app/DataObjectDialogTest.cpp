// The property dialog of data objects, over the source-model class that the
// class-file reader makes of a class javac compiled here: the class's
// record name, its description and one row per declared field, javap's
// reading of the class in the values; OK and Cancel leave the object as it
// was; "Properties..." of the object browser opens it. A picture of the
// dialog goes to test-output.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "codemodel/BlockC.h"
#include "codemodel/ObjectFileC.h"
#include "java/ClassFileParser.h"
#include "java/JavaNodes.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"
#include "text/TokenizerCode.h"
#include "util/Vector.h"
#include "viewers/DataObjectActions.h"
#include "viewers/DlgDataObject.h"

namespace DataObjectDialogTestLocal {

using namespace larkwin::testing;

namespace {

std::string text(const String& value) { return std::string(value.c_str(), static_cast<size_t>(value.length())); }

// javac's class of a small source, read into the source model.
class DataObjectDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerTokenizerCodeClasses();
        registerTokenObjectClasses();
        registerCodeModelClasses();
        registerJavaNodeClasses();
        registerDataObjectDialog();
    }
    // Other tests of the program see "Properties..." without a dialog.
    static void TearDownTestSuite() { setDataObjectPropertiesDialog(nullptr); }

    void SetUp() override {
        std::ofstream(m_dir / "Sample.java") << "public abstract class Sample extends java.util.AbstractList<String>\n"
                                                "        implements Runnable, Cloneable {\n"
                                                "    int count;\n"
                                                "    public void run() { ++count; }\n"
                                                "}\n";
        ProgramResult javac = runProgram({"javac", "--release", "8", "-d", m_dir.path(), m_dir / "Sample.java"},
                                         ProgramErrors::merged);
        ASSERT_TRUE(javac.ok()) << javac.output;
        std::ifstream in(m_dir / "Sample.class", std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        SmartObject<ParserCLASS> reader = makeObject<ParserCLASS>();
        reader->setBuffer(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
        m_file = reader->parse(String("Sample.class"));
        ObjectCollection* file = dynamic_cast<ObjectCollection*>(m_file.get());
        ASSERT_NE(file, nullptr);
        SmartObject<VectorObject> children = file->getChildren();
        for (int i = 0; children && i < children->size(); ++i)
            if (ClassC::s_class.isKindOf(static_cast<Object*>(children->get(i))))
                m_class = static_cast<ClassC*>(static_cast<Object*>(children->get(i)));
        ASSERT_NE(m_class, nullptr);
    }

    // Every value the dialog shows, by field.
    static std::vector<std::string> shownValues(DlgDataObject* dialog) {
        std::vector<std::string> values;
        for (int k = 0; dialog->m_pFields && k < dialog->m_pFields->getFieldCount(); ++k)
            values.push_back(text(dialog->getText(DlgDataObject::valueItem(k))));
        return values;
    }

    // The values a fresh dialog reads from the object.
    std::vector<std::string> currentValues() {
        SmartObject<DlgDataObject> dialog = makeObject<DlgDataObject>(m_class);
        dialog->prepare();
        return shownValues(dialog.get());
    }

    int fieldIndex(DlgDataObject* dialog, const char* name) {
        return dialog->m_pFields->findFieldIndex(String(name));
    }

    TempDir m_dir;
    std::vector<uint8_t> m_bytes;
    SmartObject<Object> m_file;
    ClassC* m_class = nullptr;
};

TEST_F(DataObjectDialogTest, ShowsTheClassItsDescriptionAndEveryField) {
    SmartObject<DlgDataObject> dialog = makeObject<DlgDataObject>(m_class);
    dialog->prepare();
    JFormContainer* form = dialog->getContainer();
    EXPECT_EQ(text(dialog->getTitle()), "DataObject");
    EXPECT_EQ(text(form->getText(DlgDataObject::ITEM_CLASS_NAME)), "ClassC");
    // The class's text names javap's base and interfaces; it is longer than
    // the description's 40 characters.
    const std::string whole = text(m_class->toString());
    EXPECT_EQ(whole, "class Sample : AbstractList - Runnable, Cloneable");
    EXPECT_EQ(text(form->getText(DlgDataObject::ITEM_DESCRIPTION)), whole.substr(0, 40) + " ...");

    // One name and one value per field of the class and its bases, in the
    // order the object browser lists them.
    SmartObject<VectorObject> names = DataObjectActions::getPropertyNames(m_class->getClass());
    ASSERT_GT(names->size(), 5);
    ASSERT_EQ(form->getItemCount(), 4 + 2 * names->size());
    int longest = 6;  // "ClassC"
    for (int k = 0; k < names->size(); ++k) {
        std::string name = text(static_cast<Object*>(names->get(k))->toString());
        EXPECT_EQ(text(form->getText(DlgDataObject::nameItem(k))), name);
        EXPECT_EQ(form->getItemKind(DlgDataObject::nameItem(k)), FORM_LABEL);
        EXPECT_EQ(form->getItemKind(DlgDataObject::valueItem(k)), FORM_TEXT_FIELD);
        longest = std::max<int>(longest, static_cast<int>(name.size()));
    }
    EXPECT_EQ(dialog->m_nLabelWidth, longest);

    // javap's reading of the same class: its base and its interfaces.
    ProgramResult javap = runProgram({"javap", "-classpath", m_dir.path(), "Sample"});
    ASSERT_TRUE(javap.ok()) << javap.output;
    EXPECT_NE(javap.output.find("extends java.util.AbstractList<java.lang.String> implements java.lang.Runnable, "
                           "java.lang.Cloneable"),
              std::string::npos)
        << javap.output;
    std::vector<std::string> values = shownValues(dialog.get());
    EXPECT_EQ(values[fieldIndex(dialog.get(), "m_interfaces")], "Type = Object Size = 2 Element Size = 4");
    EXPECT_EQ(values[fieldIndex(dialog.get(), "m_d")], "TokenDictionaryJava");
    EXPECT_EQ(values[fieldIndex(dialog.get(), "m_parent")], "Sample.class");

    // Labels stand in one column below the class name, values in one column
    // below the description, the buttons right of everything.
    RectangleOb description = form->getItemBounds(DlgDataObject::ITEM_DESCRIPTION);
    EXPECT_EQ(description.m_x, form->getMargins().getWidth() + longest * 4 + 8);
    int previousLabel = form->getItemBounds(DlgDataObject::ITEM_CLASS_NAME).m_y;
    int previousValue = description.m_y;
    int right = 0;
    for (int k = 0; k < names->size(); ++k) {
        RectangleOb label = form->getItemBounds(DlgDataObject::nameItem(k));
        RectangleOb value = form->getItemBounds(DlgDataObject::valueItem(k));
        EXPECT_EQ(label.m_x, form->getMargins().getWidth());
        EXPECT_EQ(value.m_x, description.m_x);
        EXPECT_GT(label.m_y, previousLabel);
        EXPECT_GT(value.m_y, previousValue);
        previousLabel = label.m_y;
        previousValue = value.m_y;
        right = std::max(right, value.m_x + value.m_nWidth);
    }
    RectangleOb ok = form->getItemBounds(JFormContainer::IDOK_ITEM);
    RectangleOb cancel = form->getItemBounds(JFormContainer::IDCANCEL_ITEM);
    EXPECT_GT(ok.m_x, right);
    EXPECT_EQ(cancel.m_x, ok.m_x);
    EXPECT_EQ(cancel.m_y, ok.m_y + ok.m_nHeight + 4);
}

// The dialog is read-only: neither OK after editing every field nor Cancel
// changes the object.
TEST_F(DataObjectDialogTest, OkAndCancelLeaveTheObjectAsItWas) {
    const std::vector<std::string> before = currentValues();
    for (bool pressOk : {true, false}) {
        SmartObject<DlgDataObject> dialog = makeObject<DlgDataObject>(m_class);
        Script::get().answerDialog([&](DialogDriver& driver) {
            EXPECT_EQ(driver.getTitle().c_str(), std::string("DataObject"));
            for (int k = 0; k < static_cast<int>(before.size()); ++k)
                driver.setText(DlgDataObject::valueItem(k), String("edited"));
            if (pressOk)
                EXPECT_TRUE(driver.ok());
            else
                driver.cancel();
        });
        EXPECT_EQ(dialog->doModal(), pressOk ? IDOK : IDCANCEL);
        EXPECT_EQ(currentValues(), before) << (pressOk ? "OK" : "Cancel");
        EXPECT_EQ(text(m_class->getBaseClassName()), "AbstractList");
    }
}

TEST(DataObjectDialog, DescriptionsLongerThanFortyCharactersAreCut) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {std::string(40, 'a'), std::string(40, 'a')},
        {std::string(40, 'a') + "b", std::string(40, 'a') + " ..."},
        {std::string(200, 'c'), std::string(40, 'c') + " ..."},
    };
    for (const Case& c : cases) {
        SmartObject<ObjectString> object = makeObject<ObjectString>(String(c.text.c_str()));
        EXPECT_EQ(text(DlgDataObject::describe(object.get())), c.shown) << c.text;
        SmartObject<DlgDataObject> dialog = makeObject<DlgDataObject>(object.get());
        dialog->prepare();
        EXPECT_EQ(text(dialog->getText(DlgDataObject::ITEM_DESCRIPTION)), c.shown);
        // The string's own field shows it whole.
        EXPECT_EQ(text(dialog->getText(DlgDataObject::valueItem(0))), c.text.empty() ? "null" : c.text);
    }
}

// A class that declares no fields shows those of its bases only.
TEST(DataObjectDialog, ClassWithoutFieldsOfItsOwnShowsItsBases) {
    SmartObject<ObjectValue> object = makeObject<ObjectValue>();
    ASSERT_EQ(ObjectValue::s_class.getFields(), nullptr);
    SmartObject<DlgDataObject> dialog = makeObject<DlgDataObject>(object.get());
    dialog->prepare();
    JFormContainer* form = dialog->getContainer();
    SmartObject<VectorObject> names = DataObjectActions::getPropertyNames(&ObjectValue::s_class);
    ASSERT_EQ(form->getItemCount(), 4 + 2 * names->size());
    EXPECT_EQ(text(form->getText(DlgDataObject::ITEM_CLASS_NAME)), "ObjectValue");
    EXPECT_EQ(dialog->m_nLabelWidth, 11);
    // The empty dialog of the class record shows nothing and fails nothing.
    SmartObject<DlgDataObject> empty = makeObject<DlgDataObject>();
    empty->prepare();
    EXPECT_EQ(empty->getContainer()->getItemCount(), 0);
}

TEST_F(DataObjectDialogTest, PropertiesOfTheObjectBrowserOpensIt) {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    registerDataObjectActions(actions);
    registerDataObjectDialog();
    ObjectActionContext ctx(m_class, actions.get());
    EXPECT_EQ(actions->getCommandState(&ctx, String::valueOf(kCommandProperties)), 1);
    std::string shown;
    Script::get().answerDialog([&](DialogDriver& driver) {
        shown = driver.describe();
        driver.cancel();
    });
    actions->performCommand(&ctx, kCommandProperties);
    EXPECT_EQ(Script::get().getPendingCount(), 0);
    EXPECT_NE(shown.find("DataObject"), std::string::npos) << shown;
    EXPECT_NE(shown.find("m_baseClass"), std::string::npos) << shown;
    EXPECT_NE(shown.find("AbstractList"), std::string::npos) << shown;
    setDataObjectPropertiesDialog(nullptr);
}

// The dialog's form as its window shows it, for a person to look at.
TEST_F(DataObjectDialogTest, PictureOfTheDialog) {
    SmartObject<DlgDataObject> dialog = makeObject<DlgDataObject>(m_class);
    dialog->prepare();
    JFormContainer* form = dialog->getContainer();
    SmartObject<Object> window = globalRuntime()->createObject(String("JFrameAutoClose"));
    Frame* frame = queryInterfaceOf<Frame>(window.get(), IID_Frame);
    ASSERT_NE(frame, nullptr);
    frame->setTitle(dialog->getTitle());
    Dimension size = form->getPreferredSize();
    frame->setBounds(0, 0, size.m_nWidth, size.m_nHeight);
    frame->add(form, "Center");
    frame->show();
    drainEvents();
    EXPECT_NE(grab(form, "dialog-data-object"), "");
    Pixels pixels = grabPixels(form);
    EXPECT_GT(pixels.width, 200);
    EXPECT_GT(pixels.height, 200);
    frame->close();
    drainEvents();
}

}  // namespace

}  // namespace DataObjectDialogTestLocal
