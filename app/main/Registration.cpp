#include "Registration.h"

#include <cstdlib>
#include <optional>

#include "AboutDialog.h"
#include "actions/NotepadAction.h"
#include "Wendle.h"

#include "actions/ActionOptions.h"
#include "actions/ActionRegistry.h"
#include "actions/BuiltInViewers.h"
#include "actions/CabActions.h"
#include "actions/SlicedRelease.h"
#include "actions/DocViewerRegistry.h"
#include "actions/DocViewers.h"
#include "actions/StgDocViewer.h"
#include "actions/FileActions.h"
#include "actions/FileSetActions.h"
#include "actions/FormatActions.h"
#include "actions/FindAction.h"
#include "actions/BinaryViewAction.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/JavaFormatter.h"
#include "actions/GzipActions.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "actions/StgActions.h"
#include "actions/TarActions.h"
#include "actions/ProjectActions.h"
#include "actions/ZipActions.h"
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "build/JavaSettings.h"
#include "build/dsp/ParserDsp.h"
#include "build/cpp/CppSettingsActions.h"
#include "build/java/JavaFileActions.h"
#include "build/java/JavaSettingsActions.h"
#include "build/log/CppLogItems.h"
#include "build/engine/BuildCommands.h"
#include "containers/Cab.h"
#include "odbc/ArchivedTables.h"
#include "odbc/OdbcCatalog.h"
#include "containers/Dbx.h"
#include "containers/Gzip.h"
#include "codemodel/ObjectFileC.h"
#include "containers/Riff.h"
#include "containers/Tar.h"
#include "containers/Zip.h"
#include "filesets/ArchiveFileSetType.h"
#include "filesets/DiskVolumes.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RevisionTree.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "filesets/NamedFileSet.h"
#include "filesets/ParserByteArray.h"
#include "filesets/ReadOnlyFileSetType.h"
#include "debug/DebuggerWindows.h"
#include "debug/jdb/JavaDebugger.h"
#include "java/ClassFileParser.h"
#include "revisions/SettingsPages.h"
#include "revisions/VcDialogs.h"
#include "java/actions/InstructionActions.h"
#include "images/BmpParser.h"
#include "images/actions/ImageActions.h"
#include "images/actions/GifActions.h"
#include "images/actions/JpegActions.h"
#include "images/actions/PsdActions.h"
#include "larkwin/ImageViewer.h"
#include "images/JpegParser.h"
#include "images/PngRenderer.h"
#include "images/TiffParser.h"
#include "images/GifDecoder.h"
#include "images/GifEncoder.h"
#include "images/PsdParser.h"
#include "text/TextParser.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerSQL.h"
#include "text/TokenizerTavrel.h"
#include "text/TokenizerText.h"
#include "text/TokenizerVbp.h"
#include "text/TokenizeHTML.h"
#include "langs/c/ParserC.h"
#include "text/ParserXml.h"
#include "langs/tavrel/ParserTavrel.h"
#include "langs/vb/ParserVB.h"
#include "langs/vb/ParserVbp.h"
#include "langs/vb/TokenizerVB.h"
#include "codemodel/actions/VbFormActions.h"
#include "text/ParserIni.h"
#include "text/ParserEmail.h"
#include "actions/WebLogActions.h"
#include "text/ParserLog.h"
#include "text/ParserRC.h"
#include "text/ParserCobol.h"
#include "text/ParserText.h"
#include "text/FormaterXml.h"
#include "text/actions/XmlObjectActions.h"
#include "winbin/pe/ParserPE.h"
#include "winbin/debug/DebugSymbolHandler.h"
#include "winbin/debug/DebugSymbols.h"
#include "winbin/typelib/ParserTlb.h"
#include "winbin/res/actions/ResourceActions.h"
#include "winbin/dialogs/forms/LiveDialogs.h"
#include "winbin/dialogs/forms/Win32WindowCreate.h"
#include "x86/views/PEActions.h"
#include "viewers/CppJavaTreeViewer.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/FileSetViewers.h"
#include "viewers/TabDataFileViewer.h"
#include "viewers/TabFileSetViewer.h"
#include "viewers/ClassSetViewers.h"
#include "viewers/CppJavaTreeViewer.h"
#include "viewers/GraphViewer.h"
#include "viewers/DataObjectActions.h"
#include "viewers/DlgDataObject.h"
#include "viewers/PropertyObjectActions.h"
#include "viewers/TokenObjectActions.h"
#include "viewers/CodeModelObjectActions.h"
#include "viewers/LogViewer.h"
#include "viewers/ObjectTableViewer.h"
#include "viewers/ProcessViewer.h"
#include "build/cpp/SettingsViewer.h"

