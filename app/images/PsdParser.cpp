/*
 * Reads Photoshop files in two ways: ParserPsd collects pointers and clamped lengths into an
 * ObjectPsd, while ViewerPsd builds a tree of named record nodes for display. Both walk the
 * sections in file order (header, colour data, resources, layers, composite) through the shared
 * position m_pos, so each step depends on where the one before stopped. The record descriptions
 * built by registerPsdRecords give the sizes of the variable parts, and both constructors make
 * sure they exist. When a read raises EOFException, parse catches it and keeps what was gathered
 * so far.
 */
#include "images/PsdParser.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "images/ImageRecords.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"

LARK_IMPLEMENT_DATA_OBJECT(ObjectPsd, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ObjectPsdLayer, DataObject)
LARK_IMPLEMENT_CLASS(ParserPsd, ParserByteArray)
LARK_IMPLEMENT_CLASS(ViewerPsd, ParserByteArray)

using image_records::addCountedBytes;
using image_records::attachEnum;
using image_records::newRecord;

void ObjectPsd::getFields(ObjectFields* table) {
    // Of this class's own members only the layer list is described as a field; the pointers into
    // the file bytes are not.
    FieldTable<ObjectPsd>(table).addVector("m_layers", "ObjectPsdLayer", &ObjectPsd::m_layers);
}

ObjectPsd::~ObjectPsd() = default;

void ObjectPsd::addLayer(ObjectPsdLayer* layer) {
    // The vector is made with the first layer, so a file without layers leaves it null, which
    // getLayer allows for.
    if (!m_layers) m_layers = makeObject<VectorObject>();
    m_layers->add(layer);
    layer->m_pParent = this;
}

ObjectPsdLayer* ObjectPsd::getLayer(int i) const {
    if (!m_layers || i < 0 || i >= m_layers->size()) return nullptr;
    // The cast is unchecked and relies on the vector holding ObjectPsdLayer objects, as addLayer
    // puts there.
    return static_cast<ObjectPsdLayer*>(static_cast<Object*>(m_layers->get(i)));
}

String ObjectPsdLayer::toString() const { return String("Layer"); }

bool hasPsdSignature(const uint8_t* data, size_t size) {
    // Compares bytes, so the result does not depend on a parser's byte-swap flag. Null or fewer
    // than 4 bytes give false.
    return data && size >= 4 && std::memcmp(data, "8BPS", 4) == 0;
}

// ------------------------------------------------------------------ records

namespace PsdParserLocal {
namespace {

// Holds a reference to each record description. A record added here also needs building in
// registerPsdRecords and an entry in the list of psdRecord.
struct PsdRecords {
    SmartObject<ObjectFields> fileHeader, colorModeData, imageResources, layerAndMask, layerRecords, layerRecord,
        blend, channelInfo, globalLayerMaskInfo, imageData, unknownResource, resolutionInfo, thumbnail,
        printFlags, copyrightFlag, layerState, resourceUnion, resourceBlock;
};
PsdRecords* s_records = nullptr;  // built once, kept to the end of the process

const uint32_t kSignature = 0x38425053;  // "8BPS"
// Bytes of the fixed records, used for stepping without a lookup. They must agree with the sizes
// given to newRecord, for instance 18 for four dwords and a word.
const uint32_t kHeaderSize = 26, kLayerRecordSize = 18, kChannelInfoSize = 6, kGlobalMaskSize = 13;

void addDwords(ObjectFields* r, std::initializer_list<std::pair<const char*, int32_t>> fields) {
    for (const auto& [name, offset] : fields) r->addDword(String(name), offset);
}

SmartObject<ObjectFields> fileHeaderRecord() {
    SmartObject<ObjectFields> r = newRecord("Psd", "FileHeader", 26);
    r->addDword(String("signature"), 0);
    r->addWord(String("version"), 4);
    // The count comes before the offset: six bytes starting at offset 6.
    r->addArray(String("reserved"), String("byte"), 6, 6);
    r->addWord(String("channels"), 12);
    // The walks read channels, rows, columns and depth straight from offsets 12, 14, 18 and 22, so
    // a change to this layout has to be made there as well.
    addDwords(r, {{"rows", 14}, {"columns", 18}});
    r->addWord(String("depth"), 22);
    r->addWord(String("mode"), 24);
    // attachEnum is given no field name; each call comes straight after the field whose values it
    // lists.
    attachEnum(r, "PsdColorMode",
               {{"bitmap", 0}, {"grayscale", 1}, {"indexed", 2}, {"RGB", 3}, {"CMYK", 4}, {"multichannel", 7},
                {"duotone", 8}, {"lab", 9}});
    return r;
}

SmartObject<ObjectFields> lengthRecord(const char* name) {
    // Describes only the length field. What the length covers is walked piece by piece, not as
    // part of the record.
    SmartObject<ObjectFields> r = newRecord("Psd", name, 4);
    r->addDword(String("length"), 0);
    return r;
}

SmartObject<ObjectFields> blendRecord() {
    // The size is -1 because it varies: 16 fixed bytes and then extra_size more, so an extra_size
    // of 40 makes 56 bytes.
    SmartObject<ObjectFields> r = newRecord("Psd", "Blend", -1);
    r->addDword(String("signature"), 0);
    r->addArray(String("blend_mode_key_chars"), String("char"), 4, 4);
    r->addByte(String("opacity"), 8);
    r->addByte(String("clipping"), 9);
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String("byte"));
    // The five one-bit flags share the byte at offset 10, so their order in this list matters.
    for (const char* bit : {"transparency_protected", "visible", "obsolete", "is50", "pixel_data_relelevant"})
        flags->addBitfield(String(bit), 1);
    r->addField(String("flags"), flags, 10);
    r->addByte(String("filler"), 11);
    r->addDword(String("extra_size"), 12);
    addCountedBytes(r, "extra_data", "extra_size", -1);
    return r;
}

SmartObject<ObjectFields> channelInfoRecord() {
    SmartObject<ObjectFields> r = newRecord("Psd", "ChannelInfo", 6);
    // Signed, because the mask channels have negative ids.
    r->addShort(String("channel_id"), 0);
    attachEnum(r, "ChannelId",
               {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}, {"TRANSPARENCY_MASK", -1}, {"USER_LAYER_MAKS", -2}});
    // This length includes the channel's two-byte compression word, which is why the layer readers
    // subtract 2.
    r->addDword(String("length"), 2);
    return r;
}

