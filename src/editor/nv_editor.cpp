/*
 * Opens the handset link with EnterDmMode, reads the NV record through CNVBackup, then reads the
 * rows' own items and the call-history counters, and keeps a copy of the record as the baseline.
 * The grid and view that Attach installs are filled from the record. The shown_ map keeps each
 * cell's text as filled, so collecting takes back only cells whose text differs from it; each
 * accepted text is encoded into the record by its row's codec. Write and read talk to the handset
 * again, and revert copies bytes back from the baseline. Messages raised while no view is attached
 * wait in pending_ until InitDialog shows them.
 */
#include "editor/nv_editor.h"

#include "nv/nv_backup.h"
#include "nv/secret_items.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "ui/common_process.h"
#include "ui/error_texts.h"
#include "editor/nv_edit_values.h"
#include "ui/progress_window.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tn6200 {

using namespace nvedit;

namespace {

// Shown in the header's SPC field when Open was given an empty code.
constexpr const char* kDefaultSpcText = "482913";
// Stamps before this year are not stamps (the handset's clock starts at the CDMA system time's
// epoch, 1980).
constexpr unsigned kFirstStampYear = 1980;
// Passed to SetPageWidths in this order: label, value and extra column widths.
constexpr int kPageWidths[3] = {100, 120, 119};
// The call-history file's values shown in the header band (its lifetime totals).
constexpr std::size_t kCounterValues[2] = {4, 10};


// A number of up to 8 bytes (a wider field gives its first 8).
std::uint64_t LittleEndian(const NvDataField& f, std::size_t start, std::size_t width)
{
    // Bytes are assembled least significant first: {0x34, 0x12} with width 2 gives 0x1234. Reading
    // stops at the field's end, so missing bytes count as zero.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width && i < 8 && start + i < f.size(); ++i)
        v |= static_cast<std::uint64_t>(f[start + i]) << (8 * i);
    return v;
}

// Writes in the same order as LittleEndian and stops at the field's end or after 8 bytes. Bits
// above the width are dropped: 0x1234 with width 1 stores 0x34.
void PutLittleEndian(NvDataField& f, std::size_t start, std::size_t width, std::uint64_t v)
{
    for (std::size_t i = 0; i < width && i < 8 && start + i < f.size(); ++i)
        f[start + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// Only bytes inside the field are checked, so an empty range, or one that starts past the end,
// counts as printable.
bool Printable(const NvDataField& f, std::size_t start, std::size_t len)
{
    for (std::size_t i = 0; i < len && start + i < f.size(); ++i)
        if (f[start + i] < 0x20 || f[start + i] > 0x7E)
            return false;
    return true;
}

// Characters of a field as a cell shows them: up to the first zero byte; a byte that is not
// plain printable text shows as '?' (such a text is never taken back unchanged).
std::string FieldText(const NvDataField& f, std::size_t start, std::size_t len)
{
    std::string s;
    for (std::size_t i = 0; i < len && start + i < f.size(); ++i) {
        const std::uint8_t c = f[start + i];
        if (c == 0)
            break;
        s += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '?';
    }
    return s;
}

// Two upper-case hex digits per byte; with blanks the bytes are separated: {0x0A, 0xFF} gives "0A
// FF", and without blanks "0AFF". b holds two digits and the terminator.
std::string Hex(const NvDataField& f, std::size_t start, std::size_t len, bool blanks)
{
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < len && start + i < f.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X", f[start + i]);
        if (blanks && i)
            s += ' ';
        s += b;
    }
    return s;
}

std::string DecimalText(std::uint64_t v) { return std::to_string(v); }

constexpr const char* kNotSet = "Not Set";

// The date stamp as the header band shows it: "Not Set" for a word that is no time of day on a
// calendar date of the handset's era (the handset keeps the word at zero until it is stamped).
std::string StampText(std::uint32_t word)
{
    // Bits 0–5 are the minute, 6–10 the hour, 11–15 the day, 16–19 the month, and 20 and up the
    // year. A zero word has month 0 and so shows "Not Set"; the day's upper bound is only what 5
    // bits allow.
    const unsigned minute = word & 0x3F;
    const unsigned hour = (word >> 6) & 0x1F;
    const unsigned day = (word >> 11) & 0x1F;
    const unsigned month = (word >> 16) & 0x0F;
    const unsigned year = word >> 20;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || year < kFirstStampYear)
        return kNotSet;
    return DateWordText(word);
}

// The lock code: its first four characters, when they are digits.
std::string LockCodeText(const NvDataField& f)
{
    // A field shorter than four bytes gives fewer digits; a non-digit anywhere in the first four
    // gives "Not Set".
    std::string s;
    for (std::size_t i = 0; i < 4 && i < f.size(); ++i) {
        if (f[i] < '0' || f[i] > '9')
            return kNotSet;
        s += static_cast<char>(f[i]);
    }
    return s;
}

// Up to len bytes of the field from start (fewer at its end).
std::span<const std::uint8_t> Bytes(const NvDataField& f, std::size_t start, std::size_t len)
{
    // Start is clamped to the field size, so the subspan never passes the end; a start past the
    // end gives an empty span.
    start = std::min(start, f.size());
    return std::span<const std::uint8_t>(f).subspan(start, std::min(len, f.size() - start));
}

// Zero past the end, so a missing length byte reads as length 0.
std::uint8_t ByteAt(const NvDataField& f, std::size_t at) { return at < f.size() ? f[at] : 0; }

// The row after this one in the table (the hex row of a secret follows its text row).
const EditRow* NextRow(const EditRow& row)
{
    // The row must be an element of the EditRows() table: its index comes from pointer difference.
    // The last row has no next row.
    const auto rows = EditRows();
    const std::size_t i = static_cast<std::size_t>(&row - rows.data());
    return i + 1 < rows.size() ? &rows[i + 1] : nullptr;
}

std::optional<std::uint64_t> Decimal(std::string_view text, std::size_t width)
{
    // More than 20 characters cannot fit in 64 bits and is refused at once. Only digits are taken:
    // no sign, blanks or empty text.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t next = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (next < v)
            return std::nullopt;
        v = next;
    }
    // The value must fit the row's width in bytes: with width 1, "255" is taken and "256" refused.
    // A width of 8 or more skips this check.
    if (width < 8 && v >> (8 * width) != 0)
        return std::nullopt;
    return v;
}

