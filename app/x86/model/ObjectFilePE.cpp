/*
 * Builds and holds the model of an executable image as one source file of the code model. A walker
 * sets the address range and the sections first, then hands in the entry point, exports, imports
 * and relocations, since these look their addresses up in what was set before. Functions and
 * static objects go into 4096-byte pages, and tables beside the pages keep import modules, classes
 * and objects waiting at an address. When the model is filled, analyze() runs the passes of
 * CodeAnalyzer over it and then raises a flag for other threads. ObjectExe ties the finished model
 * to the bytes it points into.
 */
#include "x86/model/ObjectFilePE.h"
#include "x86/analysis/CodeAnalyzer.h"
#include "x86/analysis/MethodTracer.h"

#include "codemodel/BlockC.h"
#include "codemodel/ModelHelpers.h"
#include "lang/StringBuffer.h"
#include "larkwin/IntegerSet.h"
#include "util/HashTable.h"
#include "x86/decoder/Instruction.h"
#include "x86/model/MethodPE.h"
#include "x86/model/PagePE.h"
#include "x86/model/StaticObjectPE.h"
#include "x86/translate/TranslatedCode.h"

LARK_IMPLEMENT_CLASS(ObjectFilePE, ObjectFileC)
LARK_IMPLEMENT_CLASS(ObjectExe, ObjectVector)

using codemodel::asKind;

namespace {

// Looked up by name when a model is constructed, so the class must be registered by then for the
// model to get a dictionary.
const char* const kDictionaryClass = "TokenDictionaryCpp";
const char* const kGlobalName = "Global";
const char* const kEntryPointName = "PEMain";
// Generated names join a prefix and a number: an export without a name takes its ordinal
// (export_7), while functions and classes take a running counter (fn_1, ClassAuto_1).
const char* const kExportPrefix = "export_";
const char* const kFunctionPrefix = "fn_";
const char* const kClassPrefix = "ClassAuto_";
// Compared with the name of an exported operator to tell a virtual table from other exported data.
const char* const kVftableName = "vftable";
const char* const kUnnamedObject = "Binary";


}  // namespace

// Members left null here are made on first use and are tested before that; m_setMapped, m_vecPages
// and the three maps exist from the start. The -1 in m_nPaddingBytes means that no analysis has
// run, which is what analyze() tests.
ObjectFilePE::ObjectFilePE()
    : m_bMappedImage(false), m_nImageBase(0), m_nImageSize(0), m_setMapped(new IntegerSet()),
      m_setExtraCode(nullptr), m_nEntryPoint(0), m_vecPages(new VectorObject()), m_nPaddingBytes(-1),
      m_vecImportTables(nullptr), m_mapWaiting(new HashTable()), m_vecJumpTables(nullptr),
      m_mapClasses(new HashTableString()), m_pGlobal(nullptr), m_arrLabels(), m_mapLabels(new HashTable()),
      m_setTablesA(nullptr), m_setTablesB(nullptr), m_arrTableTargets(), m_nClassCount(0), m_nInterfaceCount(0),
      m_nStaticCount(0), m_nFunctionPointerCount(0), m_nMethodCount(0), m_nStringCount(0),
      m_nExceptionBlockCount(0) {
    m_mapWaiting->setTypes(2, 0);
    m_mapLabels->setTypes(3, 0);
    m_mapClasses->setType(0);
    // If no dictionary can be made the model still works, but makeToken() then answers empty
    // tokens.
    SmartObject<TokenDictionary> dictionary = createObjectAs<TokenDictionary>(String(kDictionaryClass));
    if (dictionary) setDictionary(dictionary);
}

ObjectFilePE::~ObjectFilePE() {
    // The view nodes first: their lists hold objects of the pages.
    m_grpViewNodes.clear();
    // Pages first: their objects link weakly to classes and imports.
    if (m_vecPages) m_vecPages->Release();
    if (m_vecJumpTables) m_vecJumpTables->Release();
    if (m_mapWaiting) m_mapWaiting->Release();
    if (m_mapLabels) m_mapLabels->Release();
    if (m_vecImportTables) m_vecImportTables->Release();
    m_grpInterfaces.clear();
    m_grpImportInterfaces.clear();
    m_grpClasses.clear();
    m_grpAutoClasses.clear();
    if (m_mapClasses) m_mapClasses->Release();
    if (m_pGlobal) m_pGlobal->Release();
    // Two of these sets are made on demand by the table code and one by addCodeRange(), so a model
    // may end with some of them still null.
    for (IntegerSet* set : {m_setMapped, m_setExtraCode, m_setTablesA, m_setTablesB})
        if (set) set->Release();
    m_arrLabels.freeStorage();
    m_arrTableTargets.freeStorage();
}

