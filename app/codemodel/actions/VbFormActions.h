// The live preview of Visual Basic forms: a dialog built from a parsed
// form, one window-layer control per Visual Basic control, placed, sized,
// captioned and enabled as the property lines of the control's "init"
// method say. Form files measure in twips; the form's scale (ScaleWidth,
// ScaleHeight) maps its coordinates onto its client area, which the preview
// shows in dialog units, so every control sits where the form places it.
#pragma once

#include "actions/ObjectActionContext.h"
#include "larkwin/Forms.h"
#include "token/TokenDictionary.h"

class ClassC;
class ObjectActions;

class VbFormBuilder {
public:
    // Twips per dialog unit of the preview's font.
    static constexpr int kTwipsPerUnitX = 22;
    static constexpr int kTwipsPerUnitY = 24;

    VbFormBuilder() = default;
    VbFormBuilder(const VbFormBuilder&) = delete;
    VbFormBuilder& operator=(const VbFormBuilder&) = delete;

    // The preview form of a FormVB, or of the form that holds a ClassVB (the
    // form's frame with that one control); null for a class in no form.
    SmartObject<JFormContainer> build(Object* object);

    void buildForm(ClassC* form);
    // The class's property lines, to a control, or to the form without one.
    void applyInit(Component* control, ClassC* cls);
    void applyAssignment(Component* control, const Token& name, Object* value);
    void setControlProperty(Component* control, const Token& name, Object* value);
    void setFormProperty(const Token& name, Object* value);
    void createControl(ClassC* control);
    void fillControl(Component* control, ClassC* cls);
    void scaleControl(Component* control);
    // value × reference / scale: multiplied first in 32 bits, then divided.
    static int scaled(int value, int reference, int scale);

private:
    bool isWord(const Token& token, int word) const;
    // A property outside the fixed word list, named without regard to case.
    bool isNamed(const Token& token, const char* name) const;
    bool truthOf(Object* value) const;
    bool setStateProperty(Component* control, const Token& name, Object* value);
    Object* initValue(ClassC* cls, const char* property) const;
    int closingButtonId(ClassC* cls) const;
    int32_t numberOf(Object* value) const;
    String textOf(Object* value) const;
    int referenceWidth() const;
    int referenceHeight() const;
    int scaleWidth() const;
    int scaleHeight() const;
    void finishForm();

    SmartObject<JFormContainer> m_form;  // the form being filled: the preview, or a frame
    SmartObject<JFormContainer> m_preview;
    TokenDictionary* m_dictionary = nullptr;
    SmartObject<TokenArray> m_words;
    int m_clientWidth = 0;  // twips
    int m_clientHeight = 0;
    int m_scaleWidth = 0;  // 0 until the form sets it
    int m_scaleHeight = 0;
};

class VbFormActions : public ObjectActionHandler {
public:
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
};

// Builds and shows the preview of the context's object; nothing when it is
// no form and in no form. Answers the dialog shown, which stays open
// without the reference.
SmartObject<Object> showVbFormPreview(ObjectActionContext* ctx);

// Builds the handler on the first call and puts it for FormVB and ClassVB.
void registerVbFormActions(ObjectActions* actions);
