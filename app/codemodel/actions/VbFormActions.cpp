#include "codemodel/actions/VbFormActions.h"

#include <cctype>
#include <string>
#include <typeinfo>

#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "codemodel/BlockC.h"
#include "codemodel/CodeTables.h"
#include "codemodel/MethodC.h"
#include "codemodel/Operators.h"
#include "lang/Number.h"
#include "langs/vb/ModelVB.h"
#include "langs/vb/TokenizerVB.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Layouts.h"
#include "larkwin/Menu.h"

namespace {

template <class T>
T* as(Object* object) {
    return object && T::s_class.isKindOf(object) ? static_cast<T*>(object) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// VbFormBuilder

SmartObject<JFormContainer> VbFormBuilder::build(Object* object) {
    auto* node = as<ObjectTokenized>(object);
    m_dictionary = node ? node->getDictionary() : nullptr;
    if (m_dictionary) m_words.attach(vbControlPropertyTokens(m_dictionary));
    m_preview = makeObject<JFormContainer>();
    m_form = m_preview;
    if (auto* form = as<FormVB>(object)) {
        buildForm(form);
    } else if (auto* control = as<ClassVB>(object)) {
        FormVB* owner = nullptr;
        for (Object* up = control->getParent(); up && !owner; up = as<ObjectTokenized>(up) ? as<ObjectTokenized>(up)->getParent() : nullptr)
            owner = as<FormVB>(up);
        if (!owner) return SmartObject<JFormContainer>();
        applyInit(nullptr, owner);
        createControl(control);
    }
    finishForm();
    return m_preview;
}

void VbFormBuilder::buildForm(ClassC* form) {
    applyInit(nullptr, form);
    for (int i = 0; i < form->getChildCount(); i++)
        if (auto* control = as<ClassC>(form->getChild(i))) createControl(control);
}

void VbFormBuilder::applyInit(Component* control, ClassC* cls) {
    if (!m_words || !cls) return;
    MethodC* init = cls->findMethod(m_words->get(VBWord::kInit));
    if (!init) return;
    for (int i = 0; i < init->getChildCount(); i++) {
        auto* assignment = as<AssignmentExpressionC>(init->getChild(i));
        auto* name = assignment ? as<IdentifierExpressionC>(assignment->m_left) : nullptr;
        if (name && typeid(*name) == typeid(IdentifierExpressionC)) applyAssignment(control, name->m_name, assignment->m_right);
    }
}

// Only constant values are used: a string, a number, or a word kept as a
// constant; expressions are skipped.
void VbFormBuilder::applyAssignment(Component* control, const Token& name, Object* value) {
    if (!as<ConstantIdentifierC>(value) && !as<ConstantIntegerC>(value)) return;
    if (control) setControlProperty(control, name, value);
    else setFormProperty(name, value);
}

bool VbFormBuilder::isWord(const Token& token, int word) const { return m_words && token.equals(m_words->get(word)); }

// A number read from a value that is no number is -1; a negative number is
// kept as its sign and digits.
int32_t VbFormBuilder::numberOf(Object* value) const {
    if (auto* integer = as<ConstantIntegerC>(value)) return integer->m_value;
    auto* constant = as<ConstantIdentifierC>(value);
    if (!constant) return -1;
    const Token& literal = constant->m_name;
    if (literal.isNumber()) return m_dictionary->getIntValue(literal);
    TokenArray* parts = literal.isGroupType() ? literal.getTokenGroup() : nullptr;
    if (parts && parts->size() == 2 && parts->get(0).isOperator(OperatorId::kMinus) && parts->get(1).isNumber())
        return static_cast<int32_t>(0u - static_cast<uint32_t>(m_dictionary->getIntValue(parts->get(1))));
    return -1;
}

// A text read from a value that is no string literal is empty.
String VbFormBuilder::textOf(Object* value) const {
    auto* constant = as<ConstantIdentifierC>(value);
    if (!constant || !constant->m_name.isString()) return String();
    return m_dictionary->getStringValue(constant->m_name);
}

// A Visual Basic truth: a number other than 0 (forms write True as -1), or
// the word True; the word False and anything else is false.
bool VbFormBuilder::truthOf(Object* value) const {
    auto* constant = as<ConstantIdentifierC>(value);
    if (constant && !constant->m_name.isNumber() && !constant->m_name.isGroupType())
        return m_dictionary->toString(constant->m_name).equalsIgnoreCase(String::borrowConstant("True"));
    return as<ConstantIntegerC>(value) || constant ? numberOf(value) != 0 : false;
}

bool VbFormBuilder::isNamed(const Token& token, const char* name) const {
    return m_dictionary && m_dictionary->toString(token).equalsIgnoreCase(String::borrowConstant(name));
}

void VbFormBuilder::setControlProperty(Component* control, const Token& name, Object* value) {
    if (isWord(name, VBWord::kCaption)) {
        m_form->setText(control, textOf(value));
        return;
    }
    if (isWord(name, VBWord::kEnabled)) {
        control->setEnabled(numberOf(value) != 0);
        return;
    }
    if (setStateProperty(control, name, value)) return;
    RectangleOb bounds = control->getBounds();
    int number = numberOf(value);
    if (isWord(name, VBWord::kLeft)) bounds.m_x = number;
    else if (isWord(name, VBWord::kTop)) bounds.m_y = number;
    else if (isWord(name, VBWord::kWidth)) bounds.m_nWidth = number;
    else if (isWord(name, VBWord::kHeight)) bounds.m_nHeight = number;
    else return;
    control->setBounds(bounds.m_x, bounds.m_y, bounds.m_nWidth, bounds.m_nHeight);
}

// What a check box, an option button, a text box or a combo box holds is
// shown as the form sets it: a check box is checked by Value 1 (and by 2,
// which Visual Basic draws as a grey check), an option button selected by
// Value True, and a text box shows its Text. A combo's list lives in the
// form's binary side file, so its Text stands as its one, selected entry.
// Other controls keep what they show.
bool VbFormBuilder::setStateProperty(Component* control, const Token& name, Object* value) {
    int item = m_form->getItemIndex(control);
    int kind = item >= 0 ? m_form->getItemKind(item) : -1;
    if (isNamed(name, "Value") && (kind == FORM_CHECKBOX || kind == FORM_RADIO_BUTTON)) {
        m_form->setBoolean(item, kind == FORM_CHECKBOX ? numberOf(value) > 0 : truthOf(value));
        return true;
    }
    if (isNamed(name, "Text") && kind == FORM_TEXT_FIELD) {
        m_form->setText(item, textOf(value));
        return true;
    }
    if (isNamed(name, "Text") && kind == FORM_CHOICE) {
        m_form->add(item, textOf(value));
        m_form->setSel(item, m_form->getEntryCount(item) - 1);
        return true;
    }
    return false;
}

// The value of the property line of that name in the class's "init", or
// null when the class sets none.
Object* VbFormBuilder::initValue(ClassC* cls, const char* property) const {
    MethodC* init = m_words && cls ? cls->findMethod(m_words->get(VBWord::kInit)) : nullptr;
    Object* found = nullptr;
    for (int i = 0; init && i < init->getChildCount(); i++) {
        auto* assignment = as<AssignmentExpressionC>(init->getChild(i));
        auto* name = assignment ? as<IdentifierExpressionC>(assignment->m_left) : nullptr;
        if (name && typeid(*name) == typeid(IdentifierExpressionC) && isNamed(name->m_name, property))
            found = assignment->m_right;
    }
    return found;
}

// A command button the form makes its Default or Cancel button, or one
// captioned OK or Cancel, ends the preview as the dialog's OK or Cancel;
// any other button does nothing, as no code runs behind the form.
int VbFormBuilder::closingButtonId(ClassC* cls) const {
    if (Object* value = initValue(cls, "Default"); value && truthOf(value)) return IDOK;
    if (Object* value = initValue(cls, "Cancel"); value && truthOf(value)) return IDCANCEL;
    Object* value = initValue(cls, "Caption");
    String text = value ? textOf(value) : String();
    std::string caption;
    for (int i = 0; i < text.length(); ++i)
        if (text.charAt(i) != '&') caption += static_cast<char>(std::tolower(static_cast<unsigned char>(text.charAt(i))));
    if (caption == "ok") return IDOK;
    if (caption == "cancel") return IDCANCEL;
    return 0;
}

// A scale of 0 would divide by nothing: it is ignored.
void VbFormBuilder::setFormProperty(const Token& name, Object* value) {
    if (isWord(name, VBWord::kCaption)) {
        m_preview->setTitle(textOf(value));
        return;
    }
    int number = numberOf(value);
    if (isWord(name, VBWord::kClientWidth)) m_clientWidth = number;
    else if (isWord(name, VBWord::kClientHeight)) m_clientHeight = number;
    else if (isWord(name, VBWord::kScaleWidth) && number != 0) m_scaleWidth = number;
    else if (isWord(name, VBWord::kScaleHeight) && number != 0) m_scaleHeight = number;
}

// The client area in dialog units; the scale in the form's own units
// (twips until ScaleWidth and ScaleHeight say otherwise).
int VbFormBuilder::referenceWidth() const { return m_clientWidth > 0 ? m_clientWidth / kTwipsPerUnitX : 1; }
int VbFormBuilder::referenceHeight() const { return m_clientHeight > 0 ? m_clientHeight / kTwipsPerUnitY : 1; }
int VbFormBuilder::scaleWidth() const {
    if (m_scaleWidth) return m_scaleWidth;
    return m_clientWidth > 0 ? m_clientWidth : kTwipsPerUnitX;
}
int VbFormBuilder::scaleHeight() const {
    if (m_scaleHeight) return m_scaleHeight;
    return m_clientHeight > 0 ? m_clientHeight : kTwipsPerUnitY;
}

// Multiplies first, keeping the low 32 bits, then divides; the quotient is
// taken in 64 bits so that the smallest number over -1 cannot trap.
int VbFormBuilder::scaled(int value, int reference, int scale) {
    auto product = static_cast<int32_t>(static_cast<uint32_t>(value) * static_cast<uint32_t>(reference));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(product) / scale));
}

