/*
 * Runs one SQL statement on an ODBC statement handle and keeps its current row in a single fixed
 * buffer, which the driver fills in place. prepareStatement chooses cursor type and concurrency,
 * executeStatement then runs the text, and completeOpen describes the columns, lays out the record
 * and binds it; only after that can move fetch rows. A move passes checkMove, reaches the driver
 * in fetch, and getFieldText turns the bytes left in the buffer into text through valueToText. The
 * BOF and EOF flags carry the position from one move to the next, both set meaning an empty or
 * closed set. Errors are thrown as pointers, so whoever catches one has to delete it.
 */
#include "OdbcRecordset.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "OdbcCatalog.h"
#include "core/Module.h"
#include "lang/Number.h"
#include "lang/PrivateString.h"
#include "lang/StringBuffer.h"
#include "lang/System.h"
#include "memory/Memory.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(OdbcRecord, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcRecordset, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcBindRecord, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcQuery, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcSetPos, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcUpdate, OdbcBase)
LARK_IMPLEMENT_CLASS(OdbcLongBinary, OdbcBase)

namespace {

// Columns count from 1 here, fields from 0. Slot 0 of a record is the bookmark and has no column
// object, so 0 must not be passed.
OdbcColumnInfo* columnAt(ObjectFields* columns, int column) {
    return static_cast<OdbcColumnInfo*>(columns->getField(column - 1));
}

// The bytes of a value that may be read: the reported length cut to the
// bound size; SQL_NO_TOTAL and other negative lengths give the whole buffer.
int32_t readableLength(SQLLEN length, int32_t size) {
    // A 300-byte value in a 101-byte buffer gives 101. SQL_NULL_DATA is negative too and would
    // give the whole buffer, so callers sort out null values first, as getText does.
    if (length < 0 || length > size) return size;
    return static_cast<int32_t>(length);
}

// Copies instead of casting the pointer, because the columns lie in the record without padding and
// a number may start at an odd address. A buffer smaller than T gives zero rather than a read past
// its end.
template <class T>
T readValue(const uint8_t* data, int32_t size) {
    T value{};
    if (size >= static_cast<int32_t>(sizeof(T))) std::memcpy(&value, data, sizeof(T));
    return value;
}

// Value texts are made by the million on a read through a table and are
// dropped as fast: they get buffers of their own, never the shared table
// of interned texts.
String decimal(int64_t value) {
    // The digits are written from the back. A 64-bit magnitude has at most 20 digits and there is
    // one sign, so 24 bytes are enough.
    char text[24];
    int n = sizeof text;
    // Negated as unsigned, since the lowest int64_t has no positive counterpart and negating it as
    // signed would overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do text[--n] = static_cast<char>('0' + magnitude % 10);
    while ((magnitude /= 10) != 0);
    if (value < 0) text[--n] = '-';
    return privateStringCopy(text + n, static_cast<int>(sizeof text) - n);
}

// Powers of ten from 10^-1 to 10^8; kTens[i] is 10^(i - 1).
constexpr double kTens[] = {1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
constexpr int kSignificantDigits = 8;
// How far from a tie the ninth digit must be for the scaled value's own
// rounding error (below 2^-26 for values under 10^8) not to matter.
constexpr double kTieMargin = 1e-6;

// The text Double::toText gives (eight significant digits, fixed notation
// for decimal exponents -1 to 7, fraction zeros dropped but the point kept)
// for the values most columns hold, made without the general conversion:
// answers the length written to `out`, or 0 for a value it leaves to
// Double::toText (zero, a value that needs an exponent or rounds up to one
// more digit, one whose ninth digit is too near a tie, NaN, infinity).
int fixedEightDigits(double value, char* out) {
    const double magnitude = std::fabs(value);
    // Written as a negated range so that NaN, which fails every comparison, is turned away as
    // well.
    if (!(magnitude >= kTens[0] && magnitude < kTens[9])) return 0;
    // Finds the decimal exponent; the upper bound tested above stops the loop within the table.
    // For 123.456 the exponent is 2, the factor is kTens[6] = 10^5 and the scaled value is
    // 12345600, which ends as "123.456".
    int exponent = -1;
    while (magnitude >= kTens[exponent + 2]) ++exponent;
    // Eight whole digits; powers of ten up to 10^8 are exact doubles.
    const double scaled = magnitude * kTens[8 - exponent];
    auto rest = static_cast<uint32_t>(scaled);
    const double fraction = scaled - rest;
    if (std::fabs(fraction - 0.5) < kTieMargin) return 0;
    if (fraction > 0.5) ++rest;
    // Rounding can carry into a ninth digit: 9.99999999 scales to 99999999.9 and rounds to
    // 100000000, which no longer fits the eight digits.
    if (rest >= kTens[9]) return 0;
    char digits[kSignificantDigits];
    for (int i = kSignificantDigits - 1; i >= 0; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
    char* w = out;
    if (value < 0) *w++ = '-';
    // The number of digits before the point. 0.5 has none, so a "0" is put in front and
    // "0.50000000" is cut to "0.5"; 5 has one and ends as "5.". With eight, as for 12345670, no
    // point is written, and the zero trimming is skipped because it would eat digits of the whole
    // number.
    const int before = exponent < 0 ? 0 : exponent + 1;
    if (before == 0) *w++ = '0';
    for (int i = 0; i < kSignificantDigits; ++i) {
        if (i == before) *w++ = '.';
        *w++ = digits[i];
    }
    // Fraction zeros go; the point stays.
    if (before < kSignificantDigits)
        while (w[-1] == '0') --w;
    return static_cast<int>(w - out);
}

// The text Double::toString gives.
String floatingText(double value) {
    char text[64];
    // Most values take the short way; a length of 0 means nothing usable was written and the
    // general conversion starts over in the same buffer.
    int n = fixedEightDigits(value, text);
    if (n == 0) n = Double::toText(value, text, sizeof text);
    return privateStringCopy(text, n);
}

// Both texts are made once and never freed, so the reference stays good for the life of the
// process and a flag column needs no new text per row.
const String& constantText(const char* text) {
    static const String* s_yes = new String("Y");
    static const String* s_no = new String("N");
    return text[0] == 'Y' ? *s_yes : *s_no;
}

// Day first and without leading zeros: 5 March 2024 gives "5-3-2024".
String dateText(const SQL_DATE_STRUCT& d) { return decimal(d.day) + "-" + decimal(d.month) + "-" + decimal(d.year); }
String timeText(const SQL_TIME_STRUCT& t) {
    return decimal(t.hour) + ":" + decimal(t.minute) + ":" + decimal(t.second);
}

// Characters up to the first zero within the readable bytes.
String zeroTerminated(const uint8_t* data, int32_t size) {
    // The search stops at size, so a value that fills its buffer without a zero is taken whole.
    // The size must not be negative, as it is converted to size_t.
    const void* zero = std::memchr(data, 0, static_cast<size_t>(size));
    int32_t n = zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data) : size;
    return privateStringCopy(reinterpret_cast<const char*>(data), n);
}

}  // namespace

// Turns one bound value into text according to its standard kind. Without data only the four kinds
// with a fixed placeholder answer something. A null value can't be recognised here, because a
// negative length counts as "length unknown"; the caller has to filter it out.
String valueToText(int kind, const uint8_t* data, SQLLEN length, int32_t size) {
    if (!data || size <= 0) {
        switch (kind) {
        case 30: return "Time Interval";
        case 32: return "Text";
        case 33: return "Binary";
        case 34: return "GUID";
        default: return String();
        }
    }
    switch (kind) {
    case 1:
    case 4:
    case 8: return decimal(data[0]);
    case 5:
    case 9: return decimal(readValue<int16_t>(data, size));
    case 6: return decimal(readValue<int32_t>(data, size));
    case 7: return decimal(readValue<int64_t>(data, size));
    case 10:
    case 29: return constantText(data[0] != 0 ? "Y" : "N");
    // The float is widened to double, and eight significant digits hide the widening: 0.1f becomes
    // 0.100000001490116 and still prints as "0.1".
    case 12: return floatingText(readValue<float>(data, size));
    case 13: return floatingText(readValue<double>(data, size));
    case 14: return zeroTerminated(data, size);
    case 16: {
        // A character buffer ends with the driver's zero: a longer value was
        // cut to the bytes before it.
        int32_t n = readableLength(length, size);
        // With 11 bytes bound and 25 reported, the 11 readable bytes become 10, leaving out the
        // terminator; a reported length of 4 stays 4.
        if (n == size && size > 0 && (length < 0 || length >= size)) n = size - 1;
        return zeroTerminated(data, n);
    }
    case 17:
        // readValue would answer an all-zero struct for a short buffer and the text would be
        // "0-0-0"; an empty text is given instead. The time and timestamp kinds do the same.
        if (size < static_cast<int32_t>(sizeof(SQL_DATE_STRUCT))) return String();
        return dateText(readValue<SQL_DATE_STRUCT>(data, size));
    case 18:
        if (size < static_cast<int32_t>(sizeof(SQL_TIME_STRUCT))) return String();
        return timeText(readValue<SQL_TIME_STRUCT>(data, size));
    case 19: {
        if (size < static_cast<int32_t>(sizeof(SQL_TIMESTAMP_STRUCT))) return String();
        SQL_TIMESTAMP_STRUCT ts = readValue<SQL_TIMESTAMP_STRUCT>(data, size);
        SQL_DATE_STRUCT d{ts.year, ts.month, ts.day};
        SQL_TIME_STRUCT t{ts.hour, ts.minute, ts.second};
        // The text stops at whole seconds; the fraction of the timestamp is not shown.
        return dateText(d) + " " + timeText(t);
    }
    case 30: return "Time Interval";
    case 31: {
        // The length counts bytes and each unit takes two, so 10 bytes give 5 units and an odd
        // last byte is left out.
        int32_t n = readableLength(length, size) / 2;
        StringBuffer out;
        for (int32_t i = 0; i < n; ++i) {
            // Put together byte by byte, low byte first, so the buffer needs no 16-bit alignment.
            uint16_t unit = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            if (unit == 0) break;
            out.append(static_cast<char>(unit));
        }
        return out.toString();
    }
    case 32: return "Text";
    case 33: return "Binary";
    case 34: return "GUID";
    default: return String();
    }
}

// ---------------------------------------------------------------------------
// OdbcRecord

OdbcRecord::~OdbcRecord() {
    freeData();
    if (m_pColumns) m_pColumns->Release();
}

// The block is given back with the size it was allocated with, so m_nDataSize must not change
// while m_pData is set. Clearing both makes a second call harmless.
void OdbcRecord::freeData() {
    if (m_pData) globalFreeObject(m_pData, static_cast<size_t>(m_nDataSize));
    m_pData = nullptr;
    m_nDataSize = 0;
}

// Lays the row out as one block: the bookmark in slot 0, then the columns one after the other.
// With an 8-byte bookmark and columns of 4 and 51 bytes the offsets are 0, 8 and 12 and the block
// has 63 bytes. The driver is later given addresses inside this block and inside m_lengths, and
// both are replaced here, so after a new bind the columns must be bound to the statement again.
void OdbcRecord::bind(ObjectFields* columns) {
    holdReference(m_pColumns, columns);
    freeData();
    int count = columns ? columns->getFieldCount() : 0;
    m_offsets.assign(static_cast<size_t>(count) + 1, 0);
    m_lengths.assign(static_cast<size_t>(count) + 1, 0);
    // The bookmark is a 64-bit number.
    m_kinds.assign(static_cast<size_t>(count) + 1, 7);
    m_sizes.assign(static_cast<size_t>(count) + 1, kBookmarkSize);
    int32_t offset = kBookmarkSize;
    for (int i = 1; i <= count; ++i) {
        OdbcColumnInfo* column = columnAt(columns, i);
        m_offsets[static_cast<size_t>(i)] = offset;
        m_kinds[static_cast<size_t>(i)] = getStandardKind(column->getSqlType());
        m_sizes[static_cast<size_t>(i)] = getBindSize(column);
        offset += m_sizes[static_cast<size_t>(i)];
    }
    m_nDataSize = offset;
    m_pData = static_cast<uint8_t*>(globalAllocObject(static_cast<size_t>(m_nDataSize)));
    // Zeroed so that a value read before the first fetch, or from a column that was never bound,
    // is zero or empty and not leftover memory.
    std::memset(m_pData, 0, static_cast<size_t>(m_nDataSize));
}

int OdbcRecord::getColumnCount() const { return m_pColumns ? m_pColumns->getFieldCount() : 0; }

// Column 0 answers the bookmark's place, which is why the range starts at 0 and includes the
// column count.
uint8_t* OdbcRecord::getData(int column) const {
    if (!m_pData || column < 0 || column > getColumnCount()) return nullptr;
    return m_pData + m_offsets[static_cast<size_t>(column)];
}

// The driver writes through this pointer on every fetch; it holds only until the next bind, which
// may move the vector.
SQLLEN* OdbcRecord::getLength(int column) {
    if (column < 0 || static_cast<size_t>(column) >= m_lengths.size()) return nullptr;
    return &m_lengths[static_cast<size_t>(column)];
}

int32_t OdbcRecord::getSize(int column) const {
    if (column == 0) return kBookmarkSize;
    if (column < 0 || static_cast<size_t>(column) >= m_sizes.size()) return 0;
    return m_sizes[static_cast<size_t>(column)];
}

// Starts at 1, leaving the bookmark's length alone. Without this a SQL_NULL_DATA from the previous
// row could remain for a column the next fetch doesn't report. The data bytes are not touched.
void OdbcRecord::resetLengths() {
    for (size_t i = 1; i < m_lengths.size(); ++i) m_lengths[i] = 0;
}

// A database null, a column out of range and an unbound record all give the same empty text, so
// the caller can't tell them apart by it.
String OdbcRecord::getText(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= m_kinds.size() || !m_pData) return String();
    size_t at = static_cast<size_t>(column);
    SQLLEN length = m_lengths[at];
    if (length == SQL_NULL_DATA) return String();
    return valueToText(m_kinds[at], m_pData + m_offsets[at], length, m_sizes[at]);
}