SmartObject<ObjectFields> globalMaskRecord() {
    SmartObject<ObjectFields> r = newRecord("Psd", "GlobalLayerMaskInfo", 13);
    r->addWord(String("overlay_color_space"), 0);
    // Four words from offset 2 fill the bytes up to opacity at 10.
    r->addArray(String("color_components"), String("word"), 4, 2);
    r->addWord(String("opacity"), 10);
    r->addByte(String("kind"), 12);
    return r;
}

SmartObject<ObjectFields> imageDataRecord() {
    // Only the compression word is fixed. The same record heads each channel of a layer and the
    // composite picture, and the row tables and pixels after it are sized by the walk.
    SmartObject<ObjectFields> r = newRecord("Psd", "ImageData", 2);
    r->addWord(String("compression"), 0);
    attachEnum(r, "PsdCompression",
               {{"raw", 0}, {"rle", 1}, {"zip_no_prediction", 2}, {"zip_with_prediction", 3}});
    return r;
}

SmartObject<ObjectFields> resolutionRecord() {
    SmartObject<ObjectFields> r = newRecord("Psd", "ResolutionInfo", 20);
    // The resource's own length field is part of the record, here and in the other resource
    // records, so 16 bytes of content make a record of 20.
    addDwords(r, {{"size", 0}, {"horz_res", 4}});
    r->addShort(String("horz_res_unit"), 8);
    r->addShort(String("width_unit"), 10);
    r->addDword(String("vert_res"), 12);
    r->addShort(String("vert_res_unit"), 16);
    r->addShort(String("height_unit"), 18);
    return r;
}

SmartObject<ObjectFields> thumbnailRecord() {
    SmartObject<ObjectFields> r = newRecord("Psd", "Thumbnail", -1);
    addDwords(r, {{"size", 0}, {"format", 4}, {"width", 8}, {"height", 12}, {"width_bytes", 16},
                  {"uncompressed_size", 20}, {"compressed_size", 24}});
    r->addWord(String("bits_per_pixel"), 28);
    r->addWord(String("planes"), 30);
    // The pixels follow 32 fixed bytes and are counted by compressed_size, not by
    // uncompressed_size.
    addCountedBytes(r, "pixels", "compressed_size", -1);
    return r;
}

SmartObject<ObjectFields> printFlagsRecord() {
    SmartObject<ObjectFields> r = newRecord("Psd", "PrintFlags", 12);
    r->addDword(String("size"), 0);
    // The flags take one byte each after the size, from offset 4 to 11, which fills the 12 bytes.
    int32_t at = 4;
    for (const char* name : {"labels", "crop_marks", "color_bars", "registration_marks", "negative", "flip",
                             "interpolate", "caption"})
        r->addBoolean(String(name), at++);
    return r;
}

SmartObject<ObjectFields> unknownResourceRecord() {
    SmartObject<ObjectFields> r = newRecord("Psd", "UnknownResource", -1);
    r->addDword(String("size"), 0);
    // A size of 10 gives a record of 14 bytes, as the size field does not count itself.
    addCountedBytes(r, "data", "size", -1);
    return r;
}

SmartObject<ObjectFields> resourceUnionRecord(PsdRecords* k) {
    SmartObject<ObjectFields> r = newRecord("Psd", "ImageResourceUnion", -1);
    // The members overlay each other at offset 0, each starting with the same size field. Their
    // order here fixes the member numbers used in resourceBlockRecord.
    r->m_flags |= ObjectFields::kVariableSize | ObjectFields::kUnionFields;
    r->addRecord(String("res_info"), k->resolutionInfo, 0);
    r->addRecord(String("thumbnail"), k->thumbnail, 0);
    r->addRecord(String("print_flags"), k->printFlags, 0);
    r->addRecord(String("copyright_flag"), k->copyrightFlag, 0);
    r->addRecord(String("layer_state"), k->layerState, 0);
    r->addRecord(String("unknown"), k->unknownResource, 0);
    return r;
}