// The default refusal text, used when a check supplies no message of its own.
std::string InvalidMessage(std::string_view label)
{
    return "NV Item : " + std::string(label) + " \n  this value cannot be taken.";
}

int PageNumber(EditPage p) { return static_cast<int>(p); }

// Accolc rows take one of two option lists, chosen by shared.flagC; every other row uses its own
// list.
const char* OptionsOf(const EditRow& row, const SharedState& shared)
{
    if (row.accolc)
        return shared.flagC ? kAccolcOptionsFlagC : kAccolcOptions;
    return row.options;
}

} // namespace

CNVedit::CNVedit(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                 CPacketProcess& packets, CNVBackup& nv)
    : env_(env), shared_(shared), progress_(progress), link_(link), packets_(packets), nv_(nv)
{
}

void CNVedit::Sleep(int ms) { env_.clock->SleepMs(ms); }

// Gives the row's position among its page's rows, which is its grid row. Returns the first label
// match, or -1 when the label is not on that page.
int CNVedit::RowNumber(EditPage page, std::string_view label)
{
    int n = 0;
    for (const auto& r : EditRows()) {
        if (r.page != page)
            continue;
        if (label == r.label)
            return n;
        ++n;
    }
    return -1;
}

// ---------------------------------------------------------------- opening

void CNVedit::StartProgress(const char* status)
{
    // Opens the progress window with a range of 100, the given status and a blank detail line.
    progress_.OpenProgress();
    progress_.SetRange(100);
    progress_.ShowSizeFields(false);
    progress_.UpdateElapsed();
    progress_.SetText(kFieldStatus, status);
    progress_.SetText(kFieldDetail, " ");
}

// The steps run in order: caller info, progress window, SPC, EnterDmMode, ReadAll, own items,
// baseline, counters, lock. The result is 1 or an error offset by the step's code; for example,
// EnterDmMode returning 3 gives kErrOpenDm + 3. On failure the progress window is left open, and
// Edit closes it.
int CNVedit::Open(const CallerInfo& caller, std::string_view code)
{
    editing_ = true;
    caller_ = caller;
    code_ = std::string(code);
    // Messages from an earlier session must not show in this one.
    pending_.clear();
    link_.SetCallerInfo(static_cast<std::uint16_t>(caller.mode), caller.portIndex, caller.word1, caller.word2,
                        caller.word3);
    StartProgress("Connecting...");
    link_.SetSpc(code);
    int r = link_.EnterDmMode(caller.portIndex);
    if (r != 1)
        return kErrOpenDm + r;
    // Cleared so that, after ReadAll, the list holds only this read's refusals.
    shared_.scriptErrors.clear();
    r = nv_.ReadAll(true);
    // 50: every item was asked for and some were not given; the rows of those items cannot be
    // edited, and the editor says which they are.
    if (r != 1 && r != CNVBackup::kWithMessages)
        return kErrOpenRead + r;
    if (r == CNVBackup::kWithMessages)
        for (const auto& m : shared_.scriptErrors)
            pending_.push_back("Not read: " + m);
    // Own items are read after the backup lists, and the baseline is taken only after both, so
    // revert and ValueDiffers compare against everything the handset gave. The counters are not
    // part of the record.
    ReadOwnItems();
    TakeBaseline();
    ReadCounters();
    if (editing_) {
        packets_.SetHandsetLock(1);
        Sleep(kLockWaitMs);
    }
    progress_.CloseProgress();
    return 1;
}

void CNVedit::ReadCounters()
{
    // readCallHistory_ is optional and is not called once the line has failed. Either case leaves
    // both counters at zero.
    std::optional<CallHistoryBlock> block;
    if (readCallHistory_ && !link_.LineFailed())
        block = readCallHistory_();
    if (!block || !block->valid) {
        Sleep(kLockWaitMs);
        ShowMessage(kCallHistoryMessage);
        counters_[0] = counters_[1] = 0;
        return;
    }
    // Each counter is the 32-bit little-endian word at word index 4 or 10 of the block, that is,
    // byte offsets 16 and 40. Bytes past the block's length read as zero.
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = kCounterValues[i] * 4;
        std::uint32_t v = 0;
        for (std::size_t b = 0; b < 4; ++b)
            if (at + b < block->length)
                v |= static_cast<std::uint32_t>(block->data[at + b]) << (8 * b);
        counters_[i] = v;
    }
}

// The rows' items that no backup list holds are read and written by the editor itself.
void CNVedit::ReadOwnItems()
{
    // done makes an item that several rows share read only once. NAM items are read for NAM 0 and
    // 1, and profile items for every profile from 0 to kMaxProfile.
    std::set<int> done;
    for (const auto& row : EditRows()) {
        if (row.item < 0 || Listed(row.item) || !done.insert(row.item).second)
            continue;
        switch (KeyOf(row.item)) {
        case RowKey::Nam:
            for (int nam = 0; nam < 2; ++nam)
                nv_.NvRead(row.item, nam, row.label);
            break;
        case RowKey::Profile:
            for (int p = 0; p <= kMaxProfile; ++p)
                nv_.NvRead(row.item, p, row.label);
            break;
        case RowKey::None:
            nv_.NvRead(row.item, kNvNoIndex, row.label);
            break;
        }
    }
}

// Only the copy that Locate selects for the current NAM and profile is written, and only when the
// record holds it. done is keyed by item and index. A failed write makes the result false, but the
// remaining items are still written.
bool CNVedit::WriteOwnItems()
{
    bool ok = true;
    std::set<std::pair<int, int>> done;
    for (const auto& row : EditRows()) {
        if (row.item < 0 || Listed(row.item))
            continue;
        const Where w = Locate(row);
        if (!nv_.Record().Holds(w.item, w.index) || !done.insert({w.item, w.index}).second)
            continue;
        if (nv_.NvWrite(w.item, w.index, row.label) != 1)
            ok = false;
    }
    return ok;
}

