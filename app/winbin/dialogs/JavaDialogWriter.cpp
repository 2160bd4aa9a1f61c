/*
 * Prints a dialog as Java source, a statement or block for each builder call, through one shared
 * CodeWriter. beginDialog opens the class and its constructor, the component calls fill the
 * constructor until endConstructor, and beginLayout and endLayout bracket a second method before
 * endDialog closes the class. Each add method assigns the new component to the Java variable comp,
 * and setComponentProps, setEnabled and setVisible then refer to whatever comp holds at that
 * point. Nothing here checks the order, so the caller has to keep to it.
 */
#include "winbin/dialogs/JavaDialogWriter.h"

#include "larkwin/Values.h"

JavaDialogWriter::JavaDialogWriter(OutputStream* out) : m_strCompVar("comp"), m_strFormVar("m_form") {
    m_writer.setOutput(out);
}

JavaDialogWriter::~JavaDialogWriter() = default;

// Leaves two blocks open, the class and its constructor, so two closing calls must match it:
// endConstructor for the inner one and endDialog for the outer. comp is declared as a local of the
// constructor, so statements written into layout() cannot name it.
void JavaDialogWriter::beginDialog(const String& className) {
    m_writer.writeLine("import java.awt.*;");
    m_writer.newLine();
    m_writer.writeLine(String("class ") + className + " extends FixedDialogLayout");
    m_writer.writeLine("{");
    m_writer.indent();
    m_writer.writeLine(String("public ") + className + "()");
    m_writer.writeLine("{");
    m_writer.indent();
    m_writer.writeLine(String("Component ") + m_strCompVar + ";");
}

void JavaDialogWriter::closeBlock() {
    m_writer.unindent();
    m_writer.writeLine("}");
}

void JavaDialogWriter::endConstructor() { closeBlock(); }

void JavaDialogWriter::beginLayout() {
    m_writer.newLine();
    m_writer.writeLine("public void layout()");
    m_writer.writeLine("{");
    m_writer.indent();
}

void JavaDialogWriter::endLayout() { closeBlock(); }

void JavaDialogWriter::endDialog() { closeBlock(); }

void JavaDialogWriter::setTitle(const String& title) {
    m_writer.writeMethodCall(m_strFormVar, String("setTitle"), false);
    m_writer.writeQuoted(title);
    m_writer.endCall();
}

// A null size is written as zero width and height, which keeps the statement complete.
void JavaDialogWriter::setFixedSize(Dimension* size) {
    m_writer.writeMethodCall(m_strFormVar, String("setFixedSize"), false);
    m_writer.write("new Dimension(");
    m_writer.writePoint(size ? size->m_nWidth : 0, size ? size->m_nHeight : 0);
    m_writer.writeRaw(")");
    m_writer.endCall();
}

// Without a font no statement is written. The size is passed on with its sign turned, so a size of
// 8 reaches writeFont as -8.
void JavaDialogWriter::setFont(Font* font) {
    if (!font) return;
    m_writer.writeMethodCall(m_strFormVar, String("setFont"), false);
    m_writer.write("new Font(");
    m_writer.writeFont(font->getName(), font->getStyle(), -font->getSize());
    m_writer.writeRaw(")");
    m_writer.endCall();
}

void JavaDialogWriter::setBackground(int colour) {
    m_writer.writeMethodCall(m_strFormVar, String("setBackground"), false);
    m_writer.write("new Color(");
    m_writer.writeInt(colour);
    m_writer.writeRaw(")");
    m_writer.endCall();
}

// Passing false to writeMethodCall leaves the argument list open, so the callers go on with their
// arguments and finish with endCall.
void JavaDialogWriter::beginAdd(const char* kind, const char* method) {
    m_writer.writeComment(String(kind));
    m_writer.writeAssignmentStart(m_strCompVar);
    m_writer.writeMethodCall(m_strFormVar, String(method), false);
}

void JavaDialogWriter::addButton(const String& text, bool isDefault, int id) {
    beginAdd("Button", "addButton");
    m_writer.writeQuoted(text);
    m_writer.writeComma();
    m_writer.writeBoolean(isDefault);
    m_writer.writeComma();
    m_writer.writeInt(id);
    m_writer.endCall();
}