String ObjectFilePE::toString() const { return String("Code"); }

// Without a dictionary the result is an empty token, so a caller that needs the name must check
// the token or keep the text.
Token ObjectFilePE::makeToken(const String& text) {
    return m_d ? m_d->getToken(text) : Token();
}

// ---------------------------------------------------------------------------
// Image range and sections

void ObjectFilePE::setImageRange(uint32_t base, uint32_t size) {
    // Has to run before exports and relocations are added: both compare addresses with
    // m_nImageSize, and with the initial size of 0 they would find nothing inside the image.
    m_nImageBase = base;
    m_nImageSize = size;
}

void ObjectFilePE::addMappedRange(const SectionPE& section) {
    // An empty section has no last address; start + 0 - 1 would give a range that ends before it
    // begins.
    if (section.m_nVirtualSize == 0) return;
    // The set takes inclusive ends: a section at 0x1000 with size 0x200 enters as 0x1000 to
    // 0x11FF.
    m_setMapped->addRange(static_cast<int32_t>(section.m_nStart),
                          static_cast<int32_t>(section.m_nStart + section.m_nVirtualSize - 1));
}

void ObjectFilePE::setTextSection(const SectionPE& section) {
    m_secText = section;
    addMappedRange(section);
}

void ObjectFilePE::setDataSection(const SectionPE& section) {
    m_secData = section;
    addMappedRange(section);
}

void ObjectFilePE::setReadOnlyDataSection(const SectionPE& section) {
    m_secReadOnly = section;
    addMappedRange(section);
}

void ObjectFilePE::setRelocSection(const SectionPE& section) {
    m_secReloc = section;
    addMappedRange(section);
}

// A range at the text section's mapping that begins at its end or less
// than a page after it.
bool ObjectFilePE::extendsText(const SectionPE& section) const {
    // The subtraction is unsigned, so a section that starts before the end of the text wraps to a
    // huge distance and fails the test. With text at 0x1000 of size 0x1800, the end is 0x2800: a
    // section at 0x3000 is 0x800 away and extends it, one at 0x4000 is 0x1800 away and does not.
    return section.sameMapping(m_secText) &&
           section.m_nStart - (m_secText.m_nStart + m_secText.m_nVirtualSize) < kPageSize;
}

// Files a code range in one of three ways: it becomes the text section if there is none, it
// lengthens the text if it follows closely at the same mapping, or it is kept apart as extra code
// with its own bytes.
void ObjectFilePE::addCodeRange(const SectionPE& section) {
    if (!m_secText.isPresent()) {
        m_secText = section;
        return;
    }
    if (extendsText(section)) {
        // Distance from the start of the text to the start of the new range, gap included. For
        // text at 0x1000 and a range at 0x3000 it is 0x2000, so a range of size 0x600 makes the
        // text 0x2600 long.
        uint32_t gapStart = section.m_nStart - m_secText.m_nStart;
        // The bytes stay contiguous only when the text had all of its own.
        if (m_secText.m_nRawSize == m_secText.m_nVirtualSize) {
            SectionPE grown = SectionPE::make(m_secText.m_pBytes, m_secText.m_nLength, m_secText.m_nFileOffset,
                                              m_secText.m_nStart, gapStart + section.m_nVirtualSize,
                                              gapStart + section.m_nRawSize);
            m_secText = grown;
        } else {
            // Only the address range grows here. The raw size stays, because the file bytes of the
            // new range do not follow on from a text that has fewer bytes than addresses.
            m_secText.m_nVirtualSize = gapStart + section.m_nVirtualSize;
        }
        return;
    }
    // The set is made even when the range turns out to be empty, so a non-null m_setExtraCode does
    // not prove that m_extraCode has entries.
    if (!m_setExtraCode) m_setExtraCode = new IntegerSet();
    if (section.m_nVirtualSize == 0) return;
    m_setExtraCode->addRange(static_cast<int32_t>(section.m_nStart),
                             static_cast<int32_t>(section.m_nStart + section.m_nVirtualSize - 1));
    m_extraCode.push_back(section);
}