// ---------------------------------------------------------------------------
// OdbcRecordset: making and preparing

namespace {

// Whether trace output goes anywhere: asked once per opening, since a
// fetch is too short to read the clock twice for nothing.
bool isTracing() {
    TraceSink sink = nullptr;
    void* context = nullptr;
    getTraceSink(&sink, &context);
    return sink != nullptr;
}

}  // namespace

// Without a database the set starts with both flags on, the empty state, in which checkMove
// refuses every move.
OdbcRecordset::OdbcRecordset()
    : m_hstmt(nullptr), m_pDatabase(nullptr), m_pColumns(nullptr), m_dwOptions(0), m_nOpenType(kStatic),
      m_pRecord(nullptr), m_wRowStatus(0), m_bBOF(true), m_bEOF(true), m_bTimeFetches(isTracing()) {}

// The database must not be null. If allocateStatement throws, the delegated constructor has
// already finished, so the destructor runs and gives the database reference back. The set enters
// the database's list last, once it has its statement.
OdbcRecordset::OdbcRecordset(OdbcDatabase* database) : OdbcRecordset() {
    holdReference(m_pDatabase, database);
    m_hstmt = database->allocateStatement();
    m_bBOF = m_bEOF = false;
    database->addRecordset(this);
}

OdbcRecordset::~OdbcRecordset() {
    // An exception leaving a destructor would end the process, so it is traced, deleted and
    // dropped. close comes before releaseDatabase because it takes the set out of the database's
    // list through m_pDatabase.
    try {
        if (isOpen()) close();
        releaseDatabase();
    } catch (Throwable* e) {
        odbcTrace("Error: Exception ignored in ~OdbcRecordset().\n");
        Throwable::Delete(e);
    }
    // close leaves both pointers null; these lines matter when it did not run or threw before
    // getting there.
    if (m_pRecord) m_pRecord->Release();
    if (m_pColumns) m_pColumns->Release();
}

