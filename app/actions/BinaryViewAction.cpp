/*
 * Opens a data file and turns its bytes into an object tree, by a record template or by a viewer
 * class, whichever is filed under the file's type code. The constructor fills both tables. A run
 * goes from perform, which gets the bytes, to performBytes, which tries the templates first and
 * the viewer classes after them. Both clear the result before anything else, so a file that cannot
 * be opened or has no match gives null.
 */
#include "BinaryViewAction.h"

#include "filesets/FileSet.h"
#include "filesets/ParserByteArray.h"
#include "io/MemoryFile.h"
#include "props/ObjectProperties.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"

LARK_IMPLEMENT_DATA_OBJECT(ObjectDefinition, DataObject)
LARK_IMPLEMENT_CLASS(BinaryViewAction, FileActionImpl)

namespace BinaryViewActionLocal {
namespace {

// The key of the template row; the constructor names no viewer class for this code.
constexpr int kJpegTypeCode = 40;

// Null for a null context, an empty one or an object of another class, so callers test only the
// returned pointer.
DataFile* dataFileOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && DataFile::s_class.isKindOf(object) ? static_cast<DataFile*>(object) : nullptr;
}

// Copies until a read gives zero or less. With full reads, 150000 bytes arrive as 65536, 65536 and
// 18928.
SmartObject<StreamByteArray> readWhole(InputStream* in) {
    SmartObject<StreamByteArray> copy = makeObject<StreamByteArray>();
    unsigned char buffer[65536];
    for (int got; (got = in->read(buffer, 0, static_cast<int>(sizeof buffer))) > 0;) copy->write(buffer, 0, got);
    return copy;
}

}  // namespace
}  // namespace BinaryViewActionLocal

void ObjectDefinition::getFields(ObjectFields* table) {
    // The field table belongs to its format, so m_fields is declared a weak reference.
    FieldTable<ObjectDefinition>(table)
        .addInteger("m_type", &ObjectDefinition::m_type)
        .addObject("m_fields", "ObjectFields", &ObjectDefinition::m_fields)
        .setWeakReference()
        .addBoolean("m_swap", &ObjectDefinition::m_swap);
}

// ---------------------------------------------------------------------------
// The definition part

int32_t BinaryViewAction::DefinitionPart::appliesTo(ObjectActionContext* ctx) {
    DataFile* file = BinaryViewActionLocal::dataFileOf(ctx);
    return file && m_table.count(file->getTypeCode()) ? 1 : 0;
}

// Goes out to the outer action to get the bytes; its performBytes then comes back to this part's
// performBytes, not to perform, so the two do not call each other endlessly.
void BinaryViewAction::DefinitionPart::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    m_pOuter->perform(result, ctx);
}

void BinaryViewAction::DefinitionPart::performBytes(SmartObject<Object>& result, ObjectActionContext* ctx,
                                                    IByteArray* bytes) {
    result = SmartObject<Object>();
    DataFile* file = BinaryViewActionLocal::dataFileOf(ctx);
    auto found = file ? m_table.find(file->getTypeCode()) : m_table.end();
    if (found == m_table.end() || !bytes) return;
    SmartObject<ObjectBinaryFile> tree = makeObject<ObjectBinaryFile>(file->toString(), found->second->m_fields, bytes);
    // The swap flag comes from the definition, so templates of either byte order share this code.
    tree->m_bSwap = found->second->m_swap ? 1 : 0;
    // The tree's single reference moves into the result without being counted again.
    result.attach(tree.detach());
}

// ---------------------------------------------------------------------------
// The action

BinaryViewAction::BinaryViewAction(IActionRegistry* registry) : FileActionImpl(registry), m_definitions(this) {
    m_name = "view";
    addDefinitions();
    addClass({41}, "ViewerGif");
    addClass({43}, "ViewerPng");
    addClass({45}, "ViewerPsd");
    addClass({54, 55, 56, 57}, "ViewerStg");
    addClass({51, 52}, "ViewerZip");
    addClass({53}, "ViewerCab");
    addClass({61}, "ViewerDbx");
    addClass({60}, "ViewerTar");
    addClass({59}, "ViewerGzip");
    addClass({6}, "ViewerCLASS");
}