SmartObject<TypePadding> padding() {
    SmartObject<TypePadding> p = makeObject<TypePadding>();
    // Used in a resource block both after the name and after the resource, with a new object for
    // each place.
    p->m_padding = 2;
    return p;
}

// Resource id to member: 1005 resolution, 1033 and 1036 thumbnail, 1011
// print flags, 1034 copyright, 1024 layer state, any other unknown.
SmartObject<ObjectFields> resourceBlockRecord(PsdRecords* k) {
    SmartObject<ObjectFields> r = newRecord("Psd", "ImageResourceBlock", -1);
    r->m_flags |= ObjectFields::kVariableSize;
    r->addDword(String("os_type"), 0);
    r->addWord(String("id"), 4);
    // From the name on, offsets are -1, since the length of the name moves everything behind it.
    r->addField(String("name"), makeObject<TypeCString>(), -1);
    r->addField(String("padding"), padding(), -1);
    SmartObject<TypeUnion> resource = makeObject<TypeUnion>();
    resource->setDefinition(k->resourceUnion.get());
    resource->m_size = TypeBase::kVariableSize;
    // The id field has to be in the record already for this lookup. The selector type below is a
    // word, like the id field itself.
    resource->m_selectorIndex = r->findFieldIndex(String("id"));
    holdReference(resource->m_selectorType, TypeBase::getBasicType(String("word")).get());
    // The second number is a position in resourceUnionRecord's member list, so 1036 and 1033 both
    // select the thumbnail at 1. Reordering that list means renumbering here.
    for (const auto& [id, member] : {std::pair{1005, 0}, {1036, 1}, {1033, 1}, {1011, 2}, {1034, 3}, {1024, 4}})
        resource->addSelectorValue(id, member);
    resource->m_defaultIndex = 6;
    r->addField(String("resource"), resource, -1);
    r->addField(String("padding"), padding(), -1);
    return r;
}

}  // namespace
}  // namespace PsdParserLocal

void registerPsdRecords() {
    // Makes repeated calls harmless, as each parser constructor and psdRecord call this.
    if (PsdParserLocal::s_records) return;
    PsdParserLocal::PsdRecords* k = new PsdParserLocal::PsdRecords;
    k->fileHeader = PsdParserLocal::fileHeaderRecord();
    k->fileHeader->registerTypeRecord();
    k->colorModeData = newRecord("Psd", "ColorModeData", -1);
    k->colorModeData->addDword(String("length"), 0);
    addCountedBytes(k->colorModeData, "colors", "length", -1);
    k->colorModeData->registerTypeRecord();
    k->imageResources = PsdParserLocal::lengthRecord("ImageResources");
    k->imageResources->registerTypeRecord();
    k->layerAndMask = PsdParserLocal::lengthRecord("LayerAndMask");
    k->layerAndMask->registerTypeRecord();
    k->layerRecords = newRecord("Psd", "LayerRecords", 2);
    k->layerRecords->addShort(String("layer_count"), 0);
    k->layerRecords->registerTypeRecord();
    k->layerRecord = newRecord("Psd", "LayerRecord", 18);
    PsdParserLocal::addDwords(k->layerRecord, {{"top", 0}, {"left", 4}, {"bottom", 8}, {"right", 12}});
    k->layerRecord->addWord(String("channel_count"), 16);
    k->layerRecord->registerTypeRecord();
    k->blend = PsdParserLocal::blendRecord();
    k->blend->registerTypeRecord();
    k->channelInfo = PsdParserLocal::channelInfoRecord();
    k->channelInfo->registerTypeRecord();
    k->globalLayerMaskInfo = PsdParserLocal::globalMaskRecord();
    k->globalLayerMaskInfo->registerTypeRecord();
    k->imageData = PsdParserLocal::imageDataRecord();
    k->imageData->registerTypeRecord();
    k->unknownResource = PsdParserLocal::unknownResourceRecord();
    k->unknownResource->registerTypeRecord();
    k->resolutionInfo = PsdParserLocal::resolutionRecord();
    k->resolutionInfo->registerTypeRecord();
    k->thumbnail = PsdParserLocal::thumbnailRecord();
    k->thumbnail->registerTypeRecord();
    k->printFlags = PsdParserLocal::printFlagsRecord();
    k->printFlags->registerTypeRecord();
    k->copyrightFlag = newRecord("Psd", "CopyrightFlag", 5);
    k->copyrightFlag->addDword(String("size"), 0);
    k->copyrightFlag->addBoolean(String("copyright"), 4);
    k->copyrightFlag->registerTypeRecord();
    k->layerState = newRecord("Psd", "LayerState", 6);
    k->layerState->addDword(String("size"), 0);
    k->layerState->addShort(String("target_layer"), 4);
    k->layerState->registerTypeRecord();
    // The union refers to its member records and the block to the union, so the members, the union
    // and the block must be built in this order.
    k->resourceUnion = PsdParserLocal::resourceUnionRecord(k);
    k->resourceUnion->registerTypeRecord();
    k->resourceBlock = PsdParserLocal::resourceBlockRecord(k);
    k->resourceBlock->registerTypeRecord();
    // Set only when the whole set is complete; until then the builders get it through k.
    PsdParserLocal::s_records = k;
}