void OdbcRecordset::releaseDatabase() {
    // The field is cleared before the Release, which may destroy the database, so nothing running
    // meanwhile finds a dying object through it.
    OdbcDatabase* database = m_pDatabase;
    m_pDatabase = nullptr;
    if (database) database->Release();
}

// SQL_NO_DATA counts as success: the end of the rows is a normal result, which fetch tells apart
// by itself.
bool OdbcRecordset::check(SQLRETURN result) const {
    return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO || result == SQL_NEED_DATA ||
           result == SQL_NO_DATA;
}

// Settles what the set will be before its statement runs. The request can be lowered on the way:
// without extended fetch a static or keyset set becomes forward-only, and that in turn makes it
// read-only and takes its bookmarks away. So the open type has to be settled first, and later code
// reads m_nOpenType and m_dwOptions, not the arguments.
SQLHSTMT OdbcRecordset::prepareStatement(int openType, int lockMode, uint32_t options) {
    options |= kUseBookmarks;
    if (!m_pDatabase->isExtendedFetchSupported()) openType = kForwardOnly;
    if (!m_pDatabase->isUpdatable() || openType == kForwardOnly) options |= kReadOnly;
    if (lockMode == 2 && !(m_pDatabase->getLockTypes() & SQL_LCK_EXCLUSIVE)) throw new OdbcException(int16_t(1020));
    // A forward read never goes back to a row: its driver need not make
    // bookmarks for every row.
    if (!(m_pDatabase->getBookmarkPersistence() & SQL_BP_SCROLL) || openType == kForwardOnly)
        options &= ~kUseBookmarks;
    m_nOpenType = openType;
    m_dwOptions = options;
    // May clear the bit again, and completeOpen binds column 0 only if it is still set.
    if (m_dwOptions & kUseBookmarks) enableBookmarks();
    // A forward-only set keeps the defaults of a new ODBC statement, a forward-only cursor with
    // read-only concurrency, so nothing has to be set.
    if (m_nOpenType != kForwardOnly) {
        m_pDatabase->checkDriverLevel();
        setCursorType();
        setConcurrency(lockMode);
    }
    return m_hstmt;
}