// Each phase lists its registration calls in their fixed order, one call a
// line. Calls of one phase that are not the phase's own (classes the
// program's dialogs, databases and debugger make by name) follow its list.
namespace {

// Phase 1: object actions of every subsystem into the dispatcher.
void registerObjectActionsPhase(ObjectActions* actions) {
    registerFindAction(actions);
    registerFileSetActions(actions);
    registerProjectActions(actions);
    registerPropertyObjectActions(actions);
    registerDataObjectActions(actions);
    registerTokenObjectActions(actions);
    registerCodeModelActions(actions);
    registerVbFormActions(actions);
    registerXmlObjectActions(actions);
    registerResourceActions(actions);
    registerBuildActions(actions);
    registerPEActions(actions);
    registerJpegActions(actions);
    registerGifActions(actions);
    registerPsdActions(actions);
    registerBmpActions(actions);
    registerPngActions(actions);
    registerInstructionActions(actions);
    registerTextViewerOptionsActions(actions);
    registerWebLogActions(actions);
    registerStgClasses(actions);
}

// Phase 3: document viewers into the viewer registry. The table viewer of
// file sets is given none: a folder opens in the tabbed viewer, whose first
// tab is the table.
void registerDocViewersPhase() {
    IDocViewerRegistryConfig* viewers = globalDocViewerRegistry();
    registerObjectTreeViewer(viewers);
    registerObjectTableViewer(viewers);
    registerTextFileEditorViewer(viewers);
    registerBinaryFileViewer(viewers);
    registerFileSetViewer(viewers);
    registerDataFileViewer(viewers);
    registerStgDocViewer(viewers);
    registerImageViewer(viewers);
    registerFileSetTableViewer(nullptr);
    DocViewerRegistryImpl::setBigStreamLoader(&loadBigStreamOnWorker);
}

// The "Diagram" tab of a file set shows the graph of its class view.
SmartObject<Object> classGraphOf(Object* classViewer) {
    return getClassGraph(classViewer);
}

// The file-set drivers and nodes that folders and archives make by name
// (the disk, named and memory sets came with the file-set actions).
void registerFileSetDriverClasses() {
    registerFileSetTypeClasses();
    setFolderListing(fileSetFolderListing());
    registerArchiveFileSetTypeClasses();
    registerReadOnlyFileSetTypeClasses();
}

// Phase 4: the window, viewer and browser classes made by name.
void registerClassesPhase(ObjectActions* actions) {
    registerFileSetDriverClasses();
    registerLogViewer(actions);
    registerComponentExClass();
    registerClassSetViewers();
    registerCppJavaTreeViewerClass();
    registerFileSetTreeViewerClass();
    registerDocViewerClasses();
    registerFileSetBrowserClass();
    Wendle::registerCodeObject();
    registerGraphClasses();
    // Made by name too: settings pages, the revision engine's tree, the
    // program's dialogs, debug symbols, the runtime inspector, project files
    // and tool settings, and the database layer. (The log's classes come
    // with its viewer, the source model's with the C parser, the revision
    // exceptions with the archive sets.)
    registerSettingsPageClasses();
    registerVcDialogClasses();
    registerRevisionTreeClasses();
    registerAboutDialogClass();
    registerLiveDialogClasses();
    registerWin32WindowCreateClass();
    registerDataObjectDialog();
    registerDebugSymbolClasses();
    TabFileSetViewer::setClassGraphSource(&classGraphOf);
    registerProcessViewerClasses();
    registerSettingsViewerClass();
    registerBuildModelClasses();
    registerCppCompilerSettingsClasses();
    registerCppLogItemClasses();
    registerOdbcDatabaseClasses();
    registerOdbcTypeClasses();
    registerOdbcRecordsetClasses();
    registerOdbcCatalogClasses();
    registerArchivedTableClasses();
}

// An empty step of the file actions' order: it files nothing.
void registerNothing(IActionRegistry*) {}

// The file actions are filed once per process and stay filed, so the
// objects they are made of go only at the process's end, in the reverse
// order of their registration (the registries hold them unowned and never
// touch them on their own way out).
void releaseParsers() {
    releaseGzipParser();
    releaseTarParser();
    releaseStgActions();
    releaseZipActions();
}

}  // namespace