void ObjectFilePE::addDataRange(const SectionPE& section) {
    addMappedRange(section);
    m_dataRanges.push_back(section);
}

// ---------------------------------------------------------------------------
// Imports, exports and the entry point

void ObjectFilePE::addImportTable(ImportTable* table) {
    if (!table) return;
    if (!m_vecImportTables) m_vecImportTables = new VectorObject();
    m_vecImportTables->add(table);
}

// Chooses the place of an export by its address: code goes to placeCodeExport(), other addresses
// inside the image become static data, and an address past the image yields a method that belongs
// to no page. The caller gets an object in each case.
SmartObject<Object> ObjectFilePE::addExport(const String& name, int32_t ordinal, uint32_t address) {
    SmartObject<MethodPEExport> method = makeObject<MethodPEExport>();
    method->m_pFile = this;
    method->setDictionary(m_d);
    String exportName = name;
    if (exportName.isEmpty()) exportName = String(kExportPrefix) + String::valueOf(ordinal);
    method->setExport(exportName, ordinal, address);
    // Tested before the image size, so a code address beyond the declared size also comes this
    // way; placeCodeExport() then does not enter it among the waiting objects.
    if (isCodeAddress(address)) return placeCodeExport(method, address);
    if (address >= m_nImageSize) return SmartObject<Object>(method.get());
    return placeDataExport(method, address);
}

SmartObject<Object> ObjectFilePE::placeCodeExport(MethodPE* method, uint32_t address) {
    // Two exports may share one address. Both are entered as waiting, but the page takes just the
    // one that getWaiting() answers, so a function is not inserted twice.
    if (address < m_nImageSize) waitForMethod(method, address);
    // Only the first object waiting at an address takes the place there.
    if (address != 0 && getWaiting(address) == method) addToCodePage(method);
    return SmartObject<Object>(method);
}

// Replaces the method by a variable, since an address outside the code cannot be a function. Up to
// here the method served to carry the parsed name, type and namespace, and these move over to the
// variable.
SmartObject<Object> ObjectFilePE::placeDataExport(MethodPE* method, uint32_t address) {
    // The cast holds because addExport(), the one caller, passes a MethodPEExport.
    MethodPEExport* exported = static_cast<MethodPEExport*>(method);
    SmartObject<VariablePE> variable;
    if (method->m_operator && method->tokenToString(method->m_name).equals(String(kVftableName))) {
        SmartObject<VariablePEVftableExport> table = makeObject<VariablePEVftableExport>();
        table->m_name = String(kVftableName);
        table->setType(getDwordArrayType());
        table->m_namespace = method->m_namespace;
        table->m_nOrdinal = exported->m_nOrdinal;
        table->m_strExportName = exported->m_strExportName;
        variable = table.get();
    } else {
        SmartObject<VariablePEExport> data = makeObject<VariablePEExport>();
        data->m_name = method->getName();
        data->setType(method->m_returnType);
        data->m_nOrdinal = exported->m_nOrdinal;
        data->m_strExportName = exported->m_strExportName;
        variable = data.get();
    }
    variable->m_static = 1;
    // The variable takes the method's place in its class or namespace.
    if (ObjectBlock* parent = asKind<ObjectBlock>(method->getParent())) {
        if (NamespaceC::s_class.isKindOf(parent)) {
            // Holds a reference to the parent while its child is exchanged.
            SmartObject<ObjectBlock> holder(parent);
            // Read before the removal, so that the assignment below does not depend on the state
            // in which remove() leaves the method.
            NamespaceC* scope = method->m_namespace;
            holder->remove(method);
            holder->add(variable);
            // Only a virtual table keeps the namespace it was found in.
            if (!VariablePEVftableExport::s_class.isKindOf(variable.get())) variable->m_namespace = nullptr;
            else variable->m_namespace = scope;
        }
    }
    SmartObject<StaticObjectPE> object = makeObject<StaticObjectPE>();
    object->m_nAddress = address;
    object->m_pFile = this;
    object->setTyped(variable);
    // The object is entered as waiting and also put into its page, without the test for an earlier
    // object at the address that code exports go through.
    waitForMethod(object, address);
    if (PagePE* page = getPage(address, true)) page->insert(object, static_cast<int32_t>(address));
    return SmartObject<Object>(object.get());
}