// A driver that refuses bookmarks gets none; the record set goes on
// without them.
void OdbcRecordset::enableBookmarks() {
    SQLRETURN result = globalOdbcApi().setStmtOption(m_hstmt, SQL_USE_BOOKMARKS, SQL_UB_ON);
    if (!check(result)) m_dwOptions &= ~kUseBookmarks;
}

// Every type other than keyset and static is taken as dynamic, so a forward-only set must not get
// here. A cursor the driver doesn't offer is an error with its own code; no other type is tried in
// its place.
void OdbcRecordset::setCursorType() {
    uint32_t scroll = m_pDatabase->getScrollOptions();
    SQLULEN cursor;
    if (m_nOpenType == kKeyset) {
        if (!(scroll & SQL_SO_KEYSET_DRIVEN)) throw new OdbcException(int16_t(1012));
        cursor = SQL_CURSOR_KEYSET_DRIVEN;
    } else if (m_nOpenType == kStatic) {
        if (!(scroll & SQL_SO_STATIC)) throw new OdbcException(int16_t(1013));
        cursor = SQL_CURSOR_STATIC;
    } else {
        if (!(scroll & SQL_SO_DYNAMIC)) throw new OdbcException(int16_t(1025));
        cursor = SQL_CURSOR_DYNAMIC;
    }
    SQLRETURN result =
        globalOdbcApi().setStmtAttr(m_hstmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor), 0);
    if (!check(result)) {
        odbcTrace("Error: ODBC failure setting recordset cursor type.\n");
        throw new OdbcException(result, m_pDatabase, m_hstmt);
    }
}