ObjectFields* psdRecord(const char* name) {
    // Builds the records when needed, so a lookup works before any parser exists. The result stays
    // owned by s_records.
    registerPsdRecords();
    Namespace* ns = PsdParserLocal::s_records->fileHeader->m_ns;
    (void)ns;
    String wanted(name);
    for (ObjectFields* r :
         {PsdParserLocal::s_records->fileHeader.get(), PsdParserLocal::s_records->colorModeData.get(), PsdParserLocal::s_records->imageResources.get(),
          PsdParserLocal::s_records->layerAndMask.get(), PsdParserLocal::s_records->layerRecords.get(), PsdParserLocal::s_records->layerRecord.get(),
          PsdParserLocal::s_records->blend.get(), PsdParserLocal::s_records->channelInfo.get(), PsdParserLocal::s_records->globalLayerMaskInfo.get(),
          PsdParserLocal::s_records->imageData.get(), PsdParserLocal::s_records->unknownResource.get(), PsdParserLocal::s_records->resolutionInfo.get(),
          PsdParserLocal::s_records->thumbnail.get(), PsdParserLocal::s_records->printFlags.get(), PsdParserLocal::s_records->copyrightFlag.get(),
          PsdParserLocal::s_records->layerState.get(), PsdParserLocal::s_records->resourceUnion.get(), PsdParserLocal::s_records->resourceBlock.get()})
        if (r->m_name.equals(wanted)) return r;
    return nullptr;
}

// --------------------------------------------------------------- shared

namespace PsdParserLocal {
namespace {

// Bytes from a position to the end, 0 past it.
uint64_t bytesFrom(const ParserByteArray& p, uint64_t pos) { return pos < p.m_size ? p.m_size - pos : 0; }
uint32_t clampTo(const ParserByteArray& p, uint64_t pos, uint64_t length) {
    // Cuts a length to what the file holds: with 100 bytes, position 90 and length 25 give 10, and
    // position 120 gives 0.
    return uint32_t(std::min<uint64_t>(length, bytesFrom(p, pos)));
}
const uint8_t* pointerAt(const ParserByteArray& p, uint64_t pos) {
    // A position past the end gives the end pointer, which clampTo pairs with a length of 0.
    return pos <= p.m_size ? p.m_pBase + pos : p.m_pBase + p.m_size;
}
// A size the walk can go on with: a variable record whose size cannot be
// worked out ends it.
bool skipVariable(ParserByteArray& p, ObjectFields* record) {
    int32_t size = p.recordSize(record);
    // The position has not moved in this case, so the caller must stop instead of trying again.
    if (size <= 0) return false;
    p.advance(uint32_t(size));
    return true;
}
// Layer edges may be negative, and widening to 64 bits keeps their difference from overflowing.
int64_t signedDword(uint32_t v) { return int32_t(v); }
// The rows of a layer: bottom - top, none when negative.
uint64_t layerRows(const ParserByteArray& p, uint32_t record) {
    // Bottom is at offset 8 of the layer record and top at 0: a top of -10 and a bottom of 20 make
    // 30 rows.
    int64_t rows = signedDword(p.dwordAt(record + 8)) - signedDword(p.dwordAt(record));
    return rows > 0 ? uint64_t(rows) : 0;
}
// The sum of count big-endian row byte counts at the position, as far as they lie in the bytes.
uint64_t sumRowCounts(const ParserByteArray& p, uint64_t pos, uint64_t count) {
    // Each count takes two bytes, so a table cut short contributes just its whole entries.
    uint64_t whole = std::min<uint64_t>(count, bytesFrom(p, pos) / 2);
    uint64_t sum = 0;
    const uint8_t* at = p.m_pBase + pos;
    // Puts the bytes together by hand, without the swap flag: 00 05 01 02 adds 5 and 258 to make
    // 263.
    for (uint64_t i = 0; i < whole; ++i) sum += uint32_t(at[2 * i]) << 8 | at[2 * i + 1];
    return sum;
}
// Bytes of one raw row of a channel at the header's depth.
uint64_t rawRowBytes(uint64_t columns, uint16_t depth) {
    // Rows are rounded up to whole bytes, so 10 columns at depth 1 take 2. A depth of 0 counts as
    // one byte a column.
    return depth == 0 ? columns : (columns * depth + 7) / 8;
}

}  // namespace
}  // namespace PsdParserLocal