// Returns 1 only when the dialog ends with Exit; Ok and Closed both give kErrClosed. Without
// runDialog_, the dialog counts as Closed.
int CNVedit::Edit(const CallerInfo& caller, std::string_view code)
{
    const int r = Open(caller, code);
    if (r != 1) {
        // No dialog: the port and the progress window are closed whoever reports the number.
        editing_ = false;
        progress_.CloseProgress();
        return r;
    }
    const DialogEnd end = runDialog_ ? runDialog_(*this) : DialogEnd::Closed;
    editing_ = false;
    // With the grid and view cleared, later messages queue in pending_ rather than reaching a
    // dialog that has ended.
    grid_ = nullptr;
    view_ = nullptr;
    return end == DialogEnd::Exit ? 1 : kErrClosed;
}

// ---------------------------------------------------------------- dialog

void CNVedit::Attach(NvGrid* grid, NvEditView* view)
{
    grid_ = grid;
    view_ = view;
}

// Without a view, the text waits for InitDialog.
void CNVedit::ShowMessage(const std::string& text)
{
    if (view_ != nullptr)
        view_->Message(text);
    else
        pending_.push_back(text);
}

// validationFailed_ is what OnWrite checks once all pages have been collected.
void CNVedit::Reject(const std::string& message)
{
    validationFailed_ = true;
    ShowMessage(message);
}

// Without a view, the message queues without its cell position.
void CNVedit::Reject(const std::string& message, int page, int row, int column)
{
    validationFailed_ = true;
    if (view_ != nullptr)
        view_->FieldMessage(page, row, column, message);
    else
        pending_.push_back(message);
}

// The text is built from the script errors, failed lines and the line's cause. The page's progress
// is cleared before the error is shown there; the progress window's error dialog opens whether or
// not a view is attached.
void CNVedit::ShowError(int number)
{
    ErrorTextSources sources;
    sources.scriptErrors = &shared_.scriptErrors;
    sources.failedLines = &shared_.failedLines;
    sources.lineCause = link_.LineCause();
    const std::string text = MessageText(number, sources);
    if (view_ != nullptr) {
        view_->Progress("");
        view_->Error(number, text);
    }
    progress_.ShowErrorDialog(number);
}

// Starts on NAM 0, shows the queued messages once, and then fills every page and the header.
void CNVedit::InitDialog()
{
    nam_ = 0;
    for (const auto& m : pending_)
        ShowMessage(m);
    pending_.clear();
    FillAll();
}

// The start is the item's value start plus the row's offset. NAM items use the current NAM as
// index and profile items the current profile. Profile-byte rows also move one byte per profile:
// profile 2 adds 2 to the start.
CNVedit::Where CNVedit::Locate(const EditRow& row) const
{
    Where w{row.item, kNvNoIndex, static_cast<std::size_t>(ValueStart(row.item)) + row.offset};
    switch (KeyOf(row.item)) {
    case RowKey::Nam:
        w.index = nam_;
        break;
    case RowKey::Profile:
        w.index = profile_;
        break;
    case RowKey::None:
        break;
    }
    if (row.profileByte)
        w.start += static_cast<std::size_t>(profile_);
    return w;
}

std::string CNVedit::CellTextOf(const EditRow& row, int column) const
{
    return CellTextOf(nv_.Record(), row, column);
}

// Here column is zero-based (MakeCell passes column - 1). The value sits at start + column ×
// stride: with stride 2, column 3 begins at start + 6.
std::string CNVedit::CellTextOf(const NvRecord& record, const EditRow& row, int column) const
{
    const Where w = Locate(row);
    NvDataField f;
    record.Pack(w.item, w.index, f);
    const std::size_t at = w.start + static_cast<std::size_t>(column) * row.stride;
    const std::uint64_t v = LittleEndian(f, at, row.width);
    switch (row.codec) {
    case Codec::None:
        return "";
    case Codec::Number:
        return DecimalText(v);
    case Codec::Option:
        // A value past the end of the option list shows as its decimal number.
        return OptionAt(row.options, static_cast<std::size_t>(v)).value_or(DecimalText(v));
    case Codec::TrueFalse:
        // True shows with a trailing blank; TakeText accepts it with or without the blank.
        return v == 0 ? "False" : "True ";
    case Codec::Voice:
        return VoiceOptionText(static_cast<std::uint32_t>(v));
    case Codec::Mdn:
        // The first byte is the digit count; up to 15 digit codes follow it.
        return MdnText(Bytes(f, at + 1, 15), ByteAt(f, at));
    case Codec::Min1:
        return Min1Text(static_cast<std::uint32_t>(v));
    case Codec::Min2:
        return ThreeDigitText(static_cast<std::uint32_t>(v));
    case Codec::Mnc:
        return TwoDigitText(static_cast<std::uint32_t>(v));
    case Codec::Text:
        return FieldText(f, at, row.width);
    case Codec::LengthText: {
        const std::size_t len = std::min<std::size_t>(ByteAt(f, at), row.width);
        // A secret that is not plain text shows in the hex row below instead.
        const EditRow* next = NextRow(row);
        if (next != nullptr && next->codec == Codec::HexSecret && !Printable(f, at + 1, len))
            return "";
        return FieldText(f, at + 1, len);
    }
    case Codec::HexSecret: {
        // The hex row shows a secret only when its bytes are not printable, and the text row above
        // is then blank. So the two rows show a secret once between them.
        const std::size_t len = std::min<std::size_t>(ByteAt(f, at), 16);
        if (Printable(f, at + 1, len))
            return "";
        return HexSecretText(Bytes(f, at + 1, 16));
    }
    case Codec::PaddedAddress:
        return PaddedAddressText(static_cast<std::uint32_t>(v));
    case Codec::PlainAddress:
        return PlainAddressText(static_cast<std::uint32_t>(v));
    case Codec::HexKey:
        return Hex(f, at, row.width, false);
    case Codec::HexBytes:
        return Hex(f, at, row.width, true);
    }
    return "";
}