// Prefers row versions, then value comparison, then locks. Lock mode 2 skips the two optimistic
// ways: if the driver offers values and locks, mode 2 gives SQL_CONCUR_LOCK and another mode
// SQL_CONCUR_VALUES. When nothing offered fits, the number in lockMode itself goes to the driver.
// m_dwOptions must be settled before this call.
void OdbcRecordset::setConcurrency(int lockMode) {
    SQLULEN concurrency;
    if (m_dwOptions & kReadOnly) {
        concurrency = SQL_CONCUR_READ_ONLY;
    } else {
        uint32_t offered = m_pDatabase->getScrollConcurrency();
        if (lockMode != 2 && (offered & SQL_SCCO_OPT_ROWVER))
            concurrency = SQL_CONCUR_ROWVER;
        else if (lockMode != 2 && (offered & SQL_SCCO_OPT_VALUES))
            concurrency = SQL_CONCUR_VALUES;
        else if (offered & SQL_SCCO_LOCK)
            concurrency = SQL_CONCUR_LOCK;
        else
            concurrency = static_cast<SQLULEN>(lockMode);
    }
    SQLRETURN result =
        globalOdbcApi().setStmtAttr(m_hstmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(concurrency), 0);
    if (!check(result)) {
        odbcTrace("Error: ODBC failure setting recordset concurrency.\n");
        throw new OdbcException(result, m_pDatabase, m_hstmt);
    }
}

// ---------------------------------------------------------------------------
// Running

String OdbcRecordset::statementToRun(const String& sql) const {
    // Works on a copy, since m_strSQL keeps the text as the caller gave it. The FOR UPDATE clause
    // is for drivers that change rows through positioned statements; it is left out when the
    // driver can do so with SQLSetPos and also reads bound columns with SQLGetData.
    String text = sql;
    if (!(m_dwOptions & kReadOnly)) {
        uint32_t update = m_pDatabase->getUpdateOptions();
        bool setPosReads = (update & OdbcDatabase::kSetPosOperations) && (update & OdbcDatabase::kGetDataBound);
        if ((update & OdbcDatabase::kPositionedStatements) && !setPosReads) text += " FOR UPDATE ";
    }
    // Done last, over the whole text: with a double quote as the driver's quote character, [Order]
    // becomes "Order".
    return m_pDatabase->quoteBrackets(text);
}

// Asks the driver instead of remembering the value set, as executeStatement may have lowered it
// since.
SQLULEN OdbcRecordset::readConcurrency() {
    SQLULEN concurrency = 0;
    SQLINTEGER length = 0;
    SQLRETURN result = globalOdbcApi().getStmtAttr(m_hstmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, &length);
    if (!check(result)) {
        odbcTrace("Error: ODBC failure setting recordset concurrency.\n");
        throw new OdbcException(result, m_pDatabase, m_hstmt);
    }
    return concurrency;
}

// Prepares and executes the text, or runs it directly, then opens the set on the result. A driver
// that refuses the concurrency is tried again with a lower one: row versions or values go to locks
// if these are offered, else to read-only, and locks go to read-only. Any other failure, or a
// failure under read-only, is thrown.
SQLRETURN OdbcRecordset::executeStatement(const String& sql) {
    m_strSQL = sql;
    String text = statementToRun(sql);
    OdbcApi& api = globalOdbcApi();
    // ODBC takes the text as non-const. The pointer stays good for every pass because the local
    // text is not changed in the loop.
    SQLCHAR* chars = reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
    SQLRETURN result;
    for (;;) {
        result = (m_dwOptions & kExecuteDirect) ? api.execDirect(m_hstmt, chars, SQL_NTS)
                                                : api.prepare(m_hstmt, chars, SQL_NTS);
        if (check(result)) break;
        // The driver's records first: any later call on the statement clears them.
        OdbcException* e = new OdbcException(result, m_pDatabase, m_hstmt);
        // Read-only is assumed when the concurrency can't be read, so the statement's own error is
        // thrown and not the one from asking.
        SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
        try {
            concurrency = readConcurrency();
        } catch (OdbcException* unread) {
            Throwable::Delete(unread);
        }
        if (concurrency != SQL_CONCUR_READ_ONLY && e->hasState("State:S1C00")) {
            // The driver cannot give this concurrency: try a weaker one.
            Throwable::Delete(e);
            bool optimistic = concurrency == SQL_CONCUR_ROWVER || concurrency == SQL_CONCUR_VALUES;
            SQLULEN weaker = (optimistic && (m_pDatabase->getScrollConcurrency() & SQL_SCCO_LOCK))
                                 ? SQL_CONCUR_LOCK
                                 : SQL_CONCUR_READ_ONLY;
            api.setStmtAttr(m_hstmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(weaker), 0);
            continue;
        }
        odbcTrace("Error: ODBC failure on SQLPrepare or SQLExecDirect\n");
        throw e;
    }
    // Direct execution has already run the statement; only a prepared one still needs this step.
    if (!(m_dwOptions & kExecuteDirect)) {
        result = api.execute(m_hstmt);
        if (!check(result)) throw new OdbcException(result, m_pDatabase, m_hstmt);
    }
    if (check(result)) completeOpen();
    return result;
}

