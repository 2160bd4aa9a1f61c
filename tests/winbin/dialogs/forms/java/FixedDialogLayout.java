// Stand-in for the base of generated dialogs: it owns the form.
abstract class FixedDialogLayout {
    protected DialogForm m_form = new DialogForm();
    public abstract void layout();
}
