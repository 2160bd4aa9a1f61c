// Stand-in for the form of a generated dialog: one method per builder step,
// with the argument types the generated source passes.
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Font;
import java.awt.Rectangle;

class DialogForm {
    public void setTitle(String title) {}
    public void setFont(Font font) {}
    public void setBackground(Color colour) {}
    public Component addButton(String text, boolean isDefault, int id) { return new Component(); }
    public Component addTextField(int columns) { return new Component(); }
    public Component addTextArea(int rows, int columns) { return new Component(); }
    public Component addChoice() { return new Component(); }
    public Component addListBox(int rows, boolean multipleSelection) { return new Component(); }
    public Component addScrollbar(int orientation) { return new Component(); }
    public Component addLabel(String text, int alignment) { return new Component(); }
    public Component addStatic(String text, int style) { return new Component(); }
    public Component addCheckbox(String text) { return new Component(); }
    public Component addRadioButton(String text) { return new Component(); }
    public void setComponentProps(Component component, boolean tabStop, boolean group, boolean border) {}
    public void setFixedSize(Dimension size) {}
    public void setItemBounds(int item, Rectangle bounds) {}
}