void ObjectFilePE::setEntryPoint(uint32_t address) {
    m_nEntryPoint = address;
    // The entry point is treated as an export with ordinal -1, so it is placed by the same rules.
    // An address of 0 means that the image has no entry point.
    if (address != 0) addExport(String(kEntryPointName), -1, address);
}

// ---------------------------------------------------------------------------
// Relocations

void ObjectFilePE::recordRelocationTarget(uint32_t pageAddress, uint16_t entry) {
    // Reads the dword that the relocation patches and turns its absolute address into one relative
    // to the image. With base 0x400000 and the word 0x403010 the target is 0x3010, which is
    // recorded as offset 0x010 in page 3.
    uint32_t word = 0;
    if (!readDword(pageAddress + (entry & 0xFFFu), &word)) return;
    // A word below the image base wraps to a large number, so the size test rejects it as well.
    uint32_t target = word - m_nImageBase;
    if (target >= m_nImageSize) return;
    if (PagePE* page = getPage(target, true)) page->m_arrRelocationTargets.addSorted(target & 0xFFFu);
}

int ObjectFilePE::addRelocations(uint32_t pageAddress, const uint16_t* entries, int count) {
    PagePE* page = getPage(pageAddress, true);
    // Without a page, or without section bytes behind it, the entries could not be resolved, so
    // the block is dropped as a whole and 0 is answered.
    if (!page || !page->getSectionBias() || !entries || count < 0) return 0;
    // The top 4 bits hold the type, and type 0 patches nothing. For page 0x2000 the entry 0x3010
    // has type 3 and offset 0x010, so the dword at 0x2010 is read.
    for (int i = 0; i < count; ++i)
        if (entries[i] >> 12) recordRelocationTarget(pageAddress, entries[i]);
    // The padding entry that ends a block with an odd number of entries.
    if (count > 0 && (entries[count - 1] >> 12) == 0) --count;
    // Entries are added to those the page already has, so a second block for the same page raises
    // the answered total.
    for (int i = 0; i < count; ++i) page->m_arrRelocations.add(entries[i]);
    return page->m_arrRelocations.m_nCount;
}

// ---------------------------------------------------------------------------
// Functions and static objects of the walk

SmartObject<MethodPE> ObjectFilePE::newMethod(const String& name, uint32_t address) {
    // Makes the method without placing it; it becomes part of a page through addToCodePage(). The
    // counter advances for unnamed functions alone, so named ones leave no gaps in the fn_
    // numbers.
    SmartObject<MethodPE> method = makeObject<MethodPE>();
    method->m_pFile = this;
    method->setDictionary(m_d);
    method->m_offset = address;
    String text = name;
    if (text.isEmpty()) text = String(kFunctionPrefix) + String::valueOf(++m_nMethodCount);
    method->m_name = makeToken(text);
    return method;
}

bool ObjectFilePE::addToCodePage(MethodPE* method) {
    if (!method) return false;
    PagePE* page = getPage(method->m_offset, true);
    // Functions belong in code pages; for an address in a page of another kind the method stays
    // unplaced and the answer is false.
    if (!page || !CodePagePE::s_class.isKindOf(page)) return false;
    page->insert(method, static_cast<int32_t>(method->m_offset));
    return true;
}

StaticObjectPE* ObjectFilePE::addStaticObject(uint32_t address, uint32_t size) {
    PagePE* page = getPage(address, true);
    if (!page) return nullptr;
    SmartObject<StaticObjectPE> object = makeObject<StaticObjectPE>();
    object->m_nAddress = address;
    object->m_nSize = size;
    object->m_pFile = this;
    page->insert(object, static_cast<int32_t>(address));
    // The local reference ends here, so the pointer is good for as long as the page keeps the
    // object.
    return object.get();
}

void ObjectFilePE::addNamedObject(const String& name, uint32_t address, uint32_t size) {
    // Stricter than addStaticObject(): the address must lie in a section that getSection() covers.
    // An object in the relocation section or in a data range is therefore not entered.
    if (!getSection(address)) return;
    PagePE* page = getPage(address, true);
    if (!page) return;
    SmartObject<StaticObjectPE> object = makeObject<StaticObjectPE>();
    object->m_nAddress = address;
    object->m_nSize = size;
    object->m_pFile = this;
    object->setTyped(makeObject<ObjectString>(name.isEmpty() ? String(kUnnamedObject) : name));
    page->insert(object, static_cast<int32_t>(address));
}