void CNVedit::FillHeader()
{
    // field packs a copy of an item's value; h has one entry for each header index up to kHdrAKey.
    const NvRecord& rec = nv_.Record();
    auto field = [&rec](int item, int index) {
        NvDataField f;
        rec.Pack(item, index, f);
        return f;
    };
    std::vector<HeaderField> h(kHdrAKey + 1);
    // A value the handset does not hold (or holds as no value of its kind) shows "Not Set".
    h[kHdrVersion] = {"Software Version", shared_.softwareVersion.empty() ? kNotSet : shared_.softwareVersion};
    char buf[40];
    if (rec.Holds(kEsnItem, kNvNoIndex)) {
        // The ESN is the first 4 bytes as 8 lower-case hex digits.
        std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(LittleEndian(field(kEsnItem, kNvNoIndex), 0, 4)));
        h[kHdrEsn] = {"ESN", buf};
    } else {
        h[kHdrEsn] = {"ESN", kNotSet};
    }
    if (rec.Holds(kMeidItem, kNvNoIndex)) {
        const NvDataField f = field(kMeidItem, kNvNoIndex);
        // The MEID prints bytes 4–6 as 6 hex digits, then bytes 0–3 as 8, giving 14 digits.
        std::snprintf(buf, sizeof buf, "%06x%08x", static_cast<unsigned>(LittleEndian(f, 4, 3)),
                      static_cast<unsigned>(LittleEndian(f, 0, 4)));
        h[kHdrMeid] = {"MEID", buf};
    } else {
        h[kHdrMeid] = {"MEID", kNotSet};
    }
    h[kHdrDate] = {"Date", rec.Holds(kDateItem, kNvNoIndex)
                               ? StampText(static_cast<std::uint32_t>(LittleEndian(field(kDateItem, kNvNoIndex), 0, 4)))
                               : kNotSet};
    h[kHdrCounter1] = {"Call History 1", std::to_string(counters_[0])};
    h[kHdrCounter2] = {"Call History 2", std::to_string(counters_[1])};
    h[kHdrSpc] = {"SPC", code_.empty() ? kDefaultSpcText : code_, false, true};
    const std::string lock =
        rec.Holds(kLockCodeItem, kNvNoIndex) ? LockCodeText(field(kLockCodeItem, kNvNoIndex)) : kNotSet;
    h[kHdrLock] = {"Lock Code", lock, false, lock != kNotSet && IsSecretItem(kLockCodeItem)};
    // The A-Key is the current NAM's copy, bytes 1–8. shownAKey_ keeps the text put in the header,
    // which CollectHeader, Pending and Typed compare with; it is empty when the item is not held.
    const bool aKey = rec.Holds(kAKeyItem, nam_);
    shownAKey_ = aKey ? AKeyText(LittleEndian(field(kAKeyItem, nam_), 1, 8)) : "";
    h[kHdrAKey] = {"A-Key", shownAKey_, aKey, IsSecretItem(kAKeyItem)};
    grid_->SetHeaderBand(h);
}

void CNVedit::FillPage(EditPage page)
{
    // The calibration page has a layout of its own. The Mobile IP title gets the profile number
    // appended, for example "… 2". Rows are numbered within the page, and grid columns start at 1.
    const int p = PageNumber(page);
    if (page == EditPage::Calibration) {
        FillCalibration();
        return;
    }
    std::string title = PageTitle(page);
    if (page == EditPage::MobileIp)
        title += " " + std::to_string(profile_);
    grid_->ClearPage(p, title);
    int n = 0;
    for (const auto& row : EditRows()) {
        if (row.page != page)
            continue;
        grid_->SetRowLabel(p, n, row.label);
        for (int c = 1; c <= row.columns; ++c)
            RefillCell(p, n, row, c);
        ++n;
    }
}

// A cell is editable only when the record holds its item (rows with item < 0 never do), the row is
// not read-only and its codec is not None.
GridCell CNVedit::MakeCell(const EditRow& row, int column) const
{
    const Where w = Locate(row);
    const bool held = row.item >= 0 && nv_.Record().Holds(w.item, w.index);
    GridCell cell;
    cell.mask = row.mask;
    cell.options = OptionsOf(row, shared_);
    cell.editable = held && !row.readOnly && row.codec != Codec::None;
    cell.text = held ? CellTextOf(row, column - 1) : "";
    cell.caption = CaptionOf(row, column);
    cell.secret = row.item >= 0 && IsSecretItem(row.item);
    // A held Min1, Min2 or MNC value that gives no text shows its raw value in the note, in
    // upper-case hex: 1023 prints as "0x3FF".
    if (held && cell.text.empty() &&
        (row.codec == Codec::Min1 || row.codec == Codec::Min2 || row.codec == Codec::Mnc)) {
        NvDataField f;
        nv_.Record().Pack(w.item, w.index, f);
        char b[24];
        std::snprintf(b, sizeof b, "0x%llX",
                      static_cast<unsigned long long>(
                          LittleEndian(f, w.start + static_cast<std::size_t>(column - 1) * row.stride, row.width)));
        cell.note = std::string("the handset holds ") + b + ", which is no number of this kind";
    }
    return cell;
}

// shown_ records the exact text put in the cell; CollectPage and Pending detect typing by
// comparing against it.
void CNVedit::RefillCell(int page, int rowNumber, const EditRow& row, int column)
{
    const GridCell cell = MakeCell(row, column);
    shown_[{page, rowNumber, column}] = cell.text;
    grid_->SetValueCell(page, rowNumber, column, cell);
}