// The order matters: the columns are described first, the record is laid out from them, and only
// then can the binder hand the driver addresses inside the record. The local objects release
// themselves if a step throws.
void OdbcRecordset::completeOpen() {
    SmartObject<OdbcTableDefReader> reader = makeObject<OdbcTableDefReader>();
    reader->describeResult(m_strName, m_hstmt);
    holdReference(m_pColumns, reader->getFields());
    SmartObject<OdbcRecord> record = makeObject<OdbcRecord>();
    holdReference(m_pRecord, record.get());
    m_pRecord->bind(m_pColumns);
    // The binder picks up the record in its constructor, so m_pRecord must be in place by now.
    SmartObject<OdbcBindRecord> binder = makeObject<OdbcBindRecord>(this);
    binder->bindColumns((m_dwOptions & kUseBookmarks) != 0, false);
    // The driver keeps this address and writes the row status there on each fetch, so the set must
    // stay where it is in memory while its statement lives.
    globalOdbcApi().setStmtAttr(m_hstmt, SQL_ATTR_ROW_STATUS_PTR, &m_wRowStatus, 0);
    m_bTimeFetches = isTracing();
    // Stands before the first row. Whether there are rows shows only on the first fetch: a NEXT
    // that finds none sets EOF as well, and both flags together then mean an empty set.
    m_bBOF = true;
    m_bEOF = false;
}

// ---------------------------------------------------------------------------
// Moving

void OdbcRecordset::failMove(const char* line, int16_t code) {
    odbcTrace(line);
    throw new OdbcException(code);
}

// Refuses a move that can't succeed before the driver is asked. A forward-only set accepts FIRST
// only while still before its first row, where it equals NEXT.
void OdbcRecordset::checkMove(SQLLEN rows, SQLSMALLINT fetchType) {
    if (m_nOpenType == kForwardOnly && fetchType != SQL_FETCH_NEXT && !(fetchType == SQL_FETCH_FIRST && m_bBOF))
        failMove("Error: forward-only recordsets only support MoveNext.\n", 1002);
    if (m_bBOF && m_bEOF) failMove("Error: attempted to Position cursor on empty recordset.\n", 1016);
    // Rows added by others can appear in a dynamic cursor, so an edge reached earlier may no
    // longer be one and the driver has to decide.
    if (m_nOpenType == kDynamic) return;
    // At EOF a relative move by 1 is refused, while one by 0 or -1 goes on to the driver.
    if (m_bEOF && (fetchType == SQL_FETCH_NEXT || (fetchType == SQL_FETCH_RELATIVE && rows >= 1)))
        failMove("Error: attempted to move past EOF.\n", 1016);
    if (m_bBOF && (fetchType == SQL_FETCH_PRIOR || (fetchType == SQL_FETCH_RELATIVE && rows < 0)))
        failMove("Error: attempted to move before BOF.\n", 1016);
}

void OdbcRecordset::move(SQLLEN rows, SQLSMALLINT fetchType) {
    // Comes before the check, so a refused move clears the lengths too.
    if (m_pRecord) m_pRecord->resetLengths();
    checkMove(rows, fetchType);
    // An absolute move or one to a bookmark can't be split into steps and goes to fetch directly,
    // even with kSingleSteps set.
    bool stepped = fetchType == SQL_FETCH_FIRST || fetchType == SQL_FETCH_LAST || fetchType == SQL_FETCH_NEXT ||
                   fetchType == SQL_FETCH_PRIOR || fetchType == SQL_FETCH_RELATIVE;
    if ((m_dwOptions & kSingleSteps) && stepped)
        moveInSteps(rows, fetchType);
    else
        fetch(fetchType, rows);
}

void OdbcRecordset::moveInSteps(SQLLEN rows, SQLSMALLINT fetchType) {
    if (fetchType != SQL_FETCH_RELATIVE) {
        fetch(fetchType, 1);
        return;
    }
    // A move by -3 becomes three PRIOR fetches and one by 2 becomes two NEXT fetches. The loop
    // stops early at the first fetch without a row.
    SQLSMALLINT direction = rows >= 1 ? SQL_FETCH_NEXT : SQL_FETCH_PRIOR;
    SQLLEN steps = rows < 0 ? -rows : rows;
    // A count of 0 steps back until there is no row.
    for (SQLLEN done = 0; rows == 0 || done < steps; ++done)
        if (fetch(direction, 1) == SQL_NO_DATA) break;
}

