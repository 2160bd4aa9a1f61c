#include "Registration.h"

#include "AboutDialog.h"
#include "Wendle.h"

#include "actions/ActionOptions.h"
#include "actions/ActionRegistry.h"
#include "actions/BuiltInViewers.h"
#include "actions/NotepadAction.h"
#include "actions/CabActions.h"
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

// Each phase lists its registration calls in their fixed order. Of the
// subsystems that fill them the file sets, the log and the text parsers and
// tokenizers are part of the program so far; projects, viewers, formats,
// build and debug join later.
namespace {

// Phase 1: object actions of every subsystem into the dispatcher.
void registerObjectActionsPhase(ObjectActions* actions) {
    registerFileSetActions(actions);
    registerPropertyObjectActions(actions);
    registerDataObjectActions(actions);
    registerTokenObjectActions(actions);
    // The source model's own handlers, the object pool's among them.
    registerCodeModelActions(actions);
    registerBmpActions(actions);
    registerPngActions(actions);
    registerPsdActions(actions);
    registerGifActions(actions);
    registerJpegActions(actions);
    registerInstructionActions(actions);
    registerResourceActions(actions);
    registerTextViewerOptionsActions(actions);
    registerStgClasses(actions);
    registerProjectActions(actions);
    registerXmlObjectActions(actions);
    registerVbFormActions(actions);
    registerWebLogActions(actions);
    registerLogViewer(actions);
    registerFindAction(actions);
    registerPEActions(actions);
    registerBuildActions(actions);
}

// Phase 2: parser classes and file actions into the action registry.
void registerFileActionsPhase() {
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTavrelClasses();
    registerTokenizerTextClasses();
    registerTokenizerSQLClasses();
    registerTokenizerVbpClasses();
    registerTokenizerVBClasses();
    registerTokenizeHTMLClasses();
    registerParserXmlClasses();
    registerParserCClasses();
    registerParserIniClass();
    registerParserTavrelClasses();
    registerParserVbpClass();
    registerParserVBClasses();
    registerParserTextClass();
    registerParserRCClasses();
    registerDspParsers();
    registerTokenizerCobolClasses();
    registerParserCobolClass();
    registerTokenizerLogClasses();
    registerParserLogClasses();
    registerTokenizerEmailClasses();
    registerParserEmailClass();
    registerFormaterXmlClass();
    registerBinaryParserClasses();
    registerZipParser();
    registerRiffParser();
    registerCabParser();
    // Before the binary parse action is filed, so that it finds the parsers.
    registerTarClasses();
    registerGzipClasses();
    registerDbxParser();
    registerClassFileParser();
    registerPictureClasses();
    registerPngParser();
    registerPngRenderer();
    registerBmpParser();
    registerTiffParser();
    registerJpegParser();
    registerGifParser();
    registerGifDecoder();
    registerGifEncoder();
    registerPsdParser();
    registerFormaterCppClasses();
    registerFormaterJavaClasses();
    // Within one name the registry tries actions in the order added: the
    // object-file "parse" first, the general text and binary ones last.
    // Filed once per process, however often the phase runs.
    static bool s_bFiled = false;
    if (s_bFiled) return;
    s_bFiled = true;
    IActionRegistry* registry = globalActionRegistry();
    registerObjectFileParseAction(registry);
    registerPEParser(registry);
    registerTlbParser(registry);
    registerTokenizeAction(registry);
    registerTextParseAction(registry);
    registerBinaryParseAction(registry);
    registerZipActions(registry);
    registerGzipParser(registry);
    registerTarParser(registry);
    registerStgActions(registry);
    registerCabActions(registry);
    registerCppFormatAction(registry);
    registerJavaFormatAction(registry);
    registerBinaryViewAction(registry);
    registerNotepadAction(registry);
}

// Phase 3: document viewers into the viewer registry.
void registerDocViewersPhase() {
    IDocViewerRegistryConfig* viewers = globalDocViewerRegistry();
    registerTextFileEditorViewer(viewers);
    registerBinaryFileViewer(viewers);
    registerImageViewer(viewers);
    registerStgDocViewer(viewers);
    registerObjectTreeViewer(viewers);
    registerObjectTableViewer(viewers);
    // Both bind class FileSet: the tabbed viewer, whose first tab is the
    // table, comes last so that it is the one a folder opens in.
    registerFileSetTableViewer(viewers);
    registerFileSetViewer(viewers);
    registerDataFileViewer(viewers);
    DocViewerRegistryImpl::setBigStreamLoader(&loadBigStreamOnWorker);
}

// The "Diagram" tab of a file set shows the graph of its class view.
SmartObject<Object> classGraphOf(Object* classViewer) {
    return getClassGraph(classViewer);
}

// Phase 4: the window, viewer and browser classes made by name, and the
// file-set drivers and nodes that archives make by name.
void registerClassesPhase() {
    registerLogClasses();
    registerFileSetTypeClasses();
    registerFileSetClasses();
    setFolderListing(fileSetFolderListing());
    registerDiskVolumesClasses();
    registerNamedFileSetClasses();
    registerArchiveFileSetTypeClasses();
    registerMemFileSetClasses();
    registerReadOnlyFileSetTypeClasses();
    registerFileListClasses();
    registerDocViewerClasses();
    // The code tree's filters ask the source model's classes.
    registerCodeModelClasses();
    registerCppJavaTreeViewerClass();
    registerFileSetTreeViewerClass();
    registerFileSetBrowserClass();
    registerSettingsPageClasses();
    registerVcDialogClasses();
    // The revision engine's tree and exceptions, which archives make by name.
    registerRevisionTreeClasses();
    registerRcsExceptionClasses();
    registerAboutDialogClass();
    // The program's own dialogs are laid out from their templates.
    registerLiveDialogClasses();
    registerWin32WindowCreateClass();
    registerDataObjectDialog();
    Wendle::registerCodeObject();
    // The debug-symbol objects shown under an executable's module node.
    registerDebugSymbolClasses();
    registerGraphClasses();
    registerClassSetViewers();
    TabFileSetViewer::setClassGraphSource(&classGraphOf);
    // The runtime inspector: the "Process" tab and its tables.
    registerProcessViewerClasses();
    // Project files and the C++ tool settings are read by class name.
    registerBuildModelClasses();
    registerCppCompilerSettingsClasses();
    registerCppLogItemClasses();
    // The database layer's classes, made by name for data-source lists.
    registerOdbcDatabaseClasses();
    registerOdbcTypeClasses();
    registerOdbcRecordsetClasses();
    registerOdbcCatalogClasses();
    registerArchivedTableClasses();
}

}  // namespace

void registerAll() {
    // The dispatcher keeps the action registry it finds when it is made.
    installActionRegistry();
    ObjectActions* actions = globalObjectActions();
    registerObjectActionsPhase(actions);
    registerFileActionsPhase();
    registerDocViewersPhase();
    registerClassesPhase();
}

// The Java file actions, the object actions of the Java tools and the
// debugger's follow the four phases.
void registerAllModules() {
    registerAll();
    registerJavaBuildAction(globalActionRegistry());
    registerJavaTools(globalActionRegistry());
    registerJavaDebugAction(globalActionRegistry());
    registerJavaObjectActions(globalObjectActions());
    registerDebuggerActions(globalObjectActions());
}

// Releases the C++ and JDK tool settings and the text viewer settings once they exist;
// every other registry keeps its contents until the process ends.
void unregisterAll() {
    unregisterJavaDebugAction();
    unregisterBuildActions();
    releaseJavaSettings();
    unregisterTextViewerOptionsActions(nullptr);
    globalDebugSymbolHandler().cleanup();
}

void unregisterAllModules() { unregisterAll(); }