// One row for each list A item the record holds. Trailing zero bytes are trimmed, but one byte is
// kept: {0x12, 0, 0} shows "12". No shown_ entry is made for these cells.
void CNVedit::FillCalibration()
{
    const int p = PageNumber(EditPage::Calibration);
    grid_->ClearPage(p, PageTitle(EditPage::Calibration));
    int n = 0;
    for (const auto& e : NvListEntries(NvList::A)) {
        if (!nv_.Record().Holds(e.item, kNvNoIndex))
            continue;
        NvDataField f;
        nv_.Record().Pack(e.item, kNvNoIndex, f);
        std::size_t len = f.size();
        while (len > 1 && f[len - 1] == 0)
            --len;
        grid_->SetRowLabel(p, n, e.name);
        GridCell cell;
        cell.text = Hex(f, 0, len, true);
        grid_->SetValueCell(p, n, 1, cell);
        ++n;
    }
}

// shown_ is emptied and then refilled by every page. When flagC is set, the MMS, ESMS and
// calibration pages are still filled but hidden.
void CNVedit::FillAll()
{
    // The active profile as the record holds it; an index past the last profile means profile 1.
    NvDataField f;
    nv_.Record().Pack(kActiveProfileItem, kNvNoIndex, f);
    // Byte 0 of the active-profile item gives the profile; kMaxProfile + 1 or more becomes 1.
    profile_ = f[0] > kMaxProfile ? 1 : f[0];
    shown_.clear();
    grid_->SetPageWidths(kPageWidths[0], kPageWidths[1], kPageWidths[2]);
    FillHeader();
    for (EditPage page : {EditPage::Nam, EditPage::Timers, EditPage::Data, EditPage::Feature, EditPage::Mms,
                          EditPage::Esms, EditPage::Wap, EditPage::Brew, EditPage::Pde, EditPage::Calibration,
                          EditPage::MobileIp}) {
        const bool hide = shared_.flagC && (page == EditPage::Mms || page == EditPage::Esms ||
                                            page == EditPage::Calibration);
        FillPage(page);
        grid_->HidePage(PageNumber(page), hide);
    }
}

// ---------------------------------------------------------------- collecting

bool CNVedit::TakeText(const EditRow& row, int page, int rowNumber, int column, const std::string& text)
{
    // Column is zero-based here, and the grid's column + 1 is used for the message. The value is
    // edited in a packed copy and unpacked back only when it is accepted. A value position past
    // the field's end takes the text without changing anything.
    const Where w = Locate(row);
    NvDataField f;
    NvRecord& rec = nv_.Record();
    rec.Pack(w.item, w.index, f);
    const std::size_t at = w.start + static_cast<std::size_t>(column) * row.stride;
    if (at >= f.size())
        return true;
    const std::size_t room = f.size() - at;
    auto fail = [&](const std::string& message) {
        Reject(message.empty() ? InvalidMessage(row.label) : message, page, rowNumber, column + 1);
        return false;
    };

    switch (row.codec) {
    case Codec::None:
    // These codecs never change the record.
    case Codec::HexBytes:
        return true;
    case Codec::Number: {
        std::optional<std::uint64_t> v;
        // Range-checked rows use CheckRange with the row's maximum and message; other rows take a
        // decimal that fits the width. A row with options must also match one of them.
        if (row.check == Check::Range) {
            const Checked c = CheckRange(text, row.max, row.message);
            if (!c.ok)
                return fail(c.message);
            v = c.value;
        } else {
            v = Decimal(text, row.width);
        }
        const char* options = OptionsOf(row, shared_);
        if (!v || (*options != '\0' && !OptionIndex(options, text)))
            return fail("");
        PutLittleEndian(f, at, row.width, *v);
        break;
    }
    case Codec::Option: {
        const auto i = OptionIndex(row.options, text);
        if (!i)
            return fail("");
        PutLittleEndian(f, at, row.width, *i);
        break;
    }
    case Codec::TrueFalse:
        if (text != "True " && text != "True" && text != "False")
            return fail("");
        // Only the first byte is written.
        f[at] = text == "False" ? 0 : 1;
        break;
    case Codec::Voice: {
        const auto v = VoiceOptionValue(text);
        if (!v)
            return fail("");
        PutLittleEndian(f, at, 2, *v);
        break;
    }
    case Codec::Mdn: {
        std::size_t count = 0;
        const auto codes = MdnCodes(text, count);
        // A number needs 16 bytes of room, the count plus 15 codes. All 16 are zeroed first, so no
        // old digits remain past the new count.
        if (!codes || text.empty() || room < 16)
            return fail("");
        std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(at), 16, std::uint8_t{0});
        f[at] = static_cast<std::uint8_t>(count);
        std::copy_n(codes->begin(), count, f.begin() + static_cast<std::ptrdiff_t>(at + 1));
        break;
    }
    case Codec::Min1: {
        const auto v = Min1Value(text);
        if (!v)
            return fail("");
        PutLittleEndian(f, at, 4, *v);
        break;
    }
    case Codec::Min2: {
        const auto v = ThreeDigitValue(text);
        if (!v)
            return fail("");
        PutLittleEndian(f, at, 2, *v);
        break;
    }
    case Codec::Mnc: {
        const auto v = TwoDigitValue(text);
        if (!v)
            return fail("");
        f[at] = *v;
        break;
    }
    case Codec::Text: {
        if (row.check == Check::BrewServer && !ServerCharacters(text))
            return fail(kMsgBrewServer);
        if (row.check == Check::SubscriberId && (text.size() != 16 || !HexDigits(text)))
            return fail(kMsgSubscriberId);
        // Subscriber IDs must be exactly 16 hex digits. The text is zero-filled to the row's
        // width, so shorter text ends with a zero; text of exactly the width has no terminator.
        const std::size_t width = std::min<std::size_t>(row.width, room);
        if (text.size() > width)
            return fail("");
        std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(at), width, std::uint8_t{0});
        std::copy(text.begin(), text.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    }
    case Codec::LengthText: {
        // Secret-text rows refuse 16 or more characters. room is at least 1 here because at <
        // f.size(), and the length byte takes one byte of it.
        if (row.check == Check::SecretText && text.size() >= 16)
            return fail(row.message);
        const std::size_t width = std::min<std::size_t>(row.width, room - 1);
        if (text.size() > width)
            return fail("");
        std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(at), width + 1, std::uint8_t{0});
        f[at] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), f.begin() + static_cast<std::ptrdiff_t>(at + 1));
        break;
    }
    case Codec::HexSecret: {
        // Empty hex means nothing was typed, so the record keeps its value. A non-empty text row
        // above refuses the hex: only one of the two rows may supply the secret.
        if (text.empty())
            return true;
        // The text row of the same secret stands right above this one.
        if (!grid_->CellText(page, rowNumber - 1, column + 1).empty())
            return fail(HexBesideTextMessage(row.message));
        const auto bytes = HexSecretBytes(text);
        if (!bytes || room < 17)
            return fail(kMsgHexSecret);
        f[at] = 16;
        std::copy(bytes->begin(), bytes->end(), f.begin() + static_cast<std::ptrdiff_t>(at + 1));
        break;
    }
    case Codec::PaddedAddress:
    case Codec::PlainAddress: {
        // The address check depends on row.check; the trace is output only for the profile and PDE
        // checks.
        Checked c;
        if (row.check == Check::NamedAddress)
            c = CheckNamedAddress(text, row.message);
        else if (row.check == Check::ProfileAddress)
            c = CheckProfileAddress(text, row.message);
        else
            c = CheckPdeAddress(text, row.message);
        if (!c.ok) {
            if (row.check != Check::NamedAddress && env_.debug != nullptr)
                env_.debug->Output(kIpTrace);
            return fail(c.message);
        }
        PutLittleEndian(f, at, 4, c.value);
        break;
    }
    case Codec::HexKey: {
        // Needs exactly 2 × width hex digits, each pair becoming one byte in order: "0A1B" with
        // width 2 stores 0x0A, 0x1B.
        if (text.size() != static_cast<std::size_t>(row.width) * 2 || !HexDigits(text) || room < row.width)
            return fail(kMsgBKey);
        for (std::size_t i = 0; i < row.width; ++i)
            f[at + i] = static_cast<std::uint8_t>(std::stoi(text.substr(i * 2, 2), nullptr, 16));
        break;
    }
    }
    // When Unpack fails, the record is full and the edit is refused.
    if (!rec.Unpack(w.item, w.index, f))
        return fail("NV Item : " + std::string(row.label) + " \n  the NV value record is full.");
    // An item the handset keeps once, though read for each NAM, is written back for each NAM:
    // both copies take the new value, or the other NAM's copy would put the old one back.
    if (KeyOf(w.item) == RowKey::Nam && NvItemIndexKind(w.item) == NvIndexKind::kNone)
        for (int other = 0; other < 2; ++other)
            if (other != w.index && rec.Holds(w.item, other))
                rec.Unpack(w.item, other, f);
    return true;
}

