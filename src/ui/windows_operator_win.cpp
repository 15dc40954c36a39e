#include "ui/windows_operator.h"

#include <windows.h>
#include <commctrl.h>
// windows.h names MessageBoxA MessageBox; the operator's own MessageBox is meant below.
#undef MessageBox

namespace tn6200 {

namespace {

constexpr const char* kProgressClass = "TN6200Progress";
constexpr int kBarId = 1002;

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

    int ShowErrorWindow(const ErrorWindowView& view) override
    {
        Beeps(view.beeps, MB_ICONHAND);
        const std::string text = "Error Number : " + view.numberText + "\r\n\r\n" + view.message;
        const int r = ::MessageBoxA(progress_, text.c_str(), view.title.c_str(),
                                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
        return r == 0 || r == IDOK ? platform::kIdOk : platform::kIdCancel;
    }

    int ShowSuccessWindow(const SuccessWindowView& view) override
    {
        Beeps(view.beeps, MB_OK);
        const std::string text = view.portText + " : " + view.result + "\r\n\r\nContinue with the next handset?";
        const int r = ::MessageBoxA(progress_, text.c_str(), view.title.c_str(),
                                    MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TASKMODAL);
        if (r == IDYES)
            return kSuccessButtonContinue;
        return r == IDNO || r == 0 ? kSuccessButtonEnd : platform::kIdCancel;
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
        const int width = p.width;
        const int height = p.height;
        int left = p.left;
        int top = p.top;
        if (p.centred) {
            left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
            top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        }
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