void VbFormBuilder::scaleControl(Component* control) {
    RectangleOb bounds = control->getBounds();
    control->setBounds(scaled(bounds.m_x, referenceWidth(), scaleWidth()), scaled(bounds.m_y, referenceHeight(), scaleHeight()),
                       scaled(bounds.m_nWidth, referenceWidth(), scaleWidth()),
                       scaled(bounds.m_nHeight, referenceHeight(), scaleHeight()));
}

void VbFormBuilder::createControl(ClassC* cls) {
    Token type = cls->m_baseClass;
    if (type.isGroupType() && type.getTokenGroup() && type.getTokenGroup()->size() > 0)
        type = type.getTokenGroup()->get(type.getTokenGroup()->size() - 1);
    Component* control = nullptr;
    if (isWord(type, VBWord::kCommandButton)) {
        int id = closingButtonId(cls);
        control = m_form->addButton(String(), id == IDOK, id);
    }
    else if (isWord(type, VBWord::kLabel)) control = m_form->addLabel(String(), 0);
    else if (isWord(type, VBWord::kTextBox)) control = m_form->addTextField(20);
    else if (isWord(type, VBWord::kFrame)) control = m_form->addFrame(String(), 0);
    else if (isWord(type, VBWord::kCheckBox)) control = m_form->addCheckbox(String());
    else if (isWord(type, VBWord::kOptionButton)) control = m_form->addRadioButton(String());
    else if (isWord(type, VBWord::kListBox)) control = m_form->addListBox(1, false);
    else if (isNamed(type, "ComboBox")) control = m_form->addChoice();
    if (control) {
        fillControl(control, cls);
        return;
    }
    // Any other control shows as a bordered label with its name.
    Component* placeholder = m_form->addLabel(m_dictionary->toString(cls->m_name), 0);
    m_form->setBorder(placeholder);
    applyInit(placeholder, cls);
    scaleControl(placeholder);
}