// --------------------------------------------------------------- ParserPsd

ParserPsd::ParserPsd() {
    // The walk uses s_records without a null test, so the records must exist before parse can be
    // called.
    registerPsdRecords();
    // Photoshop files store numbers big-endian; this flag makes the word and dword reads swap.
    m_swap = 1;
}

SmartObject<Object> ParserPsd::parse(const String& fileName) {
    m_pos = 0;
    // The first test also guarantees the four bytes that dwordAt reads. The second one depends on
    // the swap flag, so it fails if numbers are not being read big-endian.
    if (!hasPsdSignature(m_pBase, m_size) || dwordAt(0) != PsdParserLocal::kSignature) return SmartObject<Object>();
    SmartObject<ObjectPsd> psd = makeObject<ObjectPsd>();
    m_pResult = psd;
    psd->init(fileName, m_pBytes);
    // The object's pointers all lead into these bytes, so base and size are stored beside them.
    psd->m_pBase = m_pBase;
    psd->m_size = m_size;
    // A file cut short keeps what was read before the cut.
    try {
        walk(psd);
    } catch (EOFException* e) {
        Throwable::Delete(e);
        // After a cut the object is returned as it stands, without the block for leftover bytes
        // added below.
        return SmartObject<Object>(psd.get());
    }
    // Bytes the walk did not reach are kept as an unnamed block. A file of 20 bytes with a good
    // signature ends up there whole, because walk returns before moving.
    if (m_pos < m_size) addBinaryBlock(psd, String(), int(m_size - m_pos));
    return SmartObject<Object>(psd.get());
}

void ParserPsd::walk(ObjectPsd* psd) {
    if (m_size < PsdParserLocal::kHeaderSize) return;
    psd->m_pHeader = m_pBase;
    advance(PsdParserLocal::kHeaderSize);
    psd->m_pColorModeData = PsdParserLocal::pointerAt(*this, m_pos);
    // Empty colour data still has its 4-byte length field, so a size of 0 or less means the record
    // could not be measured and the later sections cannot be found.
    if (!PsdParserLocal::skipVariable(*this, PsdParserLocal::s_records->colorModeData)) return;
    readResources(psd);
    readLayerAndMask(psd);
    readComposite(psd);
}

void ParserPsd::readResources(ObjectPsd* psd) {
    uint32_t length = readDword();
    // Zero means no resources, and a length of 2^31 or more is treated the same way.
    if (int32_t(length) <= 0) return;
    // Added in 64 bits, so that a large length cannot wrap round to a position before m_pos.
    uint64_t end = uint64_t(m_pos) + length;
    while (m_pos < end && m_pos < m_size) {
        // Stored before the block is measured, so the last pointer may belong to a block whose
        // size could not be worked out.
        psd->m_resources.push_back(m_pBase + m_pos);
        if (!PsdParserLocal::skipVariable(*this, PsdParserLocal::s_records->resourceBlock)) break;
    }
}

void ParserPsd::readLayerAndMask(ObjectPsd* psd) {
    uint32_t length = readDword();
    if (int32_t(length) <= 0) return;
    uint64_t start = m_pos;
    uint32_t info = readDword();
    if (info != 0) {
        // The info length counts from behind its own field, so the start is taken after reading
        // it.
        uint64_t infoStart = m_pos;
        int16_t count = int16_t(wordAt(m_pos));
        advance(2);
        // All layer records come first and the channel data of all layers after them, in the same
        // order, hence two loops.
        for (int i = 0; i < count; ++i) readLayerRecord(psd);
        psd->m_pLayerData = PsdParserLocal::pointerAt(*this, m_pos);
        // What remains of the layer information after the records: a start of 1000, a length of
        // 500 and a position of 1120 leave 380 bytes. Records that ran over the length leave none.
        int64_t left = int64_t(infoStart + info) - int64_t(m_pos);
        psd->m_layerDataSize = left > 0 ? PsdParserLocal::clampTo(*this, m_pos, uint64_t(left)) : 0;
        for (int i = 0; i < psd->getLayerCount(); ++i) readLayerChannels(psd->getLayer(i));
        // The global mask follows the layer information by its length,
        // whatever padding the channel data left.
        m_pos = uint32_t(std::min<uint64_t>(infoStart + info, m_size));
    }
    uint32_t global = readDword();
    if (global != 0) advance(global);
    // The section length decides where the composite starts, whatever was read inside. The limit
    // at m_size also keeps the value within 32 bits.
    m_pos = uint32_t(std::min<uint64_t>(start + length, m_size));
}