// A slow fetch is traced; the clock is read only when a trace sink listens.
SQLRETURN OdbcRecordset::fetch(SQLSMALLINT fetchType, SQLLEN rows) {
    int64_t start = m_bTimeFetches ? System::currentTimeMillis() : 0;
    // SQLFetch knows only the next row, so fetchType and rows have no effect on the driver in a
    // forward-only set; checkMove has limited the type beforehand.
    SQLRETURN result = m_nOpenType == kForwardOnly ? globalOdbcApi().fetch(m_hstmt)
                                                   : globalOdbcApi().fetchScroll(m_hstmt, fetchType, rows);
    if (m_bTimeFetches) traceSlowFetch(System::currentTimeMillis() - start);
    // A FIRST or LAST that finds nothing proves the set empty, so both flags go on. NEXT, ABSOLUTE
    // and RELATIVE only prove that no row lies there.
    if (result == SQL_NO_DATA) {
        if (fetchType == SQL_FETCH_NEXT || fetchType == SQL_FETCH_ABSOLUTE || fetchType == SQL_FETCH_RELATIVE)
            m_bEOF = true;
        else if (fetchType != SQL_FETCH_PRIOR)
            m_bBOF = m_bEOF = true;
    } else {
        m_bBOF = m_bEOF = false;
    }
    // Comes after the flags because it may throw: on truncated data the cursor has moved all the
    // same, and the flags already say so.
    checkFetchResult(result);
    return result;
}

void OdbcRecordset::traceSlowFetch(int64_t took) const {
    if (took < 1) return;
    odbcTrace(m_strName);
    odbcTrace(" SQLFetchScroll took ");
    odbcTrace(Long::toString(took));
    odbcTrace(" msec\n");
}

// Whether a column bound with a buffer got less than its value. Columns
// bound without a buffer (long text and binary, whose length alone is
// wanted) are truncated on purpose and do not count.
bool OdbcRecordset::hasRealTruncation() const {
    // With no record to measure against, the driver's report of truncation is believed.
    if (!m_pRecord) return true;
    for (int i = 1; i <= m_pRecord->getColumnCount(); ++i) {
        OdbcColumnInfo* column = columnAt(m_pColumns, i);
        if (getBindCType(column) == SQL_C_BINARY && getStandardKind(column->getSqlType()) != 31) continue;
        SQLLEN length = *m_pRecord->getLength(i);
        int32_t size = m_pRecord->getSize(i);
        bool characters = getBindCType(column) == SQL_C_CHAR || getBindCType(column) == SQL_C_WCHAR;
        // Text needs room for its terminator: an 11-byte character buffer holds 10 characters, so
        // a reported length of 10 fits and 11 does not. A null value has a negative length other
        // than SQL_NO_TOTAL and passes.
        int32_t room = characters ? size - (getBindCType(column) == SQL_C_WCHAR ? 2 : 1) : size;
        if (length == SQL_NO_TOTAL || length > room) return true;
    }
    return false;
}

void OdbcRecordset::checkFetchResult(SQLRETURN result) {
    if (result == SQL_SUCCESS_WITH_INFO) {
        // Made only to read the diagnostic records, never thrown. The two answers are copied out
        // before it is deleted.
        OdbcException* info = new OdbcException(result, m_pDatabase, m_hstmt);
        bool truncated = info->hasState("State:01004");
        bool rowError = info->hasState("State:01S01");
        Throwable::Delete(info);
        // Truncation is an error only if the driver lacks SQLSetPos operations and a column bound
        // with a real buffer was cut; a long column bound for its length alone causes the same
        // state on every row.
        if (truncated && !(m_pDatabase->getUpdateOptions() & OdbcDatabase::kSetPosOperations) &&
            hasRealTruncation()) {
            odbcTrace("Error: field data truncated during data fetch.\n");
            throw new OdbcException(int16_t(1021));
        }
        if (rowError) throw new OdbcException(int16_t(1022));
        return;
    }
    if (!check(result)) throw new OdbcException(result, m_pDatabase, m_hstmt);
}

// ---------------------------------------------------------------------------
// Values and closing

String OdbcRecordset::getFieldText(const String& name) {
    // An unknown name gives an empty text, unlike a column number out of range, which throws. The
    // index found counts from 0, the columns from 1.
    if (!m_pColumns) return String();
    int index = m_pColumns->findFieldIndex(name);
    return index < 0 ? String() : getFieldText(index + 1);
}

