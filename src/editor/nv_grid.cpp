/*
 * Keeps the NV editor's grid in memory: pages sit in a vector by index, rows in a vector per page,
 * and each row maps column numbers to cells. The setters check their bounds, then grow pages and
 * rows on demand through Page and Row; numbers out of range are ignored silently. The readers
 * (Cell, CellText, RowOf, HeaderText) never grow anything and answer null, an empty string or -1
 * for what is absent. Type and TypeHeader change only cells that already exist and are marked
 * editable.
 */
#include "editor/nv_grid.h"

namespace tn6200::nvedit {

namespace {
// Pages, rows and columns a grid takes: far more than the editor uses, so a bad number from the
// page can never grow the grid without bound.
constexpr int kMaxPages = 64;
constexpr int kMaxRows = 512;
constexpr int kMaxColumns = 64;
} // namespace

// Grows pages_ until index page exists, filling the gap with default pages: asking for page 3 of
// an empty grid leaves four pages. It does not check for negatives, so every caller must reject
// them first.
GridPage& MemoryGrid::Page(int page)
{
    if (page >= static_cast<int>(pages_.size()))
        pages_.resize(static_cast<std::size_t>(page) + 1);
    return pages_[static_cast<std::size_t>(page)];
}

// Goes through Page, so a row on a page not yet made creates that page as well.
GridRow& MemoryGrid::Row(int page, int row)
{
    auto& rows = Page(page).rows;
    if (row >= static_cast<int>(rows.size()))
        rows.resize(static_cast<std::size_t>(row) + 1);
    return rows[static_cast<std::size_t>(row)];
}

void MemoryGrid::ClearPage(int page, const std::string& title)
{
    if (page < 0 || page >= kMaxPages)
        return;
    auto& p = Page(page);
    p.title = title;
    // The title is replaced and the hidden flag is left as it was; only the rows go, so the caller
    // must relabel and refill them afterwards.
    p.rows.clear();
}

void MemoryGrid::SetRowLabel(int page, int row, const std::string& label)
{
    if (page < 0 || page >= kMaxPages || row < 0 || row >= kMaxRows)
        return;
    Row(page, row).label = label;
}

void MemoryGrid::SetValueCell(int page, int row, int column, const GridCell& cell)
{
    // Columns count from 1 up to kMaxColumns, matching the single-value column 1; column 0 is
    // refused.
    if (page < 0 || page >= kMaxPages || row < 0 || row >= kMaxRows || column < 1 || column > kMaxColumns)
        return;
    Row(page, row).cells[column] = cell;
}

const GridCell* MemoryGrid::Cell(int page, int row, int column) const
{
    if (page < 0 || page >= static_cast<int>(pages_.size()))
        return nullptr;
    const auto& rows = pages_[static_cast<std::size_t>(page)].rows;
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return nullptr;
    const auto& cells = rows[static_cast<std::size_t>(row)].cells;
    const auto it = cells.find(column);
    // Null for a page, row or column that was never set. The pointer lasts only until that page's
    // rows are grown or cleared.
    return it == cells.end() ? nullptr : &it->second;
}

std::string MemoryGrid::CellText(int page, int row, int column) const
{
    const GridCell* c = Cell(page, row, column);
    return c != nullptr ? c->text : std::string();
}

void MemoryGrid::HidePage(int page, bool hidden)
{
    if (page < 0 || page >= kMaxPages)
        return;
    Page(page).hidden = hidden;
}

std::string MemoryGrid::HeaderText(int field) const
{
    if (field < 0 || field >= static_cast<int>(header_.size()))
        return "";
    return header_[static_cast<std::size_t>(field)].text;
}

bool MemoryGrid::Type(int page, int row, int column, const std::string& text)
{
    const GridCell* c = Cell(page, row, column);
    if (c == nullptr || !c->editable)
        return false;
    // Cell already found the entry, so the indexes are in range and cells[column] updates the
    // existing cell rather than adding a new one.
    pages_[static_cast<std::size_t>(page)].rows[static_cast<std::size_t>(row)].cells[column].text = text;
    return true;
}

bool MemoryGrid::TypeHeader(int field, const std::string& text)
{
    if (field < 0 || field >= static_cast<int>(header_.size()) || !header_[static_cast<std::size_t>(field)].editable)
        return false;
    header_[static_cast<std::size_t>(field)].text = text;
    return true;
}

// Linear search in which the first row with that label wins, so a second row carrying the same
// label on the page is never found.
int MemoryGrid::RowOf(int page, const std::string& label) const
{
    if (page < 0 || page >= static_cast<int>(pages_.size()))
        return -1;
    const auto& rows = pages_[static_cast<std::size_t>(page)].rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].label == label)
            return static_cast<int>(i);
    return -1;
}

} // namespace tn6200::nvedit
