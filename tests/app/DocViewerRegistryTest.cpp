// The document-viewer registry and its entries: lookups by extension, class
// chain and generic entry; the workspace's folders and files found from
// FileSet and DataFile; the text or binary choice on real files; and the
// detached frame that shows a component (grabbed into test-output).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "actions/BuiltInViewers.h"
#include "actions/DocViewerRegistry.h"
#include "actions/DocViewers.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "io/FileSystem.h"
#include "io/Stream.h"
#include "lang/Throwable.h"
#include "larkwin/Toolkit.h"
#include "larkwin/BinaryViewer.h"
#include "larkwin/Images.h"
#include "larkwin/TestSeams.h"
#include "larkwin/TextViewer.h"
#include "props/ObjectValue.h"
#include "Registration.h"
#include "actions/LogItems.h"
#include "util/Vector.h"

namespace DocViewerRegistryTestLocal {

namespace {

// A component made by name that takes any object but one whose text is
// "refuse", and reads any file whose path does not contain "refuse".
class ProbeViewer : public WithInterfaces<JComponent, IObjectViewer, ISaveFile> {
    LARK_DECLARE_CLASS(ProbeViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    ProbeViewer() { ++s_live; }
    ~ProbeViewer() override { --s_live; }

    Object* getObject() override { return m_pObject.get(); }
    void setObject(Object* object) override {
        m_pObject = object && !object->toString().equals(String("refuse")) ? object : nullptr;
    }
    ObjectActions* getOwner() override { return m_pOwner; }
    void setOwner(ObjectActions* owner) override { m_pOwner = owner; }
    bool saveFile(const String&) override { return false; }
    bool loadFile(const String& path) override {
        m_strPath = path;
        return path.indexOf(String("refuse")) < 0;
    }

    static int s_live;
    SmartObject<Object> m_pObject;
    ObjectActions* m_pOwner = nullptr;
    String m_strPath;
};

int ProbeViewer::s_live = 0;

LARK_IMPLEMENT_CLASS(ProbeViewer, JComponent)
LARK_BEGIN_INTERFACE_MAP(ProbeViewer, JComponent)
LARK_INTERFACE(ProbeViewer, IObjectViewer)
LARK_INTERFACE(ProbeViewer, ISaveFile)
LARK_END_INTERFACE_MAP()

// An entry whose file answer is a text naming it, nothing, or a throw.
class FakeEntry : public DocViewerHelper {
public:
    enum Answer { kComponent, kNothing, kException, kError };
    FakeEntry(const char* name, Answer answer = kComponent) : m_name(name), m_answer(answer) {}
    String getName() override { return String(m_name); }
    void openFile(SmartObject<Object>& component, const String&, IDocViewerRegistry*) override {
        ++calls;
        if (m_answer == kException) throw new IOException(String("cannot read"));
        if (m_answer == kError) throw new Error(String("broken"));
        component = nullptr;
        if (m_answer == kComponent) {
            SmartObject<ObjectString> made = makeObject<ObjectString>(String(m_name));
            component = made.get();
        }
    }
    int calls = 0;

private:
    const char* m_name;
    Answer m_answer;
};

std::string textOf(Object* object) { return object ? object->toString().c_str() : "(null)"; }

std::string classOf(Object* object) { return object ? object->getClass()->getClassName().c_str() : "(null)"; }

// A stream that cannot go back, over bytes.
class OneWayStream : public WithInterfaces<CodeObject, InputStream> {
public:
    explicit OneWayStream(std::string bytes, bool fail = false) : m_bytes(std::move(bytes)), m_bFail(fail) {}
    int available() override { return int(m_bytes.size() - m_pos); }
    void close() override {}
    void mark(int) override {}
    bool markSupported() override { return false; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override {
        if (m_bFail) throw new IOException(String("Input/output error"));
        return m_pos < m_bytes.size() ? (unsigned char)m_bytes[m_pos++] : -1;
    }
    int read(unsigned char* b, int off, int len) override {
        if (m_bFail) throw new IOException(String("Input/output error"));
        int n = 0;
        while (n < len && m_pos < m_bytes.size()) b[off + n++] = (unsigned char)m_bytes[m_pos++];
        return n == 0 && len > 0 ? -1 : n;
    }
    void reset() override { throw new IOException(String("mark not supported")); }
    int32_t skip(int32_t) override { return 0; }

private:
    std::string m_bytes;
    size_t m_pos = 0;
    bool m_bFail;
};

class DocViewerRegistryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerAll();
        if (!globalRuntime()->findClass(ProbeViewer::s_className)) ProbeViewer::registerCodeObject();
    }
    void SetUp() override { m_registry = makeObject<DocViewerRegistryImpl>(); }
    void TearDown() override {
        for (auto& frame : m_frames)
            if (Frame* f = queryInterfaceOf<Frame>(frame.get(), IID_Frame)) f->close();
        m_frames.clear();
        larkwin::testing::drainEvents();
    }