void VbFormBuilder::fillControl(Component* control, ClassC* cls) {
    applyInit(control, cls);
    scaleControl(control);
    JFormContainer* frame = JFormContainer::cast(control);
    if (!frame) return;
    SmartObject<JFormContainer> outer = m_form;
    m_form = frame;
    for (int i = 0; i < cls->getChildCount(); i++)
        if (auto* inner = as<ClassC>(cls->getChild(i))) createControl(inner);
    m_form = outer;
}

// The form keeps the size of the client area, whatever its controls span.
void VbFormBuilder::finishForm() {
    if (m_clientWidth > 0 && m_clientHeight > 0)
        m_preview->setFixedSize(Dimension(m_clientWidth / kTwipsPerUnitX, m_clientHeight / kTwipsPerUnitY));
}

// ---------------------------------------------------------------------------
// The handler

void VbFormActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Preview Form"), kCommandPreviewForm);
    addFormattedMenuItems(helper.getMenu());
    helper.addSeparator();
    addStandardMenuItems(helper.getMenu(), 0);
    updateMenuStates(helper.getMenu(), ctx);
    menu = SmartObject<Menu>(helper.getMenu());
    ctx->setConsumed();
}

int VbFormActions::getCommandState(const String& command, ObjectActionContext*) {
    return Integer::parseInt(command) == kCommandPreviewForm ? 1 : 0;
}

void VbFormActions::performCommand(ObjectActionContext* ctx, int command) {
    if (command != kCommandPreviewForm) return;
    showVbFormPreview(ctx);
    ctx->setConsumed();
}

SmartObject<Object> showVbFormPreview(ObjectActionContext* ctx) {
    VbFormBuilder builder;
    SmartObject<JFormContainer> form = builder.build(ctx->m_pObject);
    if (!form) return SmartObject<Object>();
    SmartObject<Object> window = globalRuntime()->createObject(String("JDialog"));
    SmartInterface<Dialog, &IID_Dialog> dialog(static_cast<IUnknown*>(window.get()));
    if (!dialog) return SmartObject<Object>();
    dialog->setModal(false);
    dialog->setLayout(makeObject<BorderLayout>(0, 0).get());
    dialog->add(form.get(), "Center");
    dialog->setResizable(true);
    dialog->setTitle(form->getTitle());
    dialog->addNotify();
    Dimension size = form->getPreferredSize();
    Insets insets = dialog->getInsets();
    dialog->setSize(size.m_nWidth + insets.left + insets.right, size.m_nHeight + insets.top + insets.bottom);
    dialog->show();
    return window;
}

void registerVbFormActions(ObjectActions* actions) {
    static VbFormActions* s_handler = nullptr;  // kept until exit: the dispatcher holds it unowned
    if (!s_handler) s_handler = new VbFormActions();
    if (!actions) return;
    actions->put(&FormVB::s_class, s_handler);
    actions->put(&ClassVB::s_class, s_handler);
}
