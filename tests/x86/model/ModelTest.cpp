/*
 * Checks the model of a PE image on hand-made bytes: range sets, sections, exports, relocations,
 * pages, functions and static objects. Apart from the range-set test, each test builds its own
 * SmallImage, whose sections point into its byte vector, so bytes put there after construction are
 * what the model reads. Addresses passed to the model are relative to the image base;
 * findStaticObject and pointers stored in the image carry kBase on top. Generated names such as
 * fn_1 come from counters in the model, so the order of creating calls within a test decides the
 * expected names.
 */
#include "ModelTestSupport.h"

#include "codemodel/BlockC.h"
#include "codemodel/VariableC.h"
#include "lang/Number.h"
#include "larkwin/IntegerSet.h"
#include "reflect/Type.h"
#include "util/Vector.h"
#include "x86/decoder/Instruction.h"

namespace ModelTestLocal {

namespace {

// ---------------------------------------------------------------------------
// Range sets

TEST(IntegerSetTest, MergesOverlappingRangesOnly) {
    // The set stays sorted by start whatever the order of adding: after the next three calls it
    // holds 0-3, 10-20 and 21-25. Both ends belong to a range.
    SmartObject<IntegerSet> set = makeObject<IntegerSet>();
    set->addRange(10, 20);
    set->addRange(21, 25);  // adjacent: its own range
    set->addRange(0, 3);
    ASSERT_EQ(set->getRangeCount(), 3);
    EXPECT_EQ(set->getRange(0)->m_nFirst, 0);
    EXPECT_EQ(set->getRange(2)->m_nFirst, 21);
    // 15-22 meets 10-20 and 21-25, so the three become one range from the lowest start to the
    // highest end, 10-25.
    set->addRange(15, 22);  // overlaps both of the upper ranges
    ASSERT_EQ(set->getRangeCount(), 2);
    EXPECT_EQ(set->getRange(1)->m_nFirst, 10);
    EXPECT_EQ(set->getRange(1)->m_nLast, 25);
    // An index past the end or below zero gives null.
    EXPECT_EQ(set->getRange(2), nullptr);
    EXPECT_EQ(set->getRange(-1), nullptr);
    // 4 lies in the gap between 0-3 and 10-25, while 25 is found because the last value is
    // inclusive.
    EXPECT_EQ(set->findRange(4), nullptr);
    ASSERT_NE(set->findRange(25), nullptr);
    EXPECT_EQ(set->findRange(25)->m_nFirst, 10);
    // The second call overlaps the range made by the first and merges into it, which leaves 0-3,
    // 7-7 and 10-25.
    set->addRange(7, 7);
    set->addRange(7, 7);
    EXPECT_EQ(set->getRangeCount(), 3);
    set->removeRangeIndex(0);
    // No range has index 9, so this call changes nothing and just 0-3 is gone.
    set->removeRangeIndex(9);
    EXPECT_EQ(set->getRangeCount(), 2);
    EXPECT_EQ(set->findRange(2), nullptr);
}

// ---------------------------------------------------------------------------
// Sections and bytes

TEST(SectionsTest, CodeSectionsExtendTheTextOrBecomeRangesOfTheirOwn) {
    SmallImage image;
    // A bare model is used because image.model already has its text section. The bytes belong to
    // image, which is declared first and so outlives the model.
    SmartObject<ObjectFilePE> model = makeObject<ObjectFilePE>();
    model->setImageRange(0, 0x10000);
    model->addCodeRange(image.section(0x1000, 0x800));  // the first range is the text
    EXPECT_EQ(model->m_secText.m_nVirtualSize, 0x800u);
    // The text ends at 0x1800, a gap of 0x100. The gap is taken in as well: 0x1A00 - 0x1000 =
    // 0xA00. Address and file offset are equally far apart in both ranges, so one mapping serves
    // them.
    model->addCodeRange(image.section(0x1900, 0x100));  // under a page after its end
    EXPECT_EQ(model->m_secText.m_nVirtualSize, 0xA00u);
    EXPECT_EQ(model->m_setMapped->getRangeCount(), 0);
    // The text now ends at 0x1A00, so this start is exactly 0x1000 further on, the smallest
    // distance that no longer joins.
    model->addCodeRange(image.section(0x2A00, 0x100));  // a page or more after it
    EXPECT_EQ(model->m_secText.m_nVirtualSize, 0xA00u);
    ASSERT_NE(model->m_setExtraCode, nullptr);
    EXPECT_TRUE(model->isCodeAddress(0x2A10));
    // Another mapping of the bytes, even right after the text.
    model->addCodeRange(SectionPE::make(image.bytes.data(), image.bytes.size(), 0x100, 0x1A00, 0x80, 0x80));
    // The range begins right at the text's end, but its file offset is 0x100 where the text's
    // mapping gives 0xE00 for 0x1A00. Joining them would read the wrong bytes.
    EXPECT_EQ(model->m_secText.m_nVirtualSize, 0xA00u);
    // An extra range is read at its own mapping, not the text's.
    image.bytes[0x100 + 4] = 0x5A;
    ByteReader in;
    uint8_t b = 0;
    // 0x1A04 is four bytes into the extra range, hence file offset 0x104. The text's mapping would
    // lead to 0xE04, which holds 0.
    ASSERT_TRUE(model->getReader(0x1A04, &in));
    ASSERT_TRUE(in.readU8(&b));
    EXPECT_EQ(b, 0x5A);
}

TEST(SectionsTest, BytesOnlyInsideRecordsAndNotInTheVirtualTail) {
    SmallImage image;
    // The three addresses are the last one before the text, the first of the text and the last of
    // the read-only data.
    EXPECT_EQ(image.model->getSection(0xFFF), nullptr);
    EXPECT_EQ(image.model->getSection(0x1000), &image.model->m_secText);
    EXPECT_EQ(image.model->getSection(0x2FFF), &image.model->m_secReadOnly);
    SmartObject<ObjectFilePE> model = makeObject<ObjectFilePE>();
    model->setImageRange(0, 0x10000);
    // The last two arguments are the virtual size 0x4000 and the raw size 0x100: addresses from
    // 0x3100 on belong to the section but have no bytes behind them.
    model->setDataSection(SectionPE::make(image.bytes.data(), image.bytes.size(), 0x2400, 0x3000, 0x4000, 0x100));
    EXPECT_NE(model->getSection(0x3200), nullptr);
    EXPECT_TRUE(model->hasBytes(0x30FF));
    EXPECT_FALSE(model->hasBytes(0x3100));
    uint32_t word = 0;
    // The word needs 0x30FE to 0x3101 and the bytes stop at 0x30FF, so the read fails as a whole.
    EXPECT_FALSE(model->readDword(0x30FE, &word));  // crosses into the tail
    // Raw sizes are cut to the bytes there are.
    SectionPE cut = SectionPE::make(image.bytes.data(), image.bytes.size(), 0x3300, 0x5000, 0x1000, 0x1000);
    // The vector has 0x3400 bytes, so 0x100 are left after offset 0x3300 of the 0x1000 asked for.
    EXPECT_EQ(cut.m_nRawSize, 0x100u);
    SectionPE outside = SectionPE::make(image.bytes.data(), image.bytes.size(), 0x9000, 0x5000, 0x1000, 0x1000);
    // Offset 0x9000 is beyond the vector, so not even the first address has a byte.
    EXPECT_FALSE(outside.hasBytes(0x5000));
}

// ---------------------------------------------------------------------------
// Exports, the entry point and generated names

TEST(ExportsTest, GeneratedNamesAndTexts) {
    SmallImage image;
    // With an empty name the model forms one from the ordinal, here 3.
    SmartObject<Object> unnamed = image.model->addExport(String(), 3, 0x1a2b);
    // addExport returns a plain Object because the kind depends on what lies at the address: a
    // method for code, a static object for data.
    MethodPEExport* method = dynamic_cast<MethodPEExport*>(unnamed.get());
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(str(method->toString()), "3    0x001a2b  export_3()");
    image.model->setEntryPoint(0x1100);
    MethodPE* main = static_cast<MethodPE*>(image.model->findMethod(0x1100));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(str(main->getName()), "PEMain");
    // The entry point is modelled as an export without a place in the export table, and -1 marks
    // that.
    EXPECT_EQ(static_cast<MethodPEExport*>(main)->m_nOrdinal, -1);
    SmartObject<ObjectFilePE> empty = makeObject<ObjectFilePE>();
    empty->setEntryPoint(0);
    // An entry point of 0 stands for none, so not even the global block is created.
    EXPECT_EQ(empty->m_pGlobal, nullptr);
    // Each kind of generated name counts on its own.
    EXPECT_EQ(str(image.model->newMethod(String(), 0x1200)->getName()), "fn_1");
    // The method count starts at 1 here: neither export_3 nor PEMain has used a number.
    EXPECT_EQ(str(image.model->newMethod(String(), 0x1300)->getName()), "fn_2");
    EXPECT_EQ(str(image.model->createStringVariable(Token(), true)->m_name), "string_1");
    EXPECT_EQ(str(image.model->findOrCreateClass(Token())->getName()), "ClassAuto_1");
}

TEST(ExportsTest, AJumpingExportWaitsAtItsTargetAndOnlyTheFirstWaiterTakesThePlace) {
    SmallImage image;
    // The displacement counts from the next instruction: 0x1015 + 0xEB = 0x1100.
    image.put(0x1010, {0xE9, 0xEB, 0x00, 0x00, 0x00});  // JMP 0x1100
    SmartObject<Object> first = image.model->addExport(String("first"), 1, 0x1010);
    // The export is filed under its own address and under the jump's target, so a lookup at either
    // finds it.
    EXPECT_EQ(image.model->getWaiting(0x1010), first.get());
    EXPECT_EQ(image.model->getWaiting(0x1100), first.get());
    EXPECT_EQ(image.model->findMethod(0x1010), first.get());
    SmartObject<Object> alias = image.model->addExport(String("alias"), 2, 0x1010);
    Object* waiting = image.model->getWaiting(0x1010);
    // A single waiter is stored as itself and a second one turns the entry into a vector, so the
    // kind must be checked before the cast.
    ASSERT_TRUE(VectorObject::s_class.isKindOf(waiting));
    EXPECT_EQ(static_cast<VectorObject*>(waiting)->size(), 2);
    // Both exports wait at 0x1010, but the page has one object there, the first.
    EXPECT_EQ(image.model->getPage(0x1010, false)->size(), 1);
}

TEST(ExportsTest, AVirtualTableExportInDataBecomesAStaticObject) {
    SmallImage image;
    // The name is the decorated form of the virtual table of Shape. The address is in read-only
    // data, so the result is a static object that holds the table as its typed variable.
    SmartObject<Object> made = image.model->addExport(String("??_7Shape@@6B@"), 6, 0x2000);
    StaticObjectPE* object = dynamic_cast<StaticObjectPE*>(made.get());
    ASSERT_NE(object, nullptr);
    // An export gives an address but no length, so the size stays 0.
    EXPECT_EQ(object->m_nSize, 0u);
    VariablePEVftableExport* table = dynamic_cast<VariablePEVftableExport*>(object->m_pTyped);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(str(table->m_name), "vftable");
    EXPECT_EQ(table->m_type, image.model->getDwordArrayType().get());
    EXPECT_EQ(table->m_nOrdinal, 6);
    ASSERT_NE(table->m_namespace, nullptr);
    EXPECT_EQ(str(table->m_namespace->getName()), "Shape");
    ClassC* shape = static_cast<ClassC*>(image.model->m_grpClasses.get(0));
    EXPECT_EQ(shape->getChildCount(), 0);  // the method made on the way is gone
    // This lookup takes the address with the image base added, unlike addExport above.
    EXPECT_EQ(image.model->findStaticObject(SmallImage::kBase + 0x2000), object);
}

// ---------------------------------------------------------------------------
// Relocations

TEST(RelocationsTest, BlocksAreRecordedTwice) {
    SmallImage image;
    // Relocated words hold absolute addresses. The model takes the base off, so 0x401020 becomes
    // the target 0x1020.
    image.putDword(0x3010, SmallImage::kBase + 0x1020);
    image.putDword(0x3020, SmallImage::kBase + 0x1010);
    image.putDword(0x3030, SmallImage::kBase + 0x9000);  // beyond the image
    // The top four bits of an entry are its type and the lower twelve the offset in the page:
    // 0x3010 is type 3 at 0x3000 + 0x010.
    const uint16_t entries[] = {0x3010, 0x3020, 0x3030, 0x0000};
    // The third entry counts although its word points past the image size of 0x5000: the
    // relocation is recorded whatever its target.
    EXPECT_EQ(image.model->addRelocations(0x3000, entries, 4), 3);  // the padding entry is dropped
    EXPECT_TRUE(image.model->isRelocated(0x3020));
    EXPECT_FALSE(image.model->isRelocated(0x3024));
    EXPECT_TRUE(image.model->isRelocationTarget(0x1010));
    EXPECT_TRUE(image.model->isRelocationTarget(0x1020));
    // The search begins after the given address, so a target does not find itself.
    EXPECT_EQ(image.model->nextRelocationTarget(0x1010), 0x1020);
    EXPECT_EQ(image.model->nextRelocationTarget(0x1020), -1);  // the next page was never made
    const uint16_t inner[] = {0x0000, 0x3040};
    // The result is the page's total and not this call's share: 3 + 2 = 5. A type-0 entry is
    // dropped at the end of a block, but not before another entry.
    EXPECT_EQ(image.model->addRelocations(0x3000, inner, 2), 5);  // a type-0 entry inside stays
    // Relocations of a page no section holds are not recorded.
    EXPECT_EQ(image.model->addRelocations(0x4000, entries, 4), 0);
    // The answer is -1 although 0x3020 further on is relocated.
    EXPECT_EQ(image.model->nextRelocation(0x3010), -1);  // no relocation section
}

TEST(RelocationsTest, NextTargetStopsAtTheFirstMissingPage) {
    SmallImage image;
    // The target lies in page 0x4000, which is inside the image size but in no section.
    image.putDword(0x3000, SmallImage::kBase + 0x4010);
    const uint16_t entries[] = {0x3000};
    image.model->addRelocations(0x3000, entries, 1);
    // This gives the search a page to start from. Page 0x2000 stays missing, and the search ends
    // there before it can reach 0x4010.
    image.model->getPage(0x1000, true);
    EXPECT_EQ(image.model->getPage(0x2000, false), nullptr);
    EXPECT_EQ(image.model->nextRelocationTarget(0x1000), -1);
    // From 0x3000 there is no gap: that page was made for the relocation and the next one for its
    // target.
    EXPECT_EQ(image.model->nextRelocationTarget(0x3000), 0x4010);
    EXPECT_EQ(image.model->nextRelocationTarget(0x4010), -1);
}

// ---------------------------------------------------------------------------
// Pages

TEST(PagesTest, KindsTextsAndOrder) {
    SmallImage image;
    // Any address in a page will do, as it is rounded down to the page start: 0x1234 gives 1000.
    EXPECT_EQ(str(image.model->getPage(0x1234, true)->toString()), "1000");
    EXPECT_EQ(str(image.model->getPage(0x2234, true)->toString()), "2000 Data Read-Only");
    EXPECT_EQ(str(image.model->getPage(0x3234, true)->toString()), "3000 Data");
    // The image size of 0x5000 makes 0x4000 the last page. Beyond it even a call that may create
    // pages gives null.
    EXPECT_EQ(image.model->getPage(0x5000, true), nullptr);
    EXPECT_EQ(image.model->getPage(0xFFFFF000u, true), nullptr);
    // The later of two objects with one key is placed before the earlier.
    MethodPE* a = image.function(0x1100, 4);
    MethodPE* b = image.function(0x1100, 8);
    PagePE* page = image.model->getPage(0x1100, false);
    EXPECT_EQ(page->getObject(0), b);
    EXPECT_EQ(page->getObject(1), a);
    // The page exists, but its objects start at 0x1100, so nothing lies at or before 0x1050.
    EXPECT_EQ(image.model->findObjectAtOrBefore(0x1050), nullptr);
}

TEST(PagesTest, DataPagesFindByContainment) {
    SmallImage image;
    // An object of size 0 covers no bytes and is found at its exact start alone.
    image.model->addStaticObject(0x3100, 0);
    image.model->addStaticObject(0x3200, 8);
    PagePE* page = image.model->getPage(0x3000, false);
    EXPECT_NE(page->find(0x3100), nullptr);
    EXPECT_EQ(page->find(0x3101), nullptr);
    // Eight bytes from 0x3200 end with 0x3207, and 0x3208 is outside.
    EXPECT_NE(page->find(0x3207), nullptr);
    EXPECT_EQ(page->find(0x3208), nullptr);
    EXPECT_EQ(image.model->findStaticObject(SmallImage::kBase + 0x3204), nullptr);  // not its start
}

TEST(PagesTest, AddressTablesCountOnlyOnceAFlaggedTableExists) {
    SmallImage image;
    // The first word of the table points to 0x1300, which is why that address itself counts as in
    // a table further down.
    image.putDword(0x2100, SmallImage::kBase + 0x1300);
    image.model->addAddressTable(0x2100, 8, false);
    // The table is recorded, but lookups ignore it as long as no table was added with true as the
    // last argument.
    EXPECT_FALSE(image.model->isInAddressTable(0x2104));
    image.model->addAddressTable(0x2200, 4, true);
    // The flagged table at 0x2200 switches lookups on for the earlier one too, which covers 0x2100
    // to 0x2107.
    EXPECT_TRUE(image.model->isInAddressTable(0x2104));
    EXPECT_TRUE(image.model->isInAddressTable(0x1300));
    EXPECT_FALSE(image.model->isInAddressTable(0x2108));
}

TEST(PagesTest, LabelsCollectTheirMethods) {
    SmallImage image;
    MethodPE* a = image.function(0x1100, 0x10);
    MethodPE* b = image.function(0x1200, 0x10);
    image.model->addLabel(0x1108, a);
    // One method is kept as itself, and the second turns the entry into a vector. The label is
    // still listed once.
    EXPECT_EQ(image.model->getLabelMethods(0x1108), a);
    image.model->addLabel(0x1108, b);
    ASSERT_TRUE(VectorObject::s_class.isKindOf(image.model->getLabelMethods(0x1108)));
    EXPECT_EQ(image.model->m_arrLabels.m_nCount, 1);
}

// ---------------------------------------------------------------------------
// Functions

TEST(FunctionsTest, SplittingCutsTheCoveringFunction) {
    SmallImage image;
    MethodPE* whole = image.function(0x1000, 0x40);
    // 0x1010 lies inside the function but is not its start. Without leave to split, that gives
    // null and leaves the size alone.
    EXPECT_EQ(image.model->getMethodAt(0x1010, false), nullptr);
    EXPECT_EQ(whole->m_size, 0x40u);
    MethodPE* rest = image.model->getMethodAt(0x1010, true);
    ASSERT_NE(rest, nullptr);
    // The 0x40 bytes are shared out at the split: 0x10 stay before 0x1010 and 0x30 go to the new
    // function.
    EXPECT_EQ(whole->m_size, 0x10u);
    EXPECT_EQ(rest->m_size, 0x30u);
    EXPECT_EQ(str(rest->getName()), "fn_2");
    EXPECT_EQ(str(whole->toString()), "0x1000  - 0x10 fn_1()");
    // Past the end, or an object of size 0: nothing changes.
    EXPECT_EQ(image.model->getMethodAt(0x1080, true), nullptr);
    EXPECT_EQ(rest->m_size, 0x30u);
    MethodPE* empty = image.function(0x1100, 0);
    EXPECT_EQ(image.model->getMethodAt(0x1104, true), nullptr);
    EXPECT_EQ(empty->m_size, 0u);
    // Without split no page is made.
    EXPECT_EQ(image.model->getMethodAt(0x1F00 + 0x100, false), nullptr);
    EXPECT_EQ(image.model->getPage(0x2000, false), nullptr);
}

TEST(FunctionsTest, CallTargetsDirectAndThroughAnImportSlot) {
    SmallImage image;
    SmartObject<ImportTable> imports = makeObject<ImportTable>();
    imports->setDictionary(image.model->getDictionary());
    imports->m_nAddressTable = 0x2400;
    image.model->addImportTable(imports);
    // Child 0 of an import table is its descriptor and the imports follow it, so this has to be
    // added first for the import to land in slot 0.
    imports->add(makeObject<ObjectString>(String("descriptor")));
    SmartObject<MethodPEImport> import = makeObject<MethodPEImport>();
    import->m_pFile = image.model;
    import->setDictionary(image.model->getDictionary());
    import->setImportByOrdinal(String("KERNEL32_23"), MethodPEImport::kNone);
    imports->add(import);
    MethodPE* callee = image.function(0x1200, 0x10);
    image.put(0x1100, {0xE8, 0xFB, 0x00, 0x00, 0x00});  // CALL 0x1200
    // This form of call holds the absolute address of the slot: 0x402400 less the base is 0x2400,
    // the start of the address table.
    image.put(0x1105, {0xFF, 0x15, 0x00, 0x24, 0x40, 0x00});  // CALL [0x402400]
    const SectionPE& text = image.model->m_secText;
    const uint8_t* base = text.m_pBytes + text.m_nFileOffset;
    // The last argument is an offset into the text, so 0x100 means address 0x1100.
    SmartObject<x86::Instruction> direct = x86::Instruction::create(base, text.m_nRawSize, 0x100);
    SmartObject<x86::Instruction> indirect = x86::Instruction::create(base, text.m_nRawSize, 0x105);
    EXPECT_EQ(image.model->getCallTarget(direct, false), callee);
    EXPECT_EQ(image.model->getCallTarget(indirect, false), import.get());
    // The table has one import, so the second slot, four bytes on, has none.
    EXPECT_EQ(image.model->findImportAtSlot(0x2404), nullptr);
    EXPECT_EQ(str(import->toString()), "KERNEL32_23()");
    // Callees: an instruction stays until resolved, a function links back.
    MethodPE* caller = image.function(0x1100, 0x20);
    // Adding does not look for duplicates: the same instruction twice gives two entries. Resolving
    // replaces both by the function they call, and they fall together into one.
    caller->addCallee(direct);
    caller->addCallee(direct);
    EXPECT_EQ(caller->m_grpCallees.size(), 2);
    caller->resolveCallees();
    EXPECT_EQ(caller->m_grpCallees.size(), 1);
    EXPECT_EQ(caller->indexOfCallee(callee), 0);
    // The link back to the caller is made once as well, despite the two calls.
    EXPECT_EQ(callee->m_grpCallers.size(), 1);
}

TEST(FunctionsTest, InterfacesAreSharedByShapeAndImportOnlyOnesNever) {
    SmallImage image;
    // Makes a list of two neighbouring four-byte functions, for example at 0x1100 and 0x1104.
    auto entries = [&](uint32_t first) {
        SmartObject<VectorObject> list = makeObject<VectorObject>();
        list->add(image.function(first, 4));
        list->add(image.function(first + 4, 4));
        return list;
    };
    SmartObject<InterfaceC> one = image.model->findOrCreateInterface(entries(0x1100));
    SmartObject<InterfaceC> two = image.model->findOrCreateInterface(entries(0x1200));
    // The lists hold different functions, but their shape is the same, so the second call returns
    // the interface of the first.
    EXPECT_EQ(one.get(), two.get());
    EXPECT_EQ(image.model->m_nInterfaceCount, 1);
    EXPECT_EQ(str(one->getName()), "InterfaceAuto_1");
    // Entries are named by their position. This function is second in the second list, so it is
    // renamed although no new interface was made for it.
    EXPECT_EQ(str(image.model->findMethodAt(0x1204)->getName()), "virtual_2");
    SmartObject<MethodPEImport> import = makeObject<MethodPEImport>();
    import->setDictionary(image.model->getDictionary());
    SmartObject<VectorObject> imports = makeObject<VectorObject>();
    imports->add(import.get());
    // The very same list is passed twice and still gives two interfaces, both kept in the group
    // for import-only ones.
    SmartObject<InterfaceC> a = image.model->findOrCreateInterface(imports);
    SmartObject<InterfaceC> b = image.model->findOrCreateInterface(imports);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(image.model->m_grpImportInterfaces.size(), 2);
}

TEST(FunctionsTest, ParametersAndExceptionHandlers) {
    SmallImage image;
    MethodPE* method = image.function(0x1100, 0x10);
    // Missing parameters are made as dwords and numbered from 1.
    method->ensureParameters(2);
    EXPECT_EQ(str(method->toString()), "0x1100  - 0x10 fn_1(dword param_1, dword param_2)");
    MethodPE* owner = image.function(0x1200, 0x10);
    method->addJumpFrom(owner, 4);
    // Turning the function into a handler names it with the given number and drops the two
    // parameters made above.
    image.model->setExceptionHandler(method, 2);
    EXPECT_EQ(str(method->getName()), "exception_handler_2");
    EXPECT_EQ(method->getParameterCount(), 0);
    EXPECT_EQ(method->m_callType, 5u);
    EXPECT_EQ(owner->getChildCount(), 1);
    ASSERT_NE(method->m_setLabels, nullptr);
    // 4 is the label that was passed to addJumpFrom.
    EXPECT_NE(method->m_setLabels->findRange(4), nullptr);
}

// ---------------------------------------------------------------------------
// Static objects, variables, jump tables

TEST(StaticObjectsTest, WordsOfTheBytes) {
    SmallImage image;
    image.put(0x3100, {1, 0, 0, 0, 0x34, 0x12, 0xFF, 0xFF});
    // The object takes six of the eight bytes written, so its second word has just two bytes of
    // its own.
    StaticObjectPE* object = image.model->addStaticObject(0x3100, 6);
    SmartObject<VariableDataPE> data = object->getData();
    ASSERT_NE(data.get(), nullptr);
    SmartObject<VectorObject> words = data->getChildren();
    ASSERT_EQ(words->size(), 2);
    EXPECT_EQ(static_cast<Integer*>(words->get(0))->intValue(), 1);
    // Bytes the object lacks count as 0 here: 34 12 gives 0x1234.
    EXPECT_EQ(static_cast<Integer*>(words->get(1))->intValue(), 0x1234);
    // The second address is the end, one past the last byte, and the last number is the size.
    EXPECT_EQ(str(data->toString()), "0x3100 - 0x3106   6");
    // getDword takes a word index and reads four bytes from the image even where the object ends
    // sooner, so FF FF shows up here.
    EXPECT_EQ(object->getDword(1), 0xFFFF1234u);
    EXPECT_EQ(image.model->addStaticObject(0x3200, 0)->getData().get(), nullptr);
}

TEST(StaticObjectsTest, TextsAreCutToTheArraySize) {
    SmallImage image;
    image.putText(0x2100, "abcdefghijklmnopqrst");
    StaticObjectPE* ascii = image.model->addStaticObject(0x2100, 10);
    ascii->setTyped(image.model->createStringVariable(Token(), true));
    EXPECT_EQ(str(ascii->getValueText()), "abcdefghij");
    image.put(0x2200, {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 'g', 0});
    // The size counts bytes, so ten of them hold five two-byte characters and "f" is no longer
    // reached.
    StaticObjectPE* wide = image.model->addStaticObject(0x2200, 10);
    wide->setTyped(image.model->createStringVariable(Token(), false));
    EXPECT_EQ(str(wide->getValueText()), "abcde");
    // One-byte and two-byte strings share a counter, hence string_2.
    EXPECT_EQ(str(wide->toString()), "0x2200  - 10    : jchar[] string_2 = abcde");
}

TEST(StaticObjectsTest, VariablesAreTypedBySizeAndNamedByPlace) {
    SmallImage image;
    struct Case {
        uint32_t address, size;
        const char* name;
        bool final;
        const char* type;
    } cases[] = {{0x2100, 4, "const_1", true, "dword"},
                 {0x3100, 2, "static_2", false, "word"},
                 {0x3200, 1, "static_3", false, "byte"},
                 {0x3300, 3, "static_4", false, nullptr}};
    // The section decides the prefix and m_final: read-only data gives const_, data gives static_.
    // Both prefixes draw on one counter, so the order of the cases matters. A size of 3 fits no
    // basic type and leaves the type null.
    for (const Case& c : cases) {
        VariablePE* variable = image.model->createVariableFor(image.model->addStaticObject(c.address, c.size));
        EXPECT_EQ(str(variable->m_name), c.name);
        EXPECT_EQ(variable->m_final != 0, c.final) << c.name;
        if (c.type)
            EXPECT_EQ(str(variable->m_type->m_name), c.type);
        else
            EXPECT_EQ(variable->m_type, nullptr);
    }
}

TEST(StaticObjectsTest, ExceptionBlocksNameTheirHandlers) {
    SmallImage image;
    MethodPE* first = image.function(0x1100, 0x10);
    MethodPE* second = image.function(0x1200, 0x10);
    // No function was placed at 0x1300, so this first word names no handler. The two words after
    // it do.
    image.putDword(0x3100, SmallImage::kBase + 0x1300);
    image.putDword(0x3104, SmallImage::kBase + 0x1100);
    image.putDword(0x3108, SmallImage::kBase + 0x1200);
    const uint16_t entries[] = {0x3100, 0x3104, 0x3108};
    image.model->addRelocations(0x3000, entries, 3);
    StaticObjectPE* block = image.model->addStaticObject(0x3100, 12);
    SmartObject<ObjectVector> container = makeObject<ObjectVector>(String("blocks"));
    // With -1 the model numbers the block itself, starting at 1. The handlers take the block's
    // name plus their own number.
    image.model->createExceptionBlock(block, container, -1);
    EXPECT_EQ(str(static_cast<VariablePE*>(block->m_pTyped)->m_name), "exception_block_1");
    EXPECT_EQ(str(first->getName()), "exception_block_1_1");
    EXPECT_EQ(str(second->getName()), "exception_block_1_2");
    EXPECT_EQ(container->size(), 3);
    StaticObjectPE* other = image.model->addStaticObject(0x3200, 4);
    // A number passed in is used as it is, and the container may be null.
    image.model->createExceptionBlock(other, nullptr, 7);
    EXPECT_EQ(str(static_cast<VariablePE*>(other->m_pTyped)->m_name), "exception_block_7");
    // A relocated word shows the function it points to.
    SmartObject<VectorObject> words = block->getData()->getChildren();
    // Without a relocation the word would be a plain Integer, as in WordsOfTheBytes.
    EXPECT_EQ(words->get(1), first);
}

TEST(StaticObjectsTest, JumpTablesAndPadding) {
    SmallImage image;
    MethodPE* target = image.function(0x1300, 4);
    SmartObject<JumpTable> table = makeObject<JumpTable>();
    table->m_nStart = 0x1200;
    // 12 bytes with 6 for each entry make two entries.
    table->m_nSize = 12;
    table->m_nEntrySize = 6;
    table->m_pFile = image.model;
    // Child 0 is not a target, so the target of entry i is child i + 1.
    table->addObject(makeObject<ObjectVector>(String("decoded")).get());
    table->addObject(makeObject<Integer>(0x1300).get());
    table->addObject(target);
    image.model->addJumpTable(table);
    // (0x1206 - 0x1200) / 6 = 1, so this is the second entry, child 2. 0x120C is the end of the
    // table and gives null.
    EXPECT_EQ(table->getTarget(0x1206), target);
    EXPECT_EQ(table->getTarget(0x120C), nullptr);
    EXPECT_EQ(image.model->findMethodAt(0x1200), nullptr);
    // Turns the number 0x1300 of the first entry into the function at that address.
    table->resolveEntries();
    EXPECT_EQ(table->getTarget(0x1200), target);
    EXPECT_EQ(str(table->toString()), "0x1200  - 0xc Jump Table");
    EXPECT_EQ(image.model->getChildCount(), 2);  // the pool and "Jump Tables"
    ObjectMemoryPadding padding;
    padding.m_nStart = 0x1f0;
    padding.m_nSize = 0x10;
    padding.m_bFill = 0xcc;
    EXPECT_EQ(str(padding.toString()), "0x1f0 - 0x10 0xcc");
}

}  // namespace

}  // namespace ModelTestLocal
