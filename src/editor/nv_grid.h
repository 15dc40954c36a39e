#pragma once
// What the NV editor needs of its grid: pages of labelled rows whose value cells carry a mask,
// an editable flag and an option list or a value; the selected page; hidden pages; the page
// widths; the header band. Two grids serve it: MemoryGrid (held in memory, for tests and as the
// model behind the page) and the web page (nv_edit_web).
#include <map>
#include <string>
#include <vector>

namespace tn6200::nvedit {

struct GridCell {
    std::string mask;    // "#" per character of input, with its separators ("###-####"); "" free
    bool editable = false;
    std::string options; // "a|b|c": the cell offers these; "" a free value
    std::string text;
    std::string caption; // what the value is within its row ("SID 3", "B"); "" for a row's only value
    std::string note;    // why a held value shows no text (a value its encoding cannot show)
    bool secret = false; // a code, key or password: shown only when the operator asks
};

struct HeaderField {
    std::string label;
    std::string text;
    bool editable = false;
    bool secret = false;
};

class NvGrid {
public:
    virtual ~NvGrid() = default;
    // A page emptied of its rows, with its title (tab).
    virtual void ClearPage(int page, const std::string& title) = 0;
    virtual void SetRowLabel(int page, int row, const std::string& label) = 0;
    virtual void SetValueCell(int page, int row, int column, const GridCell& cell) = 0;
    // The text of a value cell ("" for a cell that does not exist).
    virtual std::string CellText(int page, int row, int column) const = 0;
    virtual int SelectedPage() const = 0;
    virtual void SelectPage(int page) = 0;
    virtual void HidePage(int page, bool hidden) = 0;
    virtual void SetPageWidths(int label, int value, int extra) = 0;
    virtual void SetHeaderBand(const std::vector<HeaderField>& fields) = 0;
    virtual std::string HeaderText(int field) const = 0;
};

// The grid held in memory: every page with its rows and cells.
struct GridRow {
    std::string label;
    std::map<int, GridCell> cells; // by column (1 for a single value)
};
struct GridPage {
    std::string title;
    bool hidden = false;
    std::vector<GridRow> rows;
};

class MemoryGrid : public NvGrid {
public:
    void ClearPage(int page, const std::string& title) override;
    void SetRowLabel(int page, int row, const std::string& label) override;
    void SetValueCell(int page, int row, int column, const GridCell& cell) override;
    std::string CellText(int page, int row, int column) const override;
    int SelectedPage() const override { return selected_; }
    void SelectPage(int page) override { selected_ = page; }
    void HidePage(int page, bool hidden) override;
    void SetPageWidths(int label, int value, int extra) override { widths_ = {label, value, extra}; }
    void SetHeaderBand(const std::vector<HeaderField>& fields) override { header_ = fields; }
    std::string HeaderText(int field) const override;

    // What the operator does: types into a value cell or a header field. False when the cell does
    // not exist or cannot be edited.
    bool Type(int page, int row, int column, const std::string& text);
    bool TypeHeader(int field, const std::string& text);
    // The row of a label on a page, or -1.
    int RowOf(int page, const std::string& label) const;

    const std::vector<GridPage>& Pages() const { return pages_; }
    const std::vector<HeaderField>& Header() const { return header_; }
    const GridCell* Cell(int page, int row, int column) const;

private:
    GridPage& Page(int page);
    GridRow& Row(int page, int row);

    std::vector<GridPage> pages_;
    std::vector<HeaderField> header_;
    std::vector<int> widths_;
    int selected_ = 0;
};

} // namespace tn6200::nvedit