void ParserPsd::readLayerRecord(ObjectPsd* psd) {
    // Checked before the pointer is stored, so that m_pRecord has its full 18 bytes behind it.
    checkRange(m_pos, PsdParserLocal::kLayerRecordSize);
    SmartObject<ObjectPsdLayer> layer = makeObject<ObjectPsdLayer>();
    layer->m_pRecord = m_pBase + m_pos;
    // Added before its channels are read, so a cut further on still leaves this layer in the list
    // with what was found.
    psd->addLayer(layer);
    uint16_t channels = wordAt(m_pos + 16);
    advance(PsdParserLocal::kLayerRecordSize);
    for (uint32_t c = 0; c < channels; ++c) {
        checkRange(m_pos, PsdParserLocal::kChannelInfoSize);
        // Only the channels that have a slot keep a pointer, but m_total adds up the lengths of
        // all of them.
        if (c < PsdChannelSet::kSlots) layer->m_channelRecords[c] = m_pBase + m_pos;
        layer->m_total += dwordAt(m_pos + 2);
        advance(PsdParserLocal::kChannelInfoSize);
    }
    layer->m_pBlend = PsdParserLocal::pointerAt(*this, m_pos);
    // Without the blend record's size the next layer cannot be located. The exception ends the
    // walk and parse keeps the layers read so far.
    if (!PsdParserLocal::skipVariable(*this, PsdParserLocal::s_records->blend)) throw new EOFException(String("PSD blend record runs past the end"));
}

// Channels past the fourth are passed over by their lengths.
void ParserPsd::readLayerChannels(ObjectPsdLayer* layer) {
    // The channel lengths are read again from the record in the file, because m_channelRecords
    // covers only the slots.
    uint32_t record = uint32_t(layer->m_pRecord - m_pBase);
    uint64_t rows = PsdParserLocal::layerRows(*this, record);
    uint16_t channels = wordAt(record + 16);
    for (uint32_t c = 0; c < channels; ++c) {
        // Channel entries follow the 18-byte record, 6 bytes each with the length at 2: for
        // channel 2 that is 18 + 12 + 2 = 32 bytes into the record.
        uint64_t length = dwordAt(record + PsdParserLocal::kLayerRecordSize + c * PsdParserLocal::kChannelInfoSize + 2);
        if (c >= PsdChannelSet::kSlots) {
            advance(length);
            continue;
        }
        PsdChannelSet& set = layer->m_channels;
        set.compression[c] = wordAt(m_pos);
        advance(2);
        // Signed, since a length under 2 makes it negative; it is then taken as no data.
        int64_t bytes = int64_t(length) - 2;
        if (set.compression[c] == 1) {
            set.rowTables[c] = PsdParserLocal::pointerAt(*this, m_pos);
            advance(rows * 2);
            // The table of two bytes a row is counted in the channel length. A length of 500 with
            // 30 rows leaves 500 - 2 - 60 = 438 bytes of pixels.
            bytes -= int64_t(rows * 2);
        }
        set.data[c] = PsdParserLocal::pointerAt(*this, m_pos);
        // The stored length is clamped to the file, while the position moves by the full length
        // the channel claims.
        set.lengths[c] = bytes > 0 ? PsdParserLocal::clampTo(*this, m_pos, uint64_t(bytes)) : 0;
        advance(bytes > 0 ? uint64_t(bytes) : 0);
    }
}

void ParserPsd::readComposite(ObjectPsd* psd) {
    PsdChannelSet& set = psd->m_composite;
    uint16_t compression = wordAt(m_pos);
    set.compression[0] = compression;
    advance(2);
    // The header stands at the start of the file, so its fields are read by absolute offset.
    uint32_t n = wordAt(12);
    uint64_t rows = dwordAt(14), columns = dwordAt(18);
    uint32_t slots = std::min<uint32_t>(n, PsdChannelSet::kSlots);
    uint64_t lengths[PsdChannelSet::kSlots] = {0, 0, 0, 0};
    if (compression == 1) {
        // The row tables of all channels come before any pixels, so even those without a slot must
        // be passed to reach the data.
        for (uint32_t c = 0; c < n; ++c) {
            if (c < slots) {
                set.rowTables[c] = PsdParserLocal::pointerAt(*this, m_pos);
                lengths[c] = PsdParserLocal::sumRowCounts(*this, m_pos, rows);
            }
            advance(rows * 2);
        }
    } else if (compression == 0) {
        // Raw channels are all the same size: 100 columns at depth 8 and 50 rows make 5000 bytes
        // each, one channel after the other.
        for (uint32_t c = 0; c < slots; ++c) lengths[c] = PsdParserLocal::rawRowBytes(columns, wordAt(22)) * rows;
    } else {
        // Other compressions are not divided by channel here; slot 0 gets everything to the end
        // and the other slots have length 0.
        lengths[0] = PsdParserLocal::bytesFrom(*this, m_pos);
    }
    // Taken after the row tables, so it counts pixel data and whatever follows it.
    psd->m_remaining = PsdParserLocal::bytesFrom(*this, m_pos);
    uint64_t pos = m_pos;
    for (uint32_t c = 0; c < slots; ++c) {
        if (c > 0) set.compression[c] = compression;
        set.data[c] = PsdParserLocal::pointerAt(*this, pos);
        set.lengths[c] = PsdParserLocal::clampTo(*this, pos, lengths[c]);
        // Moves by the unclamped length, so in a file cut short the later slots get the end
        // pointer and length 0.
        pos += lengths[c];
    }
    // Data of channels without a slot is not passed over; parse adds it as leftover bytes.
    advance(pos - m_pos);
}