// Only cells with a shown_ entry whose grid text now differs are taken. An accepted text updates
// shown_ so it is not taken twice; a refused one keeps the old entry and stays pending.
bool CNVedit::CollectPage(EditPage page)
{
    const int p = PageNumber(page);
    int n = 0;
    bool ok = true;
    for (const auto& row : EditRows()) {
        if (row.page != page)
            continue;
        for (int c = 0; c < row.columns; ++c) {
            const auto it = shown_.find({p, n, c + 1});
            const std::string text = grid_->CellText(p, n, c + 1);
            if (it == shown_.end() || it->second == text)
                continue;
            const Where w = Locate(row);
            if (row.codec == Codec::None || row.readOnly || !nv_.Record().Holds(w.item, w.index))
                continue;
            // A refused text stays in its cell with its message; the other cells are still checked.
            if (!TakeText(row, p, n, c, text)) {
                ok = false;
                continue;
            }
            it->second = text;
        }
        ++n;
    }
    return ok;
}

// Only the A-Key is taken from the header, and only when its text changed and the current NAM
// holds the item. It is written into bytes 1–8.
bool CNVedit::CollectHeader()
{
    const std::string text = grid_->HeaderText(kHdrAKey);
    if (text == shownAKey_ || !nv_.Record().Holds(kAKeyItem, nam_))
        return true;
    const auto v = AKeyValue(text);
    if (!v) {
        Reject(kMsgAKey, -1, kHdrAKey, 0);
        return false;
    }
    NvDataField f;
    nv_.Record().Pack(kAKeyItem, nam_, f);
    PutLittleEndian(f, 1, 8, *v);
    nv_.Record().Unpack(kAKeyItem, nam_, f);
    shownAKey_ = text;
    return true;
}

// Sets status values for the current NAM's items, for plain items and, when a profile is set, for
// the current profile's items.
void CNVedit::SetEditorStatuses()
{
    for (const auto& s : NamStatuses())
        nv_.SetItemStatus(s.item, nam_, s.value);
    for (const auto& s : PlainStatuses())
        nv_.SetItemStatus(s.item, kNvNoIndex, s.value);
    if (profile_ >= 0)
        for (const auto& s : ProfileStatuses())
            nv_.SetItemStatus(s.item, profile_, s.value);
}

