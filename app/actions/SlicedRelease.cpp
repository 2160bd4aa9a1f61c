#include "SlicedRelease.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "BackgroundWork.h"
#include "larkwin/EventQueue.h"
#include "memory/GlobalMemory.h"
#include "lang/OutOfMemory.h"
#include "larkwin/WinApp.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

namespace {

class ReleaseSlice;

struct Queue {
    std::mutex lock;
    std::deque<Object*> held;  // one reference each
    // The post that runs the next slice, or none: a post dropped unrun
    // clears it as it goes, so the next hand-over posts again.
    ReleaseSlice* posted = nullptr;
    std::vector<IClass*> listClasses{&ObjectVector::s_class};
    size_t largestSlice = 0;
    size_t slices = 0;
    std::function<void(bool)> hook;
};

Queue& queue() {
    static Queue* s_queue = new Queue;
    return *s_queue;
}

class ReleaseSlice : public RunnableAction {
public:
    ~ReleaseSlice() override { forget(); }
    void run() override {
        forget();
        SlicedRelease::releaseSlice();
    }

private:
    void forget() {
        Queue& q = queue();
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.posted == this) q.posted = nullptr;
    }
};

// Whatever a test or a start-up left queued goes before the process's
// classes report what is still alive.
void finishAtExit() { SlicedRelease::finish(); }

// Slices are run by the window application's events: without one (a tool,
// a test of the models), off its thread, or once it quits, nothing waits.
// Work that wants the room at once frees the rest first, between events
// (releaseBetweenEvents).
bool releasesAtOnce() {
    JWinApp* app = JWinApp::getApp();
    return !app || app->isQuitting() || !EventQueue::isUiThread();
}

// Whether the caller's reference is the only one: releasing any other frees
// nothing, and is done at once.
bool isLastReference(Object* object) {
    ULONG count = object->AddRef();
    object->Release();
    return count == 2;
}

// The post is made before the flag is set: a heap without room for it
// leaves the flag clear, and what is queued waits for the next hand-over or
// the end.
void postSlice() {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.posted || q.held.empty()) return;
    }
    SmartObject<ReleaseSlice> slice = makeObject<ReleaseSlice>();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.posted) return;
        q.posted = slice.get();
    }
    EventQueue::invokeLater(slice.get());
}

bool isList(Object* object) {
    IClass* cls = object->getClass();
    if (cls == &VectorObject::s_class) return true;
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    return std::find(q.listClasses.begin(), q.listClasses.end(), cls) != q.listClasses.end();
}

// A list about to go gives the children only it holds to the front of the
// queue, so they go in the next slices, before the rest; it is left empty.
void open(Object* list) {
    std::vector<Object*> children;
    auto take = [&children](Object* child) {
        if (!child || !isLastReference(child)) return;
        child->AddRef();
        children.push_back(child);
    };
    if (list->getClass() == &VectorObject::s_class) {
        auto* vector = static_cast<VectorObject*>(list);
        for (int i = 0; i < vector->size(); ++i) take(static_cast<Object*>(vector->get(i)));
        vector->clear();
    } else {
        auto* vector = static_cast<ObjectVector*>(list);
        for (int i = 0; i < vector->size(); ++i) take(vector->getObject(i));
        vector->clear();
    }
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.held.insert(q.held.begin(), children.begin(), children.end());
}

void releaseOne(Object* object) {
    if (isLastReference(object) && isList(object)) open(object);
    object->Release();
}

}  // namespace

// Never throws: destructors hand over what they held. Without room to
// queue it the object is released at once, as before; without room for the
// post it waits for the next hand-over's post or the end.
void SlicedRelease::add(SmartObject<Object> object) {
    if (!object || releasesAtOnce() || !isLastReference(object.get())) return;  // released as the argument goes
    static const bool s_atExit = std::atexit(finishAtExit) == 0;
    (void)s_atExit;
    bool queued = !ranOutOfMemory([&object] {
        std::lock_guard<std::mutex> guard(queue().lock);
        queue().held.push_back(object.get());
    });
    if (!queued) return;
    object.detach();
    ranOutOfMemory(postSlice);
}

void SlicedRelease::add(std::vector<SmartObject<Object>>& objects) {
    for (SmartObject<Object>& object : objects) add(std::move(object));
    objects.clear();
}

void SlicedRelease::addListClass(IClass* listClass) {
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (std::find(q.listClasses.begin(), q.listClasses.end(), listClass) == q.listClasses.end())
        q.listClasses.push_back(listClass);
}

// Long work on the worker walks live objects of the model's classes (a
// class-file parse seeks shared types among them): nothing is freed while
// it runs, and the slices go on once it has ended (resume).
size_t SlicedRelease::releaseSlice() {
    if (BackgroundWork::isRunning()) return 0;
    Queue& q = queue();
    std::vector<Object*> slice;
    std::function<void(bool)> hook;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        size_t count = std::min(kSlice, q.held.size());
        slice.assign(q.held.begin(), q.held.begin() + static_cast<ptrdiff_t>(count));
        q.held.erase(q.held.begin(), q.held.begin() + static_cast<ptrdiff_t>(count));
        q.largestSlice = std::max(q.largestSlice, count);
        if (count > 0) ++q.slices;
        hook = q.hook;
    }
    if (hook) hook(false);
    for (Object* object : slice) releaseOne(object);
    // Posted after the slice: what it opened is queued now.
    postSlice();
    if (hook) hook(true);
    return slice.size();
}

void SlicedRelease::resume() { ranOutOfMemory(postSlice); }

// Each ask of the loop frees one slice, so input and painting come between
// them; long work on the worker ends the wait, as it holds the slices.
void SlicedRelease::releaseBetweenEvents(const std::function<bool()>& giveUp) {
    if (getPendingCount() == 0 || !EventQueue::isUiThread()) return;
    JWinApp::runEventsUntil([&giveUp] {
        if ((giveUp && giveUp()) || BackgroundWork::isRunning()) return true;
        releaseSlice();
        return getPendingCount() == 0;
    });
}

void SlicedRelease::finish() {
    Queue& q = queue();
    for (;;) {
        Object* next;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            if (q.held.empty()) return;
            next = q.held.front();
            q.held.pop_front();
        }
        releaseOne(next);
    }
}

size_t SlicedRelease::getPendingCount() {
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().held.size();
}

size_t SlicedRelease::getLargestSlice() {
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().largestSlice;
}

size_t SlicedRelease::getSliceCount() {
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().slices;
}

void SlicedRelease::resetFigures() {
    std::lock_guard<std::mutex> guard(queue().lock);
    queue().largestSlice = 0;
    queue().slices = 0;
}

void SlicedRelease::setSliceHook(const std::function<void(bool after)>& hook) {
    std::lock_guard<std::mutex> guard(queue().lock);
    queue().hook = hook;
}
