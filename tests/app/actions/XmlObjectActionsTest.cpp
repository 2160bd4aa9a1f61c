// The handler of parsed markup: icons by the kind of node, its menu and
// command states, and "View As Class" on documents with and without
// element definitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../text/MarkupTestSupport.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "larkwin/Menu.h"
#include "text/actions/XmlObjectActions.h"

namespace XmlObjectActionsTestLocal {

namespace {

// Checks the handler for parsed markup, mostly through the ObjectActions dispatcher it is
// registered with, so the lookup from node to handler is tested along with the answers. The
// fixture builds a new dispatcher for each test and registers the handler there. Tests parse a
// short document, wrap a node in a context and ask for icons, command states or a command; a few
// checks call the handler itself to see its own answer.
class XmlObjectActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        texttest::registerTextClasses();
        registerXmlObjectActions(m_actions.get());
        registerXmlObjectActions(m_actions.get());  // a second call changes nothing
    }

    int imageOf(Object* node, int expanded) {
        ObjectActionContext ctx(node, m_actions.get());
        return m_actions->getImageIndex(&ctx, expanded);
    }

    // The cast gives the null argument the pointer type that the constructor expects.
    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
};

TEST_F(XmlObjectActionsTest, EachKindOfNodeShowsItsIcon) {
    // The internal DTD puts entity, element and attribute definitions into the tree beside the
    // ordinary element and its text, so one document supplies many kinds of node.
    SmartObject<HtmlDocument> root = markuptest::parseMarkup(
        "<!DOCTYPE note [<!ENTITY % flag \"on CDATA #IMPLIED\"><!ENTITY author \"me\">"
        "<!ELEMENT note (#PCDATA)><!ATTLIST note id ID #REQUIRED %flag;>]>"
        "<note id=\"n1\">text</note>");
    // Holds the first node met for each class name. The pointers own nothing, so root has to
    // outlive the list.
    std::vector<std::pair<std::string, Object*>> firstOfKind;
    // A lambda cannot refer to itself by name, so it receives itself as the first argument in
    // order to recurse.
    auto visit = [&](auto&& self, Object* node) -> void {
        std::string kind = node->getClass()->getClassName().c_str();
        bool seen = false;
        for (auto& entry : firstOfKind) seen = seen || entry.first == kind;
        if (!seen) firstOfKind.push_back({kind, node});
        auto* collection = dynamic_cast<ObjectCollection*>(node);
        if (collection && collection->hasChildren()) {
            SmartObject<VectorObject> children = collection->getChildren();
            for (int i = 0; i < children->size(); i++) self(self, static_cast<Object*>(children->get(i)));
        }
        // Properties are walked as well as children, because attributes may hang on a node without
        // being among its children.
        if (collection && collection->hasProperties()) {
            SmartObject<VectorObject> props = collection->getProperties();
            for (int i = 0; i < props->size(); i++) self(self, static_cast<Object*>(props->get(i)));
        }
    };
    // Starts at the children, so the document node is not itself visited here.
    for (int i = 0; i < root->getChildCount(); i++) visit(visit, root->getChild(i));
    int checked = 0;
    for (auto& [kind, node] : firstOfKind) {
        int closed = imageOf(node, 0), open = imageOf(node, 1);
        // The first matching class decides, so the order of these branches matters for a node that
        // belongs to more than one. Group nodes change from 0 to 1 when expanded; for the leaf
        // kinds just the closed icon is checked.
        if (EntityAttrListDef::s_class.isKindOf(node)) {
            EXPECT_EQ(closed, 0) << kind;
            EXPECT_EQ(open, 1) << kind;
        } else if (EntityDef::s_class.isKindOf(node)) {
            EXPECT_EQ(closed, 21) << kind;
        } else if (AttributeDef::s_class.isKindOf(node) || XmlAttribute::s_class.isKindOf(node)) {
            EXPECT_EQ(closed, 20) << kind;
        } else if (ElementDef::s_class.isKindOf(node)) {
            EXPECT_EQ(closed, 24) << kind;
        } else if (ObjectText::s_class.isKindOf(node)) {
            EXPECT_EQ(closed, 3) << kind;
        } else if (ObjectXml::s_class.isKindOf(node) || BlockXml::s_class.isKindOf(node)) {
            EXPECT_EQ(closed, 0) << kind;
            EXPECT_EQ(open, 1) << kind;
        } else {
            // Kinds without an expected icon are skipped and not counted.
            continue;
        }
        ++checked;
    }
    // Keeps the test from passing when the walk finds too few known kinds.
    EXPECT_GE(checked, 4);
}

TEST_F(XmlObjectActionsTest, MenuAndStatesOfferViewAsClassAndTheFormattedCommands) {
    SmartObject<HtmlDocument> root = markuptest::parseMarkup("<a><b>x</b></a>");
    Object* node = root->getChild(0);
    ObjectActionContext ctx(node, m_actions.get());
    // The dispatcher takes the context first and the command second; the handler's own
    // getCommandState takes them the other way round.
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1113")), 1);
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1110")), 1);
    XmlObjectActions handler;
    // Saved as shown: "Save Formatted..." is the markup handler's own too.
    EXPECT_EQ(handler.getCommandState(String("1115"), &ctx), 1);
    EXPECT_EQ(handler.getCommandState(String("1114"), &ctx), 0);
    SmartObject<Menu> menu;
    handler.getPopupMenu(menu, &ctx);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(ctx.isConsumed());
    MenuHelper helper(menu.get());
    // Makes the reads by index valid. The first three texts are fixed in order, while later items
    // are left open.
    ASSERT_GE(helper.getItemCount(), 4);
    EXPECT_STREQ(helper.getText(0).c_str(), "View As Class");
    EXPECT_STREQ(helper.getText(1).c_str(), "View Formatted");
    EXPECT_STREQ(helper.getText(2).c_str(), "Save Formatted...");
}

// Without element definitions there is nothing to show and nothing is said;
// with them the schemas are what the dispatcher is asked to show.
TEST_F(XmlObjectActionsTest, ViewAsClassShowsTheSchemasOfTheDtdOnly) {
    SmartObject<HtmlDocument> plain = markuptest::parseMarkup("<a x=\"1\"/>");
    ObjectActionContext none(plain.get(), m_actions.get());
    // A single baseline serves both documents, since neither command may add a log entry.
    int logged = m_actions->getProjectLog()->getCount();
    // Only the lowest bit is tested, and it is set even though this document has no schemas to
    // show.
    EXPECT_EQ(m_actions->performCommand(&none, XmlObjectActions::kCommandViewAsClass) & 1, 1);
    EXPECT_EQ(m_actions->getProjectLog()->getCount(), logged);
    EXPECT_FALSE(dtdToClassSchemas(plain.get()));

    SmartObject<HtmlDocument> typed =
        markuptest::parseMarkup("<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #IMPLIED>]><a x=\"1\"/>");
    ObjectActionContext some(typed.get(), m_actions.get());
    EXPECT_EQ(m_actions->performCommand(&some, XmlObjectActions::kCommandViewAsClass) & 1, 1);
    EXPECT_EQ(m_actions->getProjectLog()->getCount(), logged);
    // The command result and the log look the same for both documents, so the direct call to
    // dtdToClassSchemas is what tells them apart.
    EXPECT_TRUE(dtdToClassSchemas(typed.get()));
}

}  // namespace

}  // namespace XmlObjectActionsTestLocal