    SmartObject<Object> openFile(const char* path) {
        SmartObject<Object> component;
        m_registry->openFile(component, String(path));
        return component;
    }
    SmartObject<Object> openStream(InputStream* in) {
        SmartObject<Object> component;
        m_registry->openStream(component, in);
        return component;
    }

    SmartObject<DocViewerRegistryImpl> m_registry;
    std::vector<SmartObject<Object>> m_frames;
};

}  // namespace

// Extensions compare lower-cased; a bound extension asks only its entry;
// files without one go to the generic entries in the order registered, the
// first that answers wins; an Exception counts as no answer, other
// throwables are not swallowed.
TEST_F(DocViewerRegistryTest, FilesGoByExtensionThenToGenericEntriesInOrder) {
    FakeEntry text("text"), silent("silent", FakeEntry::kNothing), failing("failing", FakeEntry::kException),
        generic("generic"), broken("broken", FakeEntry::kError);
    m_registry->registerExtension(String("TXT"), &text);
    m_registry->registerExtension(String(), &silent);
    m_registry->registerExtension(String(), &failing);
    m_registry->registerExtension(String(), &generic);
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/src/A.TXT", "text"},   {"/src/a.txt", "text"},      {"README", "generic"},
        {"/src/b.c", "generic"},  {"/src/dir.d/Makefile", "generic"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(openFile(c.path)), c.expected) << c.path;
    EXPECT_EQ(text.calls, 2);
    EXPECT_EQ(silent.calls, 3);
    EXPECT_EQ(failing.calls, 3);

    // Unbinding: the extension falls back to the generic entries, the first
    // generic record of the entry leaves the list; names stay known.
    m_registry->unregisterExtension(String("txt"), &text);
    m_registry->unregisterExtension(String(), &generic);
    EXPECT_EQ(textOf(openFile("/src/a.txt")), "(null)");
    EXPECT_EQ(m_registry->getViewer(String("generic")), &generic);
    EXPECT_EQ(m_registry->getViewer(String("nothing")), nullptr);

    m_registry->registerExtension(String("bad"), &broken);
    bool thrown = false;
    try {
        openFile("x.bad");
    } catch (Throwable* e) {
        thrown = true;
        Throwable::Delete(e);
    }
    EXPECT_TRUE(thrown);
}

// Objects go up their class chain; a component that takes the object wins,
// one that refuses it is released and the result is null; a component opened
// for a file reports to the registry's dispatcher.
TEST_F(DocViewerRegistryTest, ObjectsWalkTheClassChainAndComponentsMayRefuse) {
    ClassDocViewer probe(String("ProbeViewer"));
    m_registry->registerClass(&ObjectValue::s_class, &probe);
    SmartObject<ObjectString> accepted = makeObject<ObjectString>(String("shown"));
    SmartObject<ObjectString> refused = makeObject<ObjectString>(String("refuse"));
    SmartObject<Vector> unbound = makeObject<Vector>();
    int live = ProbeViewer::s_live;

    SmartObject<Object> component;
    m_registry->findViewer(component, accepted);
    ASSERT_EQ(classOf(component), "ProbeViewer");
    auto* viewer = static_cast<ProbeViewer*>(component.get());
    EXPECT_EQ(viewer->getObject(), static_cast<Object*>(accepted.get()));
    EXPECT_EQ(viewer->getOwner(), globalObjectActions());
    component = nullptr;
    m_registry->findViewer(component, refused);
    EXPECT_FALSE(component);
    m_registry->openObjectByClass(component, unbound);
    EXPECT_FALSE(component);
    EXPECT_EQ(ProbeViewer::s_live, live);

    // createViewer: the class itself, or its nearest base when asked.
    m_registry->createViewer(component, &ObjectString::s_class, false);
    EXPECT_FALSE(component);
    m_registry->createViewer(component, &ObjectString::s_class, true);
    EXPECT_EQ(classOf(component), "ProbeViewer");
    m_registry->unregisterClass(&ObjectValue::s_class);
    m_registry->createViewer(component, &ObjectString::s_class, true);
    EXPECT_FALSE(component);

    // Files through the same entry, with the dispatcher set here.
    SmartObject<ObjectActions> own = makeObject<ObjectActions>();
    m_registry->setObjectActions(own);
    m_registry->registerExtension(String("probe"), &probe);
    component = openFile("/data/ok.PROBE");
    ASSERT_EQ(classOf(component), "ProbeViewer");
    EXPECT_EQ(std::string(static_cast<ProbeViewer*>(component.get())->m_strPath.c_str()), "/data/ok.PROBE");
    EXPECT_EQ(static_cast<ProbeViewer*>(component.get())->getOwner(), own.get());
    EXPECT_FALSE(openFile("/data/refuse.probe"));
    component = nullptr;
    EXPECT_EQ(ProbeViewer::s_live, live);
}

// The entry objects on their own: an unknown component class answers null
// everywhere; two entries naming one class are one entry, the first.
TEST_F(DocViewerRegistryTest, EntriesOfUnknownClassesAnswerNullAndNamesAreUnique) {
    ClassDocViewer missing(String("NoSuchViewerClass"));
    SmartObject<ObjectString> object = makeObject<ObjectString>(String("x"));
    SmartObject<Object> component;
    missing.createViewer(component, nullptr);
    EXPECT_FALSE(component);
    missing.openObject(component, object, nullptr);
    EXPECT_FALSE(component);
    missing.openFile(component, String("/etc/hostname"), nullptr);
    EXPECT_FALSE(component);
    missing.openNamed(component, String("n"), nullptr, nullptr);
    EXPECT_FALSE(component);
    EXPECT_FALSE(missing.getOptions());
    EXPECT_EQ(missing.AddRef(), 1u);
    EXPECT_EQ(missing.Release(), 1u);

    ClassDocViewer first(String("ProbeViewer")), second(String("ProbeViewer"));
    m_registry->addViewer(&first);
    m_registry->registerClass(&ObjectString::s_class, &second);
    EXPECT_EQ(m_registry->getViewer(String("ProbeViewer")), &first);
    m_registry->registerClassByName(&Vector::s_class, String("ProbeViewer"));
    m_registry->registerClassByName(&ObjectValue::s_class, String("Unknown"));
    SmartObject<Vector> vector = makeObject<Vector>();
    m_registry->openObjectByClass(component, vector);
    EXPECT_EQ(classOf(component), "ProbeViewer");
    m_registry->createViewer(component, &ObjectValue::s_class, false);
    EXPECT_FALSE(component);

    // The entry is found by the name it reports, through its interface.
    IDocViewer* viewer = queryInterfaceOf<IDocViewer>(static_cast<CodeObject*>(&first), IID_IDocViewer);
    ASSERT_EQ(viewer, static_cast<IDocViewer*>(&first));
    EXPECT_EQ(std::string(viewer->getName().c_str()), "ProbeViewer");
}

// The workspace: one entry for FileSet shows every folder whatever the
// node's own class; files from DataFile; a node gone from disk has none.
TEST_F(DocViewerRegistryTest, FoldersAndFilesAreFoundFromTheirBaseClasses) {
    TempDir dir;
    TempDir::write(dir / "kept.c", "int x;\n");
    TempDir::write(dir / "gone.c", "int y;\n");
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(dir.path().c_str()), driver.get());
    root->load();
    DataFile* kept = root->findFile(String("kept.c"));
    DataFile* gone = root->findFile(String("gone.c"));
    ASSERT_TRUE(kept && gone);