String OdbcRecordset::getFieldText(int column) {
    // The record is bound to the columns as they are described, so its
    // count is theirs.
    int count = m_pRecord ? m_pRecord->getBoundCount() : 0;
    // Without a record the count is 0 and every column is refused, so m_pRecord is not null below.
    // The bookmark in column 0 can't be read this way.
    if (column < 1 || column > count) throw new OdbcException(int16_t(1026));
    return m_pRecord->getText(column);
}

// A second close only leaves a warning in the trace, naming the set and its statement.
void OdbcRecordset::close() {
    if (!isOpen()) {
        odbcTrace("Warning: ");
        odbcTrace(m_strName);
        if (!m_strSQL.isEmpty()) {
            odbcTrace(" - ");
            odbcTrace(m_strSQL);
        }
        odbcTrace("\n");
        odbcTrace(" Recordset already closed.\n");
        return;
    }
    if (m_pRecord) m_pRecord->Release();
    m_pRecord = nullptr;
    if (m_pColumns) m_pColumns->Release();
    m_pColumns = nullptr;
    // The field is cleared before the handle is dropped, so the same handle can't be dropped
    // twice.
    SQLHSTMT hstmt = m_hstmt;
    m_hstmt = nullptr;
    globalOdbcApi().freeStmt(hstmt, SQL_DROP);
    // The database keeps plain pointers to its sets without owning them, so a set that stayed in
    // the list would dangle after its destruction. The reference to the database itself is kept
    // until the destructor.
    if (m_pDatabase) m_pDatabase->removeRecordset(this);
    // Both flags on make checkMove refuse any later move before it reaches the dropped handle.
    m_bBOF = m_bEOF = true;
}

// ---------------------------------------------------------------------------
// Binding

OdbcBindRecord::OdbcBindRecord(OdbcRecordset* recordset)
    : m_pDatabase(recordset->getDatabase()), m_pRecord(recordset->getRecord()), m_hstmt(recordset->getStatement()) {}

// Tells the driver where to put each column of a row. Slot numbers in the record equal ODBC column
// numbers, with the bookmark as 0. The addresses must outlive the binding, so the record may not
// be laid out again or freed while rows are still fetched. With withoutBuffers both pointers are
// null, which in ODBC unbinds the column.
void OdbcBindRecord::bindColumns(bool bindBookmark, bool withoutBuffers) {
    OdbcApi& api = globalOdbcApi();
    auto bindOne = [&](SQLUSMALLINT column, SQLSMALLINT cType, SQLLEN bufferLength) {
        SQLPOINTER data = withoutBuffers ? nullptr : m_pRecord->getData(column);
        SQLLEN* indicator = withoutBuffers ? nullptr : m_pRecord->getLength(column);
        // Stricter than check: even SQL_SUCCESS_WITH_INFO counts as a failure here.
        SQLRETURN result = api.bindCol(m_hstmt, column, cType, data, bufferLength, indicator);
        if (result != SQL_SUCCESS) throw new OdbcException(result, m_pDatabase, m_hstmt);
    };
    // Bookmarks are 8 bytes wide on this platform.
    if (bindBookmark) bindOne(0, SQL_C_UBIGINT, OdbcRecord::kBookmarkSize);
    for (int i = 1; i <= m_pRecord->getColumnCount(); ++i) {
        OdbcColumnInfo* column = columnAt(m_pRecord->getColumns(), i);
        SQLSMALLINT cType = getBindCType(column);
        SQLLEN size = getBindSize(column);
        int kind = getStandardKind(column->getSqlType());
        // 16-bit text arrives as UTF-16 in its buffer; long text and binary
        // values only report their length.
        if (kind == 31)
            cType = SQL_C_WCHAR;
        else if (cType == SQL_C_BINARY)
            size = 0;
        // A column without a C type stays unbound, and its bytes in the record remain zero.
        if (cType == 0) continue;
        bindOne(static_cast<SQLUSMALLINT>(i), cType, size);
    }
}

// ---------------------------------------------------------------------------
// The inert classes

OdbcUpdate::~OdbcUpdate() {
    if (m_hstmt) globalOdbcApi().freeStmt(m_hstmt, SQL_DROP);
}

OdbcLongBinary::~OdbcLongBinary() {
    // m_nLength must still be the size the block was allocated with.
    if (m_pData) globalFreeObject(m_pData, static_cast<size_t>(m_nLength));
}

// Every class implemented at the top belongs in both lists, the block size and the registration.
void registerOdbcRecordsetClasses() {
    for (ClassHelper* cls : {&OdbcRecord::s_class, &OdbcRecordset::s_class, &OdbcBindRecord::s_class,
                             &OdbcQuery::s_class, &OdbcSetPos::s_class, &OdbcUpdate::s_class,
                             &OdbcLongBinary::s_class})
        cls->setElementsPerBlock(32);
    OdbcRecord::registerClass();
    OdbcRecordset::registerClass();
    OdbcBindRecord::registerClass();
    OdbcQuery::registerClass();
    OdbcSetPos::registerClass();
    OdbcUpdate::registerClass();
    OdbcLongBinary::registerClass();
}
