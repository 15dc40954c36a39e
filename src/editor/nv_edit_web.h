#pragma once
// The NV editor's dialog as a page in the operator's browser: the library serves one
// self-contained page on the loopback interface while the editor runs. Every request carries a
// random token in its path and the Host the server listens on; every change is a POST. The
// handset work runs in the caller's thread: the server's threads only hand the page's requests
// over and wait for their answer.
#include "platform/environment.h"
#include "editor/nv_editor.h"
#include "editor/nv_grid.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tn6200::nvedit {

struct PageOptions {
    // "127.0.0.1:PORT" (PORT 0: any free port); only loopback addresses are served.
    std::string listen = "127.0.0.1:0";
    // Show the page in the user's browser (platform::OpenInBrowser).
    bool openBrowser = true;
    // Where the page's address goes; unset: the operator's message box.
    std::function<void(const std::string& url)> announce;
};

// A loopback address and port from "HOST:PORT" (HOST 127.x.x.x, localhost or [::1]); false
// with the reason otherwise. localhost is served as 127.0.0.1.
bool ParseListen(std::string_view text, std::string& host, int& port, std::string& error);
// ParseListen, and a trial bind of the address: false with the reason (the port is in use, the
// address is not on this computer) when the page could not be served there. The command line
// asks this before it touches the handset.
bool CheckListen(std::string_view text, std::string& error);
// Whether a request's Host header names the address served: the host as it was given to listen
// on ("127.0.0.2", "::1" as "[::1]"), or localhost for 127.0.0.1 and ::1, with the port.
bool HostAllowed(std::string_view hostHeader, std::string_view servedHost, int port);
// Two tokens compared in time that does not depend on where they differ.
bool SameToken(std::string_view a, std::string_view b);
// 128 random bits from the system's generator as 32 hex digits; "" when it gives none.
std::string NewToken();

// The grid and dialog the page shows: the model in memory, published as a snapshot the page reads.
class EditorPage : public NvGrid, public NvEditView {
public:
    EditorPage(CNVedit& editor, platform::Environment& env, PageOptions options);
    ~EditorPage() override;
    EditorPage(const EditorPage&) = delete;
    EditorPage& operator=(const EditorPage&) = delete;

    // Serves the page until the operator leaves the editor (or asks the job to stop, which
    // leaves it like Exit). Closed when the page cannot be served.
    DialogEnd Run();
    const std::string& Url() const { return url_; }

    // ---- the grid ----
    void ClearPage(int page, const std::string& title) override { model_.ClearPage(page, title); }
    void SetRowLabel(int page, int row, const std::string& label) override { model_.SetRowLabel(page, row, label); }
    void SetValueCell(int page, int row, int column, const GridCell& cell) override
    {
        model_.SetValueCell(page, row, column, cell);
    }
    std::string CellText(int page, int row, int column) const override { return model_.CellText(page, row, column); }
    int SelectedPage() const override { return model_.SelectedPage(); }
    void SelectPage(int page) override { model_.SelectPage(page); }
    void HidePage(int page, bool hidden) override { model_.HidePage(page, hidden); }
    void SetPageWidths(int label, int value, int extra) override { model_.SetPageWidths(label, value, extra); }
    void SetHeaderBand(const std::vector<HeaderField>& fields) override { model_.SetHeaderBand(fields); }
    std::string HeaderText(int field) const override { return model_.HeaderText(field); }

    // ---- the dialog ----
    void Message(const std::string& text) override;
    void Progress(const std::string& status) override;
    void Error(int number, const std::string& text) override;
    void FieldMessage(int page, int row, int column, const std::string& text) override;

    // One request of the page, already checked: what the caller's thread carries out.
    struct Edit {
        int page = 0, row = 0, column = 0; // page -1: header field `row`
        std::string text;
    };
    struct Command {
        std::string action; // read, write, restore, nam, profile, page, revert, exit, ok
        int nam = 0;
        int profile = 0;
        int page = 0;
        std::vector<Edit> edits;
        Edit revert; // the cell a revert puts back (its text unused)
        std::uint64_t id = 0;
    };
    // A POST body as a command; false (nothing done) when it is not one.
    static bool ParseCommand(std::string_view body, Command& out);
    // Carries out a command in the caller's thread (the tests call it directly). The end of the
    // dialog when the command ends it.
    std::optional<DialogEnd> Apply(const Command& command);
    // The page's view of the editor as JSON.
    std::string Snapshot() const;

    // The handset work's progress as the page shows it (the progress window's status and
    // percentage); published when either changes.
    void ShowProgress(const std::string& status, int percent);

private:
    void Publish();
    std::string BuildSnapshot() const;

    CNVedit& editor_;
    platform::Environment& env_;
    PageOptions options_;
    MemoryGrid model_;
    std::vector<std::string> messages_;
    int errorNumber_ = 0;
    std::string errorText_;
    std::string progress_;
    int percent_ = -1; // -1: no handset work
    struct Located {
        int page, row, column;
        std::string text;
    };
    std::vector<Located> fieldMessages_;
    std::string portName_;
    bool ended_ = false;
    std::string url_;

    // Shared with the server's threads.
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Command> queue_;
    std::uint64_t nextId_ = 1;
    std::uint64_t doneId_ = 0;
    bool busy_ = false;
    bool stopped_ = false;
    std::string snapshot_;
};

// The editor's default dialog: the page, with the options given.
DialogEnd RunEditorPage(CNVedit& editor, platform::Environment& env, const PageOptions& options);

} // namespace tn6200::nvedit
