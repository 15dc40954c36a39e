#include "ui/windows_operator.h"

#include <windows.h>
#include <commctrl.h>
// windows.h names MessageBoxA MessageBox; the operator's own MessageBox is meant below.
#undef MessageBox

namespace tn6200 {

namespace {

constexpr const char* kProgressClass = "TN6200Progress";
constexpr int kBarId = 1002;
// The controls of the error and success windows.
constexpr int kErrorPortId = 2328;
constexpr int kErrorNumberId = 2327;
constexpr int kErrorMessageId = 1008;
constexpr int kSuccessPortId = 2001;
constexpr int kSuccessResultId = 2002;

// An edit field breaks lines at "\r\n" only.
std::string WindowsLines(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// The controls of the progress window, top to bottom: (id, x, y, width, height) in pixels of
// its client area (a negative width: the client width less that), for a window of the job's
// size, 215 x 165.
struct ControlPlace {
    int id;
    int x, y, w, h;
    DWORD style;
};
constexpr ControlPlace kControls[] = {
    {kFieldStatus, 8, 6, -16, 16, SS_LEFT | SS_ENDELLIPSIS},
    {kFieldDetail, 8, 24, -16, 16, SS_LEFT | SS_PATHELLIPSIS},
    {kFieldDone, 8, 42, 90, 16, SS_RIGHT},
    {kFieldSlash, 100, 42, 10, 16, SS_CENTER},
    {kFieldTotal, 112, 42, 90, 16, SS_LEFT},
    {kBarId, 8, 62, -16, 16, 0},
    {kFieldElapsed, 8, 84, -16, 16, SS_CENTER},
};

LRESULT CALLBACK ProgressProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    // Closing is the job's business: the window's own close box does nothing.
    if (msg == WM_CLOSE)
        return 0;
    return DefWindowProcA(w, msg, wp, lp);
}

// Lets the windows of this thread paint and answer while the job runs in the caller's thread.
void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// Where a window of the job goes: its own place taken modulo the screen, or the screen's centre.
RECT PlaceOnScreen(const WindowPlacement& p)
{
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    int left = p.left;
    int top = p.top;
    if (p.centred) {
        left = (screenW - p.width) / 2;
        top = (screenH - p.height) / 2;
    } else {
        if (screenW > 0)
            left %= screenW;
        if (screenH > 0)
            top %= screenH;
    }
    return RECT{left, top, left + p.width, top + p.height};
}

// ---------------------------------------------------------------- the error and success windows

constexpr const char* kModalClass = "TN6200Window";

// One modal window: its colours and, once a button or the close box ended it, the answer.
struct ModalState {
    COLORREF back = RGB(255, 255, 255);
    COLORREF text = RGB(0, 0, 0);
    HBRUSH brush = nullptr;
    HWND whiteField = nullptr; // drawn white on the coloured window
    int buttons[2] = {0, 0}; // the buttons' ids
    int enterAnswer = 0;     // Enter when no button has the focus
    int closeAnswer = 0;
    int answer = 0;
    bool done = false;
};

LRESULT CALLBACK ModalProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* m = reinterpret_cast<ModalState*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrA(w, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
        break;
    case WM_COMMAND:
        if (m != nullptr && (HIWORD(wp) == BN_CLICKED || lp == 0)) {
            int id = LOWORD(wp);
            if (id == IDOK && GetDlgItem(w, IDOK) == nullptr) {
                // Enter in a window without an OK button: the button that has the focus.
                const int focus = GetDlgCtrlID(GetFocus());
                id = focus == m->buttons[0] || focus == m->buttons[1] ? focus : m->enterAnswer;
            }
            if (id == IDCANCEL)
                id = m->closeAnswer;
            m->answer = id;
            m->done = true;
        }
        return 0;
    case WM_CLOSE:
        if (m != nullptr) {
            m->answer = m->closeAnswer;
            m->done = true;
        }
        return 0;
    case WM_ERASEBKGND:
        if (m != nullptr && m->brush != nullptr) {
            RECT r;
            GetClientRect(w, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, m->brush);
            return 1;
        }
        break;
    case WM_CTLCOLORSTATIC:
        if (m != nullptr) {
            HDC dc = reinterpret_cast<HDC>(wp);
            if (reinterpret_cast<HWND>(lp) == m->whiteField) {
                SetBkColor(dc, RGB(255, 255, 255));
                return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
            }
            SetTextColor(dc, m->text);
            SetBkColor(dc, m->back);
            return reinterpret_cast<LRESULT>(m->brush);
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

bool RegisterModalClass(HINSTANCE instance)
{
    static const bool registered = [instance] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ModalProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kModalClass;
        return RegisterClassA(&wc) != 0;
    }();
    return registered;
}

HWND Control(HWND parent, const char* type, const std::string& text, DWORD style, int id, int x, int y, int w, int h,
             HFONT font)
{
    HWND c = CreateWindowExA(0, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

// Shows w and runs its messages until a button or the close box answers; Tab, Enter and the
// arrow keys move between and press the buttons. The window is destroyed before returning.
int RunModal(HWND w, ModalState& m, HWND focus)
{
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    SetForegroundWindow(w);
    SetFocus(focus);
    MSG msg;
    while (!m.done) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The host is ending: its quit message stays for its own loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            m.answer = m.closeAnswer;
            break;
        }
        if (got < 0) {
            m.answer = m.closeAnswer;
            break;
        }
        if (!IsDialogMessageA(w, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    DestroyWindow(w);
    return m.answer;
}

HWND CreateModal(const std::string& title, const WindowPlacement& placement, ModalState& m)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterModalClass(instance))
        return nullptr;
    const RECT r = PlaceOnScreen(placement);
    return CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | (placement.topmost ? WS_EX_TOPMOST : 0),
                           kModalClass, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, &m);
}

class WinOperatorUi : public OperatorUi {
public:
    int MessageBox(std::string_view text, std::string_view caption, unsigned style) override
    {
        const std::string t(text);
        const std::string c(caption);
        const int r = ::MessageBoxA(progress_, t.c_str(), c.c_str(), style | MB_SETFOREGROUND | MB_TASKMODAL);
        // No desktop to show it on: the answer that changes nothing on the handset.
        return r != 0 ? r : platform::SilentOperator().MessageBox(text, caption, style);
    }

    void ShowProgress(const ProgressWindow& window) override
    {
        if (!window.open) {
            CloseProgress();
            return;
        }
        if (progress_ == nullptr && !failed_)
            Create(window);
        if (progress_ == nullptr)
            return;
        if (window.title != shown_.title)
            SetWindowTextA(progress_, window.title.c_str());
        for (const int id : {kFieldStatus, kFieldDetail, kFieldDone, kFieldTotal, kFieldSlash}) {
            const std::string& text = window.Field(id);
            if (shown_.Field(id) != text || !shown_.open)
                SetDlgItemTextA(progress_, id, text.c_str());
        }
        for (const int id : {kFieldDone, kFieldSlash, kFieldTotal})
            ShowWindow(GetDlgItem(progress_, id), window.sizeFields ? SW_SHOWNA : SW_HIDE);
        const std::string elapsed = ElapsedText(window.nowMs - window.startMs);
        if (elapsed != elapsed_) {
            SetDlgItemTextA(progress_, kFieldElapsed, elapsed.c_str());
            elapsed_ = elapsed;
        }
        SendDlgItemMessageA(progress_, kBarId, PBM_SETPOS, static_cast<WPARAM>(window.Percent()), 0);
        shown_ = window;
        Pump();
    }

    void CloseProgress() override
    {
        if (progress_ != nullptr)
            DestroyWindow(progress_);
        progress_ = nullptr;
        shown_ = ProgressWindow{};
        elapsed_.clear();
        Pump();
    }

    // The error window: the port, the error number, the message in a white read-only field, and
    // two buttons: OK (writes the error login file and starts the error sender) and Close (leaves
    // both out). The close box answers Cancel.
    int ShowErrorWindow(const ErrorWindowView& view) override
    {
        ModalState m;
        m.back = RGB(244, 244, 215);
        m.closeAnswer = platform::kIdCancel;
        m.buttons[0] = platform::kIdOk;
        m.buttons[1] = kErrorButtonSecond;
        m.enterAnswer = platform::kIdOk;
        HWND w = failed_ ? nullptr : CreateModal(view.title, view.placement, m);
        if (w == nullptr)
            return SilentOperatorUi().ShowErrorWindow(view);
        m.brush = CreateSolidBrush(m.back);
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        RECT client{};
        GetClientRect(w, &client);
        const int cw = client.right;
        const int ch = client.bottom;
        Control(w, "STATIC", view.portText, SS_LEFT, kErrorPortId, 8, 8, 60, 16, font);
        Control(w, "STATIC", "Error Number : " + view.numberText, SS_LEFT, kErrorNumberId, 72, 8, cw - 80, 16, font);
        m.whiteField = Control(w, "EDIT", WindowsLines(view.message),
                               WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, kErrorMessageId, 8,
                               30, cw - 16, ch - 30 - 44, font);
        const int bw = (cw - 24) / 2;
        HWND ok = Control(w, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, platform::kIdOk, 8, ch - 36,
                          bw, 28, font);
        Control(w, "BUTTON", "Close", BS_PUSHBUTTON | WS_TABSTOP, kErrorButtonSecond, 16 + bw, ch - 36, bw, 28, font);
        Beeps(view.beeps, MB_ICONHAND);
        const int answer = RunModal(w, m, ok);
        DeleteObject(m.brush);
        return answer;
    }

    // The success window: the port and the job's result in large blue letters, and two buttons,
    // Continue (with the next handset) and End; End has the focus, the arrow keys and Tab move
    // it. The close box answers Cancel, which the caller takes as End.
    int ShowSuccessWindow(const SuccessWindowView& view) override
    {
        ModalState m;
        m.back = RGB(227, 239, 236);
        m.text = RGB(4, 12, 178);
        m.closeAnswer = platform::kIdCancel;
        m.buttons[0] = kSuccessButtonContinue;
        m.buttons[1] = kSuccessButtonEnd;
        m.enterAnswer = kSuccessButtonEnd;
        HWND w = failed_ ? nullptr : CreateModal(view.title, view.placement, m);
        if (w == nullptr)
            return SilentOperatorUi().ShowSuccessWindow(view);
        m.brush = CreateSolidBrush(m.back);
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        HFONT large = CreateFontA(-17, 0, 0, 0, FW_HEAVY, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
        HFONT shown = large != nullptr ? large : font;
        RECT client{};
        GetClientRect(w, &client);
        const int cw = client.right;
        const int ch = client.bottom;
        Control(w, "STATIC", view.portText, SS_LEFT, kSuccessPortId, 60, 13, cw - 70, 20, shown);
        Control(w, "STATIC", view.result, SS_LEFT | SS_ENDELLIPSIS, kSuccessResultId, 90, 47, cw - 100, 20, shown);
        const int bw = (cw - 24) / 2;
        Control(w, "BUTTON", "Continue", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, kSuccessButtonContinue, 8, ch - 40, bw,
                30, font);
        HWND end = Control(w, "BUTTON", "End", BS_DEFPUSHBUTTON | WS_TABSTOP, kSuccessButtonEnd, 16 + bw, ch - 40, bw,
                           30, font);
        Beeps(view.beeps, MB_OK);
        const int answer = RunModal(w, m, end);
        DeleteObject(m.brush);
        if (large != nullptr)
            DeleteObject(large);
        return answer;
    }

private:
    static void Beeps(int n, UINT type)
    {
        for (int i = 0; i < n && i < 5; ++i)
            MessageBeep(type);
    }

    void Create(const ProgressWindow& window)
    {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        static bool registered = [instance] {
            INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
            InitCommonControlsEx(&icc);
            WNDCLASSA wc{};
            wc.lpfnWndProc = ProgressProc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = kProgressClass;
            return RegisterClassA(&wc) != 0;
        }();
        const WindowPlacement& p = window.placement;
        const RECT place = PlaceOnScreen(p);
        const int width = place.right - place.left;
        const int height = place.bottom - place.top;
        const int left = place.left;
        const int top = place.top;
        HWND w = registered ? CreateWindowExA(WS_EX_DLGMODALFRAME | (p.topmost ? WS_EX_TOPMOST : 0), kProgressClass,
                                              window.title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, left, top,
                                              width, height, nullptr, nullptr, instance, nullptr)
                            : nullptr;
        if (w == nullptr) {
            failed_ = true; // no desktop: nothing is drawn for the rest of the process
            return;
        }
        RECT client{};
        GetClientRect(w, &client);
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        for (const ControlPlace& c : kControls) {
            const int cw = c.w < 0 ? client.right + c.w : c.w;
            HWND control = c.id == kBarId
                               ? CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, c.x, c.y,
                                                 cw, c.h, w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                                 instance, nullptr)
                               : CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, cw, c.h,
                                                 w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance,
                                                 nullptr);
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
        SendDlgItemMessageA(w, kBarId, PBM_SETRANGE32, 0, 100);
        ShowWindow(w, SW_SHOWNOACTIVATE);
        UpdateWindow(w);
        progress_ = w;
    }

    HWND progress_ = nullptr;
    bool failed_ = false;
    ProgressWindow shown_;
    std::string elapsed_;
};

} // namespace

OperatorUi& WindowsOperator()
{
    static WinOperatorUi op;
    return op;
}

} // namespace tn6200
