// The widget side of components: private to the layer, the only place where
// its types meet Qt's.
#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "larkwin/Component.h"
#include "larkwin/ImageList.h"

// Holds a component's widget; the widget goes when the peer goes, unless
// Qt deleted it first (with its parent window).
class ComponentPeer {
public:
    ComponentPeer(JComponent* owner, QWidget* widget);
    virtual ~ComponentPeer();
    ComponentPeer(const ComponentPeer&) = delete;
    ComponentPeer& operator=(const ComponentPeer&) = delete;

    QWidget* widget() const { return m_widget.data(); }
    JComponent* owner() const { return m_pOwner; }

private:
    JComponent* m_pOwner;
    QPointer<QWidget> m_widget;
    QObject* m_pBridge;
};

// The widget of a component, made when needed; null for a null component.
QWidget* widgetOf(JComponent* component);
QWidget* widgetOf(Component* component);

QString toQString(const String& text);
String fromQString(const QString& text);
QFont toQFont(Font* font);
QColor toQColor(Color color);
QImage toQImage(const Image* image);
QIcon iconOf(ImageList* images, uint32_t iconValue);

// The module whose name the layer's messages carry: the program's, or the
// layer's own before a program registers.
const CodeModule& promptModule();

// Key codes of the layer from Qt keys; 0 for keys it has no code for.
int keyCodeOf(int qtKey);
int qtKeyOf(int keyCode);
int modifiersOf(Qt::KeyboardModifiers modifiers);

// Tool bar areas of frames by border position, and back.
Qt::ToolBarArea toolBarAreaOf(const char* position);
const char* positionOfToolBarArea(Qt::ToolBarArea area);

// UI objects live and are used on the thread of the application only.
// A widget that can say how big its content is (all its rows, up to a
// screenful), for a window sized to what it shows.
class ContentSized {
public:
    virtual ~ContentSized() = default;
    virtual QSize contentSize() const = 0;
};

// The size a widget needs to show its content: a content-sized widget's
// content, a tab sheet's chosen page under its tabs, a container's only
// child; else the widget's own hint.
QSize naturalSizeOf(QWidget* widget);

void assertUiThread();
bool isUiThread();
// Runs a call on the UI thread: at once when already there, else posted
// behind the actions waiting in the EventQueue.
void runOnUiThread(const std::function<void()>& call);
// Runs a call on the UI thread and waits for it to end: at once when
// already there, else posted as runOnUiThread posts. False, the call never
// run, when the UI thread closes before the call's turn (the posts are
// dropped and the loop no longer runs them), so a worker's wait cannot
// outlive the window.
bool runOnUiThreadAndWait(const std::function<void()>& call);
// Marks the UI thread closing (calls waiting for it are refused, and so is
// every call asked while it stays closing) or open again.
void setUiThreadClosing(bool closing);
// Marks the UI thread as waiting for another thread with no events run (a
// join), or no longer: calls waiting for it are refused, and so is every
// call asked until the last such wait has ended. Such waits nest.
void setUiThreadJoining(bool joining);

// Lays out children in five regions: North and South span the width at
// their preferred heights, West and East share the height between them at
// their preferred widths, Center takes the rest.
class BorderLayoutEngine : public QLayout {
public:
    BorderLayoutEngine(QWidget* parent, int hgap, int vgap);
    ~BorderLayoutEngine() override;

    void addWidget(QWidget* widget, const String& position);
    void setGaps(int hgap, int vgap);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    enum Region { North, South, West, East, Center, RegionCount };
    QSize measure(bool minimum) const;
    QLayoutItem* m_items[RegionCount] = {};
    int m_nHgap;
    int m_nVgap;
};
