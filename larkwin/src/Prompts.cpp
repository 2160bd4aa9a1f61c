#include "larkwin/Prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <cstdio>

#include "Peers.h"
#include "larkwin/Testing.h"

using larkwin::testing::PromptKind;
using larkwin::testing::Script;

const IID IID_FileDialog = {0x5A3C0060, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x60}};
static RegisterIIDHelper s_registerFileDialog("FileDialog", &IID_FileDialog);

LARK_IMPLEMENT_CLASS(JFileDialog, CodeObject)
LARK_BEGIN_INTERFACE_MAP(JFileDialog, CodeObject)
LARK_INTERFACE(JFileDialog, FileDialog)
LARK_END_INTERFACE_MAP()

namespace {

// A prompt runs on the UI thread, and the thread that asks waits for its
// answer. A UI thread that closes before the prompt's turn refuses it: the
// asker gets `refused`, the answer of a prompt closed unanswered.
template <class Result>
Result onUiThread(const std::function<Result()>& prompt, const Result& refused = Result()) {
    Result result = refused;
    runOnUiThreadAndWait([&] { result = prompt(); });
    return result;
}

QWidget* ownerWidget(Component* owner) {
    QWidget* widget = owner ? widgetOf(owner) : nullptr;
    return widget ? widget->window() : QApplication::activeWindow();
}

String withoutTrailingSlash(const String& folder) {
    int end = folder.length();
    while (end > 1 && folder.charAt(end - 1) == '/') --end;
    return end == folder.length() ? folder : folder.substring(0, end - 1);
}

// --- Message boxes -----------------------------------------------------------------------

struct Button {
    QMessageBox::StandardButton qt;
    int answer;
};

// The answer of a box closed without a choice.
int unansweredMessageBox(uint32_t style) { return (style & 0xF) == MB_OK ? IDOK : IDCANCEL; }

int showMessageBox(const char* text, const char* caption, uint32_t style) {
    QMessageBox box(ownerWidget(nullptr));
    box.setWindowTitle(QString::fromUtf8(caption));
    box.setText(QString::fromUtf8(text));
    switch (style & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    static const Button ok[] = {{QMessageBox::Ok, IDOK}};
    static const Button okCancel[] = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    static const Button yesNoCancel[] = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    static const Button yesNo[] = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    const Button* buttons = ok;
    int count = 1;
    switch (style & 0xF) {
    case MB_OKCANCEL: buttons = okCancel; count = 2; break;
    case MB_YESNOCANCEL: buttons = yesNoCancel; count = 3; break;
    case MB_YESNO: buttons = yesNo; count = 2; break;
    default: break;
    }
    int defaultAnswer = defaultMessageBoxAnswer(style);
    for (int i = 0; i < count; ++i) {
        QPushButton* button = box.addButton(buttons[i].qt);
        if (buttons[i].answer == defaultAnswer) box.setDefaultButton(button);
    }
    // Esc answers Cancel where there is one, and OK on a box with OK alone.
    if (count == 1) box.setEscapeButton(box.button(QMessageBox::Ok));
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (int i = 0; i < count; ++i)
        if (clicked && clicked == box.button(buttons[i].qt)) return buttons[i].answer;
    return unansweredMessageBox(style);
}

int messageBoxHook(const char* text, const char* caption, uint32_t style) {
    Script& script = Script::get();
    if (script.isInstalled()) {
        int answer;
        script.takeCode(PromptKind::MessageBox, std::string(caption) + ": " + text, defaultMessageBoxAnswer(style), &answer);
        return answer;
    }
    if (!QApplication::instance()) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return defaultMessageBoxAnswer(style);
    }
    std::string t(text), c(caption);
    auto show = [&] { return showMessageBox(t.c_str(), c.c_str(), style); };
    return onUiThread<int>(show, unansweredMessageBox(style));
}

// --- The wait cursor ------------------------------------------------------------------------

// Nests; a worker thread's cursor is set on the UI thread.
void waitCursorHook(bool show) {
    runOnUiThread([show] {
        larkwin::testing::Recorder& recorder = larkwin::testing::Recorder::get();
        recorder.waitCursorDepth += show ? 1 : -1;
        if (recorder.waitCursorDepth > recorder.maxWaitCursorDepth) recorder.maxWaitCursorDepth = recorder.waitCursorDepth;
        if (!QApplication::instance()) return;
        if (show)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

// --- File dialogs ---------------------------------------------------------------------------------

// "label|patterns|...||" as the dialog's filters: the label without its own
// pattern list, then the patterns, ";" becoming blanks.
QStringList nameFilters(const String& filter) {
    QStringList parts = toQString(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i].trimmed();
        if (label.isEmpty()) break;
        int open = label.lastIndexOf('(');
        if (open > 0 && label.endsWith(')')) label = label.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << label + " (" + patterns.simplified() + ")";
    }
    return filters;
}

// The extension a save dialog adds to a name typed without one: that of
// the filter's first pattern when it names one ("*.src" gives "src"); none
// for "*.*" or a list of patterns.
QString defaultSuffix(const String& filter, int index) {
    QStringList parts = toQString(filter).split('|');
    if (index < 0 || 2 * index + 1 >= parts.size()) return QString();
    QString pattern = parts[2 * index + 1].trimmed();
    if (!pattern.startsWith("*.")) return QString();
    QString suffix = pattern.mid(2);
    for (QChar c : suffix)
        if (c == '*' || c == '?' || c == ';' || c == '.' || c == ' ') return QString();
    return suffix;
}

// The chosen path with the suffix when its name has no extension of its own.
String withSuffix(const String& path, const QString& suffix) {
    if (path.isEmpty() || suffix.isEmpty()) return path;
    QString text = toQString(path);
    QString name = text.mid(text.lastIndexOf('/') + 1);
    if (name.isEmpty() || name.contains('.')) return path;
    return fromQString(text + '.' + suffix);
}

// Names what the dialog lists by its name and its kind alone. Qt's own
// provider reads a file's first bytes to tell its type, on the UI thread as
// well as on the lister's: a file that blocks its reader (/proc/kmsg, a
// device) would then hang the dialog, and reading can consume what it reads.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return QFileIconProvider::icon(Drive);
        if (info.isDir()) return QFileIconProvider::icon(Folder);
        if (info.isFile()) {
            QIcon typed = QIcon::fromTheme(byName(info).iconName());
            if (!typed.isNull()) return typed;
        }
        return QFileIconProvider::icon(File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Drive");
        if (info.isDir()) return QStringLiteral("Folder");
        if (!info.isFile()) return info.isSymLink() ? QStringLiteral("Shortcut") : QStringLiteral("Special");
        QMimeType mime = byName(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
    using QFileIconProvider::icon;

private:
    static QMimeType byName(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

// What every file and folder dialog of the layer shares: Qt's own widgets
// and an icon provider that never opens what it lists. The provider must
// outlive the dialog.
void prepareDialog(QFileDialog& dialog, NameOnlyIconProvider& icons) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
}

}  // namespace

void installPromptHooks() {
    setMessageBoxHook(messageBoxHook);
    setWaitCursorHook(waitCursorHook);
}

bool JFileDialog::show() {
    m_strPath = String();
    Script& script = Script::get();
    if (script.isInstalled()) {
        std::string shown = std::string(m_nMode == SAVE ? "save " : "open ") + m_strFilter.c_str() + " " +
                            m_strDirectory.c_str() + (m_strDirectory.isEmpty() ? "" : "/") + m_strFile.c_str();
        script.takeText(PromptKind::FileDialog, shown, &m_strPath);
        // The answer is what the user typed; the dialog adds the extension.
        if (m_nMode == SAVE) m_strPath = withSuffix(m_strPath, defaultSuffix(m_strFilter, 0));
        return !m_strPath.isEmpty();
    }
    if (!QApplication::instance()) return false;
    m_strPath = onUiThread<String>([this] {
        NameOnlyIconProvider icons;
        QFileDialog dialog(ownerWidget(m_pOwner), toQString(m_strTitle));
        prepareDialog(dialog, icons);
        dialog.setAcceptMode(m_nMode == SAVE ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(m_nMode == SAVE ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        QStringList filters = nameFilters(m_strFilter);
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        if (m_nMode == SAVE) {
            // A name typed without an extension gets that of the chosen filter.
            dialog.setDefaultSuffix(defaultSuffix(m_strFilter, 0));
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
                dialog.setDefaultSuffix(defaultSuffix(m_strFilter, static_cast<int>(filters.indexOf(chosen))));
            });
        }
        if (!m_strDirectory.isEmpty()) dialog.setDirectory(toQString(m_strDirectory));
        if (!m_strFile.isEmpty()) dialog.selectFile(toQString(m_strFile));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return String();
        return fromQString(dialog.selectedFiles().first());
    });
    return !m_strPath.isEmpty();
}

String JFileDialog::getDirectory() {
    int slash = m_strPath.lastIndexOf('/');
    if (slash < 0) return String();
    return slash == 0 ? String("/") : m_strPath.substring(0, slash - 1);
}

int DirDialog::doModal() {
    String chosen;
    Script& script = Script::get();
    if (script.isInstalled()) {
        script.takeText(PromptKind::FolderDialog, std::string(m_strTitle.c_str()) + " " + m_strFolder.c_str(), &chosen);
    } else if (QApplication::instance()) {
        chosen = onUiThread<String>([this] {
            NameOnlyIconProvider icons;
            QFileDialog dialog(ownerWidget(m_pOwner), toQString(m_strTitle), toQString(m_strFolder));
            prepareDialog(dialog, icons);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return String();
            return fromQString(dialog.selectedFiles().first());
        });
    }
    if (chosen.isEmpty()) return IDCANCEL;
    m_strFolder = withoutTrailingSlash(chosen);
    return IDOK;
}

void registerPromptClasses() { JFileDialog::registerCodeObject(); }
