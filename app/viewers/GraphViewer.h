// Shows a GraphModel as boxes joined by lines in a scrolled area. A layout
// thread of the viewer's own runs a layout step about ten times a second
// and repaints, so the picture settles while the user watches; the user
// drags a node (pinned while held) and pins or unpins one with a double
// click.
//
// Threads: the layout thread holds a counted reference to its model for
// its whole run, and one mutex of the viewer covers every slice of a layout
// step, every change the mouse makes and every paint that finds it free, so
// the two threads never touch the same node at once. A step is cut into
// slices of about kSlicePairs node pairs and lets go of the mutex between
// them, so the mouse and a stop wait for one slice at most; a paint never
// waits: while a slice runs it draws the picture published after the last
// whole step. The thread member is the stop signal; the
// viewer wakes and joins a thread it stops (on a new model, a restart,
// removal from the window and destruction), so no pass outlives the viewer.
// The layout thread never asks the window system anything: it lays out in
// the visible area the last paint saw, and scroll ranges it sets reach the
// scroll bars with the next paint.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Uncounted.h"
#include "GraphModel.h"
#include "lang/Thread.h"
#include "larkwin/DocViewer.h"
#include "larkwin/ScrollComponent.h"

class GraphViewer : public WithInterfaces<JScrollComponent, IObjectViewer> {
    LARK_DECLARE_CLASS(GraphViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    static constexpr int kStepMilliseconds = 100;
    static constexpr int kScrollStep = 10;
    // Node pairs compared in one slice of a step, at least one node's row.
    static constexpr int64_t kSlicePairs = int64_t{1} << 20;
    static const Color s_selectedColor;
    static const Color s_pinnedColor;
    static const Color s_sinkColor;
    static const Color s_sourceColor;
    static const Color s_innerColor;

    GraphViewer();
    ~GraphViewer() override;

    // --- IObjectViewer ------------------------------------------------------
    // The model, no reference.
    Object* getObject() override { return m_pModel; }
    // A GraphModel becomes the model; anything else (or none) is ignored.
    void setObject(Object* object) override;
    ObjectActions* getOwner() override { return nullptr; }
    void setOwner(ObjectActions*) override {}

    // Prepares the model's layout and starts a fresh layout thread.
    void setModel(GraphModel* model);
    GraphModel* getModel() const { return m_pModel; }
    // Stops (and joins) the current layout thread and starts another.
    void start();
    bool isLayoutRunning() const;

    // --- JScrollComponent ---------------------------------------------------
    void addNotify() override;
    void removeNotify() override;
    void update(Graphics* g) override;
    void setBounds(int x, int y, int width, int height) override;
    void mouseClicked(MouseEvent*) override {}
    void mousePressed(MouseEvent* event) override;
    void mouseReleased(MouseEvent* event) override;
    void mouseEntered(MouseEvent*) override {}
    void mouseExited(MouseEvent*) override {}
    void mouseDragged(MouseEvent* event) override;
    void mouseMoved(MouseEvent*) override {}

    // The held layout size, computed from the visible area when none is
    // held; none while the visible area is empty. One reference.
    SmartObject<Dimension> getLayoutSize();
    // The layout size for a visible area, setting the scroll ranges when the
    // graph needs more room than the area has.
    SmartObject<Dimension> computeLayoutSize(const Dimension& visible);
    // One pass of the layout loop: a step and a repaint when there is a
    // layout size. Answers whether it laid out.
    bool layoutPass();
    GraphNode* getDraggedNode() const { return m_pDragged; }
    // Passes run by layout threads so far.
    int getPassCount() const { return m_nPasses.load(); }
    // Whether the last paint drew the published picture because a slice of
    // a step held the model.
    bool lastPaintWasPublished() const { return m_bPublishedPaint.load(); }
    // Test seam: run inside every slice of a step, with the model held.
    void setSliceProbe(std::function<void()> probe);
    // Nodes a slice of a step pushes apart in a model of that many nodes.
    static int32_t sliceRows(int32_t nodeCount);
    // The colour a node is drawn in.
    Color nodeColor(const GraphNode* node) const;
    // The colour of an edge by how far its drawn length is off its rest length.
    static Color edgeColor(double drawnLength, double restLength);

private:
    class Runner : public Uncounted<Runnable> {
    public:
        explicit Runner(GraphViewer* owner) : m_pOwner(owner) {}
        void run() override { m_pOwner->runLayout(); }

    private:
        GraphViewer* m_pOwner;
    };

    // The picture of the graph after a whole step, drawn while a slice runs.
    struct PublishedNode {
        int x;
        int y;
        Color color;
        String name;
    };
    struct Published {
        std::vector<PublishedNode> nodes;
        std::vector<std::pair<int32_t, int32_t>> edges;  // node indexes
        std::vector<double> restLengths;
    };

    // The part of the whole area the screen shows, in the area's pixels.
    struct ViewRect {
        int left;
        int top;
        int right;
        int bottom;
        bool meets(int x1, int y1, int x2, int y2) const;
    };
    ViewRect viewRect(const Dimension& visible) const;

    void runLayout();
    // A pass; on the layout thread owner, abandoned once the viewer stops it.
    bool runPass(Thread* owner);
    void publish();
    // The window's side takes the model through holdModel; between slices
    // the layout thread lets such a waiter go first.
    std::unique_lock<std::recursive_mutex> holdModel();
    void yieldToWindow();
    void paintPublished(Graphics* g);
    void stopThread();
    void dropLayoutSize();
    // The event's point in the coordinates of the whole area.
    void modelPoint(MouseEvent* event, int* x, int* y) const;
    void moveDragged(int x, int y);
    // Once per model: when the screen at the scroll position holds no node,
    // scrolls to the screen-sized part of the area that holds the most.
    void showFirstScreen(const Dimension& visible, const Dimension& layout);
    void drawEdge(Graphics* g, const GraphEdge* edge);
    struct NodeLook {
        int x;
        int y;
        Color color;
        const String* name;
    };
    template <class LookAt>
    static void drawNodes(Graphics* g, const ViewRect& view, int32_t count, const FontMetrics& metrics, LookAt lookAt);

    Runner m_runner;
    GraphModel* m_pModel;        // owned, never null
    Thread* m_pThread;           // owned; the current layout thread
    Dimension* m_pLayoutSize;    // owned, or none
    GraphNode* m_pDragged;       // the node the mouse holds
    bool m_bSavedFixed;          // its pin before it was picked up
    bool m_bScrollPending;       // scroll ranges set off the UI thread
    bool m_bFirstScreenPending;  // the model's first scrolled screen is not chosen yet
    bool m_bScatterPending = false;  // the model's nodes are not yet spread over the area
    Dimension m_visible;         // the visible area at the last paint
    ViewRect m_view{0, 0, 0, 0};  // the part drawn by the paint under way
    mutable std::recursive_mutex m_lock;
    std::condition_variable_any m_wake;
    std::atomic<int> m_nPasses;
    std::atomic<bool> m_bPublishedPaint{false};
    std::atomic<int> m_nWindowWaiting{0};  // window-side callers waiting in holdModel
    std::function<void()> m_sliceProbe;  // under m_lock
    std::mutex m_publishedLock;
    std::shared_ptr<const Published> m_pPublished;  // under m_publishedLock; none before a step
};

// Enters the graph model and the graph viewer in the class registry.
void registerGraphClasses();