    ClassDocViewer probe(String("ProbeViewer"));
    ClassDocViewer rootViewer(String("BinaryFileViewer"));
    m_registry->registerClass(&RootFileSet::s_class, &rootViewer);
    m_registry->registerClass(&FileSet::s_class, &probe);
    m_registry->registerClass(&DataFile::s_class, &probe);
    SmartObject<Object> component;
    m_registry->findViewer(component, root.get());
    EXPECT_EQ(classOf(component), "ProbeViewer");
    m_registry->findViewer(component, kept);
    EXPECT_EQ(classOf(component), "ProbeViewer");
    ::unlink((dir / "gone.c").c_str());
    m_registry->findViewer(component, gone);
    EXPECT_FALSE(component);

    // Without a FileSet entry the node's own class chain answers.
    m_registry->unregisterClass(&FileSet::s_class);
    m_registry->findViewer(component, root.get());
    EXPECT_FALSE(component) << "the binary viewer takes no object";
}

// The 320-byte test on streams made here and on real files: control bytes
// other than 8, 9, 10, 13 within the first 320 bytes make a binary; the
// viewer then reads the stream from its first byte.
TEST_F(DocViewerRegistryTest, StreamsOpenAsTextOrBinaryByTheirFirstBytes) {
    std::string hundredth(200, 'a');
    hundredth[99] = '\0';
    std::string late(400, 'b');
    late[330] = '\x01';
    std::string escape = "ab\x1b[0m";
    std::string latin1 = "caf\xe9 cr\xe8me br\xfbl\xe9\xe9\r\n\tna\xefve\b";
    std::string early(319, 'c');
    early += '\x7f';
    early += '\x02';
    struct Case {
        const char* name;
        std::string bytes;
        const char* viewer;
    };
    const Case cases[] = {
        {"0 at the 100th byte", hundredth, "BinaryFileViewer"},
        {"ten printable bytes", "0123456789", "TextFileEditor"},
        {"control byte at 330", late, "TextFileEditor"},
        {"escape", escape, "BinaryFileViewer"},
        {"Latin-1 with tab, return, backspace", latin1, "TextFileEditor"},
        {"delete, then a control byte at 320", early, "TextFileEditor"},
        {"empty", "", "TextFileEditor"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir / "sample";
        TempDir::write(path, c.bytes);
        InputStreamPtr in = globalFileSystem()->openInputStream(String(path.c_str()));
        EXPECT_EQ(DocViewerRegistryImpl::isTextData(in), std::string(c.viewer) == "TextFileEditor");
        SmartObject<Object> component = openStream(in);
        ASSERT_EQ(classOf(component), c.viewer);
        if (std::string(c.viewer) == "TextFileEditor") {
            std::vector<uint8_t> shown = static_cast<TextFileEditor*>(component.get())->getTextData()->toBytes();
            EXPECT_EQ(std::string(shown.begin(), shown.end()), c.bytes);
        } else {
            std::span<const uint8_t> shown = static_cast<BinaryFileViewer*>(component.get())->getBytes();
            EXPECT_EQ(std::string(shown.begin(), shown.end()), c.bytes);
        }
        // A stream that cannot go back reaches the viewer whole too.
        SmartObject<OneWayStream> oneWay = makeObject<OneWayStream>(c.bytes);
        EXPECT_EQ(classOf(openStream(oneWay.get())), c.viewer);
    }
    EXPECT_FALSE(openStream(nullptr));
}

// Real files of the system: a program, a C header, an empty file, and a
// text that iconv writes in Latin-1.
TEST_F(DocViewerRegistryTest, RealFilesGetTheViewerTheirBytesCallFor) {
    TempDir dir;
    TempDir::write(dir / "empty", "");
    TempDir::write(dir / "utf8.txt", "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln, \xc3\xa0 bient\xc3\xb4t\n");
    int status = -1;
    std::string latin1 = runProgramOutput({"/usr/bin/iconv", "-f", "UTF-8", "-t", "LATIN1", dir / "utf8.txt"}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(latin1.find('\xfc'), std::string::npos);
    TempDir::write(dir / "latin1.txt", latin1);
    struct Case {
        std::string path;
        const char* viewer;
    };
    const Case cases[] = {
        {"/usr/bin/ls", "BinaryFileViewer"},
        {"/usr/include/stdio.h", "TextFileEditor"},
        {dir / "empty", "TextFileEditor"},
        {dir / "latin1.txt", "TextFileEditor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (::access(c.path.c_str(), R_OK) != 0) continue;
        InputStreamPtr in = globalFileSystem()->openInputStream(String(c.path.c_str()));
        SmartObject<Object> component = openStream(in);
        EXPECT_EQ(classOf(component), c.viewer);
    }
}

// A stream that fails to read gives an empty text view and a log line, not
// a crash and not nothing.
TEST_F(DocViewerRegistryTest, AnUnreadableStreamGivesAnEmptyViewAndALogLine) {
    SmartObject<ObjectActions> own = makeObject<ObjectActions>();
    m_registry->setObjectActions(own);
    SmartObject<OneWayStream> failing = makeObject<OneWayStream>("text", true);
    SmartObject<Object> component = openStream(failing.get());
    ASSERT_EQ(classOf(component), "TextFileEditor");
    EXPECT_EQ(static_cast<TextFileEditor*>(component.get())->getTextData()->getRowCount(), 1);
    ProjectLog* log = own->getProjectLog();
    ASSERT_EQ(log->getCount(), 1);
    EXPECT_NE(std::string(log->getItem(0)->toString().c_str()).find("Input/output error"), std::string::npos);

    // The direct makers answer null when the viewer cannot read the stream.
    SmartObject<OneWayStream> again = makeObject<OneWayStream>("text", true);
    m_registry->createTextViewer(component, again.get());
    EXPECT_FALSE(component);
    m_registry->createBinaryViewer(component, nullptr);
    EXPECT_FALSE(component);
}

// showViewer: a new "JFrameAutoClose" near (100, 50), as big as its
// content wants (at least 400 by 300) and wholly on the screen, with a
// border layout without gaps, the title, and the component in "Center". No
// component: no frame.
TEST_F(DocViewerRegistryTest, ShowViewerOpensADetachedFrameAroundTheComponent) {
    int made = larkwin::testing::Recorder::get().framesMade;
    SmartObject<Object> frame;
    m_registry->showViewer(frame, nullptr, String("nothing"));
    EXPECT_FALSE(frame);
    EXPECT_EQ(larkwin::testing::Recorder::get().framesMade, made);

    InputStreamPtr in = globalFileSystem()->openInputStream(String(MIROVEX_SOURCE_DIR "/app/actions/DocViewers.h"));
    SmartObject<Object> component = openStream(in);
    Component* shown = queryInterfaceOf<Component>(component.get(), IID_Component);
    ASSERT_TRUE(shown);
    m_registry->showViewer(frame, shown, String("DocViewers.h"));
    ASSERT_TRUE(frame);
    m_frames.push_back(frame);
    larkwin::testing::drainEvents();
    EXPECT_EQ(larkwin::testing::Recorder::get().framesMade, made + 1);
    EXPECT_EQ(classOf(frame), "JFrameAutoClose");
    Frame* f = queryInterfaceOf<Frame>(frame.get(), IID_Frame);
    RectangleOb bounds = f->getBounds();
    Dimension screen = getDefaultToolkit()->getScreenSize();
    EXPECT_GE(bounds.getWidth(), 400);
    EXPECT_GE(bounds.getHeight(), 300);
    EXPECT_GE(bounds.getX(), 0);
    EXPECT_GE(bounds.getY(), 0);
    EXPECT_LE(bounds.getX() + bounds.getWidth(), screen.m_nWidth);
    EXPECT_LE(bounds.getY() + bounds.getHeight(), screen.m_nHeight);
    EXPECT_EQ(std::string(f->getTitle().c_str()), "DocViewers.h");
    ASSERT_TRUE(f->getLayout());
    EXPECT_EQ(classOf(f->getLayout()), "BorderLayout");
    EXPECT_EQ(f->getLayout()->getHgap(), 0);
    EXPECT_EQ(f->getLayout()->getVgap(), 0);
    Container* container = queryInterfaceOf<Container>(frame.get(), IID_Container);
    ASSERT_TRUE(container);
    ASSERT_EQ(container->getComponentCount(), 1);
    EXPECT_EQ(container->getComponent(0), shown);
    EXPECT_EQ(std::string(container->getConstraint(shown).c_str()), "Center");
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(larkwin::testing::grab(shown, "doc-viewer-frame").empty());

    // openAndShow: found and shown, or nothing.
    ClassDocViewer probe(String("ProbeViewer"));
    m_registry->registerClass(&ObjectString::s_class, &probe);
    SmartObject<ObjectString> object = makeObject<ObjectString>(String("an object"));
    m_registry->openAndShow(frame, object, String("probe"));
    ASSERT_TRUE(frame);
    m_frames.push_back(frame);
    SmartObject<ObjectString> refused = makeObject<ObjectString>(String("refuse"));
    m_registry->openAndShow(frame, refused, String("probe"));
    EXPECT_FALSE(frame);
}

// Viewer settings: entries without settings add nothing; the text editor's
// entry lists the text views' shared settings once.
TEST_F(DocViewerRegistryTest, ViewerOptionsListTheTextViewSettingsOnce) {
    ClassDocViewer probe(String("ProbeViewer"));
    m_registry->addViewer(&probe);
    SmartObject<VectorObject> options = makeObject<VectorObject>();
    m_registry->getViewerOptions(options);
    EXPECT_EQ(options->size(), 0);
    registerTextFileEditorViewer(m_registry);
    registerBinaryFileViewer(m_registry);
    registerTextFileEditorViewer(m_registry);
    m_registry->getViewerOptions(options);
    ASSERT_EQ(options->size(), 1);
    EXPECT_EQ(options->get(0), static_cast<void*>(TextFileViewer::getGlobalOptions()));
    EXPECT_NE(m_registry->getViewer(String("TextFileEditor")), nullptr);
    EXPECT_NE(m_registry->getViewer(String("BinaryFileViewer")), nullptr);
    // By name only: no extension and no generic binding.
    EXPECT_FALSE(openFile("/usr/include/stdio.h"));
}

// A registry copied from the global one has its bindings; the program's
// own viewers are in the global one after start-up.
TEST_F(DocViewerRegistryTest, CopyFromGlobalTakesOverEveryBinding) {
    IDocViewerRegistryConfig* global = globalDocViewerRegistry();
    ASSERT_TRUE(global);
    EXPECT_EQ(global, globalDocViewerRegistry());
    EXPECT_NE(global->getViewer(String("TextFileEditor")), nullptr);
    EXPECT_NE(global->getViewer(String("ImageViewer")), nullptr);
    static FakeEntry s_global("global-generic"), s_byExtension("global-ext");
    global->registerExtension(String("gx"), &s_byExtension);
    global->registerExtension(String(), &s_global);
    m_registry->copyFromGlobal();
    EXPECT_EQ(textOf(openFile("a.GX")), "global-ext");
    EXPECT_EQ(textOf(openFile("README")), "global-generic");
    SmartObject<Object> component;
    m_registry->createViewer(component, &ObjectImage::s_class, false);
    EXPECT_EQ(classOf(component), "ImageViewer");
    global->unregisterExtension(String("gx"), &s_byExtension);
    global->unregisterExtension(String(), &s_global);

    // A dispatcher given no registry makes one by name, copied from this.
    SmartObject<ObjectActions> own = makeObject<ObjectActions>();
    own->setDocViewerRegistry(nullptr);
    ASSERT_TRUE(own->getDocViewerRegistry());
    EXPECT_NE(dynamic_cast<DocViewerRegistryImpl*>(own->getDocViewerRegistry()),
              dynamic_cast<DocViewerRegistryImpl*>(global));
    own->getDocViewerRegistry()->createViewer(component, &ObjectImage::s_class, false);
    EXPECT_EQ(classOf(component), "ImageViewer");
}

}  // namespace DocViewerRegistryTestLocal
