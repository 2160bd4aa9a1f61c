// The binary viewer: bytes as rows of 16, each row its offset, the bytes in
// hexadecimal and (option 4) the bytes as characters. Only the rows on
// screen are painted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/SaveInterfaces.h"
#include "io/Stream.h"
#include "larkwin/Component.h"

// Made by class name "BinaryFileViewer". It shows bytes; it does not save.
class LARKWIN_API BinaryFileViewer : public WithInterfaces<JComponent, ISaveIOStream, ISaveFile> {
    LARK_DECLARE_CLASS(BinaryFileViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    enum { BYTES_PER_ROW = 16 };
    enum Option { OPTION_HEX = 1, OPTION_HEX_AND_CHARACTERS = 4 };

    BinaryFileViewer();
    ~BinaryFileViewer() override;

    bool loadStream(InputStream* in) override;
    bool saveStream(OutputStream*) override { return false; }
    bool loadFile(const String& path) override;
    bool saveFile(const String&) override { return false; }
    void setBytes(const uint8_t* data, size_t length);
    // Takes the bytes as they are, without a copy.
    void setBytes(std::vector<uint8_t>&& bytes);
    // Shows the bytes of a stream that has a byte view of them all (a
    // mapped file, from its first byte) where they are, holding the
    // stream: only the rows painted are read, and nothing is copied. False,
    // and nothing changed, for any other stream.
    bool viewStream(InputStream* in);
    // Reads a stream's bytes for setBytes; touches no viewer, so it may run
    // on another thread. False when the stream cannot be read.
    static bool readStream(InputStream* in, std::vector<uint8_t>* bytes);

    // 4 shows hexadecimal and characters (the default); 1 hexadecimal only.
    void setOption(int option);
    int getOption() const { return m_nOption; }

    size_t getByteCount() const { return m_nLength; }
    int64_t getRowCount() const;
    int64_t getTopRow() const { return m_nTopRow; }
    void setTopRow(int64_t row);
    // The selected byte, -1 for none.
    int64_t getCaret() const { return m_nCaret; }
    void setCaret(int64_t offset);
    // A row as the view shows it: "00000010  41 42 ...  AB..".
    std::string formatRow(int64_t row) const;
    std::span<const uint8_t> getBytes() const { return {m_pData, m_nLength}; }

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    void syncView();

    // The bytes shown: m_owned's, or those of the stream m_source views.
    std::vector<uint8_t> m_owned;
    InputStreamPtr m_source;
    const uint8_t* m_pData = nullptr;
    size_t m_nLength = 0;
    int m_nOption;
    int64_t m_nTopRow;
    int64_t m_nCaret;
};

LARKWIN_API void registerBinaryViewerClasses();
