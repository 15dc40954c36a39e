#include "editor/nv_edit_web.h"

#include "nv_edit_page.h"
#include "platform/cancel.h"
#include "platform/loopback_http.h"
#include "platform/process.h"
#include "platform/random.h"
#include "ui/operator_ui.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tn6200::nvedit {

namespace {

constexpr std::size_t kMaxBody = 256 * 1024;
constexpr std::size_t kMaxEdits = 4096;
constexpr std::size_t kMaxText = 512;
constexpr int kLoopPollMs = 100;
constexpr const char* kCaption = "NV Edit";
constexpr const char* kActions[] = {"read", "write", "restore", "nam", "profile", "page", "revert", "exit", "ok"};

bool Loopback(std::string_view host)
{
    if (host == "localhost" || host == "::1" || host == "[::1]")
        return true;
    if (host.substr(0, 4) != "127.")
        return false;
    int dots = 0;
    int group = 0;
    int digits = 0;
    for (char c : host) {
        if (c == '.') {
            if (digits == 0)
                return false;
            ++dots;
            group = 0;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            group = group * 10 + (c - '0');
            if (++digits > 3 || group > 255)
                return false;
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0;
}

// The operator while the page's handset work runs: everything goes to the operator the library
// had, and the progress window's status and percentage also to the page.
class ProgressTap : public OperatorUi {
public:
    ProgressTap(platform::Operator* inner, EditorPage& page) : inner_(inner), page_(page) {}
    int MessageBox(std::string_view text, std::string_view caption, unsigned style) override
    {
        return inner_ != nullptr ? inner_->MessageBox(text, caption, style)
                                 : SilentOperatorUi().MessageBox(text, caption, style);
    }
    std::optional<std::vector<int>> ChooseItems(const ChecklistView& v) override
    {
        return Ui() != nullptr ? Ui()->ChooseItems(v) : std::nullopt;
    }
    std::optional<std::string> ChooseFile(const FileDialogView& v) override
    {
        return Ui() != nullptr ? Ui()->ChooseFile(v) : std::nullopt;
    }
    void ShowProgress(const ProgressWindow& window) override
    {
        page_.ShowProgress(window.Field(kFieldStatus), window.Percent());
        if (Ui() != nullptr)
            Ui()->ShowProgress(window);
    }
    void CloseProgress() override
    {
        if (Ui() != nullptr)
            Ui()->CloseProgress();
    }
    int ShowErrorWindow(const ErrorWindowView& v) override
    {
        return Ui() != nullptr ? Ui()->ShowErrorWindow(v) : SilentOperatorUi().ShowErrorWindow(v);
    }
    int ShowSuccessWindow(const SuccessWindowView& v) override
    {
        return Ui() != nullptr ? Ui()->ShowSuccessWindow(v) : SilentOperatorUi().ShowSuccessWindow(v);
    }

private:
    OperatorUi* Ui() const { return dynamic_cast<OperatorUi*>(inner_); }
    platform::Operator* inner_;
    EditorPage& page_;
};

// The tap in place of the environment's operator for one command.
class TapScope {
public:
    TapScope(platform::Environment& env, EditorPage& page) : env_(env), saved_(env.op), tap_(env.op, page)
    {
        env_.op = &tap_;
    }
    ~TapScope() { env_.op = saved_; }
    TapScope(const TapScope&) = delete;
    TapScope& operator=(const TapScope&) = delete;

private:
    platform::Environment& env_;
    platform::Operator* saved_;
    ProgressTap tap_;
};

} // namespace

bool ParseListen(std::string_view text, std::string& host, int& port, std::string& error)
{
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= text.size()) {
        error = "give the address as HOST:PORT, e.g. 127.0.0.1:8080";
        return false;
    }
    std::string_view h = text.substr(0, colon);
    const std::string_view p = text.substr(colon + 1);
    int n = 0;
    for (char c : p) {
        if (c < '0' || c > '9' || n > 65535) {
            error = "the port must be a number from 0 to 65535";
            return false;
        }
        n = n * 10 + (c - '0');
    }
    if (n > 65535) {
        error = "the port must be a number from 0 to 65535";
        return false;
    }
    if (!Loopback(h)) {
        error = "the editor is served on the loopback interface only (127.0.0.1, localhost or [::1])";
        return false;
    }
    if (h == "localhost")
        h = "127.0.0.1";
    if (h == "[::1]")
        h = "::1";
    host = std::string(h);
    port = n;
    return true;
}

bool CheckListen(std::string_view text, std::string& error)
{
    std::string host;
    int port = 0;
    if (!ParseListen(text, host, port, error))
        return false;
    bool inUse = false;
    std::string why;
    if (!platform::TryLoopbackBind(host, port, why, inUse)) {
        error = "cannot serve the page there: " + why +
                (inUse ? " (choose another port, or 0 for any free one)" : "");
        return false;
    }
    return true;
}

bool HostAllowed(std::string_view hostHeader, std::string_view servedHost, int port)
{
    const std::string p = ":" + std::to_string(port);
    const bool v6 = servedHost.find(':') != std::string_view::npos;
    const std::string served = v6 ? "[" + std::string(servedHost) + "]" : std::string(servedHost);
    if (hostHeader == served + p)
        return true;
    // localhost reaches 127.0.0.1 and ::1 only.
    return (servedHost == "127.0.0.1" || servedHost == "::1") && hostHeader == "localhost" + p;
}

bool SameToken(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string NewToken()
{
    unsigned char bytes[16];
    if (!platform::RandomBytes(bytes, sizeof bytes))
        return "";
    std::string s;
    char b[3];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

// ---------------------------------------------------------------- the page's model

EditorPage::EditorPage(CNVedit& editor, platform::Environment& env, PageOptions options)
    : editor_(editor), env_(env), options_(std::move(options))
{
}

EditorPage::~EditorPage() = default;

void EditorPage::Message(const std::string& text)
{
    messages_.push_back(text);
    Publish();
}

void EditorPage::Progress(const std::string& status)
{
    progress_ = status;
    Publish();
}

void EditorPage::Error(int number, const std::string& text)
{
    errorNumber_ = number;
    errorText_ = text;
    Publish();
}

void EditorPage::FieldMessage(int page, int row, int column, const std::string& text)
{
    fieldMessages_.push_back({page, row, column, text});
    Publish();
}

void EditorPage::ShowProgress(const std::string& status, int percent)
{
    if (status == progress_ && percent == percent_)
        return;
    progress_ = status;
    percent_ = percent;
    Publish();
}

bool EditorPage::ParseCommand(std::string_view body, Command& out)
{
    if (body.size() > kMaxBody)
        return false;
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("action") || !j["action"].is_string())
        return false;
    Command c;
    c.action = j["action"].get<std::string>();
    if (std::find(std::begin(kActions), std::end(kActions), c.action) == std::end(kActions))
        return false;
    auto number = [&j](const char* key, int lo, int hi, int& into) {
        if (!j.contains(key))
            return true;
        if (!j[key].is_number_integer())
            return false;
        const auto v = j[key].get<long long>();
        if (v < lo || v > hi)
            return false;
        into = static_cast<int>(v);
        return true;
    };
    if (!number("nam", 0, 1, c.nam) || !number("profile", -1, kMaxProfile, c.profile) ||
        !number("page", 0, kPageCount - 1, c.page))
        return false;
    if (j.contains("edits")) {
        const auto& edits = j["edits"];
        if (!edits.is_array() || edits.size() > kMaxEdits)
            return false;
        for (const auto& e : edits) {
            if (!e.is_object() || !e.contains("text") || !e["text"].is_string())
                return false;
            Edit ed;
            auto field = [&e](const char* key, int lo, int hi, int& into) {
                if (!e.contains(key) || !e[key].is_number_integer())
                    return false;
                const auto v = e[key].get<long long>();
                if (v < lo || v > hi)
                    return false;
                into = static_cast<int>(v);
                return true;
            };
            if (!field("page", -1, kPageCount - 1, ed.page) || !field("row", 0, 511, ed.row) ||
                !field("col", 0, 64, ed.column))
                return false;
            ed.text = e["text"].get<std::string>();
            if (ed.text.size() > kMaxText)
                return false;
            c.edits.push_back(std::move(ed));
        }
    }
    if (c.action == "revert") {
        const auto& cell = j.contains("cell") ? j["cell"] : nlohmann::json();
        auto field = [&cell](const char* key, int lo, int hi, int& into) {
            if (!cell.is_object() || !cell.contains(key) || !cell[key].is_number_integer())
                return false;
            const auto v = cell[key].get<long long>();
            if (v < lo || v > hi)
                return false;
            into = static_cast<int>(v);
            return true;
        };
        if (!field("page", -1, kPageCount - 1, c.revert.page) || !field("row", 0, 511, c.revert.row) ||
            !field("col", 0, 64, c.revert.column))
            return false;
    }
    out = std::move(c);
    return true;
}

std::optional<DialogEnd> EditorPage::Apply(const Command& c)
{
    messages_.clear();
    fieldMessages_.clear();
    errorNumber_ = 0;
    errorText_.clear();
    percent_ = -1;
    TapScope tap(env_, *this);
    for (const auto& e : c.edits) {
        if (e.page < 0)
            model_.TypeHeader(e.row, e.text);
        else
            model_.Type(e.page, e.row, e.column, e.text);
    }
    model_.SelectPage(c.page);
    std::optional<DialogEnd> end;
    if (c.action == "read")
        editor_.OnRead();
    else if (c.action == "write")
        editor_.OnWrite();
    else if (c.action == "restore")
        editor_.OnRestore();
    else if (c.action == "nam")
        editor_.OnNamChange(c.nam);
    else if (c.action == "profile")
        editor_.OnProfileChange(c.profile);
    else if (c.action == "revert")
        editor_.OnRevert(c.revert.page, c.revert.row, c.revert.column);
    else if (c.action == "exit")
        end = editor_.OnExit();
    else if (c.action == "ok")
        end = editor_.OnOk();
    if (end)
        ended_ = true;
    progress_.clear();
    percent_ = -1;
    Publish();
    return end;
}

std::string EditorPage::BuildSnapshot() const
{
    using nlohmann::json;
    json j;
    json header = json::array();
    int field = 0;
    for (const auto& h : model_.Header()) {
        header.push_back({{"label", h.label},
                          {"text", h.text},
                          {"editable", h.editable},
                          {"secret", h.secret},
                          {"pending", editor_.Pending(-1, field, 0)},
                          {"typed", editor_.Typed(-1, field, 0)}});
        ++field;
    }
    json pages = json::array();
    int pageNumber = 0;
    for (const auto& p : model_.Pages()) {
        json rows = json::array();
        int rowNumber = 0;
        for (const auto& r : p.rows) {
            json cells = json::array();
            for (const auto& [col, cell] : r.cells) {
                json jc = {{"col", col},
                           {"mask", cell.mask},
                           {"editable", cell.editable},
                           {"options", cell.options},
                           {"text", cell.text},
                           {"pending", editor_.Pending(pageNumber, rowNumber, col)},
                           {"typed", editor_.Typed(pageNumber, rowNumber, col)}};
                if (!cell.caption.empty())
                    jc["caption"] = cell.caption;
                if (!cell.note.empty())
                    jc["note"] = cell.note;
                if (cell.secret)
                    jc["secret"] = true;
                cells.push_back(std::move(jc));
            }
            rows.push_back({{"label", r.label}, {"cells", cells}});
            ++rowNumber;
        }
        pages.push_back({{"title", p.title}, {"hidden", p.hidden}, {"rows", rows}});
        ++pageNumber;
    }
    json located = json::array();
    for (const auto& m : fieldMessages_)
        located.push_back({{"page", m.page}, {"row", m.row}, {"col", m.column}, {"text", m.text}});
    j["fieldMessages"] = located;
    j["port"] = portName_;
    j["percent"] = percent_;
    j["header"] = header;
    j["pages"] = pages;
    j["selected"] = model_.SelectedPage();
    j["nam"] = editor_.Nam();
    j["profile"] = editor_.Profile();
    j["maxProfile"] = kMaxProfile;
    j["messages"] = messages_;
    j["progress"] = progress_;
    j["ended"] = ended_;
    j["busy"] = busy_;
    if (errorNumber_ != 0)
        j["error"] = {{"number", errorNumber_}, {"text", errorText_}};
    else
        j["error"] = nullptr;
    // Texts that came from the handset may hold any bytes: replaced, never refused.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void EditorPage::Publish()
{
    // busy_ is only changed by this (the caller's) thread.
    std::string s = BuildSnapshot();
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot_ = std::move(s);
}

std::string EditorPage::Snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshot_;
}

// ---------------------------------------------------------------- serving

DialogEnd EditorPage::Run()
{
    const std::string token = NewToken();
    std::string host;
    int port = 0;
    std::string error;
    {
        portName_ = "COM" + std::to_string(editor_.PortIndex() + 1);
        const std::string device = env_.serial != nullptr ? env_.serial->DeviceName(editor_.PortIndex()) : "";
        if (!device.empty())
            portName_ += " (" + device + ")";
    }
    if (token.empty() || !ParseListen(options_.listen, host, port, error)) {
        if (env_.op != nullptr)
            env_.op->MessageBox(token.empty() ? "No random token for the editor's page: the system's generator gave "
                                                "nothing."
                                              : "The editor's page cannot be served: " + error,
                                kCaption, platform::kMbOk);
        return DialogEnd::Closed;
    }

    // Every request: the Host served (no other name can reach it through the browser) and the
    // token as the first part of its path; a POST from another page's origin is refused too.
    const std::string prefix = "/" + token + "/";
    int bound = -1;
    auto handle = [&](const platform::HttpRequest& req, platform::HttpResponse& res) {
        const bool tokenOk = req.path.size() >= prefix.size() &&
                             SameToken(std::string_view(req.path).substr(0, prefix.size()), prefix);
        bool ok = HostAllowed(req.Header("Host"), host, bound) && tokenOk;
        if (ok && req.method == "POST" && req.HasHeader("Origin"))
            ok = req.Header("Origin") == "http://" + req.Header("Host");
        if (ok && req.method != "GET" && req.method != "POST")
            ok = false;
        if (!ok) {
            res.status = 403;
            res.Set("refused\n", "text/plain");
            return;
        }
        const std::string_view route = std::string_view(req.path).substr(prefix.size());
        if (req.method == "GET" && route.empty()) {
            res.Set(kEditorPageHtml, "text/html; charset=utf-8");
        } else if (req.method == "GET" && route == "api/state") {
            res.Set(Snapshot(), "application/json");
        } else if (req.method == "POST" && route == "api/action") {
            Command c;
            if (req.Header("Content-Type").rfind("application/json", 0) != 0 || !ParseCommand(req.body, c)) {
                res.status = 400;
                res.Set("{\"refused\":\"malformed request\"}", "application/json");
                return;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (stopped_) {
                res.status = 409;
                res.Set("{\"refused\":\"the editor has ended\"}", "application/json");
                return;
            }
            c.id = nextId_++;
            queue_.push_back(c);
            cv_.notify_all();
            cv_.wait(lock, [&] { return doneId_ >= c.id || stopped_; });
            res.Set(snapshot_, "application/json");
        } else {
            res.status = 404;
            res.Set("not found\n", "text/plain");
        }
    };
    platform::HttpLimits limits;
    limits.maxBody = kMaxBody;
    platform::LoopbackHttpServer server(
        handle,
        {
            {"Cache-Control", "no-store"},
            {"Pragma", "no-cache"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                        "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
                                        "frame-ancestors 'none'"},
        },
        limits);
    std::string bindError;
    bound = server.Bind(host, port, bindError);
    if (bound <= 0) {
        if (env_.op != nullptr)
            env_.op->MessageBox("The editor's page cannot be served: " + options_.listen + " cannot be bound (" +
                                    bindError + ").",
                                kCaption, platform::kMbOk);
        return DialogEnd::Closed;
    }
    const std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    url_ = "http://" + hostPart + ":" + std::to_string(bound) + prefix;

    Publish();
    server.Start();
    if (env_.debug != nullptr)
        env_.debug->Output("NV editor page: " + url_);

    // The browser first: a message box of the system's may wait for its OK.
    if (options_.openBrowser) {
        std::string why;
        platform::OpenInBrowser(url_, why);
    }
    if (options_.announce)
        options_.announce(url_);
    else if (env_.op != nullptr)
        env_.op->MessageBox("The NV editor is open at\n" + url_ + "\nLeave it with Exit.", kCaption, platform::kMbOk);

    DialogEnd end = DialogEnd::Closed;
    for (;;) {
        Command c;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait_for(lock, std::chrono::milliseconds(kLoopPollMs), [this] { return !queue_.empty(); });
            if (queue_.empty()) {
                if (!platform::CancelRequested())
                    continue;
                // The operator stopped the job: the editor ends as with Exit.
                c.action = "exit";
                c.page = model_.SelectedPage();
            } else {
                c = std::move(queue_.front());
                queue_.pop_front();
            }
            busy_ = true;
        }
        Publish();
        std::optional<DialogEnd> result;
        if (c.action == "exit" && platform::CancelRequested()) {
            // Stopping the job leaves the editor as Exit does: the handset lock is put back.
            platform::ClearCancel();
        }
        result = Apply(c);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
            doneId_ = c.id;
        }
        Publish();
        cv_.notify_all();
        if (result) {
            end = *result;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
    server.Stop();
    return end;
}

DialogEnd RunEditorPage(CNVedit& editor, platform::Environment& env, const PageOptions& options)
{
    EditorPage page(editor, env, options);
    editor.Attach(&page, &page);
    editor.InitDialog();
    return page.Run();
}

} // namespace tn6200::nvedit