// --------------------------------------------------------------- ViewerPsd

ViewerPsd::ViewerPsd() : m_pHeader(nullptr), m_channels(0), m_rows(0), m_columns(0) {
    registerPsdRecords();
    m_swap = 1;
}

SmartObject<Object> ViewerPsd::parse(const String& fileName) {
    m_pos = 0;
    if (!hasPsdSignature(m_pBase, m_size) || dwordAt(0) != PsdParserLocal::kSignature) return SmartObject<Object>();
    SmartObject<ObjectByteArray> root = makeObject<ObjectByteArray>();
    m_pResult = root;
    root->init(fileName, m_pBytes);
    try {
        walk(root);
    } catch (EOFException* e) {
        // Unlike ParserPsd, the viewer goes on after a cut, so the unread rest still appears as a
        // block in the tree.
        Throwable::Delete(e);
    }
    if (m_pos < m_size) addBinaryBlock(root, String(), int(m_size - m_pos));
    return SmartObject<Object>(root.get());
}

void ViewerPsd::walk(ObjectByteArray* root) {
    if (m_size < PsdParserLocal::kHeaderSize) return;
    m_pHeader = m_pBase;
    // Kept for showComposite, which needs these values long after the header has been passed.
    m_channels = wordAt(12);
    m_rows = int32_t(dwordAt(14));
    m_columns = int32_t(dwordAt(18));
    readRecord(root, PsdParserLocal::s_records->fileHeader);
    uint32_t colorData = m_pos;
    // Measured before reading, so a record that cannot be sized adds no node and the rest of the
    // file becomes the binary block.
    if (recordSize(PsdParserLocal::s_records->colorModeData) <= 0) return;
    readRecord(root, PsdParserLocal::s_records->colorModeData);
    // The sections that follow are shown only if reading the record really moved the position.
    if (m_pos <= colorData) return;
    showResources(root);
    showLayerAndMask(root);
    showComposite(root);
}

void ViewerPsd::showResources(ObjectByteArray* root) {
    // Looks at the length without moving; readGroup then reads the same field as part of the
    // group's record.
    uint32_t length = dwordAt(m_pos);
    SmartObject<ObjectVector> group = readGroup(String("ImageResources"), PsdParserLocal::s_records->imageResources);
    root->addObject(group);
    if (int32_t(length) <= 0) return;
    uint64_t end = uint64_t(m_pos) + length;
    while (m_pos < end && m_pos < m_size) {
        // The group is in the tree already, so the blocks shown before a bad one stay visible.
        if (recordSize(PsdParserLocal::s_records->resourceBlock) <= 0) return;
        readRecord(group, PsdParserLocal::s_records->resourceBlock);
    }
}

void ViewerPsd::showLayerAndMask(ObjectByteArray* root) {
    uint32_t length = dwordAt(m_pos);
    SmartObject<ObjectVector> group = readGroup(String("LayerAndMask"), PsdParserLocal::s_records->layerAndMask);
    root->addObject(group);
    if (int32_t(length) <= 0) return;
    uint64_t start = m_pos;
    SmartObject<ObjectVector> layers = makeObject<ObjectVector>(String("LayerRecords"));
    // showLayers finds this list as the group's last child, so it must be added before that call
    // and the mask list after it.
    group->addObject(layers);
    uint32_t info = readDwordProperty(layers, String("length"));
    if (info != 0) {
        uint64_t infoStart = m_pos;
        showLayers(group);
        // Sets the position by the length even when showLayers gave up early, so that the mask can
        // still be shown.
        m_pos = uint32_t(std::min<uint64_t>(infoStart + info, m_size));
    }
    SmartObject<ObjectVector> mask = makeObject<ObjectVector>(String("GlobalLayerMask"));
    group->addObject(mask);
    uint32_t global = readDwordProperty(mask, String("length"));
    if (global != 0) {
        readRecord(mask, PsdParserLocal::s_records->globalLayerMaskInfo);
        // Whatever the mask holds beyond its 13 fixed bytes: a length of 20 gives 7 bytes of
        // filler. The signed 64-bit test keeps a length under 13 from wrapping to a huge size.
        if (int64_t(global) - PsdParserLocal::kGlobalMaskSize > 0) addBinaryBlock(mask, String("Filler"), int(global - PsdParserLocal::kGlobalMaskSize));
    }
    // An odd position inside the section is shown as one byte of padding, before the section
    // length sets the final position.
    if ((m_pos & 1) && m_pos < start + length) readByteProperty(group, String("Padding"));
    m_pos = uint32_t(std::min<uint64_t>(start + length, m_size));
}

