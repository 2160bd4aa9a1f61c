// Stand-in for the component the generated dialogs hold: the operations
// they call on it, whatever kind of item it is.
class Component {
    public void setEnabled(boolean enabled) {}
    public void setVisible(boolean visible) {}
    public void setEchoChar(char echo) {}
}