// ---------------------------------------------------------------------------
// Namespaces and classes

NamespaceC* ObjectFilePE::addGlobal(Object* object) {
    if (!m_pGlobal) {
        m_pGlobal = new NamespaceC();
        m_pGlobal->setDictionary(m_d);
        m_pGlobal->m_name = makeToken(String(kGlobalName));
    }
    // A null object is allowed and just makes or fetches the namespace.
    if (object) m_pGlobal->add(object);
    return m_pGlobal;
}

SmartObject<ClassC> ObjectFilePE::findOrCreateClass(const Token& name) {
    // An invalid token and a missing dictionary both give an empty text, which leads to a
    // generated name.
    String text = name.isValid() && m_d ? m_d->toString(name) : String();
    if (!text.isEmpty())
        if (ClassC* known = static_cast<ClassC*>(m_mapClasses->get(text))) return SmartObject<ClassC>(known);
    SmartObject<ClassC> made = makeObject<ClassC>();
    made->setDictionary(m_d);
    bool generated = text.isEmpty();
    if (generated) text = String(kClassPrefix) + String::valueOf(++m_nClassCount);
    made->m_name = makeToken(text);
    static_cast<NamespaceC*>(made.get())->m_declarationOnly = 0;
    // Generated names are entered too, so a later look-up of ClassAuto_1 finds the same class
    // instead of making another.
    m_mapClasses->put(text, made.get());
    (generated ? m_grpAutoClasses : m_grpClasses).add(made.get());
    return made;
}

// ---------------------------------------------------------------------------
// Analysis

void ObjectFilePE::analyze() {
    // The code-page scan sets m_nPaddingBytes, so the analysis runs once.
    // Until the scan and the passes are built, a model counts as analysed
    // with no padding found.
    if (m_nPaddingBytes != -1) return;
    CodeAnalyzer analyzer(this);
    analyzer.scanCodePages();
    analyzer.sizeDataPages();
    analyzer.resolveReferences();
    analyzer.markJumpBlocks();
    // Stored last and with release order: a thread that reads true through isAnalyzed() also sees
    // everything the passes wrote.
    m_bAnalyzed.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// The record tree's root

ObjectExe::ObjectExe(const String& name, IByteArray* bytes)
    : ObjectVector(name), m_pModel(nullptr), m_pResources(nullptr), m_pBytes(bytes) {
    if (m_pBytes) m_pBytes->AddRef();
}

ObjectExe::~ObjectExe() {
    if (m_pBytes) m_pBytes->Release();
    if (m_pResources) m_pResources->Release();
    // The model last but one: its pages point into the bytes only by offset.
    if (m_pModel) m_pModel->Release();
}

void ObjectExe::setModel(ObjectFilePE* model) {
    // The new reference is taken before the old one is dropped, so setting the model already held
    // cannot destroy it.
    if (model) model->AddRef();
    if (m_pModel) m_pModel->Release();
    m_pModel = model;
}

void ObjectExe::setResources(Object* resources) {
    if (resources) resources->AddRef();
    if (m_pResources) m_pResources->Release();
    m_pResources = resources;
}

// ---------------------------------------------------------------------------
// Registration

void registerPEModelClasses() {
    // The field record of the instruction class marks that registration has been done, which makes
    // repeated calls harmless.
    if (x86::Instruction::s_fields) return;
    registerX86InstructionClasses();
    registerIntegerSetClasses();
    ParsedAsmBlockC::registerClass();
    VariablePE::registerClass();
    VariablePEFunction::registerClass();
    VariablePEExport::registerClass();
    VariablePEVftable::registerClass();
    VariablePEVftableExport::registerClass();
    StaticObjectPE::registerClass();
    MethodCallData::registerClass();
    MethodPE::registerDataObject();
    MethodPEExport::registerClass();
    JumpTable::registerClass();
    MethodPEImport::registerClass();
    MethodPEInterface::registerClass();
    ImportTable::registerClass();
    ObjectMemoryPadding::registerClass();
    PagePE::registerClass();
    CodePagePE::registerClass();
    DataPagePE::registerClass();
    ObjectFilePE::registerClass();
    ObjectExe::registerClass();
    // The bytes' class record is filled but never registered.
    VariableDataPE::initClass();
    registerTranslationClasses();
}
