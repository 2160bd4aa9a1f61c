// Result sets of the database layer. A record set runs a query (or takes
// the result of a catalog call) on one statement, describes the result
// columns, binds them into one row buffer and moves through the rows with
// checked scrolling; values are read as text.
//
// Row buffer layout: the bookmark (8 bytes, SQL_C_BOOKMARK) at offset 0,
// then each column's bind size in column order. Length indicators are
// SQLLEN; whatever a driver puts there, a value is read only up to the
// size of the buffer bound for it.
#pragma once

#include <cstdint>
#include <vector>

#include "OdbcDatabase.h"
#include "OdbcTypes.h"

class ObjectFields;

// The buffer of one row.
class OdbcRecord : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcRecord)
public:
    static constexpr int32_t kBookmarkSize = 8;

    OdbcRecord() : m_pColumns(nullptr), m_pData(nullptr), m_nDataSize(0) {}
    ~OdbcRecord() override;

    void bind(ObjectFields* columns);
    uint8_t* getData(int column) const;
    SQLLEN* getLength(int column);
    // Bytes bound for the column (the bookmark's for 0).
    int32_t getSize(int column) const;
    String getText(int column) const;
    void resetLengths();
    int getColumnCount() const;
    // The columns bound by the last bind, without asking the columns.
    int getBoundCount() const { return m_kinds.empty() ? 0 : static_cast<int>(m_kinds.size()) - 1; }
    ObjectFields* getColumns() const { return m_pColumns; }

private:
    void freeData();

    ObjectFields* m_pColumns;  // owned reference
    uint8_t* m_pData;
    int32_t m_nDataSize;
    std::vector<SQLLEN> m_lengths;   // index 0: the bookmark
    std::vector<int32_t> m_offsets;  // index 0: the bookmark
    // Each column's binding kind and bound size, index 0 the bookmark's:
    // read once per value, so taken once at binding.
    std::vector<int> m_kinds;
    std::vector<int32_t> m_sizes;
};

class OdbcRecordset : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcRecordset)
public:
    // Open types.
    static constexpr int kForwardOnly = 0;
    static constexpr int kKeyset = 1;
    static constexpr int kDynamic = 2;
    static constexpr int kStatic = 3;
    // Options.
    static constexpr uint32_t kReadOnly = 4;
    static constexpr uint32_t kSingleSteps = 16;
    static constexpr uint32_t kUseBookmarks = 256;
    static constexpr uint32_t kExecuteDirect = 8192;

    OdbcRecordset();
    explicit OdbcRecordset(OdbcDatabase* database);
    ~OdbcRecordset() override;

    SQLHSTMT prepareStatement(int openType, int lockMode, uint32_t options);
    SQLRETURN executeStatement(const String& sql);
    void completeOpen();
    void move(SQLLEN rows, SQLSMALLINT fetchType);
    bool isBOF() const { return m_bBOF; }
    bool isEOF() const { return m_bEOF; }
    String getFieldText(const String& name);
    String getFieldText(int column);
    void close();
    bool check(SQLRETURN result) const;

    bool isOpen() const { return m_hstmt != nullptr; }
    SQLHSTMT getStatement() const { return m_hstmt; }
    OdbcDatabase* getDatabase() const { return m_pDatabase; }
    ObjectFields* getColumns() const { return m_pColumns; }
    OdbcRecord* getRecord() const { return m_pRecord; }
    uint32_t getOptions() const { return m_dwOptions; }
    int getOpenType() const { return m_nOpenType; }
    void setName(const String& name) { m_strName = name; }
    void setStatementText(const String& text) { m_strSQL = text; }
    // Lets go of the database; the database does this when it closes.
    void releaseDatabase();

private:
    void checkMove(SQLLEN rows, SQLSMALLINT fetchType);
    void moveInSteps(SQLLEN rows, SQLSMALLINT fetchType);
    SQLRETURN fetch(SQLSMALLINT fetchType, SQLLEN rows);
    void traceSlowFetch(int64_t took) const;
    void checkFetchResult(SQLRETURN result);
    bool hasRealTruncation() const;
    void setCursorType();
    void setConcurrency(int lockMode);
    void enableBookmarks();
    String statementToRun(const String& sql) const;
    SQLULEN readConcurrency();
    void failMove(const char* line, int16_t code);

    SQLHSTMT m_hstmt;
    OdbcDatabase* m_pDatabase;  // owned reference
    ObjectFields* m_pColumns;   // owned reference
    uint32_t m_dwOptions;
    int m_nOpenType;
    OdbcRecord* m_pRecord;      // owned reference
    SQLUSMALLINT m_wRowStatus;
    bool m_bBOF;
    bool m_bEOF;
    // Fetches are timed for the trace only while a trace sink listens.
    bool m_bTimeFetches;
    String m_strName;
    String m_strSQL;
};

// Binds a record set's row buffer to its statement.
class OdbcBindRecord : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcBindRecord)
public:
    OdbcBindRecord() : m_pDatabase(nullptr), m_pRecord(nullptr), m_hstmt(nullptr) {}
    explicit OdbcBindRecord(OdbcRecordset* recordset);
    void bindColumns(bool bindBookmark, bool withoutBuffers);

private:
    OdbcDatabase* m_pDatabase;  // borrowed from the record set
    OdbcRecord* m_pRecord;      // borrowed from the record set
    SQLHSTMT m_hstmt;
};

// The text of a value of a binding kind held in `size` bytes at data, of
// which the driver reported `length`; never reads past size.
String valueToText(int kind, const uint8_t* data, SQLLEN length, int32_t size);

// Registered classes that this layer neither creates nor fills.
class OdbcQuery : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcQuery)
public:
    String m_strQuery;
    SmartObject<Object> m_object;
};

class OdbcSetPos : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcSetPos)
public:
    SmartObject<Object> m_first;
    SmartObject<Object> m_second;
};

class OdbcUpdate : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcUpdate)
public:
    OdbcUpdate() : m_hstmt(nullptr) {}
    ~OdbcUpdate() override;
    SmartObject<Object> m_object;
    String m_strTable;
    String m_strSQL;
    SQLHSTMT m_hstmt;
};

// A long binary value; the layer never fills it.
class OdbcLongBinary : public OdbcBase {
    LARK_DECLARE_CLASS(OdbcLongBinary)
public:
    OdbcLongBinary() : m_pData(nullptr), m_nLength(0) {}
    ~OdbcLongBinary() override;
    uint8_t* m_pData;  // from the global heap
    int32_t m_nLength;
};

void registerOdbcRecordsetClasses();