void JavaDialogWriter::addTextField(int columns, char echo) {
    beginAdd("EditBox", "addTextField");
    m_writer.writeInt(columns);
    m_writer.endCall();
    // An echo of 0 means no masking and ends here; another character adds a second statement on
    // comp, which has to come after the one that assigns it.
    if (echo == 0) return;
    m_writer.writeMethodCall(m_strCompVar, String("setEchoChar"), false);
    m_writer.writeChar(echo);
    m_writer.endCall();
}

void JavaDialogWriter::addTextArea(int rows, int columns) {
    beginAdd("TextArea", "addTextArea");
    m_writer.writePoint(rows, columns);
    m_writer.endCall();
}

// Does not go through beginAdd, because that leaves the call open. There are no arguments to
// write, so true asks for a finished call and no endCall follows.
void JavaDialogWriter::addChoice() {
    m_writer.writeComment(String("ComboBox"));
    m_writer.writeAssignmentStart(m_strCompVar);
    m_writer.writeMethodCall(m_strFormVar, String("addChoice"), true);
}

void JavaDialogWriter::addListBox(int rows, bool multipleSelection) {
    beginAdd("ListBox", "addListBox");
    m_writer.writeInt(rows);
    m_writer.writeComma();
    m_writer.writeBoolean(multipleSelection);
    m_writer.endCall();
}

void JavaDialogWriter::addScrollbar(int orientation) {
    beginAdd("Scrollbar", "addScrollbar");
    m_writer.writeInt(orientation);
    m_writer.endCall();
}

void JavaDialogWriter::addLabel(const String& text, int alignment) {
    beginAdd("Label", "addLabel");
    m_writer.writeQuoted(text);
    m_writer.writeComma();
    m_writer.writeInt(alignment);
    m_writer.endCall();
}

void JavaDialogWriter::addStatic(const String& text, int style) {
    beginAdd("Static", "addStatic");
    m_writer.writeQuoted(text);
    m_writer.writeComma();
    m_writer.writeInt(style);
    m_writer.endCall();
}

void JavaDialogWriter::addCheckbox(const String& text) {
    beginAdd("CheckBox", "addCheckbox");
    m_writer.writeQuoted(text);
    m_writer.endCall();
}

void JavaDialogWriter::addRadioButton(const String& text) {
    beginAdd("RadioButton", "addRadioButton");
    m_writer.writeQuoted(text);
    m_writer.endCall();
}

// comp is an argument here, so this must follow the add call of the same item, before the next one
// overwrites comp.
void JavaDialogWriter::setComponentProps(bool tabStop, bool group, bool border) {
    m_writer.writeMethodCall(m_strFormVar, String("setComponentProps"), false);
    m_writer.write(m_strCompVar);
    m_writer.writeComma();
    m_writer.writeBoolean(tabStop);
    m_writer.writeComma();
    m_writer.writeBoolean(group);
    m_writer.writeComma();
    m_writer.writeBoolean(border);
    m_writer.endCall();
}

// Addresses the item by number and not through comp, because comp is local to the constructor and
// the bounds belong to layout().
void JavaDialogWriter::setItemBounds(int item, RectangleOb* bounds) {
    m_writer.writeMethodCall(m_strFormVar, String("setItemBounds"), false);
    m_writer.writeInt(item);
    m_writer.writeComma();
    m_writer.write("new Rectangle(");
    RectangleOb none;
    const RectangleOb& r = bounds ? *bounds : none;
    m_writer.writeRectangle(r.m_x, r.m_y, r.m_nWidth, r.m_nHeight);
    m_writer.writeRaw(")");
    m_writer.endCall();
}

void JavaDialogWriter::setEnabled(bool enabled) {
    m_writer.writeMethodCall(m_strCompVar, String("setEnabled"), false);
    m_writer.writeBoolean(enabled);
    m_writer.endCall();
}

void JavaDialogWriter::setVisible(bool visible) {
    m_writer.writeMethodCall(m_strCompVar, String("setVisible"), false);
    m_writer.writeBoolean(visible);
    m_writer.endCall();
}

void writeDialogTemplateSource(Win32DialogTemplate* dialog, const String& className, OutputStream* out) {
    // The writer lives for this one walk and lets go of the stream when it is destroyed, so out
    // must outlast the call.
    JavaDialogWriter writer(out);
    DialogTemplateWalker(&writer).walk(dialog, className);
}