// Every page is collected before a refusal stops the write, and the statuses are set even then.
void CNVedit::OnWrite()
{
    validationFailed_ = false;
    // Every changed cell is checked, so that each refused text shows its message at once.
    CollectHeader();
    for (EditPage page : {EditPage::Nam, EditPage::Timers, EditPage::Data, EditPage::Feature, EditPage::MobileIp,
                          EditPage::Mms, EditPage::Esms, EditPage::Wap, EditPage::Brew, EditPage::Pde}) {
        // With no valid active profile the Mobile IP page is refused without being collected.
        if (page == EditPage::MobileIp && (profile_ < 0 || profile_ > kMaxProfile)) {
            Reject(kMsgActiveProfile);
            continue;
        }
        CollectPage(page);
    }
    SetEditorStatuses();
    if (validationFailed_)
        return;

    if (view_ != nullptr)
        view_->Progress("NV Writing...");
    StartProgress("Connecting...");
    int r = link_.EnterDmMode(caller_.portIndex);
    if (r != 1) {
        ShowError(kErrWriteDm + r);
        return;
    }
    Sleep(kWriteSettleMs);
    Sleep(kWriteSettleMs);
    shared_.scriptErrors.clear();
    r = nv_.WriteAll(true);
    if (r == 1 && !WriteOwnItems())
        r = CNVBackup::kWithMessages;
    // A handset that refused or did not answer some items did not take the record: the error
    // window says which items and why (their messages are the detail of 50).
    if (r != 1) {
        // An item the record keeps per NAM but the handset once is written, and refused, once
        // per NAM: the error says so once.
        auto& errors = shared_.scriptErrors;
        // Keeps the first of each repeated message and preserves the order: [a, b, a] becomes [a,
        // b].
        for (std::size_t i = 1; i < errors.size();)
            if (std::find(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(i), errors[i]) !=
                errors.begin() + static_cast<std::ptrdiff_t>(i))
                errors.erase(errors.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        NameRefusedRows();
        ShowError(kErrWrite + r);
        return;
    }
    // After a full success the baseline becomes the written record, so no cell stays pending, and
    // editing_ is cleared so later reads do not send the lock.
    link_.ClosePort();
    progress_.CloseProgress();
    TakeBaseline();
    editing_ = false;
    if (view_ != nullptr)
        view_->Progress("");
    ShowMessage(kWriteCompleted);
}

// The SPC is set again before EnterDmMode, from the code that Open was given.
void CNVedit::OnRead()
{
    if (view_ != nullptr)
        view_->Progress("NV Reading...");
    StartProgress("Connecting...");
    link_.SetSpc(code_);
    int r = link_.EnterDmMode(caller_.portIndex);
    if (r != 1) {
        ShowError(kErrReadDm + r);
        return;
    }
    shared_.scriptErrors.clear();
    r = nv_.ReadAll(true);
    if (r != 1 && r != CNVBackup::kWithMessages) {
        // The record now holds only what this read gave: the page shows that, so that nothing
        // of the earlier read can be edited and written as if it were still there.
        ShowError(kErrRead + r);
        TakeBaseline();
        FillAll();
        return;
    }
    // Taken before the own items are read, so the list is what ReadAll reported. The messages are
    // shown after the pages are refilled.
    const std::vector<std::string> notRead = r == 1 ? std::vector<std::string>() : shared_.scriptErrors;
    ReadOwnItems();
    TakeBaseline();
    if (editing_) {
        packets_.SetHandsetLock(1);
        Sleep(kLockWaitMs);
    }
    link_.ClosePort();
    progress_.CloseProgress();
    Sleep(kReadSettleMs);
    FillAll();
    if (view_ != nullptr)
        view_->Progress("");
    for (const auto& m : notRead)
        ShowMessage("Not read: " + m);
}

// Copies the record as the reference for ValueDiffers and OnRevert.
void CNVedit::TakeBaseline() { baseline_ = nv_.Record(); }

// The inverse of FillPage's numbering; page is the grid's page number.
const EditRow* CNVedit::RowAt(int page, int row)
{
    if (row < 0)
        return nullptr;
    int n = 0;
    for (const auto& r : EditRows()) {
        if (PageNumber(r.page) != page)
            continue;
        if (n == row)
            return &r;
        ++n;
    }
    return nullptr;
}

// A value held in only one of the record and the baseline differs. Otherwise the bytes within the
// value's extent at this column are compared, bounded by the current field's size.
bool CNVedit::ValueDiffers(const EditRow& row, int column) const
{
    const Where w = Locate(row);
    const NvRecord& rec = nv_.Record();
    if (rec.Holds(w.item, w.index) != baseline_.Holds(w.item, w.index))
        return true;
    NvDataField now;
    NvDataField then;
    rec.Pack(w.item, w.index, now);
    baseline_.Pack(w.item, w.index, then);
    const std::size_t at = w.start + static_cast<std::size_t>(column - 1) * row.stride;
    const std::size_t end = std::min(now.size(), at + ValueExtent(row));
    for (std::size_t i = at; i < end; ++i)
        if (now[i] != then[i])
            return true;
    return false;
}

// A cell is pending while its typed text differs from what was shown, or while its collected bytes
// differ from the baseline and have not been written. In the header only the A-Key can be pending;
// its bytes are compared through a row built for the A-Key item.
bool CNVedit::Pending(int page, int row, int column) const
{
    if (grid_ == nullptr)
        return false;
    if (page < 0) {
        if (row != kHdrAKey || !nv_.Record().Holds(kAKeyItem, nam_))
            return false;
        if (grid_->HeaderText(kHdrAKey) != shownAKey_)
            return true;
        const EditRow aKey{EditPage::Nam, "A-Key", kAKeyItem, 0, 8, Codec::HexKey};
        return ValueDiffers(aKey, 1);
    }
    const auto it = shown_.find({page, row, column});
    if (it == shown_.end())
        return false;
    if (grid_->CellText(page, row, column) != it->second)
        return true;
    const EditRow* r = RowAt(page, row);
    return r != nullptr && r->codec != Codec::None && ValueDiffers(*r, column);
}

// Only the typed-text half of Pending; collected but unwritten values do not count.
bool CNVedit::Typed(int page, int row, int column) const
{
    if (grid_ == nullptr)
        return false;
    if (page < 0)
        return row == kHdrAKey && nv_.Record().Holds(kAKeyItem, nam_) && grid_->HeaderText(kHdrAKey) != shownAKey_;
    const auto it = shown_.find({page, row, column});
    return it != shown_.end() && grid_->CellText(page, row, column) != it->second;
}

// copyBack restores the value's bytes from the baseline only when both the record and the baseline
// hold the item.
void CNVedit::OnRevert(int page, int row, int column)
{
    NvRecord& rec = nv_.Record();
    auto copyBack = [&](int item, int index, std::size_t at, std::size_t extent) {
        if (!rec.Holds(item, index) || !baseline_.Holds(item, index))
            return;
        NvDataField now;
        NvDataField then;
        rec.Pack(item, index, now);
        baseline_.Pack(item, index, then);
        for (std::size_t i = at; i < at + extent && i < now.size(); ++i)
            now[i] = then[i];
        rec.Unpack(item, index, now);
        // The copy the handset keeps once but the record holds per NAM goes back with it.
        if (KeyOf(item) == RowKey::Nam && NvItemIndexKind(item) == NvIndexKind::kNone)
            for (int other = 0; other < 2; ++other)
                if (other != index && rec.Holds(item, other))
                    rec.Unpack(item, other, now);
    };
    // In the header only the A-Key can be reverted, bytes 1–8 of the current NAM's copy; any other
    // header field is ignored.
    if (page < 0) {
        if (row == kHdrAKey) {
            copyBack(kAKeyItem, nam_, 1, 8);
            FillHeader();
        }
        return;
    }
    const EditRow* r = RowAt(page, row);
    // Rows or columns that are outside the page or not editable are ignored.
    if (r == nullptr || r->codec == Codec::None || r->readOnly || column < 1 || column > r->columns)
        return;
    const Where w = Locate(*r);
    copyBack(w.item, w.index, w.start + static_cast<std::size_t>(column - 1) * r->stride, ValueExtent(*r));
    RefillCell(page, row, *r, column);
    // A secret's text row and hex row show the same bytes: both show them again.
    const EditRow* next = NextRow(*r);
    // A secret's text row refreshes the hex row below it, and a hex row refreshes the text row
    // above, when both rows belong to the same item.
    if (r->codec == Codec::LengthText && next != nullptr && next->codec == Codec::HexSecret && next->item == r->item)
        RefillCell(page, row + 1, *next, column);
    if (r->codec == Codec::HexSecret && row > 0)
        if (const EditRow* above = RowAt(page, row - 1); above != nullptr && above->item == r->item)
            RefillCell(page, row - 1, *above, column);
}

// The items the handset did not take ("NAME : reason" in the script error list) beside every row
// that shows them: a listed item is named by its NV name, one of the editor's own items by the
// label of its first row.
void CNVedit::NameRefusedRows()
{
    // Each entry is split at its first " : ": "NAME : timeout" gives the name "NAME" and the
    // reason "timeout". The name is looked up in the backup lists, then the A-Key entry, then the
    // row labels, and the first match wins. The message goes beside column 0 of every matching row
    // on all pages except calibration.
    if (view_ == nullptr)
        return;
    for (const std::string& e : shared_.scriptErrors) {
        const auto sep = e.find(" : ");
        if (sep == std::string::npos)
            continue;
        const std::string name = e.substr(0, sep);
        const std::string reason = e.substr(sep + 3);
        int item = -1;
        for (NvList list : {NvList::A, NvList::B, NvList::C, NvList::P, NvList::K})
            for (const auto& entry : NvListEntries(list))
                if (item < 0 && name == entry.name)
                    item = entry.item;
        if (item < 0 && name == kNvAKeyEntry.name)
            item = kNvAKeyEntry.item;
        // The editor's own items are written under the label of their first row.
        for (const auto& row : EditRows())
            if (item < 0 && name == row.label)
                item = row.item;
        if (item < 0)
            continue;
        for (EditPage page : {EditPage::Nam, EditPage::Timers, EditPage::Data, EditPage::Feature, EditPage::Mms,
                              EditPage::Esms, EditPage::Wap, EditPage::Brew, EditPage::Pde, EditPage::MobileIp}) {
            int n = 0;
            for (const auto& row : EditRows()) {
                if (row.page != page)
                    continue;
                if (row.item == item)
                    view_->FieldMessage(PageNumber(page), n, 0, "The handset did not take this value: " + reason);
                ++n;
            }
        }
        if (item == kAKeyItem)
            view_->FieldMessage(-1, kHdrAKey, 0, "The handset did not take this value: " + reason);
    }
}

// Only the NAM and Timers pages are redrawn from the record, which discards text typed there but
// not taken; with any other page selected, nothing happens.
void CNVedit::OnRestore()
{
    const int sel = grid_->SelectedPage();
    if (sel == PageNumber(EditPage::Nam))
        FillPage(EditPage::Nam);
    else if (sel == PageNumber(EditPage::Timers))
        FillPage(EditPage::Timers);
}

// Invalid NAM numbers are ignored. FillAll reads the profile from the record again, so the chosen
// profile is put back and the Mobile IP page refilled with it.
void CNVedit::OnNamChange(int nam)
{
    if (nam != 0 && nam != 1)
        return;
    nam_ = nam;
    const int keep = profile_;
    FillAll();
    profile_ = keep;
    FillPage(EditPage::MobileIp);
}

// A profile out of range is refused with a message and changes nothing.
void CNVedit::OnProfileChange(int profile)
{
    if (profile < 0 || profile > kMaxProfile) {
        Reject(kMsgActiveProfile);
        return;
    }
    profile_ = profile;
    FillPage(EditPage::MobileIp);
}

// When the port does not open, no lock packet is sent.
void CNVedit::EndLock()
{
    // The key emulation ends on the handset: the port was closed after the last read or write.
    if (link_.OpenPort(caller_.portIndex) == 1) {
        packets_.SetHandsetLock(1);
        Sleep(kLockWaitMs);
        link_.ClosePort();
    }
}

DialogEnd CNVedit::OnExit()
{
    EndLock();
    return DialogEnd::Exit;
}

// Collects only the NAM page, and the Timers page only when every NAM cell was taken. Nothing is
// written to the handset, and the result is Ok even when texts were refused; Edit turns Ok into
// kErrClosed.
DialogEnd CNVedit::OnOk()
{
    validationFailed_ = false;
    if (CollectPage(EditPage::Nam))
        CollectPage(EditPage::Timers);
    SetEditorStatuses();
    return DialogEnd::Ok;
}

} // namespace tn6200