// The layer records, then the channel data of each layer, all in the
// "LayerRecords" list (the group's last child).
void ViewerPsd::showLayers(ObjectVector* group) {
    ObjectVector* layers = static_cast<ObjectVector*>(group->getObject(group->size() - 1));
    int16_t count = int16_t(wordAt(m_pos));
    readRecord(layers, PsdParserLocal::s_records->layerRecords);
    std::vector<uint32_t> records;
    for (int i = 0; i < count; ++i) {
        // The record offsets are kept because the channel data comes after all the records, yet
        // its row and length figures are in them.
        records.push_back(m_pos);
        checkRange(m_pos, PsdParserLocal::kLayerRecordSize);
        uint16_t channels = wordAt(m_pos + 16);
        SmartObject<ObjectVector> layer = readGroup(String("LayerRecord"), PsdParserLocal::s_records->layerRecord);
        layers->addObject(layer);
        for (uint32_t c = 0; c < channels; ++c) readRecord(layer, PsdParserLocal::s_records->channelInfo);
        // The start of the channel data is unknown without this size, so no channel data is shown
        // for any layer.
        if (recordSize(PsdParserLocal::s_records->blend) <= 0) return;
        readRecord(layer, PsdParserLocal::s_records->blend);
    }
    for (uint32_t record : records) showLayerChannels(layers, record);
}

void ViewerPsd::showLayerChannels(ObjectVector* group, uint32_t record) {
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(String("ImageData"));
    group->addObject(list);
    uint64_t rows = PsdParserLocal::layerRows(*this, record);
    uint16_t channels = wordAt(record + 16);
    for (uint32_t c = 0; c < channels; ++c) {
        uint64_t length = dwordAt(record + PsdParserLocal::kLayerRecordSize + c * PsdParserLocal::kChannelInfoSize + 2);
        // Read ahead of readGroup, which moves past the compression word.
        uint16_t compression = wordAt(m_pos);
        SmartObject<ObjectVector> data = readGroup(String("ImageData"), PsdParserLocal::s_records->imageData);
        list->addObject(data);
        uint64_t pixels = length >= 2 ? length - 2 : 0;
        if (compression == 1) {
            // addBinaryBlock moves the position over the table, so its start is kept for the sum.
            uint64_t table = m_pos;
            // The block size is an int, so larger values are limited before the cast, as in the
            // other blocks.
            addBinaryBlock(data, String::valueOf(int32_t(c)), int(std::min<uint64_t>(rows * 2, INT32_MAX)));
            // For run-length data the size comes from the row counts, not from the channel length
            // that ParserPsd uses.
            pixels = PsdParserLocal::sumRowCounts(*this, table, rows);
        }
        addBinaryBlock(data, String("pixels"), int(std::min<uint64_t>(pixels, INT32_MAX)));
    }
}

void ViewerPsd::showComposite(ObjectByteArray* root) {
    uint16_t compression = wordAt(m_pos);
    SmartObject<ObjectVector> group = readGroup(String("ImageData"), PsdParserLocal::s_records->imageData);
    root->addObject(group);
    uint32_t n = uint32_t(m_channels);
    // Back through uint32_t, so that a value stored as a negative int does not become a huge
    // 64-bit number.
    uint64_t rows = uint32_t(m_rows), columns = uint32_t(m_columns);
    uint32_t slots = std::min<uint32_t>(n, PsdChannelSet::kSlots);
    auto pixelsName = [](uint32_t c) { return String("Pixels ") + String::valueOf(int32_t(c)); };
    if (compression == 1) {
        std::vector<uint64_t> sums;
        for (uint32_t c = 0; c < n; ++c) {
            // The sum must be taken while the position is still at the table, before the block
            // below passes it.
            if (c < slots) sums.push_back(PsdParserLocal::sumRowCounts(*this, m_pos, rows));
            // The break waits until each slot has its sum, because the loop below reads sums for
            // all of them.
            if (m_pos >= m_size && c >= slots) break;  // tables past the end show nothing
            addBinaryBlock(group, String::valueOf(int32_t(c)), int(std::min<uint64_t>(rows * 2, INT32_MAX)));
        }
        for (uint32_t c = 0; c < slots; ++c)
            addBinaryBlock(group, pixelsName(c), int(std::min<uint64_t>(sums[c], INT32_MAX)));
    } else if (compression == 0) {
        uint64_t bytes = PsdParserLocal::rawRowBytes(columns, wordAt(22)) * rows;
        for (uint32_t c = 0; c < slots; ++c)
            addBinaryBlock(group, pixelsName(c), int(std::min<uint64_t>(bytes, INT32_MAX)));
    } else {
        // With any other compression the channels cannot be told apart here, so the rest of the
        // file is one block.
        addBinaryBlock(group, String("Pixels"), int(PsdParserLocal::bytesFrom(*this, m_pos)));
    }
}

void registerPsdParser() {
    // ObjectPsd is registered as a data object because it describes its fields in getFields; the
    // others are registered as plain classes.
    ObjectPsd::registerDataObject();
    ObjectPsdLayer::registerClass();
    ParserPsd::registerClass();
    ViewerPsd::registerClass();
    ParserPsd::s_class.setElementsPerBlock(4);
    ViewerPsd::s_class.setElementsPerBlock(4);
}