// Parser, tokenizer, formatter and container classes, then the file
// actions. Within one name the registry tries actions in the order added:
// the object-file, executable and type-library "parse" actions come before
// the general text and binary ones, which find the parsers by class.
void registerParsers(IActionRegistry* registry) {
    static bool s_bDone = false;
    if (s_bDone) return;
    registerTokenizerTextClasses();
    registerTokenizerTavrelClasses();
    registerTokenizerCodeClasses();
    registerTokenizeHTMLClasses();
    registerTokenizerCobolClasses();
    registerTokenizerVBClasses();
    registerTokenizerVbpClasses();
    registerTokenizerEmailClasses();
    registerTokenizerLogClasses();
    registerParserFrameworkClasses();
    registerParserCClasses();
    registerParserXmlClasses();
    registerDspParsers();
    registerParserRCClasses();
    registerParserTextClass();
    registerParserIniClass();
    registerParserCobolClass();
    registerParserVBClasses();
    registerParserTavrelClasses();
    registerParserVbpClass();
    registerTokenizerSQLClasses();
    registerParserEmailClass();
    registerParserLogClasses();
    registerBinaryParserClasses();
    registerObjectFileParseAction(registry);
    registerPEParser(registry);
    registerTlbParser(registry);
    registerClassFileParser();
    registerRiffParser();
    registerZipParser();
    registerZipActions(registry);
    registerCabParser();
    registerCabActions(registry);
    registerStgActions(registry);
    registerTarParser(registry);
    registerGzipParser(registry);
    registerPictureClasses();
    registerJpegParser();
    registerGifParser();
    registerGifDecoder();
    registerGifEncoder();
    registerBmpParser();
    registerPngParser();
    registerPngRenderer();
    registerTiffParser();
    registerPsdParser();
    registerDbxParser();
    // Both format actions write Java files with the Java formatter: its
    // class is there before either action looks it up.
    registerFormaterCppClasses();
    registerFormaterJavaClasses();
    registerCppFormatAction(registry);
    registerJavaFormatAction(registry);
    registerNothing(registry);
    registerNotepadAction(registry);
    registerTokenizeAction(registry);
    registerTextParseAction(registry);
    registerBinaryParseAction(registry);
    registerBinaryViewAction(registry);
    std::atexit(releaseParsers);
    s_bDone = true;
}

namespace {

// A start-up after an exit in the same process registers the same classes
// again: they are left as they are, without a trace line each.
bool s_bStartedBefore = false;

}  // namespace

void registerAll() {
    std::optional<RepeatedRegistration> repeated;
    if (s_bStartedBefore) repeated.emplace();
    s_bStartedBefore = true;
    // The dispatcher keeps the action registry it finds when it is made.
    installActionRegistry();
    ObjectActions* actions = globalObjectActions();
    registerObjectActionsPhase(actions);
    registerParsers(globalActionRegistry());
    registerDocViewersPhase();
    registerClassesPhase(actions);
}

// The Java file actions, the object actions of the Java tools and the
// debugger's follow the four phases.
void registerAllModules() {
    std::optional<RepeatedRegistration> repeated;
    if (s_bStartedBefore) repeated.emplace();
    registerAll();
    IActionRegistry* registry = globalActionRegistry();
    ObjectActions* actions = globalObjectActions();
    registerJavaBuildAction(registry);
    registerJavaTools(registry);
    registerJavaDebugAction(registry);
    registerJavaObjectActions(actions);
    registerDebuggerActions(actions);
    addCppSettingsOptions(actions);
}

// The exit: each subsystem lets go of what its registration made for this
// start-up, in the reverse order of registration, so that nothing is left
// and a later start-up in the same process registers afresh. The file
// actions stay filed (they go once per process, at its end), and so do the
// static handlers, viewer entries and actions, which the process's end
// destroys.
void unregisterAll() {
    globalDebugSymbolHandler().cleanup();
    unregisterTextViewerOptionsActions(nullptr);
    unregisterBuildActions();
    releaseProtocolRegistry();
    releaseDiskVolumes();
    // What the window was letting go of a slice at a time goes now, the
    // files of the disk tree just dropped included.
    SlicedRelease::finish();
}

// The Java tools' and the debugger's exit, in the reverse order of their
// registration, then the four phases'.
void unregisterAllModules() {
    IActionRegistry* registry = globalActionRegistry();
    removeCppSettingsOptions(globalObjectActions());
    unregisterJavaDebugAction(registry);
    releaseJavaSettings();
    unregisterJavaTools(registry);
    unregisterJavaBuildAction(registry);
    unregisterAll();
}
