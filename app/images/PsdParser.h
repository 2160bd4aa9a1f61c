// PSD files (big-endian) as records: ViewerPsd builds the tree of the
// header, colour mode data, image resources, layer records with their
// channels and blending, the global layer mask and the composite image
// data; ParserPsd builds an ObjectPsd that points at what the picture
// needs: the header, the palette, every layer with its channels, and the
// channels of the composite image. Nothing is copied; every pointer points
// into the parsed bytes and every length is cut to them.
#pragma once

#include <cstdint>
#include <vector>

#include "filesets/ParserByteArray.h"
#include "props/ObjectProperties.h"
#include "reflect/DataObject.h"
#include "util/Vector.h"

// The channels of one picture: four slots.
struct PsdChannelSet {
    static constexpr int kSlots = 4;
    uint16_t compression[kSlots] = {0, 0, 0, 0};
    const uint8_t* rowTables[kSlots] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t lengths[kSlots] = {0, 0, 0, 0};
    const uint8_t* data[kSlots] = {nullptr, nullptr, nullptr, nullptr};
};

class ObjectPsdLayer;

class ObjectPsd : public ObjectByteArray {
    LARK_DECLARE_DATA_OBJECT(ObjectPsd)
public:
    ObjectPsd() : m_pHeader(nullptr), m_pColorModeData(nullptr), m_pLayerData(nullptr), m_layerDataSize(0),
                  m_remaining(0) {}
    ~ObjectPsd() override;

    // Appends the layer (one reference taken) and makes this its parent.
    void addLayer(ObjectPsdLayer* layer);
    int getLayerCount() const { return m_layers ? m_layers->size() : 0; }
    ObjectPsdLayer* getLayer(int i) const;

    const uint8_t* m_pHeader;         // FileHeader, whole in the bytes, or null
    const uint8_t* m_pColorModeData;  // its length field
    std::vector<const uint8_t*> m_resources;
    SmartObject<VectorObject> m_layers;  // null for a file without layers
    const uint8_t* m_pLayerData;
    uint64_t m_layerDataSize;
    PsdChannelSet m_composite;
    uint64_t m_remaining;  // from the composite channel data to the end
    // The bytes the pointers point into.
    const uint8_t* m_pBase = nullptr;
    uint32_t m_size = 0;
};

class ObjectPsdLayer : public DataObject {
    LARK_DECLARE_CLASS(ObjectPsdLayer)
public:
    ObjectPsdLayer() : m_pParent(nullptr), m_pRecord(nullptr), m_pBlend(nullptr), m_total(0) {}
    String toString() const override;

    ObjectPsd* m_pParent;  // not owned
    const uint8_t* m_pRecord;
    const uint8_t* m_channelRecords[PsdChannelSet::kSlots] = {nullptr, nullptr, nullptr, nullptr};
    const uint8_t* m_pBlend;
    PsdChannelSet m_channels;
    uint64_t m_total;  // sum of the channel records' lengths
};

class ParserPsd : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserPsd)
public:
    ParserPsd();
    SmartObject<Object> parse(const String& fileName) override;

    SmartObject<ObjectPsd> m_pResult;

private:
    void walk(ObjectPsd* psd);
    void readResources(ObjectPsd* psd);
    void readLayerAndMask(ObjectPsd* psd);
    void readLayerRecord(ObjectPsd* psd);
    void readLayerChannels(ObjectPsdLayer* layer);
    void readComposite(ObjectPsd* psd);
};

class ViewerPsd : public ParserByteArray {
    LARK_DECLARE_CLASS(ViewerPsd)
public:
    ViewerPsd();
    SmartObject<Object> parse(const String& fileName) override;

    SmartObject<ObjectByteArray> m_pResult;
    const uint8_t* m_pHeader;
    int32_t m_channels, m_rows, m_columns;

private:
    void walk(ObjectByteArray* root);
    void showResources(ObjectByteArray* root);
    void showLayerAndMask(ObjectByteArray* root);
    void showLayers(ObjectVector* group);
    void showLayerChannels(ObjectVector* group, uint32_t record);
    void showComposite(ObjectByteArray* root);
};

// True when the bytes start with "8BPS".
bool hasPsdSignature(const uint8_t* data, size_t size);
void registerPsdRecords();
ObjectFields* psdRecord(const char* name);
void registerPsdParser();