BinaryViewAction::~BinaryViewAction() {
    // The map holds plain pointers, each with the reference that addDefinitions detached into it,
    // so they must be released by hand.
    for (auto& row : m_definitions.m_table) row.second->Release();
}

// JPEG files are read with the "JpegFile" record when the format's
// namespace holds one; the record stores its numbers big-endian.
void BinaryViewAction::addDefinitions() {
    // Without a usable record no row is added, and code 40 is then looked up among the viewer
    // classes like any other.
    Namespace* jpeg = Namespace::getNamespace(String("Jpeg"), false);
    TypeRecord* record = jpeg ? jpeg->findType(String("JpegFile")) : nullptr;
    if (!record || !TypeRecord::s_class.isKindOf(record) || !record->m_def) return;
    SmartObject<ObjectDefinition> definition = makeObject<ObjectDefinition>();
    definition->m_type = BinaryViewActionLocal::kJpegTypeCode;
    definition->m_fields = record->m_def;
    definition->m_swap = true;
    // detach leaves the map owning the definition; m_fields inside it stays borrowed.
    m_definitions.m_table[BinaryViewActionLocal::kJpegTypeCode] = definition.detach();
}

ObjectDefinition* BinaryViewAction::findDefinition(int typeCode) const {
    auto found = m_definitions.m_table.find(typeCode);
    return found == m_definitions.m_table.end() ? nullptr : found->second;
}

int32_t BinaryViewAction::appliesTo(ObjectActionContext* ctx) {
    return m_definitions.appliesTo(ctx) || FileActionImpl::appliesTo(ctx) ? 1 : 0;
}

void BinaryViewAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    InputStreamPtr in = openDataFile(BinaryViewActionLocal::dataFileOf(ctx));
    if (!in) return;
    // Asks the stream itself for a byte view; the stream pointer stays held until performBytes
    // returns.
    ByteArrayPtr bytes(static_cast<IUnknown*>(in.get()));
    if (bytes) {
        performBytes(result, ctx, bytes.get());
        return;
    }
    // A stream with no byte view of its own (a file held in memory or in
    // an archive) is read whole first.
    SmartObject<StreamByteArray> copy = BinaryViewActionLocal::readWhole(in.get());
    performBytes(result, ctx, copy.get());
}

void BinaryViewAction::performBytes(SmartObject<Object>& result, ObjectActionContext* ctx, IByteArray* bytes) {
    result = SmartObject<Object>();
    // A template wins over a viewer class filed under the same code.
    if (m_definitions.appliesTo(ctx)) {
        m_definitions.performBytes(result, ctx, bytes);
        return;
    }
    DataFile* file = BinaryViewActionLocal::dataFileOf(ctx);
    auto found = file ? m_classes.find(file->getTypeCode()) : m_classes.end();
    if (found == m_classes.end() || !found->second) return;
    SmartObject<Object> created;
    // attach takes over the new object's reference, so a class that proves not to be a
    // ParserByteArray is freed on the early return.
    created.attach(static_cast<Object*>(found->second->createObject()));
    ParserByteArray* viewer = dynamic_cast<ParserByteArray*>(created.get());
    if (!viewer) return;
    // The viewer needs its bytes before parse, which gets the file's text as its argument.
    viewer->setByteArray(bytes);
    result = viewer->parse(file->toString());
}

// ObjectDefinition is registered before the static action is built, because that constructor may
// create one. Later calls reuse the action, built with the first registry, and only file it again.
void registerBinaryViewAction(IActionRegistry* registry) {
    static bool s_registered = false;
    if (!s_registered) {
        ObjectDefinition::registerDataObject();
        s_registered = true;
    }
    static BinaryViewAction s_action(registry);
    registry->addAction(&s_action);
}
